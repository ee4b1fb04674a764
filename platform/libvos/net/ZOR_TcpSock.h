// Owning wrapper of a ZOR_VirtualTcpSock, with the usual defaults.
#pragma once
#include "net/ZOR_VirtualTcpSock.h"

class ZOR_TcpSock : public ZOR_Object {
public:
    static constexpr uint32_t kDefaultConnectTimeout = 10000;

    ZOR_TcpSock();                                   // a new socket of any family
    explicit ZOR_TcpSock(ZOR_VirtualTcpSock* sock);  // takes the socket (NULL: not valid)
    ~ZOR_TcpSock() override;
    ZOR_TcpSock(const ZOR_TcpSock&) = delete;
    ZOR_TcpSock& operator=(const ZOR_TcpSock&) = delete;

    int Connect(const char* host, uint16_t port, uint32_t* err);
    int Connect(const char* host, uint16_t port, uint32_t timeoutMs, uint32_t* err);
    int Listen(uint16_t port, uint32_t* err);
    int Listen(const char* address, uint16_t port, uint32_t* err);
    int Accept(ZOR_VirtualTcpSock** out, uint32_t timeoutMs, uint32_t* err);
    int SetOption(uint32_t option, uint32_t value);
    void SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
    int WaitForData(uint32_t timeoutMs, uint32_t* err);
    int Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err);
    int ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err);
    int Write(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err);
    int WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err);
    int Shutdown();
    int Close();
    int IsOpen();
    uint16_t GetLocalPort();
    int GetPeerName(char* buf, uint32_t size);

    ZOR_VirtualTcpSock* GetSocket() { return m_sock; }
    // Hands the socket to the caller; the wrapper is not valid afterwards.
    ZOR_VirtualTcpSock* Detach();

private:
    int Missing(uint32_t* err);

    ZOR_VirtualTcpSock* m_sock;
};
