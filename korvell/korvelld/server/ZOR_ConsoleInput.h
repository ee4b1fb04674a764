// Keys and stop signals of the console server. On a terminal, standard input
// is put in raw mode (no line buffering, no echo; Ctrl-C still signals) and
// polled; a standard input that is not a terminal (or a terminal of which
// the server is not in the foreground) is ignored. SIGINT, SIGTERM and
// SIGHUP are blocked on the creating thread, so that threads created later
// inherit the mask and the signals wait here until polled; so are SIGUSR1 and
// SIGUSR2, the service's pause and continue, which a console server only
// notes. Create it before any worker thread.
#pragma once
#include <signal.h>
#include <termios.h>

class ZOR_ConsoleInput {
public:
    static constexpr int kEsc = 27;

    ZOR_ConsoleInput();
    ~ZOR_ConsoleInput();
    ZOR_ConsoleInput(const ZOR_ConsoleInput&) = delete;
    ZOR_ConsoleInput& operator=(const ZOR_ConsoleInput&) = delete;

    // 1 when a key is waiting.
    int KbHit();
    // The next key (after KbHit), or -1.
    int GetChar();
    // 1 when SIGINT, SIGTERM or SIGHUP arrived since the last call.
    int IsStopSignalled();
    // 1 for ESC pressed alone (escape sequences of other keys are consumed),
    // or a stop signal; other keys are consumed and ignored.
    int IsStopRequested();
    // SIGUSR1 or SIGUSR2 when one arrived since the last call, else 0.
    int TakeServiceSignal();

private:
    int m_terminal = 0;
    int m_rawMode = 0;
    struct termios m_savedTerm {};
    sigset_t m_stopSignals{};
    sigset_t m_serviceSignals{};
    sigset_t m_savedMask{};
};
