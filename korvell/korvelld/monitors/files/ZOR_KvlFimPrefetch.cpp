/*
 * Walks a directory tree on its own thread and queues the names of each folder for the main walk,
 * which collects them with Take. Take compares paths in walk order, so callers have to ask in that
 * order. m_lock guards the queue, its name count and the two end flags, and m_changed wakes either
 * side. Queue waits while the limits are reached; Take waits until a folder is queued or the walk
 * is done.
 */
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <system_error>
#include "core/ZOR_FdGuard.h"
#include "os/ZOR_SubFolder.h"

namespace {

constexpr size_t kMaxPath = 4096;

// The next "/"-separated component of path at *pos.
std::string_view NextComponent(const std::string& path, size_t* pos) {
    // The position ends one past the size when no component is left: "/a" gives an empty part,
    // then "a", and leaves 3 for a size of 2.
    size_t end = path.find('/', *pos);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + *pos, end - *pos);
    *pos = end + 1;
    return part;
}

}  // namespace

ZOR_KvlFimPrefetch::ZOR_KvlFimPrefetch(const std::string& root, ZOR_EXCLUDED excluded, ZOR_POST_JOB post,
                                       ZOR_PREPARE prepare, ZOR_BEFORE_OPEN beforeOpen)
    : m_root(root),
      m_excluded(std::move(excluded)),
      m_post(std::move(post)),
      m_prepare(std::move(prepare)),
      m_beforeOpen(std::move(beforeOpen)) {
    // The thread starts in the body, after the callbacks it uses are set. If it cannot start,
    // m_valid is not set and Take returns nothing.
    try {
        m_thread = std::thread([this] { WalkerLoop(); });
    } catch (const std::system_error&) {
        return;
    }
    m_valid = 1;
}

ZOR_KvlFimPrefetch::~ZOR_KvlFimPrefetch() {
    {
        // The flag is set under the lock, so a walker about to wait in Queue cannot miss it. The
        // join then keeps the members alive until the thread has left them.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

// Compares component by component, so a folder's whole subtree stays together. "/a/b" comes before
// "/a-b", although plain byte order would put "-" ahead of "/".
int ZOR_KvlFimPrefetch::ComparePaths(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    for (;;) {
        const bool aEnd = i > a.size(), bEnd = j > b.size();
        // The path that runs out first is the parent and comes first.
        if (aEnd || bEnd) return aEnd == bEnd ? 0 : aEnd ? -1 : 1;
        int order = NextComponent(a, &i).compare(NextComponent(b, &j));
        if (order != 0) return order;
    }
}

// The character after the prefix has to be a slash, so "/etcetera" is not inside "/etc". A
// trailing slash of dir is ignored, and "/" holds every longer absolute path.
bool ZOR_KvlFimPrefetch::IsInside(const std::string& path, const std::string& dir) {
    if (path == dir) return true;
    std::string base = dir;
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") return path.size() > 1 && path[0] == '/';
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

std::unique_ptr<ZOR_Directory> ZOR_KvlFimPrefetch::Take(const std::string& path) {
    if (!m_valid) return nullptr;
    std::unique_ptr<ZOR_Directory> taken;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [&] { return m_done || !m_queue.empty(); });
            if (m_queue.empty()) break;
            tagAHEAD& front = m_queue.front();
            int order = ComparePaths(front.path, path);
            // The front stays queued, since the main walk may still ask for it.
            if (order > 0) break;  // the walk ahead passed this one by
            if (order == 0) taken = std::move(front.names);
            // Earlier folders that nobody asked for are dropped here too, which frees room for the
            // walker.
            m_queuedNames -= front.count;
            m_queue.pop_front();
            m_changed.notify_all();
            if (taken) break;
        }
    }
    return taken;
}

int ZOR_KvlFimPrefetch::Queue(tagAHEAD&& ahead) {
    const size_t names = ahead.count;
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] {
        // An empty queue takes a folder of any size; otherwise one with more than kMaxNames names
        // would wait forever.
        return m_stopping || m_queue.empty() || (m_queue.size() < kMaxDirs && m_queuedNames + names <= kMaxNames);
    });
    if (m_stopping) return 0;
    m_queuedNames += names;
    m_queue.push_back(std::move(ahead));
    lock.unlock();
    m_changed.notify_all();
    return 1;
}

void ZOR_KvlFimPrefetch::WalkerLoop() {
    std::vector<tagIDENTITY> ancestors;
    Visit(-1, std::string(), m_root, &ancestors);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
}

// Returns 0 only when the prefetch is stopping, which ends the whole recursion; a folder that
// cannot be read gives 1 and the walk goes on beside it.
int ZOR_KvlFimPrefetch::Visit(int parentFd, const std::string& name, const std::string& path,
                              std::vector<tagIDENTITY>* ancestors) {
    auto names = std::make_unique<ZOR_Directory>();
    if (parentFd >= 0) {
        if (m_beforeOpen) m_beforeOpen(path);
        names->OpenBelow(parentFd, name, 0, 0);
    }
    uint32_t err = 0;
    if (!names->ReadNames(path.c_str(), 0, &err)) return 1;  // the walk lists it itself
    const tagIDENTITY self(names->GetNamesDevice(), names->GetNamesInode());
    // Its subdirectories are opened below it; without a descriptor for that
    // the walk lists them itself.
    ZOR_FdGuard folder(fcntl(names->GetNamesFd(), F_DUPFD_CLOEXEC, 0));
    // Subdirectories by name; entries of unknown type are looked at.
    std::vector<std::string> children;
    const std::vector<std::string>& all = names->GetNames();
    const std::vector<unsigned char>& types = names->GetNameTypes();
    // The children are copied now, because the names are moved into the queue below and may be
    // gone soon after.
    for (size_t i = 0; i < all.size() && folder.Get() >= 0; ++i) {
        if (types[i] != DT_DIR && types[i] != DT_UNKNOWN) continue;
        struct stat st {};
        if (types[i] == DT_UNKNOWN &&
            (fstatat(folder.Get(), all[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)))
            continue;
        children.push_back(all[i]);
    }
    // Taken before the move for the same reason.
    const size_t count = all.size();
    if (m_post) {
        // The preparation has to come before the facts are started, as these are read through the
        // posted jobs.
        if (m_prepare) m_prepare(names.get(), path);
        names->StartFacts(m_post);
    }
    if (!Queue({path, std::move(names), count})) return 0;
    // A directory met again below itself is listed but not entered.
    if (std::find(ancestors->begin(), ancestors->end(), self) != ancestors->end()) return 1;
    ancestors->push_back(self);
    for (const std::string& child : children) {
        const std::string childPath = ZOR_SubFolder::Path(path, child);
        if (childPath.size() >= kMaxPath || m_excluded(childPath)) continue;
        // The folder's descriptor stays open while its children are visited, so one is held per
        // level of depth.
        if (!Visit(folder.Get(), child, childPath, ancestors)) return 0;
    }
    // Only the folders above the current one may be in the list; a sibling with the same identity
    // is still entered.
    ancestors->pop_back();
    return 1;
}
