// Reads the names of the directories that a walk will list next, on a thread
// of its own and in walk order (depth first, subdirectories by name, links
// never followed, excluded and too long paths skipped, no directory entered
// below itself), so that the walk finds them read when it gets there; with a
// job queue, the facts and digests of their entries are read ahead too, on
// the queue's workers, across directory boundaries. A bounded number of
// directories and names wait at a time.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include "core/ZOR_Object.h"
#include "os/ZOR_Directory.h"

class ZOR_KvlFimPrefetch : public ZOR_Object {
public:
    // 1 for a directory that the walk does not enter.
    using ZOR_EXCLUDED = std::function<int(const std::string& path)>;

    // Sets the match callback and the digest request of a directory read
    // ahead (called on the walking thread, in walk order).
    using ZOR_PREPARE = std::function<void(ZOR_Directory* dir, const std::string& path)>;

    // Called before a subdirectory is opened, with its path.
    using ZOR_BEFORE_OPEN = std::function<void(const std::string& path)>;

    // post NULL: names only. Subdirectories are opened below their parent's
    // open folder (ZOR_SubFolder), never through a link.
    ZOR_KvlFimPrefetch(const std::string& root, ZOR_EXCLUDED excluded, ZOR_POST_JOB post = nullptr,
                       ZOR_PREPARE prepare = nullptr, ZOR_BEFORE_OPEN beforeOpen = nullptr);
    ~ZOR_KvlFimPrefetch() override;  // stops the thread
    ZOR_KvlFimPrefetch(const ZOR_KvlFimPrefetch&) = delete;
    ZOR_KvlFimPrefetch& operator=(const ZOR_KvlFimPrefetch&) = delete;

    // The names (and facts) read ahead for path (ZOR_Directory::AdoptNames), or NULL when
    // the walk ahead has none for it. Those of the directories before it in
    // walk order are dropped.
    std::unique_ptr<ZOR_Directory> Take(const std::string& path);

    // Walk order of two paths below one root: <0, 0 or >0.
    static int ComparePaths(const std::string& a, const std::string& b);
    // path is dir or below it.
    static bool IsInside(const std::string& path, const std::string& dir);

private:
    struct tagAHEAD {
        std::string path;
        std::unique_ptr<ZOR_Directory> names;
        size_t count = 0;  // of its names
    };
    using tagIDENTITY = std::pair<uint64_t, uint64_t>;

    void WalkerLoop();
    // 0 when the walk ahead is to end.
    // parentFd: the open parent of the subdirectory name; -1 for the root.
    int Visit(int parentFd, const std::string& name, const std::string& path, std::vector<tagIDENTITY>* ancestors);
    int Queue(tagAHEAD&& ahead);

    static constexpr size_t kMaxDirs = 64;
    static constexpr size_t kMaxNames = 1u << 12;

    const std::string m_root;
    const ZOR_EXCLUDED m_excluded;
    const ZOR_POST_JOB m_post;
    const ZOR_PREPARE m_prepare;
    const ZOR_BEFORE_OPEN m_beforeOpen;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<tagAHEAD> m_queue;  // under m_lock
    size_t m_queuedNames = 0;      // under m_lock
    bool m_done = false;           // under m_lock: the walk ahead has ended
    bool m_stopping = false;       // under m_lock
    std::thread m_thread;
};
