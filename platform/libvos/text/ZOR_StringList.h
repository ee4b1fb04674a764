// An ordered list of text pieces: lines (ended by CR LF) and bare pieces.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_StringList : public ZOR_Object {
public:
    ZOR_StringList() { m_valid = 1; }
    // One line: the text followed by CR LF. 0 for NULL.
    int AddString(const char* text);
    int AddString(const std::string& text);
    int AddFormatString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // One piece of text as it stands, without a line end. 0 for NULL.
    int AddStringEx(const char* text);
    int AddStringEx(const std::string& text);

    uint32_t GetCount() const { return uint32_t(m_items.size()); }
    const char* GetString(uint32_t index) const;         // the piece with its line end; NULL past the end
    uint64_t GetTotalLength() const { return m_total; }  // sum of the pieces' lengths
    std::string CopyStrings() const;                     // all pieces one after the other
    // Copies all pieces and a NUL into buf; the length copied, or 0 when
    // size is not above GetTotalLength().
    uint64_t CopyStrings(char* buf, uint64_t size) const;
    int Clear();
    const std::vector<std::string>& Items() const { return m_items; }

private:
    int Append(std::string piece);

    std::vector<std::string> m_items;
    uint64_t m_total = 0;
};
