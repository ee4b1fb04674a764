#include "console/ZOR_KorvellConsole.h"
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

namespace {

// The terminal settings to put back when a signal ends the program in raw mode.
struct termios g_savedTerm {};
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

void RestoreAndRaise(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerm);
    signal(sig, SIG_DFL);
    raise(sig);
}

// -1 on error, 0 at the end of input, 1 with one byte.
int ReadByte(char* c) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, c, 1);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return -1;
    }
}

// Bytes of an escape sequence arrive together; a lone ESC is followed by nothing for this long.
constexpr int kSequenceGapMs = 30;

// 1 with the next byte when one comes within ms, else 0.
int NextByte(char* c, int ms) {
    struct pollfd pfd {
        STDIN_FILENO, POLLIN, 0
    };
    if (poll(&pfd, 1, ms) <= 0 || (pfd.revents & POLLIN) == 0) return 0;
    return ReadByte(c) == 1 ? 1 : 0;
}

// Reads the rest of a sequence that began with ESC and c: CSI ("[" then
// parameters up to a final byte), SS3 ("O" then one byte), or Alt with a key.
void SkipSequence(char c) {
    if (c == 'O') {
        NextByte(&c, kSequenceGapMs);
        return;
    }
    if (c != '[') return;
    while (NextByte(&c, kSequenceGapMs)) {
        if (c >= 0x40 && c <= 0x7E) return;
    }
}

}  // namespace

bool ZOR_KorvellConsole::IsTerminal() { return isatty(STDIN_FILENO) != 0; }

int ZOR_KorvellConsole::ReadLineKey(int* key) {
    std::string line;
    if (!ReadLine(&line, 8)) {
        *key = kEsc;
        return 1;
    }
    if (line.empty()) *key = '\n';
    else if (line.size() == 1) *key = static_cast<unsigned char>(line[0]);
    else if (strcasecmp(line.c_str(), "ESC") == 0) *key = kEsc;
    else *key = kSequence;
    return 1;
}

int ZOR_KorvellConsole::ReadLine(std::string* line, size_t maxLen) {
    line->clear();
    bool any = false;
    char c = 0;
    while (ReadByte(&c) == 1) {
        any = true;
        if (c == '\n') break;
        if (line->size() <= maxLen) line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return any ? 1 : 0;
}

ZOR_KorvellConsole::KeyScope::KeyScope() {
    m_terminal = isatty(STDIN_FILENO) != 0;
    if (!m_terminal || tcgetattr(STDIN_FILENO, &g_savedTerm) != 0) return;
    struct termios raw = g_savedTerm;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    m_raw = true;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

ZOR_KorvellConsole::KeyScope::~KeyScope() {
    if (!m_raw) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerm);
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

int ZOR_KorvellConsole::KeyScope::PollKey(int* key) {
    // Keys come only from a terminal: a run fed from a file or /dev/null
    // (cron, scripts) waits for its tasks instead of cancelling at once.
    if (!m_terminal) return 0;
    if (m_ended) {
        *key = kEsc;
        return 1;
    }
    struct pollfd pfd {
        STDIN_FILENO, POLLIN, 0
    };
    if (poll(&pfd, 1, 0) <= 0) return 0;
    char c = 0;
    if ((pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return 0;
    if ((pfd.revents & POLLNVAL) || ReadByte(&c) != 1) {
        m_ended = true;
        *key = kEsc;
        return 1;
    }
    *key = DecodeByte(c);
    return 1;
}

int ZOR_KorvellConsole::KeyScope::ReadKey(int* key, int pollMs) {
    if (m_ended) {
        *key = kEsc;
        return 1;
    }
    for (;;) {
        struct pollfd pfd {
            STDIN_FILENO, POLLIN, 0
        };
        int ready = poll(&pfd, 1, pollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) break;
    }
    char c = 0;
    if (ReadByte(&c) != 1) {
        m_ended = true;
        *key = kEsc;
        return 1;
    }
    *key = DecodeByte(c);
    return 1;
}

int ZOR_KorvellConsole::KeyScope::DecodeByte(char c) {
    // Ctrl-D is the end of input of a terminal, which raw mode hands over as a byte.
    if (m_raw && c == 4) return kEsc;
    if (c != kEsc) return static_cast<unsigned char>(c);
    if (!m_terminal) return kEsc;
    char next = 0;
    if (!NextByte(&next, kSequenceGapMs)) return kEsc;
    SkipSequence(next);
    return kSequence;
}
