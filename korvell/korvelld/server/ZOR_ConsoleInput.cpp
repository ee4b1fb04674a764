#include "server/ZOR_ConsoleInput.h"
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <ctime>

ZOR_ConsoleInput::ZOR_ConsoleInput() {
    sigemptyset(&m_stopSignals);
    sigaddset(&m_stopSignals, SIGINT);
    sigaddset(&m_stopSignals, SIGTERM);
    sigaddset(&m_stopSignals, SIGHUP);  // a closed terminal stops the server as SIGTERM does
    sigemptyset(&m_serviceSignals);
    sigaddset(&m_serviceSignals, SIGUSR1);
    sigaddset(&m_serviceSignals, SIGUSR2);
    sigset_t blocked = m_stopSignals;
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &m_savedMask);

    // A server started in the background of its controlling terminal leaves
    // it alone (touching it would stop the process).
    pid_t foreground = isatty(STDIN_FILENO) ? tcgetpgrp(STDIN_FILENO) : 0;
    m_terminal = isatty(STDIN_FILENO) && (foreground < 0 || foreground == getpgrp());
    if (!m_terminal || tcgetattr(STDIN_FILENO, &m_savedTerm) != 0) return;
    struct termios raw = m_savedTerm;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    m_rawMode = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

ZOR_ConsoleInput::~ZOR_ConsoleInput() {
    if (m_rawMode) tcsetattr(STDIN_FILENO, TCSANOW, &m_savedTerm);
    // Drop stop signals still pending: unblocked they would end the process.
    while (IsStopSignalled() || TakeServiceSignal()) {
    }
    pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
}

int ZOR_ConsoleInput::KbHit() {
    if (!m_terminal) return 0;
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN);
}

int ZOR_ConsoleInput::GetChar() {
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

int ZOR_ConsoleInput::IsStopSignalled() {
    struct timespec now = {0, 0};
    return sigtimedwait(&m_stopSignals, nullptr, &now) > 0;
}

int ZOR_ConsoleInput::TakeServiceSignal() {
    struct timespec now = {0, 0};
    int taken = sigtimedwait(&m_serviceSignals, nullptr, &now);
    return taken > 0 ? taken : 0;
}

int ZOR_ConsoleInput::IsStopRequested() {
    if (IsStopSignalled()) return 1;
    while (KbHit()) {
        int key = GetChar();
        if (key < 0) return 0;  // end of input: nothing more to read
        if (key != kEsc) continue;
        if (!KbHit()) return 1;
        while (KbHit()) GetChar();  // the rest of an arrow or function key
    }
    return 0;
}
