// Snapshot of one registry key: its root and path, its direct subkeys with
// their last-write date and time, and its values with a text for each
// value's data. Filled live (EnumKey) or from the state file (LoadState),
// written as one key block (SaveState) and compared (Validate).
//
// Key block of the state file, fields separated by blanks, every name and
// text escaped (ZOR_EncodeToken) and enclosed in characters of code 4:
//   0 <subkeys> <values> <root> ^D<path>^D
//   1 0 yyyy/mm/dd hh:mm:ss ^D<subkey>^D          (one per subkey)
//   1 1 <type> ^D<value name>^D ^D<text>^D        (one per value)
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_Event;
class ZOR_KvlMonitorReg;
class ZOR_KvlReport;
class ZOR_StringStor;

struct tagKVL_REG_SUBKEY {
    std::string name;
    tagZOR_DATE date;
    tagZOR_TIME time;
};

struct tagKVL_REG_VALUE {
    uint32_t type = 0;
    std::string name;
    bool hasText = false;  // types without a text (REG_QWORD, REG_NONE, ...) have none when live
    std::string text;
};

class ZOR_KvlRegKey : public ZOR_Object {
public:
    static constexpr uint32_t kMaxName = 4096;

    ZOR_KvlRegKey();
    ~ZOR_KvlRegKey() override;
    ZOR_KvlRegKey(const ZOR_KvlRegKey&) = delete;
    ZOR_KvlRegKey& operator=(const ZOR_KvlRegKey&) = delete;

    int Clear();
    int EnumKey(uint32_t root, const char* name, ZOR_Event* stop, uint32_t pause);
    int AddSubkey(const char* name, const tagZOR_DATE* date, const tagZOR_TIME* time);
    // From live data: the text by the value type.
    int AddValue(const char* name, uint32_t type, const unsigned char* data, uint32_t size);
    // With a ready text (NULL: none).
    int AddValue(const char* name, uint32_t type, const char* text);
    int SaveState(ZOR_StringStor* file, ZOR_Event* stop, uint32_t pause, uint32_t* err);
    // Reads the next key block, which must belong to root and name.
    int LoadState(ZOR_StringStor* file, uint32_t root, const char* name, uint32_t* err);
    int LoadSubkey(const char* text);
    int LoadValue(const char* text);
    // "2013/04/05 14:03:09" from *pos; 0 when a field is missing.
    static int ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime);
    // This is the learned snapshot; current a live one of the same key, whose
    // matched items are taken out.
    int Validate(ZOR_KvlRegKey* current, ZOR_KvlMonitorReg* monitor, ZOR_Event* stop, uint32_t pause,
                 ZOR_KvlReport* report, uint32_t* err);

    // A state file written before package keys had dates of their own gave
    // every package the status file's date: a package of the view key then
    // counts as changed only when its own date is later than that.
    void SetLearnedWithStatusDates(bool value) { m_statusDates = value; }

    uint32_t GetRoot() const { return m_root; }
    const std::string& GetName() const { return m_name; }
    const std::vector<tagKVL_REG_SUBKEY>& GetSubkeys() const { return m_subkeys; }
    const std::vector<tagKVL_REG_VALUE>& GetValues() const { return m_values; }

private:
    int AddChange(ZOR_KvlMonitorReg* monitor, ZOR_KvlReport* report, uint32_t changeType, const char* description,
                  const char* expected, const char* actual, const std::string& item);

    uint32_t m_root = ZOR_INVALID_ID;
    std::string m_name;
    std::vector<tagKVL_REG_SUBKEY> m_subkeys;
    std::vector<tagKVL_REG_VALUE> m_values;
    bool m_statusDates = false;
};
