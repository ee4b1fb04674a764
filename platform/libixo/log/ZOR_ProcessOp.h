// One entry of a process log: operation type, object name, description, date and time.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

enum ZOR_PROCESS_OP_TYPE : uint32_t {
    ZOR_PROCESS_OP_SCN = 0,
    ZOR_PROCESS_OP_FIM = 1,
    ZOR_PROCESS_OP_DRV = 2,
    ZOR_PROCESS_OP_REG = 3,
    ZOR_PROCESS_OP_SFT = 4,
};

class ZOR_ProcessOp : public ZOR_Object {
public:
    explicit ZOR_ProcessOp(uint32_t type);  // stamped with the current date and time

    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    const char* GetName() const { return m_name.c_str(); }
    // mask non-zero: every letter A-Z and a-z becomes 'X'.
    void SetName(const char* name, int mask = 0);
    const char* GetDescription() const { return m_description.c_str(); }
    void SetDescription(const char* text);
    const char* GetDate() const { return m_date; }
    void SetDate(const char* date);
    const char* GetTime() const { return m_time; }
    void SetTime(const char* time);
    const char* GetTypeDescr() const;

    // "<tag> <date> <time> <description> <name>" and "\n" when newline is set;
    // the number of characters written (cut to the buffer).
    uint32_t Serialize(char* buf, uint32_t size, int newline) const;
    std::string ToText() const;

private:
    uint32_t m_type;
    std::string m_name;
    std::string m_description;
    char m_date[12] = {};
    char m_time[12] = {};
};
