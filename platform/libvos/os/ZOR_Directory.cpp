#include "os/ZOR_Directory.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <new>
#include <thread>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <iterator>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "os/ZOR_File.h"
#include "os/ZOR_XattrAbsence.h"
#include <sys/sysmacros.h>

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;
// Directories with fewer entries are read on the calling thread.
constexpr size_t kParallelEntries = 16;
// Files up to this size are digested while their facts are read; larger
// ones after them, largest first.
constexpr uint64_t kInlineDigest = 256u << 10;
// Read size of a digest, between two tests of the stop event.
constexpr size_t kDigestBlock = 512000;
constexpr int kOpenFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

// Creation time: the attribute when a file has it, else the birth time, else
// the modification time. The attribute is read from fd when it is open; once
// the file system of a folder is seen to hold no such attributes
// (*unsupported), it is not asked again.
time_t CreationTime(int fd, const char* path, const struct statx& sx, std::atomic<bool>* unsupported = nullptr) {
    char text[32];
    ssize_t len = -1;
    if (!unsupported || !unsupported->load(std::memory_order_relaxed)) {
        len = fd >= 0 ? fgetxattr(fd, ZOR_CRTIME_XATTR, text, sizeof text - 1)
                      : lgetxattr(path, ZOR_CRTIME_XATTR, text, sizeof text - 1);
        if (len < 0 && errno == ENOTSUP && unsupported) unsupported->store(true, std::memory_order_relaxed);
    }
    time_t when = 0;
    if (ParseCreationTime(text, len, &when)) return when;
    if (sx.stx_mask & STATX_BTIME) return static_cast<time_t>(sx.stx_btime.tv_sec);
    return static_cast<time_t>(sx.stx_mtime.tv_sec);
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

void FillEntry(const char* name, const struct statx& sx, time_t creation, tagZOR_DIR_ENTRY* entry) {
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
    entry->attributes = ZOR_MakeAttributes(mode, sx.stx_attributes & sx.stx_attributes_mask, sx.stx_blocks,
                                           sx.stx_size, name);
    LocalDateTime(creation, kCreation, &entry->date.creation);
    LocalDateTime(static_cast<time_t>(sx.stx_mtime.tv_sec), kModification, &entry->date.modification);
    LocalDateTime(static_cast<time_t>(sx.stx_atime.tv_sec), kAccess, &entry->date.access);
}

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// A link met where a directory was listed, or a path that is not a directory.
uint32_t OpenError(int e) {
    if (e == ELOOP || e == ENOTDIR) return ZOR_ERR_PATH_NOT_FOUND;
    return ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME);
}

int Failed(tagZOR_FILE_SIGNATURE* out, uint32_t code) {
    out->text.clear();
    out->err = code;
    out->state = ZOR_SIGNATURE_FAILED;
    return 0;
}

bool ToHex(const unsigned char* raw, uint32_t len, ZOR_DigestText* out) {
    static const char kHex[] = "0123456789ABCDEF";
    char* hex = out->overwrite(size_t{len} * 2);
    if (!hex) return false;
    for (uint32_t i = 0; i < len; ++i) {
        hex[2 * i] = kHex[raw[i] >> 4];
        hex[2 * i + 1] = kHex[raw[i] & 0xF];
    }
    return true;
}

// Digests run on one context per thread, with the digests fetched once:
// OpenSSL looks a digest up under a process-wide lock at every plain start,
// which many threads digesting small files contend for.
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

EVP_MD_CTX* StartDigest(uint32_t type) {
    static EVP_MD* const kFetched[] = {EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_fetch(nullptr, "SHA1", nullptr),
                                       EVP_MD_fetch(nullptr, "MD5", nullptr)};
    static_assert(ZOR_DIGEST_SHA256 == 0 && ZOR_DIGEST_SHA1 == 1 && ZOR_DIGEST_MD5 == 2);
    thread_local std::unique_ptr<EVP_MD_CTX, ContextFree> t_context(EVP_MD_CTX_new());
    if (type >= std::size(kFetched) || !kFetched[type] || !t_context) return nullptr;
    return EVP_DigestInit_ex2(t_context.get(), kFetched[type], nullptr) == 1 ? t_context.get() : nullptr;
}

int Finish(EVP_MD_CTX* ctx, tagZOR_FILE_SIGNATURE* out) {
    unsigned char raw[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, raw, &len) != 1 || !ToHex(raw, len, &out->text)) return Failed(out, ZOR_ERR_FILE_SCAN);
    out->err = 0;
    out->state = ZOR_SIGNATURE_DONE;
    return 1;
}

bool Stopped(ZOR_Event* stop) { return stop && stop->IsSet(); }

// Digest of a link's target text; the link is never followed.
int LinkSignature(int dirFd, const char* name, uint64_t size, uint32_t type, tagZOR_FILE_SIGNATURE* out) {
    std::string target(std::max<uint64_t>(size + 1, 4096), '\0');
    ssize_t len = readlinkat(dirFd, name, target.data(), target.size());
    if (len < 0) return Failed(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    EVP_MD_CTX* ctx = StartDigest(type);
    if (!ctx) return Failed(out, ZOR_ERR_ALLOC);
    if (EVP_DigestUpdate(ctx, target.data(), static_cast<size_t>(len)) != 1) return Failed(out, ZOR_ERR_FILE_SCAN);
    return Finish(ctx, out);
}

// Digest of a regular file opened by name; anything else is refused.
int OpenedSignature(int dirFd, const char* name, uint32_t type, uint32_t blockPause, ZOR_Event* stop,
                    tagZOR_FILE_SIGNATURE* out) {
    int fd = openat(dirFd, name, kOpenFileFlags);
    if (fd < 0) return Failed(out, ZOR_ErrnoToError(errno, ZOR_ERR_OPEN_FILE));
    FdCloser closer(fd);
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Failed(out, ZOR_ERR_FILE_ACCESS);
    return ZOR_CalcOpenFileSignature(fd, type, blockPause, stop, out, static_cast<uint64_t>(st.st_size));
}

}  // namespace

namespace {

// What reading one entry found.
struct tagENTRY_SCAN {
    int failure = 0;  // errno of a failed stat
    bool listed = false;
    bool deferred = false;  // a large file digested after the facts
};

}  // namespace

// What reading the entries of one folder needs, and what it found. Shared by
// the jobs that read them ahead, which keep it alive.
struct ZOR_Directory::tagFACTS {
    std::string path;
    std::string base;  // the path and "/"
    std::string filter;
    ZOR_FILE_MATCH_CALLBACK callback = nullptr;
    void* userData = nullptr;
    bool digests = false;
    tagZOR_DIGEST_REQUEST request;
    int openFlags = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    FolderFd folder;

    std::vector<tagZOR_DIR_ENTRY> all;
    std::vector<unsigned char> types;
    std::vector<tagENTRY_SCAN> scans;
    std::vector<tagZOR_FILE_SIGNATURE> signatures;
    // The folder's file system holds no creation-time attributes (its files
    // are not asked); remembered for the walk in xattrAbsence.
    std::atomic<bool> noXattr{false};
    std::shared_ptr<ZOR_XattrAbsence> xattrAbsence;

    // Reading ahead: the jobs not yet ended; an abandoned listing reads no more.
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable ended;
    size_t pending = 0;  // under lock

    void ReadEntry(size_t i, bool deferLarge);
    void DigestDeferred(size_t i);
    void EndJob() {
        std::lock_guard<std::mutex> guard(lock);
        if (--pending == 0) ended.notify_all();
    }
    // Runs waiting jobs (any folder's) until none waits, then sleeps until
    // the last of this folder's has ended.
    void WaitJobs(const ZOR_RUN_JOB& runJob) {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (pending == 0) return;
            }
            if (!runJob || !runJob()) break;
        }
        std::unique_lock<std::mutex> guard(lock);
        ended.wait(guard, [&] { return pending == 0; });
    }
};

void ZOR_Directory::FolderFd::Reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

ZOR_Directory::ZOR_Directory(ZOR_Directory* parent) : m_parent(parent) { m_valid = 1; }

ZOR_Directory::~ZOR_Directory() {
    if (m_facts) m_facts->abandoned.store(true);
}

void ZOR_Directory::SetDigestRequest(const tagZOR_DIGEST_REQUEST* request) {
    m_digests = request != nullptr;
    m_request = request ? *request : tagZOR_DIGEST_REQUEST{};
}

void ZOR_Directory::ReleaseFiles() {
    tagZOR_DIR_LIST().swap(m_files);
    std::vector<tagZOR_FILE_SIGNATURE>().swap(m_signatures);
    m_folder.Reset();
}

int ZOR_Directory::ReadNames(const char* path, int noFollow, uint32_t* err) {
    m_names.clear();
    m_nameTypes.clear();
    m_namesPath.clear();
    m_namesFolder.Reset();
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    FolderFd folder;
    folder.Reset(open(path, openFlags));
    if (folder.Get() < 0) {
        SetError(err, OpenError(errno));
        return 0;
    }
    struct stat self{};
    if (fstat(folder.Get(), &self) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    int readFd = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (readFd < 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(readFd));
    if (!dir) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        ::close(readFd);
        return 0;
    }
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    errno = 0;
    while (dirent* e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
            types.push_back(e->d_type);
        }
        errno = 0;
    }
    if (errno != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    std::vector<uint32_t> order(names.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&names](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    m_names.reserve(names.size());
    m_nameTypes.reserve(names.size());
    for (uint32_t i : order) {
        m_names.push_back(std::move(names[i]));
        m_nameTypes.push_back(types[i]);
    }
    m_namesPath = path;
    m_namesFlags = openFlags;
    m_namesDevice = self.st_dev;
    m_namesInode = self.st_ino;
    m_namesFolder.Reset(folder.Release());
    return 1;
}

void ZOR_Directory::AdoptNames(ZOR_Directory* from) {
    if (!from || from == this) return;
    m_names = std::move(from->m_names);
    m_nameTypes = std::move(from->m_nameTypes);
    m_namesPath = std::move(from->m_namesPath);
    m_namesFlags = from->m_namesFlags;
    m_namesDevice = from->m_namesDevice;
    m_namesInode = from->m_namesInode;
    m_namesFolder.Reset(from->m_namesFolder.Release());
    if (m_facts) m_facts->abandoned.store(true);
    m_facts = std::move(from->m_facts);
    from->m_names.clear();
    from->m_nameTypes.clear();
    from->m_namesPath.clear();
}

std::shared_ptr<ZOR_Directory::tagFACTS> ZOR_Directory::TakeNamesForFacts() {
    auto facts = std::make_shared<tagFACTS>();
    facts->path = m_namesPath;
    facts->base = m_namesPath;
    if (facts->base.size() > 1 && facts->base.back() == '/') facts->base.pop_back();
    if (facts->base != "/") facts->base += '/';
    facts->filter = m_filter;
    facts->callback = m_callback;
    facts->userData = m_userData;
    facts->digests = m_digests;
    facts->request = m_request;
    facts->openFlags = m_namesFlags;
    facts->device = m_namesDevice;
    facts->inode = m_namesInode;
    facts->folder.Reset(m_namesFolder.Release());
    facts->xattrAbsence = m_xattrAbsence;
    if (m_xattrAbsence && m_xattrAbsence->IsAbsent(m_namesDevice)) facts->noXattr.store(true);
    facts->types = std::move(m_nameTypes);
    facts->all.resize(m_names.size());
    for (size_t i = 0; i < m_names.size(); ++i) facts->all[i].name = std::move(m_names[i]);
    facts->scans.resize(m_names.size());
    facts->signatures.resize(m_digests ? m_names.size() : 0);
    m_names.clear();
    m_nameTypes.clear();
    m_namesPath.clear();
    return facts;
}

void ZOR_Directory::StartFacts(const ZOR_POST_JOB& post) {
    if (m_namesFolder.Get() < 0 || !post) return;
    if (m_facts) m_facts->abandoned.store(true);
    std::shared_ptr<tagFACTS> facts = TakeNamesForFacts();
    m_facts = facts;
    const size_t count = facts->all.size();
    if (count == 0) return;
    // Batches small enough to spread a folder over the workers, large enough
    // that posting costs little per entry.
    constexpr size_t kBatch = 32;
    const size_t batches = (count + kBatch - 1) / kBatch;
    facts->pending = batches;
    for (size_t b = 0; b < batches; ++b) {
        const size_t first = b * kBatch, last = std::min(count, first + kBatch);
        post(
            [facts, first, last, post] {
                for (size_t i = first; i < last && !facts->abandoned.load(std::memory_order_relaxed); ++i) {
                    facts->ReadEntry(i, true);
                    if (!facts->scans[i].deferred) continue;
                    // A large file goes to a job of its own, ahead of the
                    // others, so that the small ones do not wait behind it.
                    {
                        std::lock_guard<std::mutex> guard(facts->lock);
                        ++facts->pending;
                    }
                    post(
                        [facts, i] {
                            if (!facts->abandoned.load(std::memory_order_relaxed)) facts->DigestDeferred(i);
                            facts->EndJob();
                        },
                        true);
                }
                facts->EndJob();
            },
            false);
    }
}

int ZOR_Directory::Parse(const char* path, const char* pattern, uint32_t flags, uint32_t level, uint32_t* err) {
    m_dirs.clear();
    m_files.clear();
    m_signatures.clear();
    m_folder.Reset();
    m_listed = false;
    m_signature.clear();
    std::shared_ptr<tagFACTS> facts = std::move(m_facts);
    if (!path || !*path) {
        if (facts) facts->abandoned.store(true);
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    m_path = path;
    SetFileFilter(pattern);
    m_flags = flags;
    m_level = level;

    const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (m_parent ? O_NOFOLLOW : 0);
    if (facts && (facts->path != m_path || facts->openFlags != openFlags || facts->filter != m_filter)) {
        facts->abandoned.store(true);
        facts.reset();
    }
    if (facts) {
        // Read ahead: wait for the jobs still running.
        facts->WaitJobs(m_runJob);
    } else {
        // The names, unless they were read ahead for this path; then the
        // facts of each entry (in parallel when allowed).
        const bool ahead = m_namesFolder.Get() >= 0 && m_namesPath == m_path && m_namesFlags == openFlags;
        if (!ahead && !ReadNames(path, m_parent != nullptr, err)) return 0;
        facts = TakeNamesForFacts();
        tagFACTS& f = *facts;
        const bool parallel = m_parallelFor && f.all.size() >= kParallelEntries;
        auto readFacts = [&f, parallel](size_t i) { f.ReadEntry(i, parallel); };
        if (parallel) m_parallelFor(f.all.size(), readFacts);
        else
            for (size_t i = 0; i < f.all.size(); ++i) readFacts(i);
        // Large files last, largest first, so that the threads end together.
        std::vector<uint32_t> large;
        for (uint32_t i = 0; i < f.scans.size(); ++i)
            if (f.scans[i].deferred) large.push_back(i);
        std::stable_sort(large.begin(), large.end(),
                         [&f](uint32_t a, uint32_t b) { return f.all[a].size > f.all[b].size; });
        auto digestLarge = [&](size_t k) { f.DigestDeferred(large[k]); };
        if (m_parallelFor && large.size() > 1) m_parallelFor(large.size(), digestLarge);
        else
            for (size_t k = 0; k < large.size(); ++k) digestLarge(k);
    }
    tagFACTS& f = *facts;
    m_device = f.device;
    m_inode = f.inode;

    m_files.reserve(f.all.size());
    if (f.digests) m_signatures.reserve(f.all.size());
    for (size_t i = 0; i < f.all.size(); ++i) {
        const tagENTRY_SCAN& scan = f.scans[i];
        if (scan.failure == ENOENT) continue;  // removed while listed
        if (scan.failure) {
            SetError(err, ZOR_ErrnoToError(scan.failure, ZOR_ERR_INVALID_DIR_NAME));
            m_dirs.clear();
            m_files.clear();
            m_signatures.clear();
            return 0;
        }
        if (!scan.listed) continue;
        if (f.all[i].type == ZOR_ENTRY_DIR) {
            m_dirs.push_back(std::move(f.all[i]));
            continue;
        }
        m_files.push_back(std::move(f.all[i]));
        if (f.digests) m_signatures.push_back(std::move(f.signatures[i]));
    }
    // Digests asked for later use the request of this listing.
    m_folder.Reset(f.folder.Release());
    m_listed = true;
    return 1;
}

void ZOR_Directory::tagFACTS::DigestDeferred(size_t i) {
    OpenedSignature(folder.Get(), all[i].name.c_str(), request.signatureType, request.blockPause, request.stop,
                    &signatures[i]);
}

void ZOR_Directory::tagFACTS::ReadEntry(size_t i, bool deferLarge) {
    tagZOR_DIR_ENTRY* entry = &all[i];
    tagENTRY_SCAN* scan = &scans[i];
    tagZOR_FILE_SIGNATURE* signature = digests ? &signatures[i] : nullptr;
    const int dirFd = folder.Get();
    const char* name = entry->name.c_str();
    if (filter != "*" && fnmatch(filter.c_str(), name, 0) != 0) return;
    // A regular file to digest is opened once, for its facts and its contents.
    int fd = -1;
    int openError = 0;
    if (signature && types[i] == DT_REG) {
        fd = openat(dirFd, name, kOpenFileFlags);
        if (fd < 0) openError = errno;
    }
    FdCloser closer(fd);
    struct statx sx{};
    if (fd < 0 || statx(fd, "", AT_EMPTY_PATH, kStatxMask, &sx) != 0) {
        fd = -1;
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
            scan->failure = errno ? errno : EIO;
            return;
        }
    }
    const std::string entryPath = fd >= 0 ? std::string() : base + entry->name;
    // What the folder's file system is known to lack holds for the entries
    // on it (a mount point's own entry aside).
    std::atomic<bool>* unsupported = makedev(sx.stx_dev_major, sx.stx_dev_minor) == device ? &noXattr : nullptr;
    const bool knownUnsupported = unsupported && unsupported->load(std::memory_order_relaxed);
    FillEntry(name, sx, CreationTime(fd, entryPath.c_str(), sx, unsupported), entry);
    if (unsupported && !knownUnsupported && xattrAbsence && unsupported->load(std::memory_order_relaxed))
        xattrAbsence->SetAbsent(device);

    const bool isDir = entry->type == ZOR_ENTRY_DIR;
    if (callback) {
        uint32_t matchFlags = isDir ? ZOR_MATCH_DIRECTORY : 0;
        if (entry->type == ZOR_ENTRY_FILE && (entry->mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
            matchFlags |= ZOR_MATCH_EXECUTABLE;
        if (!callback(path.c_str(), name, matchFlags, userData)) return;
    }
    scan->listed = true;
    if (!signature || isDir) return;
    const int wanted = request.wanted ? request.wanted(entry, request.userData) : entry->size != 0;
    if (!wanted) return;
    const uint32_t type = request.signatureType;
    if (Stopped(request.stop)) Failed(signature, ZOR_ERR_CANCELED);
    else if (ZOR_Digest::GetLength(type) == 0) Failed(signature, ZOR_ERR_INVALID_PARAMETER);
    else if (entry->isLink) LinkSignature(dirFd, name, entry->size, type, signature);
    else if (entry->type != ZOR_ENTRY_FILE) Failed(signature, ZOR_ERR_FILE_ACCESS);
    else if (fd >= 0 && entry->size > kInlineDigest && deferLarge) scan->deferred = true;
    else if (fd >= 0) ZOR_CalcOpenFileSignature(fd, type, request.blockPause, request.stop, signature, entry->size);
    else if (openError) Failed(signature, ZOR_ErrnoToError(openError, ZOR_ERR_OPEN_FILE));
    else OpenedSignature(dirFd, name, type, request.blockPause, request.stop, signature);
}

int ZOR_Directory::CalcFileSignature(const tagZOR_DIR_ENTRY& entry, uint32_t signatureType, uint32_t blockPause,
                                     ZOR_Event* stop, tagZOR_FILE_SIGNATURE* out) const {
    if (!out) return 0;
    if (Stopped(stop)) return Failed(out, ZOR_ERR_CANCELED);
    if (ZOR_Digest::GetLength(signatureType) == 0) return Failed(out, ZOR_ERR_INVALID_PARAMETER);
    // Relative to the open folder; by path once it is closed.
    std::string path;
    int dirFd = m_folder.Get();
    const char* name = entry.name.c_str();
    if (dirFd < 0) {
        path = m_path;
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (path != "/") path += '/';
        path += entry.name;
        dirFd = AT_FDCWD;
        name = path.c_str();
    }
    if (entry.isLink) return LinkSignature(dirFd, name, entry.size, signatureType, out);
    if (entry.type != ZOR_ENTRY_FILE) return Failed(out, ZOR_ERR_FILE_ACCESS);
    return OpenedSignature(dirFd, name, signatureType, blockPause, stop, out);
}

int ZOR_Directory::CalcSignature() {
    if (!m_listed) return 0;
    char text[64];
    snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(m_device),
             static_cast<unsigned long long>(m_inode));
    m_signature = text;
    return 1;
}

int ZOR_Directory::MatchSignature(const char* signature) const {
    if (!signature || !*signature) return 0;
    for (const ZOR_Directory* d = this; d; d = d->m_parent) {
        if (!d->m_listed) continue;
        char text[64];
        snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(d->m_device),
                 static_cast<unsigned long long>(d->m_inode));
        if (strcmp(text, signature) == 0) return 1;
    }
    return 0;
}

uint32_t ZOR_MakeAttributes(uint32_t mode, uint64_t statxAttributes, uint64_t blocks, uint64_t size,
                            const char* name) {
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

int ZOR_GetFileInfo(const char* path, [[maybe_unused]] uint32_t flags, tagZOR_DIR_ENTRY* info, uint32_t* err) {
    if (!path || !*path || !info) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    struct statx sx{};
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_NOT_FOUND));
        return 0;
    }
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    info->name = name;
    FillEntry(name.c_str(), sx, CreationTime(-1, path, sx), info);
    return 1;
}

int ZOR_CalcOpenFileSignature(int fd, uint32_t signatureType, uint32_t blockPause, ZOR_Event* stop,
                              tagZOR_FILE_SIGNATURE* out, uint64_t knownSize) {
    if (!out) return 0;
    thread_local std::unique_ptr<unsigned char[]> t_block;
    if (!t_block) t_block.reset(new (std::nothrow) unsigned char[kDigestBlock]);
    if (!t_block) return Failed(out, ZOR_ERR_ALLOC);
    EVP_MD_CTX* ctx = StartDigest(signatureType);
    if (!ctx) return Failed(out, ZOR_ERR_ALLOC);
    // A file of known size is read to that size, not once more to its end.
    for (uint64_t left = knownSize; left;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kDigestBlock));
        ssize_t got = read(fd, t_block.get(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failed(out, ZOR_ERR_READ_FILE);
        }
        if (got == 0) break;
        if (knownSize != ZOR_SIZE_UNKNOWN) left -= static_cast<uint64_t>(got);
        if (EVP_DigestUpdate(ctx, t_block.get(), static_cast<size_t>(got)) != 1) return Failed(out, ZOR_ERR_FILE_SCAN);
        if (stop && (blockPause ? stop->Wait(blockPause) == ZOR_WAIT_OBJECT : stop->IsSet()))
            return Failed(out, ZOR_ERR_CANCELED);
    }
    return Finish(ctx, out);
}

namespace {

// The name field of a passwd or group entry looked up with a *_r function
// (growing its buffer while it is too small); "Unknown" when there is none.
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
        if (rc != 0 || !found || !(entry.*name) || !*(entry.*name)) return "Unknown";
        return entry.*name;
    }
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

std::string ZOR_GetUserNameOf(uint32_t uid) {
    return NameOf<struct passwd>(static_cast<uid_t>(uid), _SC_GETPW_R_SIZE_MAX, getpwuid_r, &passwd::pw_name);
}

std::string ZOR_GetGroupNameOf(uint32_t gid) {
    return NameOf<struct group>(static_cast<gid_t>(gid), _SC_GETGR_R_SIZE_MAX, getgrgid_r, &group::gr_name);
}

std::string ZOR_GetOwnerText(uint32_t uid, uint32_t gid) { return ZOR_GetUserNameOf(uid) + ":" + ZOR_GetGroupNameOf(gid); }

std::string ZOR_FormatAttributes(uint32_t attributes, bool permissionsKnown) {
    char text[64];
    if (!permissionsKnown) {
        snprintf(text, sizeof text, "(%lu)", static_cast<unsigned long>(attributes));
        return text;
    }
    const uint32_t mode = (attributes & ZOR_ATTR_PERMISSIONS) >> ZOR_ATTR_PERMISSION_SHIFT;
    char permissions[10];
    snprintf(text, sizeof text, "%s %04o (%lu)", PermissionText(mode, permissions), mode,
             static_cast<unsigned long>(attributes));
    return text;
}

int ZOR_GetFileUser(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || !size) return 0;
    struct stat st{};
    if (lstat(path, &st) != 0) return 0;
    snprintf(buf, size, "%s", ZOR_GetUserNameOf(st.st_uid).c_str());
    return 1;
}

int ZOR_IsDiskRoot(const char* path) {
    if (!path || !*path) return 0;
    for (const char* p = path; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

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

namespace {

int StatNoFollow(const char* path, struct statx* sx, uint32_t* err) {
    if (!path || !*path) {
        SetError(err, ZOR_ERR_INVALID_PARAMETER);
        return 0;
    }
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, sx) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_NOT_FOUND));
        return 0;
    }
    return 1;
}

}  // namespace

int ZOR_GetFileCreationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx{};
    if (!when || !StatNoFollow(path, &sx, err)) return 0;
    *when = CreationTime(-1, path, sx);
    return 1;
}

int ZOR_GetFileModificationTime(const char* path, time_t* when, uint32_t* err) {
    struct statx sx{};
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
    struct statx sx{};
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
