/*
 * Cuts FTP replies out of a byte stream that may arrive in pieces of any size. Take walks the
 * buffered lines from m_scanned, so a call that ended incomplete goes on where it stopped; a
 * finished reply is removed and both counters start again at zero.
 */
#include "ftp/ZOR_FtpReplyReader.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the line without its end (CR LF or LF).
size_t ContentLength(const std::string& input, size_t start, size_t newline) {
    size_t end = newline;
    if (end > start && input[end - 1] == '\r') --end;
    return end - start;
}

bool HasCode(const std::string& input, size_t start, size_t length) {
    return length >= 3 && IsDigit(input[start]) && IsDigit(input[start + 1]) && IsDigit(input[start + 2]);
}
}  // namespace

// For "220-Hi\r\n220 Ok\r\n" the dash in the first line keeps the loop going, and the second line,
// with the same code and a blank, ends it: code 220, 16 bytes taken.
ZOR_FtpReplyReader::Result ZOR_FtpReplyReader::Take(uint32_t* code, std::string* text) {
    for (;;) {
        size_t start = m_scanned;
        size_t newline = m_input.find('\n', start);
        // Up to 4096 bytes without a newline may still become a line; one more cannot.
        if (newline == std::string::npos) return m_input.size() - start > kMaxLineLength ? kInvalid : kIncomplete;
        if (newline + 1 - start > kMaxLineLength || ++m_lines > kMaxLines) return kInvalid;
        size_t length = ContentLength(m_input, start, newline);
        bool last = true;
        if (m_lines == 1) {
            if (!HasCode(m_input, start, length)) return kInvalid;
            char mark = length > 3 ? m_input[start + 3] : ' ';
            if (mark != ' ' && mark != '-') return kInvalid;
            last = mark == ' ';
        } else {
            // Only the code of the first line followed by a blank (or nothing) ends the reply.
            last = HasCode(m_input, start, length) && m_input.compare(start, 3, m_input, 0, 3) == 0 &&
                   (length == 3 || m_input[start + 3] == ' ');
        }
        m_scanned = newline + 1;
        if (last) break;
    }
    *code = uint32_t((m_input[0] - '0') * 100 + (m_input[1] - '0') * 10 + (m_input[2] - '0'));
    text->assign(m_input, 0, m_scanned);
    m_input.erase(0, m_scanned);
    Restart();
    return kReady;
}
