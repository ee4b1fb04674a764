/*
 * Turns numeric ids and attribute words into text for people. User and group names come from one
 * lookup template that falls back to "#" and the number. ZOR_FormatAttributes puts its line
 * together from left to right: permissions if known, then the entry's kind and security attributes
 * if facts are given, and the raw word at the end.
 */
#include "os/ZOR_ReadableFacts.h"
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <vector>
#include "os/ZOR_FileFacts.h"
#include "os/ZOR_SecurityXattrs.h"

namespace {

// The name field of a passwd or group entry looked up with a *_r function
// (growing its buffer while it is too small); "#<id>" when there is none.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, int sizeHint, Lookup lookup, char* Entry::*name) {
    // sysconf only suggests a size and may return -1, in which case 4096 bytes are the start.
    long hint = sysconf(sizeHint);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        int rc = lookup(id, &entry, buf.data(), buf.size(), &found);
        // The buffer doubles on each ERANGE, from 4096 to 8192 and so on, until it reaches 1 MiB;
        // after that the number is used.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // A failed lookup reads the same as a missing or empty name, so callers get some text in
        // each case.
        if (rc != 0 || !found || !(entry.*name) || !*(entry.*name)) return "#" + std::to_string(id);
        // The name points into buf, so it is copied into the returned string before buf is freed.
        return entry.*name;
    }
}

const char* KindName(char kind) {
    switch (kind) {
    case 'l': return "link";
    case 'p': return "fifo";
    case 's': return "socket";
    case 'c': return "char-device";
    case 'b': return "block-device";
    case '?': return "unknown-type";
    default: return nullptr;  // files and folders go without
    }
}

// text needs room for 10 characters: nine letters and the terminator.
const char* PermissionText(uint32_t mode, char* text) {
    static const char kLetters[] = "rwxrwxrwx";
    // The mask moves from the owner's read bit to the execute bit of others, so 0644 gives
    // "rw-r--r--".
    for (int i = 0; i < 9; ++i) text[i] = (mode & (0400u >> i)) ? kLetters[i] : '-';
    // setuid, setgid and sticky show in the execute places, upper case without the execute bit.
    const struct {
        uint32_t bit;
        int at;
        char letter;
    } specials[] = {{04000, 2, 's'}, {02000, 5, 's'}, {01000, 8, 't'}};
    // Runs after the plain letters, since it looks at the execute place they filled: 04755 gives
    // "rwsr-xr-x", while 04644 gives "rwSr--r--".
    for (const auto& s : specials)
        if (mode & s.bit) text[s.at] = text[s.at] == '-' ? static_cast<char>(s.letter - 'a' + 'A') : s.letter;
    text[9] = '\0';
    return text;
}

}  // namespace

// ---- owners and attribute words as people read them

int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st {};
    if (lstat(path, &st) != 0) return 0;
    // A name longer than the buffer is cut but still terminated, and the call reports success.
    snprintf(buf, size, "%s", ZOR_GetUserNameOf(st.st_uid).c_str());
    return 1;
}

std::string ZOR_GetUserNameOf(uint32_t uid) {
    return NameOf<struct passwd>(static_cast<uid_t>(uid), _SC_GETPW_R_SIZE_MAX, getpwuid_r, &passwd::pw_name);
}

std::string ZOR_GetGroupNameOf(uint32_t gid) {
    return NameOf<struct group>(static_cast<gid_t>(gid), _SC_GETGR_R_SIZE_MAX, getgrgid_r, &group::gr_name);
}

std::string ZOR_GetOwnerText(uint32_t uid, uint32_t gid) {
    return ZOR_GetUserNameOf(uid) + ":" + ZOR_GetGroupNameOf(gid);
}

std::string ZOR_FormatAttributes(uint32_t attributes, bool permissionsKnown, const tagZOR_ENTRY_FACTS* facts) {
    std::string readable;
    char text[64];
    if (permissionsKnown) {
        const uint32_t mode = (attributes & ZOR_ATTR_PERMISSIONS) >> ZOR_ATTR_PERMISSION_SHIFT;
        char permissions[10];
        snprintf(text, sizeof text, "%s %04o ", PermissionText(mode, permissions), mode);
        readable = text;
    }
    if (facts) {
        // Files and folders have no kind word, so for them the security attributes follow the mode
        // directly.
        if (const char* kind = KindName(facts->kind)) {
            readable += kind;
            if (ZOR_IsDeviceKind(facts->kind))
                readable += " " + std::to_string(major(facts->rdev)) + "," + std::to_string(minor(facts->rdev));
            readable += ' ';
        }
        // "caps=…,acl=…" reads "+caps=cap_net_raw=ep +acl=…"
        std::string_view name, value;
        // Next moves at past each item; name and value are views into facts->security and are not
        // copied until appended.
        for (size_t at = 0; ZOR_SecurityXattrs::Next(facts->security, &at, &name, &value);) {
            readable += '+';
            readable.append(name);
            readable += '=';
            readable += ZOR_SecurityXattrs::Readable(name, value);
            readable += ' ';
        }
    }
    // The raw word is written in decimal in every case, so the line is never empty.
    snprintf(text, sizeof text, "(%lu)", static_cast<unsigned long>(attributes));
    return readable + text;
}
