// Reading the system's HTTP proxy from proxy URLs and no_proxy lists.
#include <gtest/gtest.h>
#include "hostroot/ScopedEnv.h"
#include "net/ZOR_HttpProxy.h"

TEST(HttpProxyTest, ProxyUrls) {
    struct Case {
        const char* url;
        uint32_t result;
        const char* host;
        uint16_t port;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://proxy.example.org:3128", ZOR_PROXY_FOUND, "proxy.example.org", 3128, "", ""},
        {"proxy.example.org", ZOR_PROXY_FOUND, "proxy.example.org", 1080, "", ""},
        {"http://10.0.0.1:8080/", ZOR_PROXY_FOUND, "10.0.0.1", 8080, "", ""},
        {"http://[::1]:3128", ZOR_PROXY_FOUND, "::1", 3128, "", ""},
        {"http://u%40x:p%3Aw@proxy:81", ZOR_PROXY_FOUND, "proxy", 81, "u@x", "p:w"},
        {"socks5://proxy:1080", ZOR_PROXY_INVALID, "", 0, "", ""},
        {"http://proxy:0", ZOR_PROXY_INVALID, "", 0, "", ""},
        {"http://proxy:70000", ZOR_PROXY_INVALID, "", 0, "", ""},
        {"http://u:p%0Aq@proxy:81", ZOR_PROXY_INVALID, "", 0, "", ""},
        {"http://pro xy:81", ZOR_PROXY_INVALID, "", 0, "", ""},
        {"http://:81", ZOR_PROXY_INVALID, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        uint16_t port = 0;
        ZOR_HttpProxyLogin login;
        ASSERT_EQ(ZOR_ParseProxyUrl(c.url, &host, &port, &login), c.result);
        if (c.result != ZOR_PROXY_FOUND) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(login.user, c.user);
        EXPECT_EQ(login.password, c.password);
    }
}

TEST(HttpProxyTest, NoProxyLists) {
    struct Case {
        const char* list;
        const char* host;
        int match;
    } cases[] = {
        {"example.org", "example.org", 1},
        {"example.org", "www.example.org", 1},
        {".example.org", "www.Example.ORG", 1},
        {"example.org", "badexample.org", 0},
        {"a.org, 127.0.0.1 ,b.org", "127.0.0.1", 1},
        {"127.0.0.1", "127.0.0.10", 0},
        {"*", "anything", 1},
        {"", "example.org", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.host);
        EXPECT_EQ(ZOR_IsNoProxyHost(c.list, c.host), c.match);
    }
}

TEST(HttpProxyTest, EnvironmentOrder) {
    ScopedEnv http("http_proxy", "http://first:3128");
    ScopedEnv all("all_proxy", "http://second:3128");
    ScopedEnv none("no_proxy", "skip.example.org");
    ScopedEnv upper("HTTP_PROXY", "http://ignored:3128");
    char host[256] = "";
    uint16_t port = 0;
    EXPECT_EQ(ZOR_GetHttpProxyInfo("www.example.org", host, sizeof host, &port), ZOR_PROXY_FOUND);
    EXPECT_STREQ(host, "first");
    EXPECT_EQ(ZOR_GetHttpProxyInfo("skip.example.org", host, sizeof host, &port), ZOR_PROXY_NONE);
    ScopedEnv cleared("http_proxy", nullptr);
    EXPECT_EQ(ZOR_GetHttpProxyInfo("www.example.org", host, sizeof host, &port), ZOR_PROXY_FOUND);
    EXPECT_STREQ(host, "second");
}
