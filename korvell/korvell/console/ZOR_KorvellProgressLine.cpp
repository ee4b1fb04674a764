#include "console/ZOR_KorvellProgressLine.h"
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include "text/ZOR_OneLine.h"

namespace {

constexpr size_t kDefaultWidth = 80;
constexpr const char* kToLineStart = "\r";
constexpr const char* kEraseToEnd = "\033[K";

}  // namespace

ZOR_KorvellProgressLine::ZOR_KorvellProgressLine(int fd) : m_fd(fd), m_on(isatty(fd) == 1) {}

ZOR_KorvellProgressLine::~ZOR_KorvellProgressLine() { Clear(); }

void ZOR_KorvellProgressLine::Show(const std::string& text) {
    if (!m_on || (m_shown && text == m_text)) return;
    m_text = text;
    m_shown = true;
    // One column stays free: a line that fills the last one would wrap on some terminals.
    Write(kToLineStart + ZOR_LineSafe(text, Width() - 1) + kEraseToEnd);
}

void ZOR_KorvellProgressLine::Clear() {
    if (!m_shown) return;
    m_shown = false;
    m_text.clear();
    Write(std::string(kToLineStart) + kEraseToEnd);
}

void ZOR_KorvellProgressLine::Write(const std::string& bytes) {
    // What standard output holds goes first when both are the same terminal.
    fflush(stdout);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

size_t ZOR_KorvellProgressLine::Width() const {
    struct winsize size {};
    if (ioctl(m_fd, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return kDefaultWidth;
    return size.ws_col;
}
