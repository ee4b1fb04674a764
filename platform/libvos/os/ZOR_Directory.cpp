#include "os/ZOR_Directory.h"
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "os/ZOR_File.h"
#include "os/ZOR_SubFolder.h"
#include "os/ZOR_XattrAbsence.h"

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Directories with fewer entries are read on the calling thread.
constexpr size_t kParallelEntries = 16;
// Files up to this size are digested while their facts are read; larger
// ones after them, largest first.
constexpr uint64_t kInlineDigest = 256u << 10;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// A link met where a directory was listed, or a path that is not a directory.
uint32_t OpenError(int e) {
    if (e == ELOOP || e == ENOTDIR) return ZOR_ERR_PATH_NOT_FOUND;
    return ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME);
}

bool Stopped(ZOR_Event* stop) { return stop && stop->IsSet(); }

// A folder's path as the start of its entries' paths: with one "/" at its end.
std::string FolderBase(const std::string& path) { return ZOR_SubFolder::Path(path, ""); }

// Identity of a listed folder, as CalcSignature gives it.
const char* IdentityText(uint64_t device, uint64_t inode, char (&text)[64]) {
    snprintf(text, sizeof text, "%llu:%llu", static_cast<unsigned long long>(device),
             static_cast<unsigned long long>(inode));
    return text;
}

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
    ZOR_FdGuard folder;

    std::vector<tagZOR_DIR_ENTRY> all;
    std::vector<unsigned char> types;
    std::vector<tagENTRY_SCAN> scans;
    std::vector<tagZOR_FILE_SIGNATURE> signatures;
    // The folder's file system holds no creation-time attributes (its files
    // are not asked); remembered for the walk in xattrAbsence.
    std::atomic<bool> noXattr{false};
    std::atomic<bool> xattrProbed{false};  // whether it holds any is asked once
    std::shared_ptr<ZOR_XattrAbsence> xattrAbsence;

    // Reading ahead: the jobs not yet ended; an abandoned listing reads no more.
    std::atomic<bool> abandoned{false};
    std::mutex lock;
    std::condition_variable ended;
    size_t pending = 0;  // under lock

    // The facts of entry i and, when it is listed, its digest (fd: the file
    // opened for both, or -1 with the errno of its open in openError).
    void ReadEntry(size_t i, bool deferLarge);
    void DigestEntry(size_t i, int fd, int openError, bool deferLarge);
    // The digest of a large file that DigestEntry left for later.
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

ZOR_Directory::ZOR_Directory(ZOR_Directory* parent) : m_parent(parent) { m_valid = 1; }

ZOR_Directory::~ZOR_Directory() {
    if (m_facts) m_facts->abandoned.store(true);
}

void ZOR_Directory::SetDigestRequest(const tagZOR_DIGEST_REQUEST* request) {
    m_digests = request != nullptr;
    m_request = request ? *request : tagZOR_DIGEST_REQUEST{};
}

void ZOR_Directory::ReleaseFiles(bool keepFolder) {
    tagZOR_DIR_LIST().swap(m_files);
    std::vector<tagZOR_FILE_SIGNATURE>().swap(m_signatures);
    if (!keepFolder) m_folder.Reset();
}

void ZOR_Directory::OpenBelow(int parentFd, std::string name, uint64_t device, uint64_t inode) {
    m_below.parentFd = parentFd;
    m_below.name = std::move(name);
    m_below.device = device;
    m_below.inode = inode;
}

bool ZOR_Directory::IsListedIdentity(uint64_t device, uint64_t inode) const {
    return m_below.parentFd < 0 || ZOR_SubFolder::IsListed(device, inode, m_below.device, m_below.inode);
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
    const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow || m_below.parentFd >= 0 ? O_NOFOLLOW : 0);
    ZOR_FdGuard folder;
    if (m_below.parentFd >= 0) {
        folder.Reset(ZOR_SubFolder::Open(m_below.parentFd, m_below.name.c_str(), err));
        if (folder.Get() < 0) return 0;
    } else {
        folder.Reset(open(path, openFlags));
        if (folder.Get() < 0) {
            SetError(err, OpenError(errno));
            return 0;
        }
    }
    struct stat self {};
    if (fstat(folder.Get(), &self) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    // Another folder than the one its parent listed is never read.
    if (!IsListedIdentity(self.st_dev, self.st_ino)) {
        SetError(err, ZOR_ERR_DIR_CHANGED);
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
    facts->base = FolderBase(m_namesPath);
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

    const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (m_parent || m_below.parentFd >= 0 ? O_NOFOLLOW : 0);
    // What was read ahead is taken only for the folder that the parent listed.
    if (facts && (facts->path != m_path || facts->openFlags != openFlags || facts->filter != m_filter ||
                  !IsListedIdentity(facts->device, facts->inode))) {
        facts->abandoned.store(true);
        facts.reset();
    }
    if (facts) {
        // Read ahead: wait for the jobs still running.
        facts->WaitJobs(m_runJob);
    } else {
        // The names, unless they were read ahead for this path; then the
        // facts of each entry (in parallel when allowed).
        const bool ahead = m_namesFolder.Get() >= 0 && m_namesPath == m_path && m_namesFlags == openFlags &&
                           IsListedIdentity(m_namesDevice, m_namesInode);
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

void ZOR_Directory::tagFACTS::ReadEntry(size_t i, bool deferLarge) {
    tagZOR_DIR_ENTRY* entry = &all[i];
    tagENTRY_SCAN* scan = &scans[i];
    const int dirFd = folder.Get();
    const char* name = entry->name.c_str();
    if (filter != "*" && fnmatch(filter.c_str(), name, 0) != 0) return;
    // A regular file to digest is opened once, for its facts and its contents.
    int fd = -1;
    int openError = 0;
    if (digests && types[i] == DT_REG) {
        fd = openat(dirFd, name, ZOR_FileDigest::kOpenFlags);
        if (fd < 0) openError = errno;
    }
    ZOR_FdGuard closer(fd);
    struct statx sx {};
    if (fd < 0 || statx(fd, "", AT_EMPTY_PATH, ZOR_FACTS_STATX_MASK, &sx) != 0) {
        fd = -1;
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, ZOR_FACTS_STATX_MASK, &sx) != 0) {
            scan->failure = errno ? errno : EIO;
            return;
        }
    }
    const std::string entryPath = fd >= 0 ? std::string() : base + entry->name;
    // What the folder's file system is known to lack holds for the entries
    // on it (a mount point's own entry aside).
    std::atomic<bool>* unsupported = makedev(sx.stx_dev_major, sx.stx_dev_minor) == device ? &noXattr : nullptr;
    const bool knownUnsupported = unsupported && unsupported->load(std::memory_order_relaxed);
    tagZOR_XATTR_FACTS xattrs;
    ZOR_ReadXattrFacts(fd, entryPath.c_str(), &xattrs, unsupported, unsupported ? &xattrProbed : nullptr);
    ZOR_FillFileFacts(name, sx, std::move(xattrs), entry);
    entry->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    entry->inode = sx.stx_ino;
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
    if (digests && !isDir) DigestEntry(i, fd, openError, deferLarge);
}

void ZOR_Directory::tagFACTS::DigestEntry(size_t i, int fd, int openError, bool deferLarge) {
    const tagZOR_DIR_ENTRY* entry = &all[i];
    tagZOR_FILE_SIGNATURE* signature = &signatures[i];
    const int wanted = request.wanted ? request.wanted(entry, request.userData) : entry->size != 0;
    if (!wanted) return;
    const int dirFd = folder.Get();
    const char* name = entry->name.c_str();
    const uint32_t type = request.signatureType;
    ZOR_FileDigest& reader = ZOR_FileDigest::OfThread();
    if (Stopped(request.stop)) ZOR_FileDigest::Fail(signature, ZOR_ERR_CANCELED);
    else if (ZOR_Digest::GetLength(type) == 0) ZOR_FileDigest::Fail(signature, ZOR_ERR_INVALID_PARAMETER);
    else if (entry->isLink) reader.ReadLink(dirFd, name, entry->size, type, signature);
    else if (entry->type != ZOR_ENTRY_FILE) ZOR_FileDigest::Fail(signature, ZOR_ERR_FILE_ACCESS);
    else if (fd >= 0 && entry->size > kInlineDigest && deferLarge) scans[i].deferred = true;
    else if (fd >= 0) reader.ReadOpen(fd, type, request.blockPause, request.stop, signature, entry->size);
    else if (openError) ZOR_FileDigest::Fail(signature, ZOR_ErrnoToError(openError, ZOR_ERR_OPEN_FILE));
    else reader.ReadFile(dirFd, name, type, request.blockPause, request.stop, signature);
}

void ZOR_Directory::tagFACTS::DigestDeferred(size_t i) {
    ZOR_FileDigest::OfThread().ReadFile(folder.Get(), all[i].name.c_str(), request.signatureType, request.blockPause,
                                        request.stop, &signatures[i]);
}

const char* ZOR_Directory::EntryAt(const tagZOR_DIR_ENTRY& entry, std::string* path, int* dirFd) const {
    // Relative to the open folder; by path once it is closed.
    *dirFd = m_folder.Get();
    if (*dirFd >= 0) return entry.name.c_str();
    *path = FolderBase(m_path) + entry.name;
    *dirFd = AT_FDCWD;
    return path->c_str();
}

int ZOR_Directory::CalcFileSignature(const tagZOR_DIR_ENTRY& entry, uint32_t signatureType, uint32_t blockPause,
                                     ZOR_Event* stop, tagZOR_FILE_SIGNATURE* out) const {
    if (!out) return 0;
    if (Stopped(stop)) return ZOR_FileDigest::Fail(out, ZOR_ERR_CANCELED);
    if (ZOR_Digest::GetLength(signatureType) == 0) return ZOR_FileDigest::Fail(out, ZOR_ERR_INVALID_PARAMETER);
    std::string path;
    int dirFd = -1;
    const char* name = EntryAt(entry, &path, &dirFd);
    ZOR_FileDigest& reader = ZOR_FileDigest::OfThread();
    if (entry.isLink) return reader.ReadLink(dirFd, name, entry.size, signatureType, out);
    if (entry.type != ZOR_ENTRY_FILE) return ZOR_FileDigest::Fail(out, ZOR_ERR_FILE_ACCESS);
    return reader.ReadFile(dirFd, name, signatureType, blockPause, stop, out);
}

int ZOR_Directory::ReadLinkTarget(const tagZOR_DIR_ENTRY& entry, std::string* target) const {
    if (!target || !entry.isLink) return 0;
    std::string path;
    int dirFd = -1;
    const char* name = EntryAt(entry, &path, &dirFd);
    std::string text(std::max<uint64_t>(entry.size + 1, 4096), '\0');
    const ssize_t length = readlinkat(dirFd, name, text.data(), text.size());
    if (length < 0) return 0;
    text.resize(static_cast<size_t>(length));
    *target = std::move(text);
    return 1;
}

int ZOR_Directory::CalcSignature() {
    if (!m_listed) return 0;
    char text[64];
    m_signature = IdentityText(m_device, m_inode, text);
    return 1;
}

int ZOR_Directory::MatchSignature(const char* signature) const {
    if (!signature || !*signature) return 0;
    for (const ZOR_Directory* d = this; d; d = d->m_parent) {
        char text[64];
        if (d->m_listed && strcmp(IdentityText(d->m_device, d->m_inode, text), signature) == 0) return 1;
    }
    return 0;
}
