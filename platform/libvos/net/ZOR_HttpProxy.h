// The system's HTTP proxy: the environment variable http_proxy (else
// all_proxy, ALL_PROXY), unless no_proxy (or NO_PROXY) names the target.
// The upper-case HTTP_PROXY is not read: a CGI request header can set it.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

enum : uint32_t {
    ZOR_PROXY_NONE = 0,     // connect directly
    ZOR_PROXY_FOUND = 1,    // host and port (and the login when the URL names one)
    ZOR_PROXY_INVALID = 2,  // a proxy is set but cannot be used (scheme, port, characters)
};

struct ZOR_HttpProxyLogin {
    std::string user;
    std::string password;
};

// targetHost: the host a request goes to, for no_proxy ("" or NULL: none).
uint32_t ZOR_GetHttpProxyInfo(const char* targetHost, char* host, uint32_t size, uint16_t* port,
                              ZOR_HttpProxyLogin* login = nullptr);

// The parts of one proxy URL "[http://][user[:password]@]host[:port][/]";
// the port defaults to 1080. ZOR_PROXY_FOUND or ZOR_PROXY_INVALID.
uint32_t ZOR_ParseProxyUrl(const std::string& url, std::string* host, uint16_t* port, ZOR_HttpProxyLogin* login);

// Whether a no_proxy list ("a.org,.b.org,10.0.0.1,*") names the host: an
// entry matches the host itself and, as a domain, every name below it.
int ZOR_IsNoProxyHost(const std::string& list, const std::string& host);
