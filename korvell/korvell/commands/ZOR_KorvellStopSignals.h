// SIGTERM, SIGINT and SIGHUP (its terminal gone) held back for a run that
// must clean up before it ends: while the object lives they are blocked and
// read from a signalfd at the points the run asks (Stopped, Wait). When it
// goes, the mask is restored and a stop signal that came is raised again
// with its default action, so the program still ends by that signal, after
// its cleanup.
#pragma once
#include <signal.h>

class ZOR_KorvellStopSignals {
public:
    ZOR_KorvellStopSignals();
    ~ZOR_KorvellStopSignals();
    ZOR_KorvellStopSignals(const ZOR_KorvellStopSignals&) = delete;
    ZOR_KorvellStopSignals& operator=(const ZOR_KorvellStopSignals&) = delete;

    // True once a stop signal has come.
    bool Stopped() { return Wait(0); }
    // Sleeps up to ms; returns at once, true, when a stop signal has come.
    bool Wait(int ms);

private:
    int m_fd = -1;
    bool m_blocked = false;
    sigset_t m_old;
    int m_signal = 0;
};
