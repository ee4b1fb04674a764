// A log's output stream (standard output or error: a terminal, a pipe, the
// journal's socket). Each line is written whole under the stream's lock.
// When the reader is gone (a closed pipe or socket, a hung-up terminal), so
// is the stream: the write that finds it so says it once, and every later
// line is skipped. A line that finds the stream full is dropped alone.
#pragma once
#include <mutex>
#include <string>
#include <string_view>

class ZOR_LogStream {
public:
    // name says what the stream is, in the note ("the console").
    ZOR_LogStream(int fd, std::string name);
    ZOR_LogStream(const ZOR_LogStream&) = delete;
    ZOR_LogStream& operator=(const ZOR_LogStream&) = delete;

    // true when the line was written. The write that finds the reader gone
    // puts the note that says so in goneNote (left alone otherwise).
    bool Write(std::string_view line, std::string* goneNote);

private:
    const int m_fd;
    const std::string m_name;
    std::mutex m_lock;
    bool m_gone = false;
};
