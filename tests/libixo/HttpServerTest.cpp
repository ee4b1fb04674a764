// The HTTP server framework over real sockets, and its request parser.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "config/ZOR_Field.h"
#include "hostroot/ScopedTempDir.h"
#include "http/ZOR_HttpParser.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "http/ZOR_HttpServer.h"
#include "peers/HttpTestClient.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {

// Answers /page with a page, /form with what the parser found, /file with a
// file, /nocache with uncached data; /wait waits long, counting its handlings
// and the releases of its waits; anything else is declined (404).
class EchoServer : public ZOR_HttpServer {
public:
    // Set by the test before it asks for /file and read when the request is handled, so it must
    // not be changed while such a request is running.
    std::string filePath;
    // Handlers and releases run on threads of the server while the test polls the counters, hence
    // atomics.
    std::atomic<int> waits{0};
    std::atomic<int> released{0};
    // The threads have to end while this class is still whole. By the time the base destructor
    // runs, the members are gone and the overrides can no longer be reached, so a request in
    // progress would have nothing valid to call.
    ~EchoServer() override { StopAll(); }

    // Chooses by the address and returns 1 once the resource is filled in, or 0 to decline. The
    // tests get their answers by picking an address, and the counters and filePath link the
    // handler to the test.
    int HandleHttpRequest(ZOR_HttpRequest* request, ZOR_HttpResource* resource) override {
        std::string url = request->GetUrl();
        if (url == "/wait") {
            ++waits;
            // Thirty seconds is far longer than a test waits, so a release seen within a few
            // seconds cannot come from the end of this wait.
            resource->m_waitMs = 30000;
            resource->m_again = 1;
            resource->m_release = [this] { ++released; };
            return 1;
        }
        // A prefix match, so /page?x=1 is answered as well. The other addresses are compared whole
        // and take no query.
        if (url.rfind("/page", 0) == 0) {
            resource->m_type = ZOR_HTTP_RESOURCE_PAGE;
            resource->m_page.SetTitle("Echo");
            resource->m_page.OpenPage("Page");
            // The address is passed as an argument and not as the format, so percent signs in it
            // are printed as they came.
            resource->m_page.AddString("<p>%s</p>", url.c_str());
            return 1;
        }
        if (url == "/form" || url == "/nocache") {
            std::string text;
            ZOR_ConfigObj* fields = request->GetPostData();
            // Writes one name=value line for each field in the order of the list, so the tests can
            // see both how values were decoded and how repeated names were joined.
            for (uint32_t i = 0; i < fields->GetFieldCount(); ++i) {
                ZOR_Field* f = nullptr;
                fields->GetFieldByIndex(i, &f);
                text += std::string(f->GetName()) + "=" + f->GetValue() + "\n";
            }
            // Parts follow the fields. The length stands beside the content because the content is
            // printed as a C string, and an absent one prints as an empty text.
            for (const auto& part : request->GetPartList()) {
                text += std::string("part ") + part->GetContentName() + " [" + part->GetContentFileName() + "] [" +
                        part->GetContentType() + "] " + std::to_string(part->GetDataLength()) + ":" +
                        (part->GetData() ? part->GetData() : "") + "\n";
            }
            resource->m_type = ZOR_HTTP_RESOURCE_DATA;
            resource->m_data.SetContentType("text/plain");
            // A request without fields and parts gives a dash, so the body is not empty.
            resource->m_data.SetData(text.empty() ? std::string("-") : text);
            resource->m_noCache = url == "/nocache";
            return 1;
        }
        if (url == "/file") {
            resource->m_type = ZOR_HTTP_RESOURCE_FILE;
            // Only the path is handed over; the file is not looked at here, so a missing one shows
            // up when the answer is sent.
            resource->m_filePath = filePath;
            return 1;
        }
        return 0;
    }
    int AddPageHeader(tagZOR_HTTP_WEB_DATA*) override { return 1; }
    int AddPageFooter(tagZOR_HTTP_WEB_DATA*) override { return 1; }
};

// Each test starts its own server and talks to it through real sockets. The limits are short so
// that the time-out tests end quickly, and tests that need others stop the server, change a copy
// of the limits and start again.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The body limit is 65536 bytes, a silent connection gets 800 ms, and a header or a body
        // 1500 ms each. The times asserted in the tests below are chosen around these numbers, so
        // change them together.
        tagZOR_HTTP_LIMITS limits;
        limits.maxContentLength = 64 * 1024;
        limits.firstDataMs = 800;
        limits.headerMs = 1500;
        limits.bodyMs = 1500;
        server.SetLimits(limits);
        uint32_t err = 0;
        // Port 0 lets the system pick a free port, so tests do not collide. The number has to be
        // asked for after the start.
        ASSERT_EQ(server.StartProcess(0, &err), 1) << err;
        port = server.GetPort();
        ASSERT_NE(port, 0);
    }

    // Changes the agent limit and keeps the short times, because it starts from the current
    // limits. The new start may get another port, so clients must be made after this call and not
    // before it.
    void StopAndLimit(uint32_t maxAgents) {
        server.StopAll();
        tagZOR_HTTP_LIMITS limits = server.GetLimits();
        limits.maxAgents = maxAgents;
        server.SetLimits(limits);
        uint32_t err = 0;
        ASSERT_EQ(server.StartProcess(0, &err), 1);
        port = server.GetPort();
    }

    EchoServer server;
    uint16_t port = 0;
};

// The length is a text, so a test can send one that is negative, no number or too large. The body
// is left to the caller and need not match.
std::string PostHead(const std::string& target, const std::string& type, const std::string& length) {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type + "\r\nContent-Length: " + length +
           "\r\n\r\n";
}

const std::string kBadRequest = HttpBareAnswer("400 Bad Request");

TEST_F(HttpServerTest, PageAnswerCarriesItsLengthAndEndsTheConnection) {
    auto answer = HttpTestClient::Get(port, "/page?x=1");
    // The answer ends the connection and also states its length; the two have to agree, so the
    // length is compared with the bytes that came after the header.
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.Header("Content-Type"), "text/html");
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.Body().size()));
    EXPECT_NE(answer.Body().find("<p>/page?x=1</p>"), std::string::npos);
    EXPECT_NE(answer.Body().find("<title>Echo - Page</title>"), std::string::npos);
    EXPECT_NE(answer.Body().find("</body>\r\n</html>\r\n"), std::string::npos);
}

TEST_F(HttpServerTest, DeclinedAndBadRequestsGetTheirBareAnswers) {
    // The comparison takes in the raw bytes, so an additional header line or a body would fail it.
    EXPECT_EQ(HttpTestClient::Get(port, "/unknown").raw, HttpBareAnswer("404 Not Found"));
    HttpTestClient client(port);
    // HEAD is not supported and method names are case-sensitive. Both fail in the parser, so the
    // handler does not see them although /page would accept the address.
    EXPECT_EQ(client.Exchange("HEAD /page HTTP/1.1\r\n\r\n").raw, kBadRequest);
    EXPECT_EQ(client.Exchange("get /page HTTP/1.1\r\n\r\n").raw, kBadRequest);
}

TEST_F(HttpServerTest, NoCacheLinesPrecedeTheContentLines) {
    auto answer = HttpTestClient::Get(port, "/nocache");
    // Position 0 ties the text to the start of the answer, which fixes the order of the lines and
    // not just their presence.
    EXPECT_EQ(answer.raw.find("HTTP/1.1 200 OK\r\nCache-Control: no-store, no-cache, must-revalidate\r\n"
                              "Cache-Control: post-check=0, pre-check=0\r\nPragma: no-cache\r\nContent-Type: "),
              0u);
}

TEST_F(HttpServerTest, FileAnswersStreamTheFileOrNothing) {
    ScopedTempDir dir;
    server.filePath = dir.File("data.bin");
    // Ten thousand bytes compared as a whole, so a piece that is lost or repeated on the way would
    // show.
    std::string content(10000, 'z');
    std::ofstream(server.filePath, std::ios::binary) << content;
    auto answer = HttpTestClient::Get(port, "/file");
    EXPECT_EQ(answer.Header("Content-Disposition"), "attachment; filename=\"data.bin\"");
    EXPECT_EQ(answer.Body(), content);
    // A missing file gives no status line at all: the connection just closes. That differs from an
    // address the handler declines, which gets a 404.
    server.filePath = dir.File("missing.bin");
    answer = HttpTestClient::Get(port, "/file");
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.raw, "");
}

// Sends requests that are malformed or too large and expects one exact answer to each, followed by
// the end of the connection. The last request shows that the server still works after them.
TEST_F(HttpServerTest, HostileRequestsGetAClearAnswer) {
    struct Case {
        const char* what;
        std::string request;
        // Ends the sending side after the request, so the server learns at once that the rest of
        // the body will not come. The client can still read the answer.
        bool shutWrite;
        std::string answer = kBadRequest;
    };
    std::string form = "application/x-www-form-urlencoded";
    // 65537 is one more than the 64 KiB limit and gets a 413. A length of twenty nines does not
    // even fit 64 bits and gets a plain 400 as no usable number. The header cases cover both a
    // total that is too long and one single line that is.
    std::vector<Case> cases = {
        {"negative length", PostHead("/form", form, "-1") + "a=1", false},
        {"non-numeric length", PostHead("/form", form, "abc"), false},
        {"length with a suffix", PostHead("/form", form, "3x") + "a=1", false},
        // A well-formed request past the bound: its body is never read.
        {"length above the bound", PostHead("/form", form, "65537"), false, HttpBareAnswer("413 Content Too Large")},
        {"length far above 32 bits", PostHead("/form", form, "99999999999999999999"), false},
        {"truncated body", PostHead("/form", form, "100") + "a=1", true},
        {"chunked body", "POST /form HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n0\r\n\r\n",
         false},
        {"header that does not fit", "GET /page HTTP/1.1\r\nHost: x\r\nX: " + std::string(12000, 'a'), false},
        {"header line too long", "GET /page HTTP/1.1\r\nHost: x\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", false},
        {"multipart without boundary", PostHead("/form", "multipart/form-data", "4") + "abcd", false},
        {"unknown body type", PostHead("/form", "text/plain", "4") + "abcd", false},
    };
    for (const auto& c : cases) {
        HttpTestClient client(port);
        ASSERT_TRUE(client.Open()) << c.what;
        client.Send(c.request);
        if (c.shutWrite) client.ShutdownWrite();
        auto answer = client.Read(5000);
        EXPECT_EQ(answer.raw, c.answer) << c.what;
        EXPECT_TRUE(answer.closed) << c.what;
    }
    EXPECT_EQ(HttpTestClient::Get(port, "/page").StatusLine(), "HTTP/1.1 200 OK");
}

// The header has begun but the empty line that ends it is missing. The server gives up after its
// 1500 ms, which lies inside the three seconds asserted and the five the client would wait.
TEST_F(HttpServerTest, HeaderWithoutEndIsCutByTheReadTimeOut) {
    HttpTestClient client(port);
    ASSERT_TRUE(client.Open());
    client.Send("GET /page HTTP/1.1\r\nHost: x\r\n");
    auto start = std::chrono::steady_clock::now();
    auto answer = client.Read(5000);
    EXPECT_EQ(answer.raw, kBadRequest);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Without a first byte there is no request to answer, so the server closes silently after 800 ms.
// A header that was begun gets a 400 instead.
TEST_F(HttpServerTest, SilentConnectionIsClosedWithoutAnswer) {
    HttpTestClient client(port);
    ASSERT_TRUE(client.Open());
    auto answer = client.Read(5000);
    EXPECT_TRUE(answer.closed);
    EXPECT_EQ(answer.raw, "");
}

TEST_F(HttpServerTest, SlowSenderHoldsUpNobodyElse) {
    std::atomic<bool> done{false};
    HttpTestAnswer slowAnswer;
    // At one byte a second the 39 bytes would take more than half a minute, far beyond the 1500 ms
    // for a header. The done flag ends the loop early so the test need not wait for it.
    std::thread slow([&] {
        HttpTestClient client(port);
        if (!client.Open()) return;
        std::string request = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        for (size_t i = 0; i < request.size() && !done; ++i) {
            if (!client.Send(request.substr(i, 1))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        slowAnswer = client.Read(100);
    });
    // Twenty requests with pauses last at least two seconds, so they run both while the slow
    // header is still tolerated and after its time is up. Each must be answered within half a
    // second.
    for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpTestClient::Get(port, "/page").StatusLine(), "HTTP/1.1 200 OK");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done = true;
    // The thread writes slowAnswer, so it may be read only after the join.
    slow.join();
    // The header deadline passed long before the slow request could end.
    EXPECT_EQ(slowAnswer.raw.find("HTTP/1.1 200"), std::string::npos);
}

TEST_F(HttpServerTest, BodyInPiecesIsReadWhole) {
    HttpTestClient client(port);
    // Covers a repeated name, a plus sign, an escape and a broken escape. Both values of a are
    // joined with a space in the place of the first, the plus becomes a space, and %zz stays as it
    // is. The last byte is held back so that the server has to wait for the full length.
    std::string body = "a=1&b=2&a=3&x=a+b%21&bad=%zz";
    ASSERT_TRUE(client.Open());
    client.Send(PostHead("/form", "application/x-www-form-urlencoded", std::to_string(body.size())) +
                body.substr(0, body.size() - 1));
    ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));  // the server has read what came and waits for the rest
    client.Send(body.substr(body.size() - 1));
    EXPECT_EQ(client.Read().Body(), "a=1 3\nb=2\nx=a b!\nbad=%zz\n");
}

TEST_F(HttpServerTest, EmptyLinesBeforeTheRequestLineAreIgnoredEvenInPieces) {
    HttpTestClient client(port);
    ASSERT_TRUE(client.Open());
    // The break lies between a carriage return and its line feed, so the server has to remember
    // where it stood. The second piece also has a bare line feed as another empty line.
    client.Send("\r\n\r");
    ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));  // the server has read what came and waits for the rest
    client.Send("\n\nGET /page HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.Read(5000).StatusLine(), "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, AWaitingAnswerWhoseClientGoesIsReleasedAtOnce) {
    HttpTestClient client(port);
    ASSERT_TRUE(client.Open());
    client.Send("GET /wait HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waiting for the handler count makes sure that the answer is in its wait when the client
    // leaves. Closing earlier would test the reading of a request instead.
    ASSERT_TRUE(WaitUntil([&] { return server.waits == 1 && server.GetConnectionCount() == 1; }));
    EXPECT_EQ(server.released, 0);
    client.Close();
    // Long before its wait would end.
    EXPECT_TRUE(WaitUntil([&] { return server.released == 1; }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 0; }));
}

TEST_F(HttpServerTest, LinesEndedByABareLineFeedAreAnsweredAtOnce) {
    // One request uses bare line feeds throughout, one mixes both line ends, and one has a body
    // right after a bare empty line. A parser that missed the end of the header would sit waiting
    // for more.
    for (const std::string request : {"GET /page HTTP/1.1\nHost: x\n\n", "GET /page HTTP/1.1\r\nHost: x\n\r\n",
                                      "POST /form HTTP/1.1\nHost: x\nContent-Type: application/x-www-form-urlencoded\n"
                                      "Content-Length: 3\n\nk=v"}) {
        HttpTestClient client(port);
        auto start = std::chrono::steady_clock::now();
        auto answer = client.Exchange(request, 5000);
        EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK") << request;
        // 700 ms is below both the 800 ms for first data and the 1500 ms for a header, so an
        // answer given only after a time-out would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700)) << request;
    }
}

TEST_F(HttpServerTest, IdleConnectionsOfOneAddressGiveWayToANewRequest) {
    server.StopAll();
    tagZOR_HTTP_LIMITS limits = server.GetLimits();
    // With the usual 800 ms the idle connections would close by themselves and prove nothing. At
    // thirty seconds they can only go because a newer request needs the place.
    limits.firstDataMs = 30000;
    limits.maxPerAddress = 8;
    server.SetLimits(limits);
    uint32_t err = 0;
    ASSERT_EQ(server.StartProcess(0, &err), 1);
    port = server.GetPort();
    // Eight slow senders have begun a request; the idle ones give way first.
    std::vector<std::unique_ptr<HttpTestClient>> slow, idle;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<HttpTestClient>(port));
        ASSERT_TRUE(slow.back()->Open());
        slow.back()->Send("GET /page HTTP/1.1\r\n");
    }
    // The slow senders must hold the eight places allowed for one address before the idle ones
    // come. With these the address has opened 28 connections.
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 8; }));
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<HttpTestClient>(port));
        ASSERT_TRUE(idle.back()->Open());
    }
    // Connections give way only once they are past their first moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(ZOR_HttpServer::kGrace + 200));
    EXPECT_EQ(HttpTestClient::Get(port, "/page").StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_LE(server.GetConnectionCount(), 8u);
    // The idle ones were closed; the newest slow sender still gets its answer.
    EXPECT_TRUE(idle.front()->Read(1000).closed);
    // The empty line completes the request begun at the start. The header time is still the 1500
    // ms from SetUp, so pauses added before this line could use it up.
    slow.back()->Send("Host: x\r\n\r\n");
    EXPECT_EQ(slow.back()->Read(2000).StatusLine(), "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, FormValuesAreBoundedDecodedNotEncoded) {
    // 3,000 characters that are 9,000 when encoded pass; a longer value is left out and marked.
    std::string encoded, decoded;
    // Nine characters encoded give three decoded, so the value is 9000 on the wire and 3000 after
    // decoding. It passes because the bound counts decoded characters.
    for (int i = 0; i < 1000; ++i) {
        encoded += "%2F%3B%20";
        decoded += "/; ";
    }
    auto answer = HttpTestClient::Post(port, "/form", "dirs=" + encoded + "&b=1");
    EXPECT_EQ(answer.Body(), "dirs=" + decoded + "\nb=1\n");
    ZOR_HttpParser parser(1u << 20);
    ZOR_HttpRequest request;
    // One character over the bound, tried on the parser directly. The call still returns 1: the
    // field is left out, its name and full length are noted on the request, and the field after it
    // is read as usual.
    std::string body = "a=" + std::string(ZOR_HttpParser::kFormValueMax + 1, 'x') + "&b=2";
    uint32_t pos = 0;
    ASSERT_EQ(parser.ExtractPostData(body.c_str(), uint32_t(body.size()), &pos, request.GetPostData(), &request), 1);
    size_t length = 0;
    EXPECT_STREQ(request.GetTooLongField(&length), "a");
    EXPECT_EQ(length, ZOR_HttpParser::kFormValueMax + 1);
    EXPECT_EQ(request.GetPostData()->GetField("a"), nullptr);
    EXPECT_STREQ(request.GetPostData()->GetField("b"), "2");
}

// The type and the length are both needed to read this body, so a header name missed because of
// its case would lose the field.
TEST_F(HttpServerTest, LowerCaseHeaderNamesAreUnderstood) {
    HttpTestClient client(port);
    auto answer = client.Exchange(
        "POST /form HTTP/1.1\r\nhost: x\r\ncontent-type: application/x-www-form-urlencoded\r\ncontent-length: "
        "3\r\n\r\nk=v");
    EXPECT_EQ(answer.Body(), "k=v\n");
}

TEST_F(HttpServerTest, MultipartPartsKeepNamesFilesAndTypes) {
    // The line break before a delimiter belongs to the delimiter, so "line1", a line break and
    // "line2" count 12 bytes and the empty part counts 0. A part without a file name or type shows
    // empty brackets.
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
        "line1\r\nline2\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n--XyZ--\r\n";
    auto answer = HttpTestClient::Post(port, "/form", body, "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(answer.Body(),
              "part note [] [] 5:hello\npart up [a.txt] [text/plain] 12:line1\r\nline2\npart empty [] [] 0:\n");
}

TEST_F(HttpServerTest, BrokenMultipartBodiesAreRefused) {
    std::string type = "multipart/form-data; boundary=XyZ";
    const char* part = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
    // In order: a second part without a header end, a last delimiter without its closing dashes, a
    // part whose header does not end, a closing delimiter with no part before it, and a body
    // without the boundary. The good first part must not save the first two.
    for (const std::string& body : {std::string(part) + "--XyZ\r\nmore", std::string(part) + "--XyZ",
                                    std::string("--XyZ\r\nno header end\r\n--XyZ--\r\n"), std::string("--XyZ--XyZ--"),
                                    std::string("no boundary at all")}) {
        EXPECT_EQ(HttpTestClient::Post(port, "/form", body, type).raw, kBadRequest) << body;
    }
}

TEST_F(HttpServerTest, AgentsAreBoundedAndTheRestWait) {
    // Two agents are allowed and two silent connections take them up. The third request must still
    // be answered, and without a third agent being started.
    StopAndLimit(2);
    HttpTestClient idle1(port), idle2(port);
    ASSERT_TRUE(idle1.Open());
    ASSERT_TRUE(idle2.Open());
    ASSERT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 2; }));
    auto answer = HttpTestClient::Get(port, "/page");
    EXPECT_EQ(answer.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_LE(server.GetAgentCount(), 2u);
}

TEST_F(HttpServerTest, StartsOnceAndAgainAfterStop) {
    uint32_t err = 0;
    // Starting a server that is already running reports success. After the stop it can start
    // again, perhaps on another port, so the request below asks for the port anew.
    EXPECT_EQ(server.StartProcess(port, &err), 1);
    EXPECT_EQ(server.StopAll(), 1);
    EXPECT_EQ(server.GetServerState(), ZOR_STATUS_STOPPED);
    EXPECT_EQ(server.StartProcess(0, &err), 1);
    EXPECT_EQ(HttpTestClient::Get(server.GetPort(), "/page").StatusLine(), "HTTP/1.1 200 OK");
}

TEST_F(HttpServerTest, StopEndsAWaitingListenerAtOnce) {
    // Five stops are timed and the middle one is judged, so a single slow run on a busy machine
    // does not fail the test.
    std::vector<int64_t> ms;
    for (int i = 0; i < 5; ++i) {
        uint32_t err = 0;
        ASSERT_EQ(server.StartProcess(0, &err), 1);
        // The listener waits for sockets; a stop does not wait for that round to end.
        ASSERT_TRUE(WaitUntil(OtherThreadsAsleep));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(server.StopAll(), 1);
        ms.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // After sorting, index 2 is the median of five. A stop that waited for the current round of
    // the listener could take up to the whole accept time-out; half of it is the bound.
    EXPECT_LT(ms[2], int64_t(ZOR_HttpServer::kAcceptTimeout / 2));
}

// Parser cases that need no socket.
struct HeaderCase {
    const char* header;
    // What ParseHttpHeader returns: 1 for a header taken, 0 for one refused. The other values are
    // checked in both cases, so they describe what a refused request holds at the point where
    // parsing gave up.
    int ok;
    // Stays at the no-method value when the request line itself cannot be split or the method is
    // unknown.
    uint32_t method;
    const char* url;
    uint32_t length;
    const char* type;
    const char* host = nullptr;     // the host taken, when checked
    const char* refusal = nullptr;  // the answer other than 400, when refused
};

TEST(HttpParserTest, HeaderEdgeCases) {
    // A length of 1048577 is one over the parser's limit of 1048576. It gets the special refusal
    // only if the rest of the header is sound; a second, different length or a missing host turns
    // it into a plain 400. A GET ignores length and type. Of two different lengths the first is
    // kept on the request, and parameters after the type are cut off.
    const HeaderCase cases[] = {
        {"GET /a?b=c HTTP/1.1\r\nHost: h\r\n\r\n", 1, ZOR_HTTP_GET, "/a?b=c", 0, ""},
        {"get / HTTP/1.1\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"HEAD / HTTP/1.1\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"GET\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Type: text/x\r\nReferer: r\r\n\r\n", 1,
         ZOR_HTTP_GET, "/", 0, ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nCONTENT-LENGTH: 7\r\ncontent-type: application/x-www-form-urlencoded; "
         "charset=x\r\n\r\n",
         1, ZOR_HTTP_POST, "/p", 7, "application/x-www-form-urlencoded"},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 0, ZOR_HTTP_POST, "/p", 5,
         ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n", 0, ZOR_HTTP_POST, "/p", 0, ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\n\r\n", 0, ZOR_HTTP_POST, "/p", 0, "", "h",
         ZOR_HttpRequest::kContentTooLarge},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\nContent-Length: 1048578\r\n\r\n", 0, ZOR_HTTP_POST,
         "/p", 0, ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 1048577\r\nContent-Length: 5\r\n\r\n", 0, ZOR_HTTP_POST, "/p",
         0, ""},
        {"POST /p HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 0, ZOR_HTTP_POST, "/p", 0, ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: ; x\r\n\r\n", 0, ZOR_HTTP_POST, "/p", 0, ""},
        {"POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=\"q b\"\r\n\r\n", 1, ZOR_HTTP_POST,
         "/p", 0, "multipart/form-data"},
        // HTTP/1.1 names its host; HTTP/1.0 need not.
        {"GET / HTTP/1.1\r\nX-Other: h\r\n\r\n", 0, ZOR_HTTP_GET, "/", 0, ""},
        {"GET / HTTP/1.0\r\n\r\n", 1, ZOR_HTTP_GET, "/", 0, ""},
        {"GET / HTTP/1.1\r\nHost: h\r\nno colon\r\n\r\n", 0, ZOR_HTTP_GET, "/", 0, ""},
        {"GET / HTTP/1.1\r\nHost: h\r\n: no name\r\n\r\n", 0, ZOR_HTTP_GET, "/", 0, ""},
        {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"GET / HTTP/1.1 \r\nHost: h\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"GET /\tHTTP/1.1\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_NO_METHOD, "", 0, ""},
        {"GET / HTTP/1.1\r\n", 0, ZOR_HTTP_GET, "/", 0, ""},
        {"GET / HTTP/9.9\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, "", "", ZOR_HttpRequest::kVersionNotSupported},
        {"GET / HTTP/1.10\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, ""},
        {"GET / http/1.1\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, ""},
        {"GET login HTTP/1.1\r\nHost: h\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, ""},
        // An absolute target's own authority is the host.
        {"GET http://own:81/a?b HTTP/1.1\r\nHost: other\r\n\r\n", 1, ZOR_HTTP_GET, "/a?b", 0, "", "own:81"},
        {"GET HTTP://own?b HTTP/1.1\r\n\r\n", 1, ZOR_HTTP_GET, "/?b", 0, "", "own"},
        {"GET http://user@own/ HTTP/1.1\r\nHost: own\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, ""},
        {"GET ftp://own/ HTTP/1.1\r\nHost: own\r\n\r\n", 0, ZOR_HTTP_GET, "", 0, ""},
    };
    for (const auto& c : cases) {
        // A new parser and request for each row, so nothing left over from one header can fill in
        // for the next.
        ZOR_HttpParser parser(1u << 20);
        ZOR_HttpRequest request;
        std::string header = c.header;
        EXPECT_EQ(parser.ParseHttpHeader(header.c_str(), static_cast<uint32_t>(header.size()), &request), c.ok)
            << c.header;
        EXPECT_EQ(request.GetMethod(), c.method) << c.header;
        EXPECT_STREQ(request.GetUrl(), c.url) << c.header;
        EXPECT_EQ(request.GetContentLength(), c.length) << c.header;
        EXPECT_STREQ(request.GetContentType(), c.type) << c.header;
        // Most rows leave the host unset, and it is then not compared.
        if (c.host) {
            EXPECT_STREQ(request.GetHost(), c.host) << c.header;
        }
        // A request without a special refusal gives a null pointer, which is read as an empty text
        // so that it matches rows that expect none.
        EXPECT_STREQ(request.GetRefusal() ? request.GetRefusal() : "", c.refusal ? c.refusal : "") << c.header;
    }
}

TEST(HttpParserTest, FormValuesThatDecodeToANulAreMarked) {
    const std::string header =
        "POST /p HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 30\r\n\r\n";
    // These are exactly the 30 bytes that the header announces; a change here needs the length
    // changed too.
    const std::string body = "a=x%00y&b=plain&c=%2500&a=more";
    ZOR_HttpParser parser(1u << 20);
    ZOR_HttpRequest request;
    std::string all = header + body;
    // The header has to be parsed first, because it puts the body type and length on the request.
    // The body is then read from the same buffer, starting where the header ends.
    ASSERT_EQ(parser.ParseHttpHeader(all.c_str(), static_cast<uint32_t>(header.size()), &request), 1);
    ASSERT_EQ(parser.ParsePostData(all.c_str(), static_cast<uint32_t>(all.size()), static_cast<uint32_t>(header.size()),
                                   &request),
              1);
    EXPECT_STREQ(request.GetPostData()->GetField("a"), "x more");  // the text stops at the NUL
    // The mark belongs to the name and stays although a later value of the same name is harmless.
    EXPECT_EQ(request.HasNulInField("a"), 1);
    EXPECT_EQ(request.HasNulInField("b"), 0);
    EXPECT_EQ(request.HasNulInField("c"), 0);  // an escaped percent sign is no NUL
    // Decoded once, %25 is a percent sign and the two zeros behind it are plain text. A second
    // decoding would turn them into a NUL.
    EXPECT_STREQ(request.GetPostData()->GetField("c"), "%00");
    EXPECT_EQ(request.HasNulInField("missing"), 0);
}

TEST(HttpParserTest, FindsHeaderEndAndPatterns) {
    uint32_t len = 0, pos = 0;
    // The length returned includes the empty line: 14 characters and two line ends of two bytes
    // give 18, and the "rest" behind it is not counted.
    EXPECT_EQ(ZOR_HttpParser::IsHeaderReady("GET / HTTP/1.1\r\n\r\nrest", 22, &len), 1);
    EXPECT_EQ(len, 18u);
    // Cut off before its last line feed, the header is not ready yet, so the server has to go on
    // reading.
    EXPECT_EQ(ZOR_HttpParser::IsHeaderReady("GET / HTTP/1.1\r\n\r", 17, &len), 0);
    EXPECT_EQ(ZOR_HttpParser::IsHeaderReady("GET / HTTP/1.1\n\nrest", 20, &len), 1);
    EXPECT_EQ(len, 16u);
    // Mixed line ends count as they are: 15 for the first line, 5 for the second and 2 for the
    // empty one make 22.
    EXPECT_EQ(ZOR_HttpParser::IsHeaderReady("GET / HTTP/1.1\nA: b\n\r\nrest", 26, &len), 1);
    EXPECT_EQ(len, 22u);
    // The first three characters share "ab" with the pattern and then differ; the search has to go
    // on and find the match at 3. A pattern longer than the text is simply not found.
    EXPECT_EQ(ZOR_HttpParser::FindPattern("abcabd", 6, "abd", 3, &pos), 1);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(ZOR_HttpParser::FindPattern("ab", 2, "abc", 3, &pos), 0);
}

}  // namespace
