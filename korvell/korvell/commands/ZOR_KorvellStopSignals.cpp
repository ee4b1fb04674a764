/*
 * Turns three stop signals into something a run can poll for. The constructor blocks them and
 * opens the descriptor, Wait reads one signal from it and remembers it, and the destructor acts on
 * the one remembered.
 */
#include "commands/ZOR_KorvellStopSignals.h"
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <thread>

ZOR_KorvellStopSignals::ZOR_KorvellStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    sigemptyset(&m_old);
    if (pthread_sigmask(SIG_BLOCK, &stop, &m_old) != 0) return;
    m_blocked = true;
    m_fd = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd >= 0) return;
    // Without the descriptor the signals act as before.
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    m_blocked = false;
}

ZOR_KorvellStopSignals::~ZOR_KorvellStopSignals() {
    if (m_fd >= 0) close(m_fd);
    // The old mask must be back before the raise below, since a blocked signal would only stay
    // pending.
    if (m_blocked) pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    if (!m_signal) return;
    fflush(stdout);
    fflush(stderr);
    signal(m_signal, SIG_DFL);
    raise(m_signal);
}

bool ZOR_KorvellStopSignals::Wait(int ms) {
    if (m_signal) return true;
    // Without a descriptor this is a plain sleep that never reports a stop.
    if (m_fd < 0) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    struct pollfd pfd {
        m_fd, POLLIN, 0
    };
    if (poll(&pfd, 1, ms) <= 0) return false;
    signalfd_siginfo info{};
    if (read(m_fd, &info, sizeof info) != ssize_t(sizeof info)) return false;
    m_signal = int(info.ssi_signo);
    return true;
}
