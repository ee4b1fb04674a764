// Base of the five monitor kinds: identity, name, run settings, status line,
// the configuration-object form, comparison and copies.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_ConfigObj;
class ZOR_IxoConfig;

class ZOR_KvlMonitor : public ZOR_Object {
public:
    ZOR_KvlMonitor();
    ~ZOR_KvlMonitor() override = default;
    ZOR_KvlMonitor(const ZOR_KvlMonitor&) = delete;
    ZOR_KvlMonitor& operator=(const ZOR_KvlMonitor&) = delete;

    // Compares id (when asked), type, name (exactly, when asked) and the
    // enabled flag; reports the first difference.
    virtual int IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName);
    virtual int Serialize(ZOR_ConfigObj* obj);
    virtual int Deserialize(ZOR_ConfigObj* obj);
    virtual int ExportXml(ZOR_IxoConfig* config, const char* path) = 0;
    virtual int ImportXml(const char* path) = 0;
    // Takes from src (of the same kind) what the XML form carries; every other
    // setting stays. A kind whose XML form is empty takes nothing.
    virtual int SetXmlContent(ZOR_KvlMonitor* src);

    // A new monitor of the same kind and contents (Id included); NULL on failure.
    ZOR_KvlMonitor* Clone();
    // Replaces every serialised field with the source's (same type only).
    int SetContent(ZOR_KvlMonitor* src);
    // The status line and its date are the server's: stored's, none for a
    // new monitor (stored NULL), whatever a client's copy says.
    void KeepUpdateStatus(const ZOR_KvlMonitor* stored);
    // Records a status line and the current date and time; always 1.
    int Update(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    uint32_t GetLastTaskId() const { return m_lastTaskId; }
    void SetLastTaskId(uint32_t id) { m_lastTaskId = id; }
    uint32_t GetPerfMode() const { return m_perfMode; }
    void SetPerfMode(uint32_t mode) { m_perfMode = mode; }
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name);
    const char* GetUpdateDate() const { return m_updateDate.c_str(); }
    void SetUpdateDate(const char* date);
    const char* GetUpdateStatus() const { return m_updateStatus.c_str(); }
    void SetUpdateStatus(const char* status);
    int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }

protected:
    // Texts of the monitor hold at most 255 characters.
    static constexpr size_t kMaxText = 255;
    static void CopyText(std::string* dst, const char* src);

private:
    uint32_t m_id = ZOR_INVALID_ID;
    uint32_t m_type = KVL_INVALID_TYPE;
    uint32_t m_lastTaskId = ZOR_INVALID_ID;
    uint32_t m_perfMode = KVL_PERF_MEDIUM;
    std::string m_name;
    std::string m_updateDate = "NA";
    std::string m_updateStatus = "NA";
    int m_enabled = 0;
};
