#include "monitors/files/ZOR_KvlFimWalkGate.h"
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include "core/ZOR_FdGuard.h"

namespace {

constexpr int kHoldMs = 20000;

}  // namespace

ZOR_KvlFimWalkGate::ZOR_KvlFimWalkGate() {
    const char* folder = getenv("KORVELL_WALK_GATE");
    if (!folder || !*folder) return;
    const std::string at = std::string(folder) + "/at";
    std::ifstream in(at);
    if (!in || !std::getline(in, m_at)) return;
    in.close();
    std::remove(at.c_str());
    m_fifo = std::string(folder) + "/gate";
}

void ZOR_KvlFimWalkGate::BeforeOpen(const std::string& path) {
    if (m_at.empty()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_passed || path != m_at) return;
    m_passed = true;
    Hold();
}

void ZOR_KvlFimWalkGate::Hold() const {
    // A reader that has never had a writer sees no hang-up: poll returns once
    // the writer has come and closed the FIFO again.
    ZOR_FdGuard fifo(open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fifo.Get() < 0) return;
    pollfd wait{fifo.Get(), POLLIN, 0};
    char sink[64];
    while (poll(&wait, 1, kHoldMs) > 0) {
        if (read(fifo.Get(), sink, sizeof sink) <= 0 && (wait.revents & POLLHUP)) return;
    }
}
