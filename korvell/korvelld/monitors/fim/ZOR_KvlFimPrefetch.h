// Reads the names of the directories that a walk will list next, on a thread
// of its own and in walk order (depth first, subdirectories by name, links
// never followed, excluded and too long paths skipped, no directory entered
// below itself), so that the walk finds them read when it gets there. Only a
// few directories wait at a time.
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
#include "ZOR_Directory.h"
#include "ZOR_Object.h"

class ZOR_KvlFimPrefetch : public ZOR_Object {
public:
    // 1 for a directory that the walk does not enter.
    using ZOR_EXCLUDED = std::function<int(const std::string& path)>;

    ZOR_KvlFimPrefetch(const std::string& root, ZOR_EXCLUDED excluded);
    ~ZOR_KvlFimPrefetch() override;  // stops the thread
    ZOR_KvlFimPrefetch(const ZOR_KvlFimPrefetch&) = delete;
    ZOR_KvlFimPrefetch& operator=(const ZOR_KvlFimPrefetch&) = delete;

    // The names read ahead for path (ZOR_Directory::AdoptNames), or NULL when
    // the walk ahead has none for it. Those of the directories before it in
    // walk order are dropped.
    std::unique_ptr<ZOR_Directory> Take(const std::string& path);

    // The path of a directory's entry as the walk builds it: one trailing
    // "/" or "\" removed, then "/" and the name.
    static std::string ChildPath(const std::string& dir, const std::string& name);
    // Walk order of two paths below one root: <0, 0 or >0.
    static int ComparePaths(const std::string& a, const std::string& b);

private:
    struct tagAHEAD {
        std::string path;
        std::unique_ptr<ZOR_Directory> names;
        size_t count = 0;  // of its names
    };
    using tagIDENTITY = std::pair<uint64_t, uint64_t>;

    void WalkerLoop();
    // 0 when the walk ahead is to end.
    int Visit(const std::string& path, int noFollow, std::vector<tagIDENTITY>* ancestors);
    int Queue(tagAHEAD&& ahead);

    static constexpr size_t kMaxDirs = 16;
    static constexpr size_t kMaxNames = 1u << 14;

    const std::string m_root;
    const ZOR_EXCLUDED m_excluded;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<tagAHEAD> m_queue;  // under m_lock
    size_t m_queuedNames = 0;      // under m_lock
    bool m_done = false;           // under m_lock: the walk ahead has ended
    bool m_stopping = false;       // under m_lock
    std::thread m_thread;
};
