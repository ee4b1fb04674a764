/*
 * Writes log lines to a descriptor under a lock, continuing after short and interrupted writes,
 * and gives up for good once an error shows that the reader is gone.
 */
#include "log/ZOR_LogStream.h"
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The errors after which nothing written reaches a reader.
bool ReaderGone(int error) { return error == EPIPE || error == ECONNRESET || error == EBADF || error == EIO; }

}  // namespace

ZOR_LogStream::ZOR_LogStream(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

bool ZOR_LogStream::Write(std::string_view line, std::string* goneNote) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_gone) return false;
    while (!line.empty()) {
        const ssize_t done = ::write(m_fd, line.data(), line.size());
        if (done > 0) {
            line.remove_prefix(static_cast<size_t>(done));
            continue;
        }
        if (done == 0) return false;
        const int error = errno;
        if (error == EINTR) continue;
        // Other errors, such as EAGAIN on a full non-blocking pipe, lose this line or its rest but
        // leave the stream open for the next one.
        if (!ReaderGone(error)) return false;
        m_gone = true;
        if (goneNote)
            *goneNote = "Log output to " + m_name + " stopped (" + strerror(error) +
                        "): the messages go to the server's message console only.";
        return false;
    }
    return true;
}
