// A TCP socket of the base layer. Every call reports its reason through the
// error code: 146 the peer closed, 147 time-out, 110 other network errors,
// 119 a call that does not fit the socket's state.
#pragma once
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

// Options of SetOption
constexpr uint32_t ZOR_SOCKOPT_KEEPALIVE = 1;
constexpr uint32_t ZOR_SOCKOPT_REUSEADDR = 2;
constexpr uint32_t ZOR_SOCKOPT_NODELAY = 3;
constexpr uint32_t ZOR_SOCKOPT_RCVBUF = 4;
constexpr uint32_t ZOR_SOCKOPT_SNDBUF = 5;

class ZOR_VirtualTcpSock : public ZOR_Object {
public:
    // Resolves host and tries each address until one answers within timeoutMs.
    virtual int Connect(const char* host, uint16_t port, uint32_t timeoutMs, uint32_t* err) = 0;
    // address NULL or "": every interface (IPv6 and IPv4). Port 0 takes a free port.
    virtual int Listen(const char* address, uint16_t port, uint32_t* err) = 0;
    // 1 and a new connected socket (the caller owns it); 0 on time-out (147) or error.
    virtual int Accept(ZOR_VirtualTcpSock** out, uint32_t timeoutMs, uint32_t* err) = 0;
    virtual int SetOption(uint32_t option, uint32_t value) = 0;
    // Limits of Receive, ReadBlock, Write and WriteBlock (ZOR_INFINITE: none, the default).
    virtual void SetTimeouts(uint32_t receiveMs, uint32_t sendMs) = 0;
    // Non-zero once data (or the peer's close) can be read.
    virtual int WaitForData(uint32_t timeoutMs, uint32_t* err) = 0;
    // Non-zero once the peer has closed or reset the connection, or it has
    // been shut down here; 0 on time-out. Data that comes meanwhile stays unread.
    virtual int WaitForHangup(uint32_t timeoutMs) = 0;
    // Whatever has arrived, up to size bytes, after waiting for at least one.
    virtual int Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err) = 0;
    // Exactly size bytes; *received tells how many came before a failure.
    virtual int ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err) = 0;
    // As much as the socket takes at once, after waiting until it takes some.
    virtual int Write(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) = 0;
    // Every byte, or 0.
    virtual int WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) = 0;
    // Ends both directions and wakes a thread blocked on the socket; safe from any thread.
    virtual int Shutdown() = 0;
    // Ends the sending direction only: the peer reads the end of the data.
    virtual int ShutdownSend() = 0;
    virtual int Close() = 0;
    virtual int IsOpen() = 0;
    virtual uint16_t GetLocalPort() = 0;
    // Numeric address of the peer ("" when not connected).
    virtual int GetPeerName(char* buf, uint32_t size) = 0;
    // The descriptor, for a caller that waits on many sockets at once (-1: none).
    virtual int GetDescriptor() { return -1; }
};

// family: -1 any, else AF_INET or AF_INET6. NULL when no socket can be made.
ZOR_VirtualTcpSock* ZOR_CreateTcpSock(int family);
