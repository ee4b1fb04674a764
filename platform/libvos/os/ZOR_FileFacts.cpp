#include "os/ZOR_FileFacts.h"
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/capability.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "crypto/ZOR_Digest.h"
#include "os/ZOR_File.h"

namespace {

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

int StatNoFollow(const char* path, struct statx* sx, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, ZOR_FACTS_STATX_MASK, sx) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_NOT_FOUND));
        return 0;
    }
    return 1;
}

// Decimal seconds of the creation-time attribute, when it holds a number.
bool ParseCreationTime(const char* text, ssize_t len, time_t* when) {
    if (len <= 0) return false;
    char copy[32];
    size_t n = std::min(static_cast<size_t>(len), sizeof copy - 1);
    memcpy(copy, text, n);
    copy[n] = '\0';
    char* end = nullptr;
    long long value = strtoll(copy, &end, 10);
    if (end == copy) return false;
    *when = static_cast<time_t>(value);
    return true;
}

// Local date and time of a file time. Files of one directory often share
// their times, so each thread keeps the last conversion of each kind.
enum TimeKind { kCreation, kModification, kAccess, kTimeKinds };

void LocalDateTime(time_t when, TimeKind kind, tagZOR_DATE_TIME* dt) {
    struct Last {
        time_t when = 0;
        bool known = false;
        tagZOR_DATE_TIME value{};
    };
    thread_local Last t_last[kTimeKinds];
    Last& last = t_last[kind];
    if (!last.known || when != last.when) {
        ZOR_TimeToDateTime(when, &last.value);
        last.when = when;
        last.known = true;
    }
    *dt = last.value;
}

// The name field of a passwd or group entry looked up with a *_r function
// (growing its buffer while it is too small); "#<id>" when there is none.
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, int sizeHint, Lookup lookup, char* Entry::*name) {
    long hint = sysconf(sizeHint);
    std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        int rc = lookup(id, &entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !(entry.*name) || !*(entry.*name)) return "#" + std::to_string(id);
        return entry.*name;
    }
}

// The security attributes that belong to a file's attributes, in the order
// their texts are written, with the names the texts use.
const struct {
    const char* xattr;
    const char* name;
} kSecurityXattrs[] = {
    {"security.capability", "caps"}, {"system.posix_acl_access", "acl"}, {"system.posix_acl_default", "default-acl"}};

// The largest value of an extended attribute (the kernel's limit).
constexpr size_t kMaxXattrValue = 64u << 10;

ssize_t ListXattrs(int fd, const char* path, char* buf, size_t size) {
    return fd >= 0 ? flistxattr(fd, buf, size) : llistxattr(path, buf, size);
}

ssize_t GetXattr(int fd, const char* path, const char* name, void* buf, size_t size) {
    return fd >= 0 ? fgetxattr(fd, name, buf, size) : lgetxattr(path, name, buf, size);
}

// The names of an entry's extended attributes (NUL-separated); false when it
// has none or they cannot be read (errno tells).
bool ReadXattrNames(int fd, const char* path, std::vector<char>* names) {
    char first[1024];
    ssize_t len = ListXattrs(fd, path, first, sizeof first);
    if (len > 0) {
        names->assign(first, first + len);
        return true;
    }
    if (len == 0) errno = 0;
    if (len == 0 || errno != ERANGE) return false;
    // Many names: asked for their size, which may grow meanwhile.
    for (int tries = 0; tries < 4; ++tries) {
        len = ListXattrs(fd, path, nullptr, 0);
        if (len <= 0) return false;
        names->resize(static_cast<size_t>(len));
        len = ListXattrs(fd, path, names->data(), names->size());
        if (len >= 0) {
            names->resize(static_cast<size_t>(len));
            errno = 0;
            return len > 0;
        }
        if (errno != ERANGE) return false;
    }
    return false;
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

// The text of a security attribute as the facts keep it.
bool SecurityValueText(int fd, const char* path, size_t which, std::string* text) {
    std::vector<unsigned char> value;
    if (!ReadXattrValue(fd, path, kSecurityXattrs[which].xattr, &value)) return false;
    if (which != 0) return Fingerprint(value.data(), value.size(), text);
    // An empty value would read as nothing at all.
    if (value.empty()) return false;
    PutLowerHex(value, text);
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

// The readable form of a kept security attribute: capabilities named,
// others (and capabilities kept by fingerprint) as kept.
std::string ReadableSecurityValue(std::string_view name, std::string_view kept) {
    std::vector<unsigned char> value;
    if (name != kSecurityXattrs[0].name || IsFingerprint(kept) || !ReadLowerHex(kept, &value)) return std::string(kept);
    std::string named = CapabilityText(value);
    return named.empty() ? "0x" + std::string(kept) : named;
}

// One "name=value" item of a facts' security attributes at *at (then past it).
bool NextSecurityItem(std::string_view text, size_t* at, std::string_view* name, std::string_view* value) {
    if (*at >= text.size()) return false;
    const size_t end = std::min(text.find(',', *at), text.size());
    const std::string_view item = text.substr(*at, end - *at);
    *at = end + 1;
    const size_t equals = item.find('=');
    *name = item.substr(0, equals);
    *value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    return true;
}

// The value of one security attribute in a facts' text; empty when absent.
std::string_view SecurityValueOf(std::string_view text, std::string_view wanted) {
    std::string_view name, value;
    for (size_t at = 0; NextSecurityItem(text, &at, &name, &value);)
        if (name == wanted) return value;
    return {};
}

// 1 when two kept values of a security attribute differ. Capabilities kept
// by fingerprint (state files written before they were named) are compared
// by the fingerprint of the current value.
bool IsSecurityValueChanged(std::string_view name, std::string_view a, std::string_view b) {
    if (a == b) return false;
    if (name != kSecurityXattrs[0].name || IsFingerprint(a) == IsFingerprint(b)) return true;
    std::string_view kept = IsFingerprint(a) ? a : b, now = IsFingerprint(a) ? b : a;
    std::vector<unsigned char> value;
    std::string fingerprint;
    if (!ReadLowerHex(now, &value) || !Fingerprint(value.data(), value.size(), &fingerprint)) return true;
    return fingerprint != kept;
}

// Creation time: the birth time where the file system gives one (no file
// owner can set it), else the attribute when a file has it, else the
// modification time.
bool HasBirthTime(const struct statx& sx) { return (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0; }

time_t CreationOf(const struct statx& sx, const tagZOR_XATTR_FACTS& xattrs) {
    if (HasBirthTime(sx)) return static_cast<time_t>(sx.stx_btime.tv_sec);
    if (xattrs.hasCreation) return xattrs.creation;
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
}

char KindOf(uint32_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return 'f';
    case S_IFDIR: return 'd';
    case S_IFLNK: return 'l';
    case S_IFIFO: return 'p';
    case S_IFSOCK: return 's';
    case S_IFCHR: return 'c';
    case S_IFBLK: return 'b';
    default: return '?';
    }
}

bool IsDeviceKind(char kind) { return kind == 'c' || kind == 'b'; }

// After the owner ids: the learned creation time is a birth time.
constexpr char kBirthMarker = 'b';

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

// A decimal number at *p of text, then *p past it.
bool ReadDecimal(std::string_view text, size_t* p, uint64_t* value) {
    const char* begin = text.data() + *p;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), *value);
    if (ec != std::errc() || end == begin) return false;
    *p = static_cast<size_t>(end - text.data());
    return true;
}

bool Expect(std::string_view text, size_t* p, char c) {
    if (*p >= text.size() || text[*p] != c) return false;
    ++*p;
    return true;
}

const char* PermissionText(uint32_t mode, char* text) {
    static const char kLetters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) text[i] = (mode & (0400u >> i)) ? kLetters[i] : '-';
    // setuid, setgid and sticky show in the execute places, upper case without the execute bit.
    const struct {
        uint32_t bit;
        int at;
        char letter;
    } specials[] = {{04000, 2, 's'}, {02000, 5, 's'}, {01000, 8, 't'}};
    for (const auto& s : specials)
        if (mode & s.bit) text[s.at] = text[s.at] == '-' ? static_cast<char>(s.letter - 'a' + 'A') : s.letter;
    text[9] = '\0';
    return text;
}

}  // namespace

// ---- the facts of an entry

uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size, const char* name) {
    uint32_t attributes = 0;
    if (!(mode & S_IWUSR)) attributes |= ZOR_ATTR_READONLY;
    if (name && name[0] == '.') attributes |= ZOR_ATTR_HIDDEN;
    if (S_ISDIR(mode)) attributes |= ZOR_ATTR_DIRECTORY;
    if (S_ISREG(mode) && blocks * 512 < size) attributes |= ZOR_ATTR_SPARSE;
    if (S_ISLNK(mode)) attributes |= ZOR_ATTR_REPARSE_POINT;
    if (statxAttributes & STATX_ATTR_COMPRESSED) attributes |= ZOR_ATTR_COMPRESSED;
    if (statxAttributes & STATX_ATTR_ENCRYPTED) attributes |= ZOR_ATTR_ENCRYPTED;
    if (!attributes) attributes = ZOR_ATTR_NORMAL;
    return attributes | ((mode & 07777u) << ZOR_ATTR_PERMISSION_SHIFT);
}

void ZOR_ReadXattrFacts(int fd, const char* path, tagZOR_XATTR_FACTS* out, std::atomic<bool>* unsupported,
                        std::atomic<bool>* probed) {
    *out = tagZOR_XATTR_FACTS{};
    if (unsupported && unsupported->load(std::memory_order_relaxed)) return;
    std::vector<char> names;
    if (!ReadXattrNames(fd, path, &names)) {
        bool none = errno == ENOTSUP;
        // Some file systems list none without refusing: a name they refuse tells.
        if (!none && errno == 0 && probed && !probed->exchange(true))
            none = GetXattr(fd, path, kSecurityXattrs[0].xattr, nullptr, 0) < 0 && errno == ENOTSUP;
        if (none && unsupported) unsupported->store(true, std::memory_order_relaxed);
        return;
    }
    bool present[std::size(kSecurityXattrs)] = {};
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const size_t len = strnlen(name, names.size() - at);
        at += len + 1;
        if (strcmp(name, ZOR_CRTIME_XATTR) == 0) {
            char text[32];
            ssize_t got = GetXattr(fd, path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
            out->hasCreation = ParseCreationTime(text, got, &out->creation);
            continue;
        }
        for (size_t i = 0; i < std::size(kSecurityXattrs); ++i)
            if (strcmp(name, kSecurityXattrs[i].xattr) == 0) present[i] = true;
    }
    for (size_t i = 0; i < std::size(kSecurityXattrs); ++i) {
        if (!present[i]) continue;
        if (!out->security.empty()) out->security += ',';
        out->security += kSecurityXattrs[i].name;
        out->security += '=';
        // A value that vanished meanwhile, or cannot be read, still reads unlike any other.
        if (!SecurityValueText(fd, path, i, &out->security)) out->security += '?';
    }
}

time_t ZOR_GetCreationTimeOf(int fd, const char* path, const struct statx& sx, std::atomic<bool>* unsupported) {
    tagZOR_XATTR_FACTS xattrs;
    ZOR_ReadXattrFacts(fd, path, &xattrs, unsupported);
    return CreationOf(sx, xattrs);
}

void ZOR_FillFileFacts(const char* name, const struct statx& sx, tagZOR_XATTR_FACTS&& xattrs, tagZOR_DIR_ENTRY* entry) {
    const time_t creation = CreationOf(sx, xattrs);
    entry->creationIsBirth = HasBirthTime(sx);
    entry->hasCreationAttribute = xattrs.hasCreation;
    entry->creationAttribute = xattrs.hasCreation ? static_cast<int64_t>(xattrs.creation) : 0;
    entry->security = std::move(xattrs.security);
    entry->rdev = S_ISCHR(sx.stx_mode) || S_ISBLK(sx.stx_mode) ? makedev(sx.stx_rdev_major, sx.stx_rdev_minor) : 0;
    uint32_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) entry->type = ZOR_ENTRY_DIR;
    else if (S_ISREG(mode)) entry->type = ZOR_ENTRY_FILE;
    else if (S_ISLNK(mode)) entry->type = ZOR_ENTRY_LINK;
    else entry->type = ZOR_ENTRY_OTHER;
    entry->isLink = S_ISLNK(mode) ? 1 : 0;
    entry->mode = mode;
    entry->uid = sx.stx_uid;
    entry->gid = sx.stx_gid;
    entry->size = S_ISDIR(mode) ? 0 : sx.stx_size;
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks, sx.stx_size,
                                           name);
    LocalDateTime(creation, kCreation, &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), kModification, &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), kAccess, &entry->date.access);
}

int ZOR_GetFileInfo(const char* path, [[maybe_unused]] uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err) {
    struct statx sx {};
    if (!info) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (!StatNoFollow(path, &sx, err)) return 0;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    info->name = name;
    tagZOR_XATTR_FACTS xattrs;
    ZOR_ReadXattrFacts(-1, path, &xattrs);
    ZOR_FillFileFacts(name.c_str(), sx, std::move(xattrs), info);
    return 1;
}

// ---- what the attribute word leaves out

tagZOR_ENTRY_FACTS ZOR_GetEntryFacts(const tagZOR_DIR_ENTRY& entry) {
    tagZOR_ENTRY_FACTS facts;
    facts.kind = KindOf(entry.mode);
    facts.rdev = entry.rdev;
    facts.uid = entry.uid;
    facts.gid = entry.gid;
    facts.security = entry.security;
    return facts;
}

char* ZOR_PutEntryFacts(char* p, const tagZOR_DIR_ENTRY& entry) {
    const char kind = KindOf(entry.mode);
    *p++ = kind;
    if (IsDeviceKind(kind)) {
        p = std::to_chars(p, p + 10, major(entry.rdev)).ptr;
        *p++ = '.';
        p = std::to_chars(p, p + 10, minor(entry.rdev)).ptr;
    }
    *p++ = ',';
    p = std::to_chars(p, p + 10, entry.uid).ptr;
    *p++ = '.';
    p = std::to_chars(p, p + 10, entry.gid).ptr;
    if (!entry.creationIsBirth) return p;
    *p++ = ',';
    *p++ = kBirthMarker;
    return p;
}

int ZOR_ParseEntryFacts(std::string_view text, tagZOR_ENTRY_FACTS* facts) {
    if (!facts || text.empty()) return 0;
    tagZOR_ENTRY_FACTS f;
    f.kind = text[0];
    size_t p = 1;
    uint64_t value = 0;
    if (IsDeviceKind(f.kind)) {
        uint64_t minorNumber = 0;
        if (!ReadDecimal(text, &p, &value) || !Expect(text, &p, '.') || !ReadDecimal(text, &p, &minorNumber)) return 0;
        f.rdev = makedev(static_cast<unsigned>(value), static_cast<unsigned>(minorNumber));
    }
    if (!Expect(text, &p, ',') || !ReadDecimal(text, &p, &value)) return 0;
    f.uid = static_cast<uint32_t>(value);
    if (!Expect(text, &p, '.') || !ReadDecimal(text, &p, &value)) return 0;
    f.gid = static_cast<uint32_t>(value);
    if (p + 1 < text.size() && text[p] == ',' && text[p + 1] == kBirthMarker &&
        (p + 2 == text.size() || text[p + 2] == ',')) {
        f.creationIsBirth = true;
        p += 2;
    }
    if (p < text.size() && !Expect(text, &p, ',')) return 0;
    f.security = text.substr(p);
    *facts = f;
    return 1;
}

int ZOR_IsAttributeFactsChanged(const tagZOR_ENTRY_FACTS& a, const tagZOR_ENTRY_FACTS& b) {
    if (a.kind != b.kind || a.rdev != b.rdev) return 1;
    if (a.security == b.security) return 0;
    // Item by item: each attribute present on either side.
    for (const tagZOR_ENTRY_FACTS* side : {&a, &b}) {
        std::string_view name, value;
        for (size_t at = 0; NextSecurityItem(side->security, &at, &name, &value);) {
            const std::string_view other = SecurityValueOf(side == &a ? b.security : a.security, name);
            if (other.empty() || IsSecurityValueChanged(name, value, other)) return 1;
        }
    }
    return 0;
}

tagZOR_DATE_TIME ZOR_GetCreationToCompare(const tagZOR_ENTRY_FACTS* learned, const tagZOR_DIR_ENTRY& entry) {
    // A learned time that was not a birth time was read as the attribute
    // when the file had one; the same source is compared.
    if ((learned && learned->creationIsBirth) || !entry.hasCreationAttribute) return entry.date.creation;
    tagZOR_DATE_TIME dt{};
    LocalDateTime(static_cast<time_t>(entry.creationAttribute), kCreation, &dt);
    return dt;
}

// ---- owners and attribute words as people read them

int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st {};
    if (lstat(path, &st) != 0) return 0;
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
        if (const char* kind = KindName(facts->kind)) {
            readable += kind;
            if (IsDeviceKind(facts->kind))
                readable += " " + std::to_string(major(facts->rdev)) + "," + std::to_string(minor(facts->rdev));
            readable += ' ';
        }
        // "caps=…,acl=…" reads "+caps=cap_net_raw=ep +acl=…"
        std::string_view name, value;
        for (size_t at = 0; NextSecurityItem(facts->security, &at, &name, &value);) {
            readable += '+';
            readable.append(name);
            readable += '=';
            readable += ReadableSecurityValue(name, value);
            readable += ' ';
        }
    }
    snprintf(text, sizeof text, "(%lu)", static_cast<unsigned long>(attributes));
    return readable + text;
}

int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    for (const char* p = path; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

// ---- single facts of a path, read and set

int ZOR_SetFileCreationTime(const char* path, time_t when, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    char text[32];
    int len = snprintf(text, sizeof text, "%lld", static_cast<long long>(when));
    if (lsetxattr(path, ZOR_CRTIME_XATTR, text, static_cast<size_t>(len), 0) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}

int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx {};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = ZOR_GetCreationTimeOf(-1, path, sx);
    return 1;
}

int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx {};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = static_cast<time_t>(sx.stx_mtime.tv_sec);
    return 1;
}

int ZOR_SetFileModificationTime(const char* path, time_t when, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
    if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}

int ZOR_SetFileAttributes(const char* path, uint32_t attributes, uint32_t* err) {
    struct statx sx {};
    if (!StatNoFollow(path, &sx, err)) return 0;
    if (S_ISLNK(sx.stx_mode)) {
        SetError(err, ZOR_ERR_FILE_ACCESS);
        return 0;
    }
    mode_t mode = sx.stx_mode & 07777;
    if (attributes & ZOR_ATTR_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    if (mode == (sx.stx_mode & 07777)) return 1;
    // Never through a link: a link put in the file's place is refused.
    if (fchmodat(AT_FDCWD, path, mode, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    return 1;
}
