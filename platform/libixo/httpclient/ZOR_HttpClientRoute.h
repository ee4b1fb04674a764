// Where one HTTP request goes and how its request line and Host header read:
// direct to the host, or through the system's or an explicit proxy (then the
// target is an absolute URL). Every text taken from the caller is checked for
// characters that could end a line or a word of the request.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_HttpClientRequest;

class ZOR_HttpClientRoute {
public:
    // 1 with the route filled, 0 (reported) when the request cannot be sent.
    int Resolve(ZOR_HttpClientRequest* request);

    // The request line's target for a path or absolute URL given by the caller.
    std::string TargetFor(const std::string& resource) const;
    // "Host: ...\r\n".
    std::string HostLine() const;
    // "Proxy-Authorization: ...\r\n" through a proxy with a login, else "".
    std::string ProxyLine() const;

    // 1 when the text holds no byte below 0x20, no DEL, and with
    // allowBlank 0 no blank; used for every text of a request.
    static int IsWireText(const char* text, int allowBlank);

    const std::string& GetConnectHost() const { return m_connectHost; }
    uint16_t GetConnectPort() const { return m_connectPort; }
    int IsViaProxy() const { return m_viaProxy; }
    const std::string& GetPath() const { return m_path; }

private:
    int SplitResource(const char* resource, const char* hostName, uint16_t port);
    int UseProxy(const std::string& host, uint16_t port);

    std::string m_connectHost;
    uint16_t m_connectPort = 0;
    int m_viaProxy = 0;
    std::string m_authority;  // Host header: host[:port]
    std::string m_path;       // origin-form target
    std::string m_urlHost;    // host of the resource
    uint16_t m_urlPort = 80;
    std::string m_proxyLogin;  // "user:password" for the proxy, or empty
};
