// An ordered list of strings.
#pragma once
#include <string>
#include <vector>
#include "ZOR_Object.h"
#include "ZOR_Types.h"

class ZOR_StringList : public ZOR_Object {
public:
    ZOR_StringList() { m_valid = 1; }
    int AddString(const char* text);
    int AddString(const std::string& text);
    int AddFormatString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    uint32_t GetCount() const { return uint32_t(m_items.size()); }
    const char* GetString(uint32_t index) const;
    uint64_t GetTotalLength() const;  // sum of the strings' lengths
    std::string CopyStrings() const;  // all strings one after the other
    int Clear();
    const std::vector<std::string>& Items() const { return m_items; }

private:
    std::vector<std::string> m_items;
};
