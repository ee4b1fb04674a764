/*
 * Turns a request's host, port, resource and connect mode into the address to connect to and the
 * text of its target, Host and proxy lines. Resolve checks the input and fills the members, with
 * SplitResource for the resource and UseProxy when a proxy takes over the connection. TargetFor,
 * HostLine and ProxyLine read those members, so they count on a Resolve that returned 1. The Host
 * authority is kept apart from the connection address because a proxy changes only the latter.
 */
#include "httpclient/ZOR_HttpClientRoute.h"
#include <openssl/evp.h>
#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpClientRequest.h"
#include "net/ZOR_HttpProxy.h"

namespace {

constexpr uint16_t kHttpPort = 80;

std::string Base64(const std::string& text) {
    // Base64 makes four characters from each started group of three bytes, and EVP_EncodeBlock
    // adds a NUL: 5 bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    return std::string(reinterpret_cast<char*>(out.data()), n > 0 ? size_t(n) : 0);
}

std::string Authority(const std::string& host, uint16_t port) {
    // A host with a colon is taken as an IPv6 address and bracketed, to keep its colons apart from
    // the port's: ::1 with port 8080 gives [::1]:8080.
    std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != kHttpPort) text += ":" + std::to_string(port);
    return text;
}

bool IsHostName(const std::string& host) {
    return !host.empty() && ZOR_HttpClientRoute::IsWireText(host.c_str(), 0) &&
           host.find_first_of("/@?#[]") == std::string::npos;
}

}  // namespace

int ZOR_HttpClientRoute::IsWireText(const char* text, int allowBlank) {
    for (const char* p = text; p && *p; ++p) {
        // Where char is signed, bytes from 0x80 up would be negative without the cast and fail the
        // first test.
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || (c == ' ' && !allowBlank)) return 0;
    }
    return 1;
}

int ZOR_HttpClientRoute::SplitResource(const char* resource, const char* hostName, uint16_t port) {
    std::string text = resource;
    m_urlHost = hostName;
    m_urlPort = port ? port : kHttpPort;
    if (text.empty()) text = "/";
    if (strncasecmp(text.c_str(), "http://", 7) == 0) {
        size_t slash = text.find('/', 7);
        std::string authority = text.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        m_path = slash == std::string::npos ? "/" : text.substr(slash);
        std::string host = authority;
        uint32_t number = kHttpPort;
        size_t colon = authority.rfind(':');
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close == std::string::npos) return 0;
            host = authority.substr(1, close - 1);
            if (close + 1 < authority.size() && authority[close + 1] != ':') return 0;
            // The last colon of [::1] lies inside the address, so the port's colon is expected
            // right after the bracket: in [::1]:8080 the bracket is at 4, the colon at 5.
            colon = close + 1 < authority.size() ? close + 1 : std::string::npos;
        } else if (colon != std::string::npos) {
            host = authority.substr(0, colon);
        }
        if (colon != std::string::npos) {
            std::string digits = authority.substr(colon + 1);
            // Five digits at most keep strtoul from overflowing, and the digit test stops the
            // signs and blanks it would accept; 65536 gets past here and fails the range test.
            if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
                return 0;
            number = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 10));
            if (number == 0 || number > 65535) return 0;
        }
        if (!IsHostName(host)) return 0;
        m_urlHost = host;
        m_urlPort = static_cast<uint16_t>(number);
    } else if (text[0] == '/') {
        m_path = text;
    } else {
        return 0;
    }
    // Needed for a bare path, whose host comes from the request and may be empty.
    if (!IsHostName(m_urlHost)) return 0;
    m_authority = Authority(m_urlHost, m_urlPort);
    return 1;
}

int ZOR_HttpClientRoute::UseProxy(const std::string& host, uint16_t port) {
    m_viaProxy = 1;
    m_connectHost = host;
    m_connectPort = port;
    return 1;
}

int ZOR_HttpClientRoute::Resolve(ZOR_HttpClientRequest* request) {
    // The object can be resolved again for another request, so an earlier proxy and its login must
    // not carry over.
    m_viaProxy = 0;
    m_proxyLogin.clear();
    if (request->IsTruncated()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "HTTP request text too long");
        return 0;
    }
    if (!IsWireText(request->GetResourceName(), 0) ||
        !SplitResource(request->GetResourceName(), request->GetHostName(), request->GetPort())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP resource or host name");
        return 0;
    }
    // The connection goes to the request's host; a URL alone names it too.
    m_connectHost = request->GetHostName()[0] ? request->GetHostName() : m_urlHost;
    m_connectPort = request->GetHostName()[0] ? (request->GetPort() ? request->GetPort() : kHttpPort) : m_urlPort;
    switch (request->GetConnectMode()) {
    case ZOR_HTTP_CONNECT_SYSTEM: {
        char host[ZOR_NAME_SIZE] = "";
        uint16_t port = 0;
        ZOR_HttpProxyLogin login;
        uint32_t found = ZOR_GetHttpProxyInfo(m_connectHost.c_str(), host, sizeof host, &port, &login);
        if (found == ZOR_PROXY_INVALID) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Proxy Configuration");
            return 0;
        }
        // No system proxy for this host means a direct connection, not a failure.
        if (found != ZOR_PROXY_FOUND) return 1;
        if (!login.user.empty()) m_proxyLogin = login.user + ":" + login.password;
        return UseProxy(host, port);
    }
    case ZOR_HTTP_CONNECT_DIRECT: return 1;
    case ZOR_HTTP_CONNECT_PROXY:
        if (!request->GetProxyName()[0] || request->GetProxyPort() == 0 || !IsHostName(request->GetProxyName())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Proxy Configuration");
            return 0;
        }
        return UseProxy(request->GetProxyName(), request->GetProxyPort());
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP connect mode - %lu",
                   static_cast<unsigned long>(request->GetConnectMode()));
        return 0;
    }
}

std::string ZOR_HttpClientRoute::TargetFor(const std::string& resource) const {
    bool absolute = strncasecmp(resource.c_str(), "http://", 7) == 0;
    if (m_viaProxy) return absolute ? resource : "http://" + m_authority + resource;
    if (!absolute) return resource;
    size_t slash = resource.find('/', 7);
    return slash == std::string::npos ? "/" : resource.substr(slash);
}

std::string ZOR_HttpClientRoute::HostLine() const { return "Host: " + m_authority + "\r\n"; }

std::string ZOR_HttpClientRoute::ProxyLine() const {
    if (!m_viaProxy || m_proxyLogin.empty()) return "";
    return "Proxy-Authorization: Basic " + Base64(m_proxyLogin) + "\r\n";
}
