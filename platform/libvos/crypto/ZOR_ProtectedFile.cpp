/*
 * Turns bytes into an authenticated AES-256-GCM form and back, in memory (Seal, Unseal) or on disk
 * (Write, Read). Both ways go through DerivedKey and the pair SealBytes and UnsealBytes, so a file
 * and a sealed buffer have the same layout. Write seals first, then puts the bytes into a locked
 * TempFile beside the target and renames it over the target. RemoveStaleTemps uses that same lock
 * and IsStillAt to tell abandoned temporary files from those being written.
 */
#include "crypto/ZOR_ProtectedFile.h"
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_WriteFolder.h"

namespace {
constexpr char kMagic[4] = {'K', 'V', 'C', 'F'};
constexpr uint16_t kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Magic, version and reserved field take 8 bytes, the nonce 12: 20 in all. With the tag, sealing
// adds 36 bytes.
constexpr size_t kHeaderSize = 8 + kNonceSize;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

uint32_t OpenError(int e) {
    switch (e) {
    case ENOENT: return 113;
    case EACCES:
    case EPERM: return 109;
    case ENOTDIR: return 107;
    default: return 101;
    }
}

// Unlike in OpenError, ENOENT here means that the folder is missing, since the file itself need
// not exist yet; it therefore shares a code with ENOTDIR.
uint32_t CreateError(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return 107;
    case EACCES:
    case EPERM:
    case EROFS: return 109;
    case ENOSPC:
    case EDQUOT: return 106;
    default: return 103;
    }
}

uint32_t WriteError(int e) { return e == ENOSPC || e == EDQUOT ? 106 : 104; }

// The cipher key, wiped when it goes out of scope.
class DerivedKey {
public:
    // The text alone determines the key, so the same text opens the data later. The terminating
    // NUL is not hashed; text must not be null, which the public methods check first.
    explicit DerivedKey(const char* text) {
        unsigned int len = 0;
        m_ok = EVP_Digest(text, std::strlen(text), m_bytes, &len, EVP_sha256(), nullptr) == 1 && len == 32;
    }
    ~DerivedKey() { OPENSSL_cleanse(m_bytes, sizeof m_bytes); }
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    bool Ok() const { return m_ok; }
    const unsigned char* Bytes() const { return m_bytes; }

private:
    unsigned char m_bytes[32] = {};
    bool m_ok = false;
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void PutHeader(unsigned char* out, const unsigned char* nonce) {
    std::memcpy(out, kMagic, 4);
    out[4] = uint8_t(kVersion);
    out[5] = uint8_t(kVersion >> 8);
    out[6] = 0;
    out[7] = 0;
    std::memcpy(out + 8, nonce, kNonceSize);
}

// getrandom may be interrupted or give fewer bytes than asked, so the loop carries on from done
// until the buffer is full.
bool RandomBytes(unsigned char* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = getrandom(out + done, len - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Lays out header, ciphertext and tag in one buffer: 100 plain bytes give 20 + 100 + 16 = 136. The
// callers bound plain by kMaxFileSize, which keeps the casts of sizes to int in range.
bool SealBytes(const DerivedKey& key, const std::vector<char>& plain, std::vector<unsigned char>* out) {
    unsigned char nonce[kNonceSize];
    // GCM breaks down when a nonce repeats under one key, and the key is the same for every call
    // with the same text; hence a new random nonce for each call.
    if (!RandomBytes(nonce, sizeof nonce)) return false;
    out->assign(kHeaderSize + plain.size() + kTagSize, 0);
    unsigned char* header = out->data();
    PutHeader(header, nonce);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int aadLen = 0;
    int len = 0;
    int tail = 0;
    // An update with a null output feeds additional authenticated data: the header stays readable,
    // but a change to it makes the tag fail. It has to come before the plain text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &aadLen, header, int(kHeaderSize)) != 1)
        return false;
    unsigned char* body = header + kHeaderSize;
    if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                            int(plain.size())) != 1)
        return false;
    if (EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) != 1) return false;
    return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), body + plain.size()) == 1;
}

// Gives true only when the tag fits the header and ciphertext. plain is filled before that is
// known, so on false it may hold unverified bytes, which the callers wipe and drop. file is not
// const because OpenSSL takes the tag through a non-const pointer.
bool UnsealBytes(const DerivedKey& key, std::vector<unsigned char>& file, std::vector<char>* plain) {
    // Without this check the subtraction for bodySize could wrap around. Exactly 36 bytes is a
    // valid length and means an empty plain text.
    if (file.size() < kHeaderSize + kTagSize) return false;
    const unsigned char* header = file.data();
    if (std::memcmp(header, kMagic, 4) != 0) return false;
    if ((header[4] | header[5] << 8) != kVersion || header[6] != 0 || header[7] != 0) return false;
    size_t bodySize = file.size() - kHeaderSize - kTagSize;
    unsigned char* body = file.data() + kHeaderSize;
    unsigned char* tag = body + bodySize;
    plain->assign(bodySize, 0);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int aadLen = 0;
    int len = 0;
    int tail = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes(), header + 8) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &aadLen, header, int(kHeaderSize)) != 1)
        return false;
    if (bodySize &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain->data()), &len, body, int(bodySize)) != 1)
        return false;
    // The expected tag must be set before the final call, which compares it with the computed one.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) != 1) return false;
    unsigned char scratch[16];
    return EVP_DecryptFinal_ex(ctx.get(), scratch, &tail) == 1;
}

bool WriteAll(int fd, const unsigned char* data, size_t len) {
    while (len) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* data, size_t len) {
    while (len) {
        ssize_t n = ::read(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file before len bytes: the file became shorter after its size was taken.
        if (n == 0) return false;
        data += n;
        len -= size_t(n);
    }
    return true;
}

// The system's reason beside the path, for the caller's own message.
void ReportWriteFailure(const char* what, const char* path, int e) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProtectedFile::Write: %s %s - %s", what, path, e ? strerror(e) : "short write");
}

// "<target>.XXXXXX" as mkstemp fills it in.
bool IsTempNameOf(const std::string& name, const std::string& target) {
    // 7 is the dot and six characters: for the target "a.dat" (5) a name such as "a.dat.Xy12Zk"
    // (12) passes.
    if (name.size() != target.size() + 7 || name.compare(0, target.size(), target) != 0 || name[target.size()] != '.')
        return false;
    for (size_t i = target.size() + 1; i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Whether fd is still the entry name of the folder (a cleaner has not removed it).
bool IsStillAt(int fd, const ZOR_WriteFolder& folder, const std::string& name) {
    struct stat mine {};
    struct stat there {};
    // Device and inode together identify a file. The lock on fd alone would not tell, as a file
    // whose name has been removed can still be locked.
    return fstat(fd, &mine) == 0 && fstatat(folder.Fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// The temporary file beside the target in its open folder; removed unless it
// was renamed into place. It is locked while it is written, so that a
// start-up's clean-up takes only the files of writes that ended without finishing.
class TempFile {
public:
    // folder is kept by reference and must outlive this object. After ten lost tries, or when no
    // file can be made, Fd is -1 and the name is empty, so the destructor has nothing to do.
    TempFile(const ZOR_WriteFolder& folder, const std::string& target) : m_folder(folder) {
        for (int tries = 0; tries < 10 && m_fd < 0 && folder.Fd() >= 0; ++tries) {
            m_fd = folder.CreateTemp(target, "", 0600, &m_name);
            if (m_fd < 0) break;
            // A file system without locks writes unlocked; a clean-up that took
            // the file the moment it was made leaves another name to try.
            bool taken = flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            // Checked after locking, because a clean-up could have removed the file between its
            // creation and the lock.
            if (!taken && IsStillAt(m_fd, folder, m_name)) return;
            ::close(m_fd);
            m_fd = -1;
        }
        m_name.clear();
    }
    ~TempFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_name.empty()) m_folder.Remove(m_name);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int Fd() const { return m_fd; }
    int CloseFd() {
        int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }
    int RenameTo(const std::string& target) {
        if (!m_folder.Move(m_name, target, true)) return 0;
        // The emptied name tells the destructor that there is no temporary file left to remove.
        m_name.clear();
        return 1;
    }

private:
    const ZOR_WriteFolder& m_folder;
    std::string m_name;
    int m_fd = -1;
};
}  // namespace

int ZOR_ProtectedFile::Read(const char* path, const char* key, std::vector<char>* plain, uint32_t* err) {
    if (!path || !*path || !key || !plain) {
        SetError(err, 119);
        return 0;
    }
    // Never blocks on a FIFO or device, never follows a link planted in its place.
    ZOR_FdGuard fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.Get() < 0) {
        if (errno == ELOOP) ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProtectedFile::Read: %s is a symbolic link", path);
        SetError(err, OpenError(errno));
        return 0;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProtectedFile::Read: %s is not a regular file", path);
        SetError(err, 101);
        return 0;
    }
    if (uint64_t(st.st_size) > kMaxFileSize || uint64_t(st.st_size) < kHeaderSize + kTagSize) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_ProtectedFile::Read: invalid file size - %s", path);
        SetError(err, 102);
        return 0;
    }
    std::vector<unsigned char> file(size_t(st.st_size));
    if (!ReadAll(fd.Get(), file.data(), file.size())) {
        SetError(err, 102);
        return 0;
    }
    DerivedKey derived(key);
    std::vector<char> result;
    if (!derived.Ok() || !UnsealBytes(derived, file, &result)) {
        // The plain bytes of a failed check are wiped, and *plain keeps what it had.
        if (!result.empty()) OPENSSL_cleanse(result.data(), result.size());
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_ProtectedFile::Read: file cannot be verified - %s", path);
        SetError(err, 102);
        return 0;
    }
    plain->swap(result);
    return 1;
}

int ZOR_ProtectedFile::Write(const char* path, const char* key, const std::vector<char>& plain, uint32_t* err,
                             uint32_t mode) {
    // Only permission bits are accepted in mode; others, such as set-user-id, are refused.
    if (!path || !*path || !key || plain.size() > kMaxFileSize || (mode & ~0777u)) {
        SetError(err, 119);
        return 0;
    }
    DerivedKey derived(key);
    std::vector<unsigned char> sealed;
    if (!derived.Ok() || !SealBytes(derived, plain, &sealed)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProtectedFile::Write: cannot encipher - %s", path);
        SetError(err, 104);
        return 0;
    }
    ZOR_WriteFolder folder;
    // Only a refused folder ends here. After any other failure TempFile makes no file without an
    // open folder, and the error is reported below.
    if (!folder.OpenFor(path) && !folder.GetRefusal().empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_ProtectedFile::Write: %s is not written: %s", path,
                   folder.GetRefusal().c_str());
        SetError(err, CreateError(EACCES));
        return 0;
    }
    const std::string target = ZOR_WriteFolder::NameOf(path);
    TempFile temp(folder, target);
    if (temp.Fd() < 0) {
        int e = errno;
        ReportWriteFailure("cannot create a temporary file beside", path, e);
        SetError(err, CreateError(e));
        return 0;
    }
    // Renamed while still open and locked, then closed.
    if (fchmod(temp.Fd(), mode_t(mode)) != 0 || !WriteAll(temp.Fd(), sealed.data(), sealed.size()) ||
        fsync(temp.Fd()) != 0) {
        int e = errno;
        ReportWriteFailure("cannot write", path, e);
        SetError(err, WriteError(e));
        return 0;
    }
    // The data was synced before this point, so the target's name does not come to stand for
    // contents still unwritten. The lock is still held, which keeps RemoveStaleTemps off the
    // temporary name until the rename.
    if (!temp.RenameTo(target)) {
        int e = errno;
        ReportWriteFailure("cannot replace", path, e);
        SetError(err, CreateError(e));
        return 0;
    }
    temp.CloseFd();
    folder.Sync();
    return 1;
}

int ZOR_ProtectedFile::Seal(const char* key, const std::vector<char>& plain, std::vector<char>* sealed) {
    if (!key || !sealed || plain.size() > kMaxFileSize) return 0;
    DerivedKey derived(key);
    std::vector<unsigned char> bytes;
    if (!derived.Ok() || !SealBytes(derived, plain, &bytes)) return 0;
    sealed->assign(bytes.begin(), bytes.end());
    return 1;
}

int ZOR_ProtectedFile::Unseal(const char* key, const std::vector<char>& sealed, std::vector<char>* plain) {
    // The sealed form is longer than the plain one, so the limit allows for header and tag;
    // whatever size Seal accepts fits here.
    if (!key || !plain || sealed.size() > kMaxFileSize + kHeaderSize + kTagSize) return 0;
    DerivedKey derived(key);
    std::vector<unsigned char> bytes(sealed.begin(), sealed.end());
    std::vector<char> result;
    if (!derived.Ok() || !UnsealBytes(derived, bytes, &result)) {
        if (!result.empty()) OPENSSL_cleanse(result.data(), result.size());
        return 0;
    }
    plain->swap(result);
    return 1;
}

int ZOR_ProtectedFile::RemoveStaleTemps(const char* path) {
    if (!path || !*path) return 0;
    ZOR_WriteFolder folder;
    if (!folder.OpenFor(path)) return 0;
    const std::string base = ZOR_WriteFolder::NameOf(path);
    const std::string folderPath = ZOR_WriteFolder::FolderOf(path);
    std::vector<std::string> names;
    if (!folder.List(&names)) return 0;
    int removed = 0;
    for (const std::string& name : names) {
        if (!IsTempNameOf(name, base)) continue;
        // Only regular files of ours, and none that a writer still holds locked.
        ZOR_FdGuard fd(openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // The lock is tried without waiting: a refusal means that a writer is at work. It is held
        // during the removal, so a writer that has made the file but not yet locked it finds it
        // locked or gone and takes another name.
        struct stat st {};
        if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
            flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || !IsStillAt(fd.Get(), folder, name))
            continue;
        if (folder.Remove(name)) {
            ++removed;
            ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_ProtectedFile: stale temporary file removed - %s/%s", folderPath.c_str(),
                       name.c_str());
        }
    }
    return removed;
}
