// Bounded log of the errors met during one run of a task or scan; written as
// text, as an HTML page or as a configuration object.
#pragma once
#include <mutex>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "log/ZOR_ProcessOp.h"

class ZOR_ConfigObj;
class ZOR_StringList;

class ZOR_ProcessLog : public ZOR_Object {
public:
    explicit ZOR_ProcessLog(uint32_t maxOperations);
    ~ZOR_ProcessLog() override;
    ZOR_ProcessLog(const ZOR_ProcessLog&) = delete;
    ZOR_ProcessLog& operator=(const ZOR_ProcessLog&) = delete;

    // Main entry: an empty format adds nothing; keeps at most maximum - 1 entries.
    int AddError(uint32_t type, const char* name, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    // Takes ownership of op; keeps at most the maximum.
    int AddError(ZOR_ProcessOp* op);
    int Clear();

    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    int SetContent(ZOR_ProcessLog* src);
    ZOR_ProcessLog* Clone();

    int SaveTextReport(const char* path);
    uint32_t CalcDataLength();
    int FillBuffer(char* buf, uint32_t size);
    int Show();
    // Appends a whole HTML page; every text is escaped.
    int ExportHtmlReport(const char* title, const char* listCaption, ZOR_ConfigObj* summary, ZOR_StringList* out);

    uint32_t GetMaxOperation() const { return m_maxOperations; }
    void SetMaxOperation(uint32_t max) { m_maxOperations = max; }
    void SetMaskNames(int mask) { m_maskNames = mask; }
    uint32_t GetErrorCount();

    // The list itself; hold LockOperations() while walking it.
    ZOR_List<ZOR_ProcessOp*>* GetOperationList() { return &m_operations; }
    [[nodiscard]] std::unique_lock<std::mutex> LockOperations() { return std::unique_lock<std::mutex>(m_lock); }

private:
    void ClearLocked();
    void DropOldestLocked();

    std::mutex m_lock;
    ZOR_List<ZOR_ProcessOp*> m_operations{0};
    uint32_t m_maxOperations;
    int m_maskNames = 0;
};
