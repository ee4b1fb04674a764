/*
 * Holds one process log entry, stamped with its creation time until a setter replaces the stamp,
 * and renders it through ToText as a single line that Serialize copies into a caller's buffer.
 */
#include "log/ZOR_ProcessOp.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "core/ZOR_DateTime.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {

// Cuts to size - 1 characters and always terminates, so a 12-byte field keeps 11. Null stores an
// empty string.
void CopyStamp(char* dst, size_t size, const char* text) {
    size_t len = text ? strnlen(text, size - 1) : 0;
    if (len) memcpy(dst, text, len);
    dst[len] = '\0';
}

}  // namespace

ZOR_ProcessOp::ZOR_ProcessOp(uint32_t type) : m_type(type) {
    ZOR_GetDateString(m_date, sizeof m_date);
    ZOR_GetTimeString(m_time, sizeof m_time);
    m_valid = 1;
}

void ZOR_ProcessOp::SetName(const char* name, int mask) {
    m_name = name ? name : "";
    if (!mask) return;
    // Digits, separators and bytes outside ASCII stay, so the length and shape of the name remain:
    // "C:/Tmp1" becomes "X:/XXX1".
    for (char& c : m_name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = 'X';
}

void ZOR_ProcessOp::SetDescription(const char* text) { m_description = text ? text : ""; }
void ZOR_ProcessOp::SetDate(const char* date) { CopyStamp(m_date, sizeof m_date, date); }
void ZOR_ProcessOp::SetTime(const char* time) { CopyStamp(m_time, sizeof m_time, time); }

const char* ZOR_ProcessOp::GetTypeDescr() const {
    switch (m_type) {
    case ZOR_PROCESS_OP_SCN: return "SCN";
    case ZOR_PROCESS_OP_FIM: return "FIM";
    case ZOR_PROCESS_OP_DRV: return "DRV";
    case ZOR_PROCESS_OP_REG: return "REG";
    case ZOR_PROCESS_OP_SFT: return "SFT";
    default: return "ERR";
    }
}

std::string ZOR_ProcessOp::ToText() const {
    // One line each, whatever the name holds.
    return ZOR_OneLine(std::string(GetTypeDescr()) + " " + m_date + " " + m_time + " " + m_description) + " " +
           ZOR_ShownName(m_name);
}

uint32_t ZOR_ProcessOp::Serialize(char* buf, uint32_t size, int newline) const {
    if (!buf || !size) return 0;
    std::string text = ToText();
    if (newline) text += "\n";
    // A size of 10 leaves room for 9 characters and the zero; a line that is cut loses its newline
    // first.
    size_t len = std::min<size_t>(text.size(), size - 1);
    memcpy(buf, text.data(), len);
    buf[len] = '\0';
    return uint32_t(len);
}
