/*
 * Hands commands from the callers' threads to the manager's thread and tracks who still needs each
 * object. The list owns the objects, while the queue carries plain pointers to them. The flags
 * m_inUse, m_waiting and m_queued, changed here under m_cmdLock, are cleared separately by
 * Release, ReleaseClient and Finished, and Purge deletes an object only when it finds all three
 * clear.
 */
#include "engine/ZOR_KvlCommandQueue.h"
#include <new>
#include "core/ZOR_Report.h"

int ZOR_KvlCommandQueue::Create(uint32_t clientId, ZOR_KvlTaskCmd** cmd) {
    ZOR_KvlTaskCmd* created = new (std::nothrow) ZOR_KvlTaskCmd(clientId);
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::GetTaskCmd: Cannot create command object");
        delete created;
        return 0;
    }
    created->Reset();
    std::lock_guard<std::mutex> lock(m_cmdLock);
    if (!m_commands.AddItemToTail(created, clientId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::GetTaskCmd: Cannot create command object");
        delete created;
        return 0;
    }
    *cmd = created;
    return 1;
}

int ZOR_KvlCommandQueue::Post(ZOR_KvlTaskCmd* cmd, const char* operation) {
    {
        // Set before the push: the manager may pop and finish the command at once, and setting
        // m_queued after that would keep Purge from ever freeing it.
        std::lock_guard<std::mutex> lock(m_cmdLock);
        cmd->m_waiting = 1;
        cmd->m_queued = 1;
    }
    if (!m_queue.PushItem(cmd)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::%s: command queue overflow.", operation);
        // m_waiting stays set, so the object lives until the caller's Release.
        std::lock_guard<std::mutex> lock(m_cmdLock);
        cmd->m_queued = 0;
        return 0;
    }
    if (cmd->m_done.Wait(kCommandTimeout) != ZOR_WAIT_OBJECT) {
        // The command stays queued; it must no longer reach the caller's object.
        std::lock_guard<std::mutex> exec(cmd->m_execLock);
        // A result may arrive just as the wait ends. Status 10 is treated as no result yet; with
        // any other status the return below uses the outcome.
        if (cmd->m_status.load() == 10) {
            cmd->m_report = nullptr;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlTaskManager::%s: command timeout", operation);
            return 0;
        }
    }
    return cmd->m_status.load() == 1 ? 1 : 0;
}

void ZOR_KvlCommandQueue::Release(ZOR_KvlTaskCmd* cmd) {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    cmd->m_inUse = 0;
    cmd->m_waiting = 0;
}

void ZOR_KvlCommandQueue::ReleaseClient(uint32_t clientId) {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    // m_waiting is left alone, so an object whose Post is still waiting survives the next Purge.
    for (auto* it = m_commands.head; it; it = it->next)
        if (it->item->GetClientId() == clientId) it->item->m_inUse = 0;
}

uint32_t ZOR_KvlCommandQueue::CountDetached(uint32_t clientId) {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    uint32_t count = 0;
    for (auto* it = m_commands.head; it; it = it->next) {
        const ZOR_KvlTaskCmd* cmd = it->item;
        if (cmd->GetClientId() == clientId && cmd->m_queued && !cmd->m_waiting) ++count;
    }
    return count;
}

uint32_t ZOR_KvlCommandQueue::Count() {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    return m_commands.Count();
}

ZOR_KvlTaskCmd* ZOR_KvlCommandQueue::Pop(uint32_t ms) {
    ZOR_KvlTaskCmd* cmd = nullptr;
    return m_queue.PopItem(&cmd, ms) ? cmd : nullptr;
}

void ZOR_KvlCommandQueue::Finished(ZOR_KvlTaskCmd* cmd) {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    cmd->m_queued = 0;
}

void ZOR_KvlCommandQueue::Purge() {
    std::lock_guard<std::mutex> lock(m_cmdLock);
    for (auto* it = m_commands.head; it;) {
        auto* next = it->next;
        ZOR_KvlTaskCmd* cmd = it->item;
        if (!cmd->m_inUse && !cmd->m_waiting && !cmd->m_queued) {
            m_commands.RemoveItem(it);
            delete cmd;
        }
        it = next;
    }
}

void ZOR_KvlCommandQueue::Clear() {
    ZOR_KvlTaskCmd* cmd = nullptr;
    // The queue is emptied first because its pointers dangle once the objects are deleted. The
    // flags are not checked here, so no caller may still be using a command.
    while (m_queue.PopItem(&cmd, 0)) {
    }
    std::lock_guard<std::mutex> lock(m_cmdLock);
    while (auto* it = m_commands.head) {
        delete it->item;
        m_commands.RemoveItem(it);
    }
}
