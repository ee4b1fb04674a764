// POSIX backend of ZOR_VirtualTcpSock: a non-blocking descriptor (SOCK_CLOEXEC)
// with poll-based time-outs; sends never raise SIGPIPE (MSG_NOSIGNAL).
#pragma once
#include <mutex>
#include "net/ZOR_VirtualTcpSock.h"

class ZOR_PosixTcpSock : public ZOR_VirtualTcpSock {
public:
    static constexpr int kKeepIdleSeconds = 60;
    static constexpr int kKeepIntervalSeconds = 10;
    static constexpr int kKeepProbes = 6;

    explicit ZOR_PosixTcpSock(int family);
    // Takes a connected descriptor of that family (AF_UNIX too).
    static ZOR_VirtualTcpSock* Adopt(int family, int fd) { return new ZOR_PosixTcpSock(family, fd); }
    ~ZOR_PosixTcpSock() override;
    ZOR_PosixTcpSock(const ZOR_PosixTcpSock&) = delete;
    ZOR_PosixTcpSock& operator=(const ZOR_PosixTcpSock&) = delete;

    int Connect(const char* host, uint16_t port, uint32_t timeoutMs, uint32_t* err) override;
    int Listen(const char* address, uint16_t port, uint32_t* err) override;
    int Accept(ZOR_VirtualTcpSock** out, uint32_t timeoutMs, uint32_t* err) override;
    int SetOption(uint32_t option, uint32_t value) override;
    void SetTimeouts(uint32_t receiveMs, uint32_t sendMs) override;
    int WaitForData(uint32_t timeoutMs, uint32_t* err) override;
    int WaitForHangup(uint32_t timeoutMs) override;
    int Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err) override;
    int ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err) override;
    int Write(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) override;
    int WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) override;
    int Shutdown() override;
    int ShutdownSend() override;
    int Close() override;
    int IsOpen() override;
    uint16_t GetLocalPort() override;
    // A Unix-domain peer reads as "local:<uid>".
    int GetPeerName(char* buf, uint32_t size) override;
    int GetDescriptor() override { return m_fd; }

private:
    ZOR_PosixTcpSock(int family, int fd);  // an accepted connection
    // Waits for events on the descriptor: 1 ready, 0 time-out (147) or error.
    int WaitFor(short events, uint32_t timeoutMs, uint32_t* err);
    int ListenOn(int family, const void* addr, uint32_t addrLen, uint32_t* err);

    int m_family;
    int m_fd = -1;
    std::mutex m_fdLock;  // Close against Shutdown from another thread
    uint32_t m_receiveTimeout = ZOR_INFINITE;
    uint32_t m_sendTimeout = ZOR_INFINITE;
};
