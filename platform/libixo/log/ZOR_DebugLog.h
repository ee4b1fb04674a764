// The most recent diagnostic messages of a process, a bounded ring of records
// with ids and a session id (the generation, +1 at every Clear).
#pragma once
#include <mutex>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_DebugLog : public ZOR_Object {
public:
    explicit ZOR_DebugLog(uint32_t maxMessages);
    ~ZOR_DebugLog() override;
    ZOR_DebugLog(const ZOR_DebugLog&) = delete;
    ZOR_DebugLog& operator=(const ZOR_DebugLog&) = delete;

    // Stores a copy; id ZOR_INVALID_ID takes the next automatic id. A full log
    // drops its oldest record. Safe from any thread, also from the error sink.
    int AddMessage(const tagZOR_ERROR_DESCR* rec, uint32_t id);
    int PushMessage(uint32_t level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    int PushMessage(const char* name, uint32_t level, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    // Hands the oldest record to the caller (free it with delete).
    int PopMessage(tagZOR_ERROR_DESCR** out);
    // Copy the record out (the log's own record may be reused at any time).
    int GetNextMessage(uint32_t afterId, uint32_t level, tagZOR_ERROR_DESCR* out, uint32_t* outId = nullptr);
    int GetMessageByPos(uint32_t pos, tagZOR_ERROR_DESCR* out, uint32_t* outId = nullptr);
    int Clear();

    int Serialize(ZOR_ConfigObj* obj, uint32_t count, uint32_t afterId);
    int Deserialize(ZOR_ConfigObj* obj);
    int SaveTextReport(const char* path);
    int SaveQzvReport(const char* path);
    int Show();
    uint32_t GetDataLength();
    int FillBuffer(char* buf, uint32_t size);

    uint32_t GetMaxDebugMessage();
    void SetMaxDebugMessage(uint32_t max);
    uint32_t GetErrorCount();
    void SetErrorCount(uint32_t count);
    uint32_t GetLastMessageId();
    uint32_t GetSessionId();
    void SetSessionId(uint32_t id);
    uint32_t GetMessageCount();

    // The list itself; hold LockMessages() while walking it.
    ZOR_List<tagZOR_ERROR_DESCR*>* GetMessageList() { return &m_messages; }
    [[nodiscard]] std::unique_lock<std::mutex> LockMessages() { return std::unique_lock<std::mutex>(m_lock); }

    static const char* GetLevelTag(uint32_t level);

private:
    using Item = ZOR_ListItem<tagZOR_ERROR_DESCR*>;
    int Push(const char* name, uint32_t level, const char* fmt, va_list args);
    void ClearLocked();
    void DropOldestLocked();

    std::mutex m_lock;
    ZOR_List<tagZOR_ERROR_DESCR*> m_messages{0};
    uint32_t m_maxMessages;
    uint32_t m_errorCount = 0;
    uint32_t m_lastMessageId = ZOR_INVALID_ID;
    uint32_t m_sessionId = 0;
};
