/*
 * Forwards each call to the socket it owns and gives a fixed failure when it has none. The socket
 * comes from the constructor and leaves through Detach or the destructor; in between the pointer
 * does not change. Without a socket, calls that take an error code go through Missing, and the
 * others return 0 or do nothing.
 */
#include "net/ZOR_TcpSock.h"

// Any address family. When no socket can be made the pointer is null and the wrapper is marked not
// valid.
ZOR_TcpSock::ZOR_TcpSock() : ZOR_TcpSock(ZOR_CreateTcpSock(-1)) {}

ZOR_TcpSock::ZOR_TcpSock(ZOR_VirtualTcpSock* sock) : m_sock(sock) { m_valid = sock != nullptr; }

ZOR_TcpSock::~ZOR_TcpSock() { ZOR_Object::Destroy(m_sock); }

// Clearing the pointer keeps the destructor from destroying a socket that now belongs to the
// caller.
ZOR_VirtualTcpSock* ZOR_TcpSock::Detach() {
    ZOR_VirtualTcpSock* sock = m_sock;
    m_sock = nullptr;
    m_valid = 0;
    return sock;
}

// The shared failure of calls made without a socket; err may be null.
int ZOR_TcpSock::Missing(uint32_t* err) {
    if (err) *err = ZOR_ERR_INVALID_PARAMETER;
    return 0;
}

int ZOR_TcpSock::Connect(const char* host, uint16_t port, uint32_t* err) {
    return Connect(host, port, kDefaultConnectTimeout, err);
}

int ZOR_TcpSock::Connect(const char* host, uint16_t port, uint32_t timeoutMs, uint32_t* err) {
    return m_sock ? m_sock->Connect(host, port, timeoutMs, err) : Missing(err);
}

// A null address listens on every interface.
int ZOR_TcpSock::Listen(uint16_t port, uint32_t* err) { return Listen(nullptr, port, err); }

int ZOR_TcpSock::Listen(const char* address, uint16_t port, uint32_t* err) {
    return m_sock ? m_sock->Listen(address, port, err) : Missing(err);
}

// The accepted socket is handed out bare, not wrapped; the caller owns it.
int ZOR_TcpSock::Accept(ZOR_VirtualTcpSock** out, uint32_t timeoutMs, uint32_t* err) {
    return m_sock ? m_sock->Accept(out, timeoutMs, err) : Missing(err);
}

int ZOR_TcpSock::SetOption(uint32_t option, uint32_t value) { return m_sock ? m_sock->SetOption(option, value) : 0; }

void ZOR_TcpSock::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
    if (m_sock) m_sock->SetTimeouts(receiveMs, sendMs);
}

int ZOR_TcpSock::WaitForData(uint32_t timeoutMs, uint32_t* err) {
    return m_sock ? m_sock->WaitForData(timeoutMs, err) : Missing(err);
}

int ZOR_TcpSock::Receive(void* buf, uint32_t size, uint32_t* received, uint32_t* err) {
    return m_sock ? m_sock->Receive(buf, size, received, err) : Missing(err);
}

int ZOR_TcpSock::ReadBlock(void* buf, uint32_t size, uint32_t* received, uint32_t* err) {
    return m_sock ? m_sock->ReadBlock(buf, size, received, err) : Missing(err);
}

int ZOR_TcpSock::Write(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) {
    return m_sock ? m_sock->Write(buf, size, sent, err) : Missing(err);
}

int ZOR_TcpSock::WriteBlock(const void* buf, uint32_t size, uint32_t* sent, uint32_t* err) {
    return m_sock ? m_sock->WriteBlock(buf, size, sent, err) : Missing(err);
}

int ZOR_TcpSock::Shutdown() { return m_sock ? m_sock->Shutdown() : 0; }

int ZOR_TcpSock::Close() { return m_sock ? m_sock->Close() : 0; }

int ZOR_TcpSock::IsOpen() { return m_sock ? m_sock->IsOpen() : 0; }

// 0 also stands for having no socket.
uint16_t ZOR_TcpSock::GetLocalPort() { return m_sock ? m_sock->GetLocalPort() : 0; }

int ZOR_TcpSock::GetPeerName(char* buf, uint32_t size) { return m_sock ? m_sock->GetPeerName(buf, size) : 0; }
