/*
 * Accepts local connections in a loop on its own thread and passes on those whose peer IsAllowed
 * accepts. Open listens before it starts the thread, and Close ends the thread before it closes
 * the socket the loop uses.
 */
#include "command/ZOR_LocalCmdListener.h"
#include <unistd.h>

bool ZOR_LocalCmdListener::IsAllowed(uid_t uid) { return uid == 0 || uid == geteuid(); }

int ZOR_LocalCmdListener::Open(const std::string& path, uint32_t* err, std::string* reason) {
    Close();
    if (!m_socket.Listen(path, err, reason)) return 0;
    if (Lock()) return 1;
    m_socket.Close();
    if (err) *err = ZOR_ERR_ALLOC;
    if (reason) *reason = "cannot start its thread";
    return 0;
}

void ZOR_LocalCmdListener::Close() {
    Unlock(__FILE__);
    m_socket.Close();
}

uint32_t ZOR_LocalCmdListener::ThreadFunc() {
    while (!m_stop.IsSet()) {
        ZOR_VirtualTcpSock* accepted = nullptr;
        uid_t uid = 0;
        uint32_t err = 0;
        // The time-out bounds each wait, so a stop request and due refusal lines are looked at
        // even when nobody connects.
        if (m_socket.Accept(&accepted, &uid, kAcceptTimeout, &err)) {
            std::unique_ptr<ZOR_VirtualTcpSock> sock(accepted);
            if (IsAllowed(uid)) {
                m_admit(std::move(sock));
            } else {
                m_refusals.Count("local:" + std::to_string(uid));
            }
        } else if (err != ZOR_ERR_TIMEOUT) {
            Wait(kAcceptTimeout);  // out of descriptors or the like: do not spin
        }
        m_refusals.Flush();
    }
    m_refusals.Flush(true);
    return 1;
}
