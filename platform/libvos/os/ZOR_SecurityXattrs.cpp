#include "os/ZOR_SecurityXattrs.h"
#include <sys/capability.h>
#include <sys/xattr.h>
#include <cerrno>
#include <memory>
#include <vector>
#include "crypto/ZOR_Digest.h"

namespace {

// The security attributes that belong to a file's attributes, in the order
// their texts are written, with the names the texts use.
const struct {
    const char* xattr;
    const char* name;
} kTable[] = {
    {"security.capability", "caps"}, {"system.posix_acl_access", "acl"}, {"system.posix_acl_default", "default-acl"}};

// The largest value of an extended attribute (the kernel's limit).
constexpr size_t kMaxXattrValue = 64u << 10;

ssize_t GetXattr(int fd, const char* path, const char* name, void* buf, size_t size) {
    return fd >= 0 ? fgetxattr(fd, name, buf, size) : lgetxattr(path, name, buf, size);
}

// The value of an extended attribute; false when it cannot be read.
bool ReadXattrValue(int fd, const char* path, const char* name, std::vector<unsigned char>* value) {
    value->resize(256);
    ssize_t len = GetXattr(fd, path, name, value->data(), value->size());
    if (len < 0 && errno == ERANGE) {
        value->resize(kMaxXattrValue);
        len = GetXattr(fd, path, name, value->data(), value->size());
    }
    if (len < 0) return false;
    value->resize(static_cast<size_t>(len));
    return true;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A short fingerprint of a value: the first 8 bytes of its SHA-256 in hex.
bool Fingerprint(const unsigned char* data, size_t size, std::string* text) {
    ZOR_Digest digest(ZOR_DIGEST_SHA256);
    unsigned char sum[ZOR_DIGEST_MAX_LENGTH];
    if (!digest.IsValid() || !digest.Update(data, size) || !digest.Final(sum, sizeof sum)) return false;
    for (int i = 0; i < 8; ++i) {
        *text += kHexDigits[sum[i] >> 4];
        *text += kHexDigits[sum[i] & 15];
    }
    return true;
}

// Capabilities are kept as their whole value in lower-case hex, so that
// both the learned and the current set can be named; the other security
// attributes by their fingerprint (16 upper-case hex digits, as capabilities
// were kept before).
constexpr size_t kFingerprintLength = 16;

bool IsFingerprint(std::string_view text) {
    if (text.size() != kFingerprintLength) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

void PutLowerHex(const std::vector<unsigned char>& value, std::string* text) {
    static const char kLower[] = "0123456789abcdef";
    for (unsigned char c : value) {
        *text += kLower[c >> 4];
        *text += kLower[c & 15];
    }
}

bool ReadLowerHex(std::string_view text, std::vector<unsigned char>* value) {
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    if (text.size() % 2) return false;
    value->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        value->push_back(static_cast<unsigned char>(high << 4 | low));
    }
    return true;
}

uint32_t LittleEndian32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A file's capabilities (the value of security.capability, versions 1 to 3)
// as getcap prints them, such as "cap_net_raw=ep" or "cap_chown,cap_kill=i
// [rootid=1000]" (the root id of a namespaced set as "getcap -n" adds it);
// empty when the value is none of them.
std::string CapabilityText(const std::vector<unsigned char>& value) {
    constexpr uint32_t kRevisionMask = 0xFF000000u, kEffective = 0x1u;
    if (value.size() < 4) return "";
    const uint32_t magic = LittleEndian32(value.data());
    size_t words = 0, size = 0;
    switch (magic & kRevisionMask) {
    case 0x01000000u: words = 1, size = 12; break;
    case 0x02000000u: words = 2, size = 20; break;
    case 0x03000000u: words = 2, size = 24; break;
    default: return "";
    }
    if (value.size() != size || (magic & ~kRevisionMask & ~kEffective)) return "";
    cap_t caps = cap_init();
    if (!caps) return "";
    std::unique_ptr<struct _cap_struct, int (*)(void*)> owned(caps, cap_free);
    for (size_t word = 0; word < words; ++word) {
        const uint32_t permitted = LittleEndian32(value.data() + 4 + word * 8);
        const uint32_t inheritable = LittleEndian32(value.data() + 8 + word * 8);
        for (int bit = 0; bit < 32; ++bit) {
            cap_value_t one = static_cast<cap_value_t>(word * 32 + static_cast<size_t>(bit));
            const bool p = permitted >> bit & 1, i = inheritable >> bit & 1;
            if (!p && !i) continue;
            if (p && cap_set_flag(caps, CAP_PERMITTED, 1, &one, CAP_SET) != 0) return "";
            if (i && cap_set_flag(caps, CAP_INHERITABLE, 1, &one, CAP_SET) != 0) return "";
            if ((magic & kEffective) && cap_set_flag(caps, CAP_EFFECTIVE, 1, &one, CAP_SET) != 0) return "";
        }
    }
    const std::unique_ptr<char, int (*)(void*)> text(cap_to_text(caps, nullptr), cap_free);
    if (!text) return "";
    std::string named = text.get();
    if (size == 24) {
        const uint32_t rootid = LittleEndian32(value.data() + 20);
        if (rootid) named += " [rootid=" + std::to_string(rootid) + "]";
    }
    return named;
}

}  // namespace

const char* ZOR_SecurityXattrs::Xattr(size_t which) { return kTable[which].xattr; }

const char* ZOR_SecurityXattrs::Name(size_t which) { return kTable[which].name; }

bool ZOR_SecurityXattrs::ReadText(int fd, const char* path, size_t which, std::string* text) {
    std::vector<unsigned char> value;
    if (!ReadXattrValue(fd, path, kTable[which].xattr, &value)) return false;
    if (which != 0) return Fingerprint(value.data(), value.size(), text);
    // An empty value would read as nothing at all.
    if (value.empty()) return false;
    PutLowerHex(value, text);
    return true;
}

std::string ZOR_SecurityXattrs::Readable(std::string_view name, std::string_view kept) {
    std::vector<unsigned char> value;
    if (name != kTable[0].name || IsFingerprint(kept) || !ReadLowerHex(kept, &value)) return std::string(kept);
    std::string named = CapabilityText(value);
    return named.empty() ? "0x" + std::string(kept) : named;
}

bool ZOR_SecurityXattrs::Next(std::string_view text, size_t* at, std::string_view* name, std::string_view* value) {
    if (*at >= text.size()) return false;
    const size_t end = std::min(text.find(',', *at), text.size());
    const std::string_view item = text.substr(*at, end - *at);
    *at = end + 1;
    const size_t equals = item.find('=');
    *name = item.substr(0, equals);
    *value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    return true;
}

std::string_view ZOR_SecurityXattrs::ValueOf(std::string_view text, std::string_view wanted) {
    std::string_view name, value;
    for (size_t at = 0; Next(text, &at, &name, &value);)
        if (name == wanted) return value;
    return {};
}

bool ZOR_SecurityXattrs::IsChanged(std::string_view name, std::string_view a, std::string_view b) {
    if (a == b) return false;
    if (name != kTable[0].name || IsFingerprint(a) == IsFingerprint(b)) return true;
    std::string_view kept = IsFingerprint(a) ? a : b, now = IsFingerprint(a) ? b : a;
    std::vector<unsigned char> value;
    std::string fingerprint;
    if (!ReadLowerHex(now, &value) || !Fingerprint(value.data(), value.size(), &fingerprint)) return true;
    return fingerprint != kept;
}
