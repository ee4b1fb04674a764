// Assembles FTP replies from the bytes of a control connection: whole lines,
// a multi-line reply ("ddd-" ... "ddd ") as one reply, bounded in line length
// and line count. Bytes behind a reply stay for the next one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class ZOR_FtpReplyReader {
public:
    static constexpr size_t kMaxLineLength = 4096;  // line end included
    static constexpr size_t kMaxLines = 256;

    enum Result { kIncomplete, kReady, kInvalid };

    void Feed(const char* data, size_t length) { m_input.append(data, length); }
    // kReady: the reply's code and its text (every line with its line end) are
    // taken off the input. kInvalid: the input is no FTP reply or breaks a
    // bound; the caller drops it with Clear.
    Result Take(uint32_t* code, std::string* text);
    void Clear() {
        m_input.clear();
        Restart();
    }

private:
    // Lines already checked are not read again when more bytes come.
    void Restart() {
        m_scanned = 0;
        m_lines = 0;
    }

    std::string m_input;
    size_t m_scanned = 0;  // end of the lines of the current reply checked so far
    size_t m_lines = 0;    // how many lines those are
};
