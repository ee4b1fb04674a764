#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <system_error>

namespace {

constexpr size_t kMaxPath = 4096;

// The next "/"-separated component of path at *pos.
std::string_view NextComponent(const std::string& path, size_t* pos) {
    size_t end = path.find('/', *pos);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + *pos, end - *pos);
    *pos = end + 1;
    return part;
}

}  // namespace

ZOR_KvlFimPrefetch::ZOR_KvlFimPrefetch(const std::string& root, ZOR_EXCLUDED excluded, ZOR_POST_JOB post,
                                       ZOR_PREPARE prepare)
    : m_root(root), m_excluded(std::move(excluded)), m_post(std::move(post)), m_prepare(std::move(prepare)) {
    try {
        m_thread = std::thread([this] { WalkerLoop(); });
    } catch (const std::system_error&) {
        return;
    }
    m_valid = 1;
}

ZOR_KvlFimPrefetch::~ZOR_KvlFimPrefetch() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::string ZOR_KvlFimPrefetch::ChildPath(const std::string& dir, const std::string& name) {
    std::string path = dir;
    if (!path.empty() && path.back() == '/') path.pop_back();
    path += '/';
    path += name;
    return path;
}

int ZOR_KvlFimPrefetch::ComparePaths(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    for (;;) {
        const bool aEnd = i > a.size(), bEnd = j > b.size();
        if (aEnd || bEnd) return aEnd == bEnd ? 0 : aEnd ? -1 : 1;
        int order = NextComponent(a, &i).compare(NextComponent(b, &j));
        if (order != 0) return order;
    }
}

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
            if (order > 0) break;  // the walk ahead passed this one by
            if (order == 0) taken = std::move(front.names);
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
    Visit(m_root, 0, &ancestors);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_done = true;
    }
    m_changed.notify_all();
}

int ZOR_KvlFimPrefetch::Visit(const std::string& path, int noFollow, std::vector<tagIDENTITY>* ancestors) {
    auto names = std::make_unique<ZOR_Directory>();
    uint32_t err = 0;
    if (!names->ReadNames(path.c_str(), noFollow, &err)) return 1;  // the walk lists it itself
    const tagIDENTITY self(names->GetNamesDevice(), names->GetNamesInode());
    // Subdirectories by name; entries of unknown type are looked at.
    std::vector<std::string> children;
    const std::vector<std::string>& all = names->GetNames();
    const std::vector<unsigned char>& types = names->GetNameTypes();
    for (size_t i = 0; i < all.size(); ++i) {
        if (types[i] != DT_DIR && types[i] != DT_UNKNOWN) continue;
        std::string child = ChildPath(path, all[i]);
        struct stat st {};
        if (types[i] == DT_UNKNOWN && (lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) continue;
        children.push_back(std::move(child));
    }
    const size_t count = all.size();
    if (m_post) {
        if (m_prepare) m_prepare(names.get(), path);
        names->StartFacts(m_post);
    }
    if (!Queue({path, std::move(names), count})) return 0;
    // A directory met again below itself is listed but not entered.
    if (std::find(ancestors->begin(), ancestors->end(), self) != ancestors->end()) return 1;
    ancestors->push_back(self);
    for (const std::string& child : children) {
        if (child.size() >= kMaxPath || m_excluded(child)) continue;
        if (!Visit(child, 1, ancestors)) return 0;
    }
    ancestors->pop_back();
    return 1;
}
