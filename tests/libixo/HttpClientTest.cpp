// The HTTP client against a real HTTP server (Python's http.server) and a
// real proxy (tinyproxy) on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include "base/libixo.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "httpclient/ZOR_HttpClient.h"
#include "peers/HttpTestPeers.h"
#include "waits/WaitUntil.h"

namespace {

constexpr uint32_t kDirect = ZOR_HTTP_CONNECT_DIRECT;

std::string FileDigest(const std::string& path) {
    char hex[ZOR_SIGNATURE_HEX_SIZE] = "";
    uint32_t err = 0;
    if (!ZOR_CalcFileSigSHA256(path.c_str(), 0, nullptr, &err, hex, sizeof hex)) return "";
    return hex;
}

std::string MemoryDigest(const char* data, uint32_t len) {
    char hex[ZOR_SIGNATURE_HEX_SIZE] = "";
    ZOR_CalcSigSHA256(reinterpret_cast<const unsigned char*>(data), len, hex, sizeof hex);
    return hex;
}

void WriteFile(const std::string& path, uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(size);
    std::vector<uint64_t> block(1 << 16);
    for (uint64_t done = 0; done < size;) {
        for (auto& v : block) v = rng();
        uint64_t n = std::min<uint64_t>(block.size() * 8, size - done);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
        done += n;
    }
}

// Shared by every test: one server, its files, and a client per test.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_files = new ScopedTempDir();
        s_server = new HttpTestServer();
        ASSERT_TRUE(s_server->Start(s_files->File("www"))) << s_server->Error();
        WriteFile(s_server->Root() + "/empty.bin", 0);
        WriteFile(s_server->Root() + "/one.bin", 1);
        WriteFile(s_server->Root() + "/big.bin", 100u << 20);
    }
    static void TearDownTestSuite() {
        delete s_server;
        delete s_files;
    }

    void SetUp() override { ASSERT_TRUE(m_client.StartProcess(ZOR_INVALID_ID)); }
    void TearDown() override {
        if (m_client.GetProcessStatus() == ZOR_STATUS_RUNNING) m_client.StopAll();
    }

    uint16_t Port() const { return s_server->Port(); }
    std::string Served(const std::string& name) const { return s_server->Root() + "/" + name; }

    // Queues one download and waits for its end.
    ZOR_HttpClientRequest* Download(const std::string& resource, const char* localFile = nullptr,
                                    uint32_t mode = kDirect, const char* proxy = "", uint16_t proxyPort = 0) {
        uint32_t id = ZOR_INVALID_ID;
        int queued = localFile ? m_client.DownloadResource(mode, "127.0.0.1", Port(), proxy, proxyPort,
                                                           resource.c_str(), localFile, &id)
                               : m_client.DownloadResource(mode, "127.0.0.1", Port(), proxy, proxyPort,
                                                           resource.c_str(), &id);
        if (!queued) return nullptr;
        ZOR_HttpClientRequest* request = nullptr;
        if (!m_client.GetRequest(id, &request)) return nullptr;
        EXPECT_EQ(request->GetReadyEvent()->Wait(120000), ZOR_WAIT_OBJECT);
        return request;
    }

    static ScopedTempDir* s_files;
    static HttpTestServer* s_server;
    ScopedEnv m_noProxy{"http_proxy", nullptr};
    ScopedEnv m_noAllProxy{"all_proxy", nullptr};
    ScopedEnv m_noAllProxyUpper{"ALL_PROXY", nullptr};
    ScopedTempDir m_dir;
    ZOR_HttpClient m_client;
};

ScopedTempDir* HttpClientTest::s_files = nullptr;
HttpTestServer* HttpClientTest::s_server = nullptr;

TEST_F(HttpClientTest, DownloadsMatchTheServedFiles) {
    struct Case {
        const char* name;
        bool toFile;
        bool ok;  // a memory download needs a body
    } cases[] = {
        {"empty.bin", false, false}, {"empty.bin", true, true}, {"one.bin", false, true},
        {"one.bin", true, true},     {"big.bin", false, true},  {"big.bin", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.toFile ? " to a file" : " to memory"));
        std::string local = m_dir.File(std::string("got-") + c.name);
        ZOR_HttpClientRequest* request = Download(std::string("/") + c.name, c.toFile ? local.c_str() : nullptr);
        ASSERT_NE(request, nullptr);
        ASSERT_EQ(request->GetProcessStatus(), c.ok ? 1u : 0u);
        EXPECT_EQ(request->GetReplyCode(), 200u);
        uint64_t size = std::filesystem::file_size(Served(c.name));
        EXPECT_EQ(request->GetContentLength(), size);
        if (!c.ok) continue;
        EXPECT_EQ(request->GetProgress(), 100u);
        EXPECT_EQ(request->GetHttpVersion(), std::string("HTTP/1.0"));
        EXPECT_NE(std::string(request->GetHttpServer()).find("SimpleHTTP"), std::string::npos);
        if (c.toFile) {
            EXPECT_EQ(std::filesystem::file_size(local), size);
            if (size) {
                EXPECT_EQ(FileDigest(local), FileDigest(Served(c.name)));
            }
            EXPECT_FALSE(std::filesystem::exists(local + ".part"));
        } else {
            EXPECT_EQ(MemoryDigest(request->GetContentBuffer(), request->GetContentLength()),
                      FileDigest(Served(c.name)));
            EXPECT_EQ(request->GetContentBuffer()[size], '\0');
        }
        EXPECT_TRUE(m_client.DeleteRequest(request->GetRequestId()));
    }
    // Every request named its host and the client.
    std::string log = s_server->Log();
    EXPECT_NE(log.find("GET /big.bin HTTP/1.0|Host: 127.0.0.1:" + std::to_string(Port()) +
                       "|User-Agent: Quorvane HTTP Client v1.7.18 WIN32 "),
              std::string::npos)
        << log;
}

TEST_F(HttpClientTest, ProgressAndRateMoveDuringATransfer) {
    uint32_t id = 0;
    ASSERT_TRUE(m_client.DownloadResource(kDirect, "127.0.0.1", Port(), "", 0, "/_/slow/1000000", &id));
    ZOR_HttpClientRequest* request = nullptr;
    ASSERT_TRUE(m_client.GetRequest(id, &request));
    std::set<uint32_t> seen;
    double rate = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!(ready = request->GetReadyEvent()->Wait(5) == ZOR_WAIT_OBJECT) &&
           std::chrono::steady_clock::now() < deadline) {
        seen.insert(request->GetProgress());
        rate = std::max(rate, request->GetPerformance());
    }
    ASSERT_TRUE(ready) << "the transfer did not end within 60 s";
    EXPECT_EQ(request->GetProcessStatus(), 1u);
    EXPECT_EQ(request->GetProgress(), 100u);
    size_t between = 0;
    for (uint32_t p : seen) between += (p > 0 && p < 100) ? 1 : 0;
    EXPECT_GE(between, 5u);
    EXPECT_GT(rate, 0.0);
}

TEST_F(HttpClientTest, ADroppedConnectionFailsAndLeavesNoFile) {
    ReportCapture reports;
    ZOR_HttpClientRequest* request = Download("/_/drop/1000/5000");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProcessStatus(), 0u);
    EXPECT_TRUE(reports.Contains("The HTTP connection closed after 1000 of 5000 bytes"));

    std::string local = m_dir.File("dropped.bin");
    request = Download("/_/drop/1000/5000", local.c_str());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProcessStatus(), 0u);
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(local + ".part"));
}

TEST_F(HttpClientTest, RepliesOutsideTheBoundsAreRefused) {
    struct Case {
        const char* resource;
        bool toFile;
        const char* message;
    } cases[] = {
        {"/_/bighead", false, "HTTP reply header longer than 2047 bytes"},
        {"/_/badlength", false, "Invalid HTTP Content-Length - 12x"},
        {"/_/twolengths", true, "Conflicting HTTP Content-Length"},
        {"/_/chunked", true, "Unsupported HTTP Transfer-Encoding - chunked"},
        {"/_/nolength/100", false, "HTTP reply without Content-Length"},
        {"/_/zerolength", false, "Invalid HTTP content length - 0"},
        {"/_/status/404", true, "The HTTP server answered 404 for /_/status/404"},
        {"/missing.bin", false, "The HTTP server answered 404 for /missing.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        ReportCapture reports;
        std::string local = m_dir.File("refused.bin");
        ZOR_HttpClientRequest* request = Download(c.resource, c.toFile ? local.c_str() : nullptr);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetProcessStatus(), 0u);
        EXPECT_TRUE(reports.Contains(c.message));
        EXPECT_FALSE(std::filesystem::exists(local));
    }
}

TEST_F(HttpClientTest, AFileDownloadWithoutLengthRunsToTheClose) {
    std::string local = m_dir.File("close.bin");
    ZOR_HttpClientRequest* request = Download("/_/nolength/3000", local.c_str());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProcessStatus(), 1u);
    EXPECT_EQ(request->GetContentLength(), 3000u);
    EXPECT_EQ(std::filesystem::file_size(local), 3000u);
}

TEST_F(HttpClientTest, LineBreaksAndBlanksInArgumentsAreRefusedBeforeSending) {
    struct Case {
        uint32_t mode;
        const char* host;
        const char* resource;
        const char* proxy;
    } cases[] = {
        {kDirect, "127.0.0.1", "/one.bin\r\nX-Injected: 1", ""},
        {kDirect, "127.0.0.1", "/one.bin\nX-Injected: 1", ""},
        {kDirect, "127.0.0.1", "/one.bin HTTP/1.1", ""},
        {kDirect, "127.0.0.1\r\nX-Injected: 1", "/one.bin", ""},
        {kDirect, "127.0.0.1", "http://127.0.0.1\r\n/one.bin", ""},
        {kDirect, "127.0.0.1", "one.bin", ""},
        {ZOR_HTTP_CONNECT_PROXY, "127.0.0.1", "/one.bin", "proxy\r\nX-Injected: 1"},
        {ZOR_HTTP_CONNECT_PROXY, "127.0.0.1", "/one.bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_FALSE(m_client.DownloadResource(c.mode, c.host, Port(), c.proxy, 3128, c.resource, &id));
    }
    ReportCapture reports;
    EXPECT_FALSE(m_client.SetFlags("beta\r\nX-Injected: 1"));
    EXPECT_TRUE(reports.Contains("Invalid HTTP client flags"));
    // A proxy login with an encoded line break is refused too.
    ScopedEnv proxy("http_proxy", "http://user:pa%0d%0ass@127.0.0.1:3128");
    EXPECT_FALSE(m_client.DownloadResource(ZOR_HTTP_CONNECT_SYSTEM, "127.0.0.1", Port(), "", 0, "/one.bin", nullptr));
    EXPECT_TRUE(reports.Contains("Invalid HTTP Proxy Configuration"));
    EXPECT_FALSE(reports.Contains("pa"));
    EXPECT_EQ(s_server->Log().find("X-Injected"), std::string::npos);
}

TEST_F(HttpClientTest, ProxiesCarryTheRequest) {
    TinyProxyProcess proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.Error();
    std::string url = "http://127.0.0.1:" + std::to_string(Port()) + "/one.bin";
    // An explicit proxy.
    ZOR_HttpClientRequest* request = Download("/one.bin", nullptr, ZOR_HTTP_CONNECT_PROXY, "127.0.0.1", proxy.Port());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProcessStatus(), 1u);
    EXPECT_NE(proxy.Log().find("GET " + url + " HTTP/1.0"), std::string::npos) << proxy.Log();
    // The system's proxy from the environment, and no_proxy around it.
    {
        ScopedEnv env("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
        request = Download("/empty.bin", m_dir.File("e.bin").c_str(), ZOR_HTTP_CONNECT_SYSTEM);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetProcessStatus(), 1u);
        EXPECT_NE(proxy.Log().find("/empty.bin HTTP/1.0"), std::string::npos);
        ScopedEnv bypass("no_proxy", "localhost,127.0.0.1");
        request = Download("/one.bin?direct", nullptr, ZOR_HTTP_CONNECT_SYSTEM);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetProcessStatus(), 1u);
        EXPECT_EQ(proxy.Log().find("direct"), std::string::npos);
        EXPECT_NE(s_server->Log().find("GET /one.bin?direct HTTP/1.0"), std::string::npos);
    }
    // Connect mode 0 without a proxy goes straight to the host.
    request = Download("/one.bin?nosystem", nullptr, ZOR_HTTP_CONNECT_SYSTEM);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetProcessStatus(), 1u);
    EXPECT_EQ(proxy.Log().find("nosystem"), std::string::npos);
}

TEST_F(HttpClientTest, AProxyLoginIsSentButNeverReported) {
    TinyProxyProcess proxy;
    ASSERT_TRUE(proxy.Start("korvell s3cret")) << proxy.Error();
    std::string base = "http://korvell:";
    ReportCapture reports;
    {
        ScopedEnv env("http_proxy", (base + "s3cret@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
        ZOR_HttpClientRequest* request = Download("/one.bin", nullptr, ZOR_HTTP_CONNECT_SYSTEM);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetProcessStatus(), 1u);
    }
    {
        ScopedEnv env("http_proxy", (base + "wrong@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
        ZOR_HttpClientRequest* request = Download("/one.bin", nullptr, ZOR_HTTP_CONNECT_SYSTEM);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetProcessStatus(), 0u);
        // tinyproxy refuses a proxy login with 401 where others send 407.
        EXPECT_TRUE(request->GetReplyCode() == 401u || request->GetReplyCode() == 407u) << request->GetReplyCode();
    }
    for (const std::string& text : reports.Texts()) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
    }
}

TEST_F(HttpClientTest, ACallerBuiltRequestGetsAHostAndItsReply) {
    struct Case {
        std::string raw;
        bool ok;
    } cases[] = {
        {"POST /_/echo HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello", true},
        {"POST /_/echo HTTP/1.0\r\nX-Bad: a\nb\r\nContent-Length: 5\r\n\r\nhello", false},
        {"POST /_/echo\r\nContent-Length: 5\r\n\r\nhello", false},
        {"POST /_/echo HTTP/1.0\r\nContent-Length: 5\r\nhello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        ZOR_HttpClientRequest* request = nullptr;
        ASSERT_TRUE(m_client.AddRequest(kDirect, "127.0.0.1", Port(), "", 0, &request));
        request->SetMode(ZOR_HTTP_MODE_POST);
        request->SetContentLength(uint32_t(c.raw.size()));
        ASSERT_TRUE(request->InitContentBuffer());
        memcpy(request->GetContentBuffer(), c.raw.data(), c.raw.size());
        ASSERT_TRUE(m_client.GetInputQueue()->PushItem(request));
        ASSERT_EQ(request->GetReadyEvent()->Wait(30000), ZOR_WAIT_OBJECT);
        ASSERT_EQ(request->GetProcessStatus(), c.ok ? 1u : 0u);
        if (!c.ok) continue;
        EXPECT_EQ(std::string(request->GetContentBuffer(), request->GetContentLength()), "echo:hello");
        EXPECT_NE(s_server->Log().find("POST /_/echo HTTP/1.0|Host: 127.0.0.1:" + std::to_string(Port())),
                  std::string::npos);
    }
    // A cancel event that is set ends the request as cancelled.
    ZOR_Event cancel(1, 1);
    ZOR_HttpClientRequest* request = nullptr;
    ASSERT_TRUE(m_client.AddRequest(kDirect, "127.0.0.1", Port(), "", 0, &request));
    request->SetMode(ZOR_HTTP_MODE_POST);
    request->SetCancelEvent(&cancel);
    std::string raw = cases[0].raw;
    request->SetContentLength(uint32_t(raw.size()));
    ASSERT_TRUE(request->InitContentBuffer());
    memcpy(request->GetContentBuffer(), raw.data(), raw.size());
    ASSERT_TRUE(m_client.GetInputQueue()->PushItem(request));
    ASSERT_EQ(request->GetReadyEvent()->Wait(30000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(request->GetProcessStatus(), ZOR_HTTP_STATUS_CANCELED);
}

TEST_F(HttpClientTest, ClientLifecycle) {
    ReportCapture reports;
    EXPECT_FALSE(m_client.StartProcess(1));
    EXPECT_TRUE(reports.Contains("ZOR_HttpClient::StartProcess: already running"));
    EXPECT_FALSE(m_client.DeleteRequest(99));
    EXPECT_TRUE(reports.Contains("Invalid request id - 99"));
    // Nothing listens: three attempts, then a failure.
    uint16_t closed = FreeLoopbackPort();
    uint32_t id = 0;
    ASSERT_TRUE(m_client.DownloadResource(kDirect, "127.0.0.1", closed, "", 0, "/x", &id));
    ZOR_HttpClientRequest* request = nullptr;
    ASSERT_TRUE(m_client.GetRequest(id, &request));
    ASSERT_EQ(request->GetReadyEvent()->Wait(30000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(request->GetProcessStatus(), 0u);
    EXPECT_TRUE(reports.Contains("Cannot connect to the HTTP server 127.0.0.1 port " + std::to_string(closed)));
    // A stop ends a slow transfer within moments.
    ASSERT_TRUE(m_client.DownloadResource(kDirect, "127.0.0.1", Port(), "", 0, "/_/slow/100000000", &id));
    ASSERT_TRUE(m_client.GetRequest(id, &request));
    EXPECT_FALSE(m_client.DeleteRequest(id));
    ASSERT_TRUE(WaitUntil([&] { return request->GetProgress() != 0; }, 30000, 5));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_client.StopAll());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(request->GetProcessStatus(), 0u);
    EXPECT_FALSE(m_client.StopAll());
    EXPECT_TRUE(reports.Contains("ZOR_HttpClient::StopAll: not running"));
}

TEST(HttpClientQueueTest, AWorkerOfOneRequestLeavesTheNextQueued) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    WriteFile(server.Root() + "/a.bin", 10);
    ZOR_HttpClient client;
    ASSERT_TRUE(client.StartProcess(1));
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(client.DownloadResource(kDirect, "127.0.0.1", server.Port(), "", 0, "/a.bin", &first));
    ASSERT_TRUE(client.DownloadResource(kDirect, "127.0.0.1", server.Port(), "", 0, "/a.bin", &second));
    ZOR_HttpClientRequest* a = nullptr;
    ZOR_HttpClientRequest* b = nullptr;
    ASSERT_TRUE(client.GetRequest(first, &a));
    ASSERT_TRUE(client.GetRequest(second, &b));
    ASSERT_EQ(a->GetReadyEvent()->Wait(30000), ZOR_WAIT_OBJECT);
    EXPECT_EQ(a->GetProcessStatus(), 1u);
    EXPECT_EQ(b->GetReadyEvent()->Wait(500), ZOR_WAIT_TIMEOUT);
    EXPECT_EQ(b->GetProcessStatus(), ZOR_STATUS_STOPPED);
    EXPECT_EQ(client.GetServedRequests(), 1u);
    EXPECT_TRUE(client.StopAll());
    EXPECT_FALSE(client.DeleteRequest(second));  // still queued
    EXPECT_TRUE(client.ClearAll());
    EXPECT_FALSE(client.GetRequest(first, &a));
}

}  // namespace
