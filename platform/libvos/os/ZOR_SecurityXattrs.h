// The security attributes that belong to a file's attributes: its
// capabilities (security.capability) and POSIX ACLs (system.posix_acl_access,
// system.posix_acl_default), kept in the facts' text as
// "caps=<value in hex>,acl=<fingerprint>,default-acl=<fingerprint>" for those
// present; capabilities read as getcap prints them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

class ZOR_SecurityXattrs {
public:
    static constexpr size_t kCount = 3;
    // The extended attribute's name, and the name the texts use ("caps", "acl", "default-acl").
    static const char* Xattr(size_t which);
    static const char* Name(size_t which);

    // The text of one, as the facts keep it (read from fd when it is open,
    // else from path); false when it cannot be read.
    static bool ReadText(int fd, const char* path, size_t which, std::string* text);
    // One "name=value" item of the facts' text at *at (then past it).
    static bool Next(std::string_view text, size_t* at, std::string_view* name, std::string_view* value);
    // The value of one in the facts' text; empty when absent.
    static std::string_view ValueOf(std::string_view text, std::string_view wanted);
    // Whether two kept values differ. Capabilities kept by fingerprint (state
    // files written before they were named) are compared by the fingerprint
    // of the current value.
    static bool IsChanged(std::string_view name, std::string_view a, std::string_view b);
    // The readable form of a kept value: capabilities named, others (and
    // capabilities kept by fingerprint) as kept.
    static std::string Readable(std::string_view name, std::string_view kept);
};
