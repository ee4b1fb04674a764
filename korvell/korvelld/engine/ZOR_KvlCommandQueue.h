// The task manager's command objects and their queue. A front end takes a new
// object, posts it and waits for it (up to kCommandTimeout); the manager's
// thread pops and runs it. An object is freed by Purge once neither its
// caller nor the queue holds it, so a command that timed out is never reused
// or freed while queued. What one client left queued without waiting is counted.
#pragma once
#include <mutex>
#include "core/ZOR_DataQueue.h"
#include "core/ZOR_List.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlTaskCmd.h"

class ZOR_KvlCommandQueue {
public:
    static constexpr uint32_t kQueueMax = 101;
    static constexpr uint32_t kCommandTimeout = 5000;

    ZOR_KvlCommandQueue() = default;
    ~ZOR_KvlCommandQueue() { Clear(); }
    ZOR_KvlCommandQueue(const ZOR_KvlCommandQueue&) = delete;
    ZOR_KvlCommandQueue& operator=(const ZOR_KvlCommandQueue&) = delete;

    bool IsValid() const { return m_queue.IsValid(); }

    // Caller's thread. A new object of the client, held by it until Release.
    int Create(uint32_t clientId, ZOR_KvlTaskCmd** cmd);
    // Queues the command and waits for it: 1 when it ran and succeeded.
    // operation names the caller in the log.
    int Post(ZOR_KvlTaskCmd* cmd, const char* operation);
    void Release(ZOR_KvlTaskCmd* cmd);
    // The client has gone: it holds none of its objects any more.
    void ReleaseClient(uint32_t clientId);
    // Commands of the client whose caller no longer waits and that are still queued.
    uint32_t CountDetached(uint32_t clientId);
    uint32_t Count();

    // Manager's thread: the next command (NULL after ms without one), its end, the frees.
    ZOR_KvlTaskCmd* Pop(uint32_t ms);
    void Finished(ZOR_KvlTaskCmd* cmd);
    void Purge();
    // Empties the queue and frees every object.
    void Clear();

private:
    std::mutex m_cmdLock;  // the object list and its flags; taken last (server/ZOR_KvlLockOrder.h)
    ZOR_List<ZOR_KvlTaskCmd*> m_commands{0};
    ZOR_DataQueue<ZOR_KvlTaskCmd*> m_queue{kQueueMax};
};
