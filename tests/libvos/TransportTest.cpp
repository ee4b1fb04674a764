/*
 * Tests the command transport from the bytes up: frame codec, messages, secrets and sockets first,
 * then whole exchanges between ZOR_Client and a server on the loopback address. A request is
 * encoded into a frame, decoded by the server, answered in Dispatch and sent back to the client
 * waiting in Request. The fixture starts a fresh EchoServer for each test on a port the system
 * picks. Raw sockets and hand-made frames supply the input that the client and the encoder would
 * refuse to send.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_Client.h"
#include "command/ZOR_CommandTable.h"
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "command/ZOR_VirtualCmdServer.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Secret.h"
#include "net/ZOR_TcpSock.h"
#include "waits/WaitUntil.h"

namespace {
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

// Answers "OK" with a copy of the request body and the request's command name;
// "Slow" first sleeps for the number of milliseconds in its field "Ms", "Held"
// sets entered and waits (at most 5 s) for release.
class EchoServer : public ZOR_VirtualCmdServer {
public:
    // Port 0 lets the system choose a free one; GetPort then tells which.
    explicit EchoServer(uint32_t* err, uint16_t port = 0) : ZOR_VirtualCmdServer("127.0.0.1", port, err) {}
    // The server has to stop while this class is still whole: its threads call the overrides below
    // and use the counters and events, which are destroyed right after this body.
    ~EchoServer() override { Stop(); }

    int Dispatch(ZOR_Client*, ZOR_Message* request, ZOR_Message* reply) override {
        uint32_t ms = 0;
        if (request->IsCommand("Slow") && request->GetBody()->GetField("Ms", &ms))
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (request->IsCommand("Held")) {
            entered.Set();
            release.Wait(5000);
        }
        reply->GetBody()->CopyFields(request->GetBody());
        reply->GetBody()->AddField("Command", request->GetCommand());
        // The loop runs kMaxDepth + 1 times, one level more than a frame may hold, so the finished
        // reply cannot be encoded.
        if (request->IsCommand("TooDeep")) {
            ZOR_ConfigObj* deep = reply->GetBody();
            for (uint32_t i = 0; i <= ZOR_FrameCodec::kMaxDepth; ++i) deep = deep->AddConfigObj("d");
        }
        return reply->SetCommand("OK");
    }
    int ConnectEvent(ZOR_Client*) override {
        ++connects;
        return 1;
    }
    int DisconnectEvent(ZOR_Client*) override {
        ++disconnects;
        return 1;
    }

    // Atomic because the server may raise them on its own threads while the test reads them.
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    // Both events are manual, so a signal given before the other side waits is not lost.
    ZOR_Event entered{1, 0};
    ZOR_Event release{1, 0};
};

class TransportTest : public ::testing::Test {
protected:
    // The socket is already bound once the constructor returns, so clients can learn the port;
    // Lock then starts the serving.
    void SetUp() override {
        uint32_t err = 0;
        server = std::make_unique<EchoServer>(&err);
        ASSERT_TRUE(server->IsValid()) << err;
        ASSERT_TRUE(server->Lock());
    }

    // A function that returns a value cannot use ASSERT, so a client that failed to connect is
    // still returned, and its first request fails in turn.
    std::unique_ptr<ZOR_Client> Connect() {
        uint32_t err = 0;
        auto client = std::make_unique<ZOR_Client>("127.0.0.1", server->GetPort(), 2000, &err);
        EXPECT_TRUE(client->IsValid()) << err;
        return client;
    }

    // A bare connection, for sending bytes that ZOR_Client would not produce.
    std::unique_ptr<ZOR_TcpSock> RawConnect() {
        auto sock = std::make_unique<ZOR_TcpSock>();
        uint32_t err = 0;
        EXPECT_TRUE(sock->Connect("127.0.0.1", server->GetPort(), 2000, &err)) << err;
        return sock;
    }

    // One request that must come back as its echo.
    void ExpectEcho(ZOR_Client* client, const std::string& tag) {
        ZOR_Message request("Ping");
        request.GetBody()->AddField("Tag", tag.c_str());
        ZOR_Message reply;
        uint32_t err = 0;
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(client->Request(&request, &reply, 2000, &err)) << err;
        EXPECT_STREQ(reply.GetCommand(), "OK");
        EXPECT_STREQ(reply.GetBody()->GetField("Tag"), tag.c_str());
    }

    std::unique_ptr<EchoServer> server;
};

// Every field kind, unnamed fields, edge values and nested objects.
std::unique_ptr<ZOR_ConfigObj> SampleBody() {
    auto body = std::make_unique<ZOR_ConfigObj>("");
    std::string allBytes;
    // Starts at 1 because the text is passed as a C string, which a NUL would end.
    for (int c = 1; c < 256; ++c) allBytes += char(c);
    body->AddField("Text", allBytes.c_str());
    body->AddField("Empty", "");
    // The casts pick the overload, and with it the kind of the field, so each number sits at the
    // edge of its own type.
    body->AddField("U32", uint32_t(0xFFFFFFFFu));
    body->AddField("I32", int32_t(INT32_MIN));
    body->AddField("U16", uint16_t(65535));
    body->AddField("U64", uint64_t(UINT64_MAX));
    body->AddField(new ZOR_Field(ZOR_FIELD_STRING, nullptr, "no name"));
    // A name of exactly the greatest length allowed.
    body->AddField(std::string(ZOR_FrameCodec::kMaxNameSize, 'n').c_str(), "long name");
    ZOR_ConfigObj* child = body->AddConfigObj("Child");
    // Two fields share a name on purpose: both have to survive, in this order.
    child->AddField("Dup", uint32_t(1));
    child->AddField("Dup", uint32_t(2));
    ZOR_ConfigObj* deep = child;
    // Child is level 1 and the loop adds kMaxDepth - 1 more, so the last object lies exactly at
    // the limit. With a limit of 4 it would add Level1 to Level3.
    for (uint32_t i = 1; i < ZOR_FrameCodec::kMaxDepth; ++i)
        deep = deep->AddConfigObj(("Level" + std::to_string(i)).c_str());
    deep->AddField("Bottom", "reached");
    body->AddConfigObj("EmptyChild");
    return body;
}

Bytes Frame(const ZOR_Message& msg, uint32_t kind = ZOR_FrameCodec::kKindRequest, uint32_t sequence = 1) {
    Bytes frame;
    uint32_t err = 0;
    EXPECT_TRUE(ZOR_FrameCodec::Encode(&msg, kind, sequence, &frame, &err));
    return frame;
}

// Overwrites four existing bytes, lowest first: 0x01020304 is stored as 04 03 02 01. The vector
// must already reach to at + 4.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A request whose body nests objects depth levels deep, written byte by byte.
Bytes NestedFrame(uint32_t depth) {
    Bytes body = {0};  // empty command name
    // Writes depth + 1 records, the root and depth objects inside it. Each has 8 bytes: the kind,
    // a two-byte name length, the name "o" and a four-byte field count, which is 1 except in the
    // innermost. Depth 1 gives a body of 1 + 2 * 8 = 17 bytes.
    for (uint32_t i = 0; i <= depth; ++i) {
        Bytes record = {ZOR_FIELD_OBJECT, 1, 0, 'o', uint8_t(i < depth ? 1 : 0), 0, 0, 0};
        body.insert(body.end(), record.begin(), record.end());
    }
    // The 16-byte header has the version at offset 4, the kind at 6 and the body size at 12, which
    // is filled in now that the body is complete.
    Bytes frame = {'K', 'V', 'C', 'P', 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    PutU32(frame, 12, uint32_t(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

int Decode(const Bytes& frame, ZOR_Message* msg) {
    uint32_t err = 0;
    return ZOR_FrameCodec::Decode(frame.data(), frame.size(), msg, nullptr, &err);
}
}  // namespace

TEST(FrameCodec, RoundTripKeepsEveryKindNameAndOrder) {
    ZOR_Message msg("AddMonitorObj");
    auto sample = SampleBody();
    msg.GetBody()->CopyFields(sample.get());
    // A reply numbered 77 differs from the defaults of Frame, so the header values checked below
    // must really have travelled.
    Bytes frame = Frame(msg, ZOR_FrameCodec::kKindReply, 77);
    ZOR_Message back;
    tagZOR_FRAME_HEADER header{};
    uint32_t err = 0;
    ASSERT_TRUE(ZOR_FrameCodec::Decode(frame.data(), frame.size(), &back, &header, &err));
    EXPECT_STREQ(back.GetCommand(), "AddMonitorObj");
    EXPECT_EQ(header.kind, ZOR_FrameCodec::kKindReply);
    EXPECT_EQ(header.sequence, 77u);
    EXPECT_TRUE(back.GetBody()->IsEqual(msg.GetBody()));
    int32_t i32 = 0;
    EXPECT_TRUE(back.GetBody()->GetField("I32", &i32));
    EXPECT_EQ(i32, INT32_MIN);
}

TEST(FrameCodec, EncoderRefusesWhatTheDecoderWouldRefuse) {
    struct Case {
        const char* what;
        std::function<void(ZOR_ConfigObj*)> build;
    } cases[] = {
        {"too deep",
         [](ZOR_ConfigObj* b) {
             for (uint32_t i = 0; i <= ZOR_FrameCodec::kMaxDepth; ++i) b = b->AddConfigObj("d");
         }},
        {"long name",
         [](ZOR_ConfigObj* b) { b->AddField(std::string(ZOR_FrameCodec::kMaxNameSize + 1, 'n').c_str(), ""); }},
        {"number text", [](ZOR_ConfigObj* b) { b->AddField(new ZOR_Field(ZOR_FIELD_UINT32, "N", "12x")); }},
        {"u16 range", [](ZOR_ConfigObj* b) { b->AddField(new ZOR_Field(ZOR_FIELD_UINT16, "N", "65536")); }},
        {"too large",
         [](ZOR_ConfigObj* b) { b->AddField("Big", std::string(ZOR_FrameCodec::kMaxBodySize, 'x').c_str()); }},
    };
    // Each case builds a body with one fault: a level too deep, a name one character too long,
    // text that is no number, 65536 in a 16-bit field, or a text that fills the cap before its
    // record is counted. All give the same error code.
    for (const auto& c : cases) {
        ZOR_Message msg("X");
        c.build(msg.GetBody());
        Bytes frame;
        uint32_t err = 0;
        EXPECT_FALSE(ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &frame, &err)) << c.what;
        EXPECT_EQ(err, 119u) << c.what;
    }
}

TEST(FrameCodec, DecoderRefusesMalformedFrames) {
    ZOR_Message msg("Cmd");
    msg.GetBody()->AddField("Name", "value");
    msg.GetBody()->AddConfigObj("Child")->AddField("N", uint32_t(5));
    // After the header come "Cmd" with its NUL at 16, the kind of the root at 20, its name length
    // of 0 at 21, its field count at 23 and the kind of the first field at 27. The offsets below
    // rely on this layout, so a change to this message moves them.
    const Bytes good = Frame(msg);
    ZOR_Message probe;
    // The unchanged frame must decode, or the refusals below would prove nothing.
    ASSERT_TRUE(Decode(good, &probe));

    struct Case {
        const char* what;
        std::function<void(Bytes&)> mangle;
    } cases[] = {
        {"magic", [](Bytes& b) { b[0] = 'X'; }},
        {"version", [](Bytes& b) { b[4] = 2; }},
        {"kind", [](Bytes& b) { b[6] = 3; }},
        {"body size above cap", [](Bytes& b) { PutU32(b, 12, ZOR_FrameCodec::kMaxBodySize + 1); }},
        {"body size short", [](Bytes& b) { PutU32(b, 12, uint32_t(b.size() - 17)); }},
        {"trailing byte",
         [](Bytes& b) {
             // The size is raised along with the extra byte, so the header agrees with the length
             // and only the byte left over after the root is wrong.
             b.push_back(0);
             PutU32(b, 12, uint32_t(b.size() - 16));
         }},
        {"huge field count", [](Bytes& b) { PutU32(b, 16 + 4 + 1 + 2 + 0, 0x7FFFFFFF); }},
        {"unknown kind", [](Bytes& b) { b[16 + 4 + 1 + 2 + 4] = 9; }},
        {"NUL in text", [](Bytes& b) { b[b.size() - 23] = 0; }},
        {"root not an object", [](Bytes& b) { b[16 + 4] = ZOR_FIELD_STRING; }},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        c.mangle(bad);
        // The target holds an old field to show that a failed decode empties the body; nothing
        // stale or half read is left for a caller to mistake for the message.
        ZOR_Message out("Old");
        out.GetBody()->AddField("Old", "x");
        EXPECT_FALSE(Decode(bad, &out)) << c.what;
        EXPECT_EQ(out.GetBody()->GetFieldCount(), 0u) << c.what;
    }
    // Cuts the frame at every length from 0 to one byte short; no prefix may pass for a whole
    // message.
    for (size_t len = 0; len < good.size(); ++len) {
        Bytes cut(good.begin(), good.begin() + long(len));
        EXPECT_FALSE(Decode(cut, &probe)) << "prefix " << len;
    }
}

TEST(FrameCodec, NestingIsCappedAtTheLimit) {
    ZOR_Message msg;
    EXPECT_TRUE(Decode(NestedFrame(ZOR_FrameCodec::kMaxDepth), &msg));
    // One level beyond the limit is already refused. The far deeper frame that follows would cost
    // a decoder recursing to the bottom a stack frame for every object.
    EXPECT_FALSE(Decode(NestedFrame(ZOR_FrameCodec::kMaxDepth + 1), &msg));
    EXPECT_FALSE(Decode(NestedFrame(100000), &msg));
}

TEST(Message, CommandNameIsAtMost255Characters) {
    ZOR_Message msg("Start");
    EXPECT_TRUE(msg.SetCommand(std::string(255, 'c').c_str()));
    EXPECT_FALSE(msg.SetCommand(std::string(256, 'c').c_str()));
    // The refused name of 256 characters left the earlier one in place.
    EXPECT_EQ(std::strlen(msg.GetCommand()), 255u);
    // Command names are compared with regard to case.
    EXPECT_FALSE(msg.IsCommand(std::string(255, 'C').c_str()));
}

TEST(Secret, ComparesWholeTextsExactly) {
    struct Case {
        const char* a;
        const char* b;
        // NULL counts as an empty text, so it equals "" but not "a". The pairs with "quil" have
        // one text as a prefix of the other, which must not be enough.
        int equal;
    } cases[] = {{"quill", "quill", 1}, {"quill", "Quill", 0}, {"quill", "quil", 0}, {"quil", "quill", 0},
                 {"", "", 1},           {nullptr, "", 1},      {"a", nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(ZOR_SecretEqual(c.a, c.b), c.equal) << (c.a ? c.a : "NULL");
    std::string secret = "quill";
    ZOR_SecretWipe(&secret);
    EXPECT_TRUE(secret.empty());
}

TEST(TcpSock, AcceptTimesOutAndConnectToAClosedPortFails) {
    ZOR_TcpSock listener;
    uint32_t err = 0;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, &err));
    uint16_t port = listener.GetLocalPort();
    ASSERT_NE(port, 0);
    ZOR_VirtualTcpSock* accepted = nullptr;
    EXPECT_FALSE(listener.Accept(&accepted, 50, &err));
    EXPECT_EQ(err, ZOR_ERR_TIMEOUT);
    // The port was in use by this listener a moment ago, so after the close nothing should answer
    // there.
    listener.Close();
    ZOR_TcpSock client;
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 1000, &err));
}

// A connection on 127.0.0.1: the client's end and the accepted one.
struct SocketPair {
    ZOR_TcpSock listener;
    ZOR_TcpSock client;
    std::unique_ptr<ZOR_TcpSock> peer;

    // One thread can do all three steps, because the system completes the connection for a
    // listening socket before Accept is called.
    bool Connect() {
        uint32_t err = 0;
        ZOR_VirtualTcpSock* raw = nullptr;
        if (!listener.Listen("127.0.0.1", 0, &err) ||
            !client.Connect("127.0.0.1", listener.GetLocalPort(), 1000, &err) || !listener.Accept(&raw, 1000, &err))
            return false;
        peer = std::make_unique<ZOR_TcpSock>(raw);
        return true;
    }
};

TEST(TcpSock, BlocksTravelBothWaysAndCloseIsSeen) {
    SocketPair pair;
    ASSERT_TRUE(pair.Connect());
    ZOR_TcpSock& client = pair.client;
    ZOR_TcpSock& peer = *pair.peer;
    uint32_t err = 0;
    std::string data(300000, 'q');
    // Writing needs a thread of its own: 300000 bytes may not fit the socket buffers, and a write
    // waiting for room would never return if the same thread had to read afterwards.
    std::thread writer([&] {
        // The error variable is the writer's own, since the reading thread uses err at the same
        // time.
        uint32_t sent = 0, werr = 0;
        EXPECT_TRUE(client.WriteBlock(data.data(), uint32_t(data.size()), &sent, &werr));
        client.Close();
    });
    std::string got(data.size(), '\0');
    uint32_t received = 0;
    peer.SetTimeouts(5000, 5000);
    EXPECT_TRUE(peer.ReadBlock(got.data(), uint32_t(got.size()), &received, &err));
    EXPECT_EQ(got, data);
    // After the join the client has closed and all its data has been read, so the next Receive can
    // only meet the end of the connection.
    writer.join();
    char one = 0;
    EXPECT_FALSE(peer.Receive(&one, 1, &received, &err));
    EXPECT_EQ(err, ZOR_ERR_PEER_CLOSED);
}

// A wait for the peer's hang-up sleeps through data and ends at once when the
// peer closes or resets the connection, or when it is shut down here; what
// came before stays readable.
TEST(TcpSock, AHangupEndsTheWaitAndDataDoesNot) {
    enum Way { kClose, kReset, kShutdownHere };
    for (Way way : {kClose, kReset, kShutdownHere}) {
        SCOPED_TRACE(way);
        SocketPair pair;
        ASSERT_TRUE(pair.Connect());
        ZOR_TcpSock& client = pair.client;
        ZOR_TcpSock& peer = *pair.peer;
        uint32_t err = 0;
        uint32_t sent = 0;
        ASSERT_TRUE(client.WriteBlock("login", 5, &sent, &err));
        // Makes sure the five bytes have arrived and lie unread, so the next wait has data pending
        // throughout and must not end because of it.
        ASSERT_TRUE(peer.WaitForData(1000, &err));
        auto start = Clock::now();
        EXPECT_EQ(peer.GetSocket()->WaitForHangup(100), 0);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
        // The hang-up comes 50 ms later from another thread, when this one should already be in
        // its wait.
        std::thread end([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (way == kReset) {
                // Lingering switched on with a time of zero makes the close send a reset instead
                // of an orderly end.
                linger reset{1, 0};
                setsockopt(client.GetSocket()->GetDescriptor(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            if (way == kShutdownHere) {
                peer.Shutdown();
            } else {
                client.Close();
            }
        });
        start = Clock::now();
        EXPECT_EQ(peer.GetSocket()->WaitForHangup(5000), 1);
        // Far below the 5000 ms limit, so it was the hang-up that ended the wait.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
        end.join();
        if (way == kShutdownHere) continue;
        char got[5] = {};
        uint32_t received = 0;
        EXPECT_TRUE(peer.Receive(got, sizeof got, &received, &err));
        EXPECT_EQ(std::string(got, received), "login");
    }
}

TEST_F(TransportTest, EveryFieldKindAndNestedObjectsTravelBothWays) {
    auto client = Connect();
    ZOR_Message request("Echo");
    auto sample = SampleBody();
    request.GetBody()->CopyFields(sample.get());
    ZOR_Message reply;
    uint32_t err = 0;
    ASSERT_TRUE(client->Request(&request, &reply, 5000, &err)) << err;
    EXPECT_STREQ(reply.GetCommand(), "OK");
    EXPECT_STREQ(reply.GetBody()->GetField("Command"), "Echo");
    // The server added this field, so it has to go before the body can equal the sample.
    reply.GetBody()->DeleteField("Command");
    EXPECT_TRUE(reply.GetBody()->IsEqual(sample.get()));
}

TEST_F(TransportTest, ALateReplyIsDroppedNotPairedWithTheNextRequest) {
    auto client = Connect();
    ZOR_Message slow("Slow");
    // The server answers after 600 ms but the client gives up after 100, so the reply comes about
    // 500 ms into the next request.
    slow.GetBody()->AddField("Ms", uint32_t(600));
    ZOR_Message reply;
    uint32_t err = 0;
    EXPECT_FALSE(client->Request(&slow, &reply, 100, &err));
    EXPECT_EQ(err, ZOR_ERR_TIMEOUT);
    // The slow reply arrives while this request waits: it must not be taken for this one's.
    ZOR_Message next("Next");
    ASSERT_TRUE(client->Request(&next, &reply, 3000, &err)) << err;
    EXPECT_STREQ(reply.GetBody()->GetField("Command"), "Next");
    // One more exchange shows that requests and replies are still in step.
    ExpectEcho(client.get(), "after");
}

TEST_F(TransportTest, BadFramesCloseOnlyTheirConnection) {
    // This session stays open throughout, so a session count of 1 further down means that just the
    // bad connection has gone.
    auto healthy = Connect();
    ExpectEcho(healthy.get(), "before");

    ZOR_Message ok("Ping");
    ok.GetBody()->AddField("Tag", "x");
    Bytes truncated = Frame(ok);
    truncated.resize(truncated.size() / 2);
    Bytes oversized = Frame(ok);
    PutU32(oversized, 12, ZOR_FrameCodec::kMaxBodySize + 1);
    Bytes wrongVersion = Frame(ok);
    wrongVersion[4] = 9;
    // Well formed, but its kind says reply, which a server does not accept.
    Bytes reply = Frame(ok, ZOR_FrameCodec::kKindReply);
    struct Case {
        const char* what;
        Bytes bytes;
        bool closeAfterSending;
    } cases[] = {
        {"truncated", truncated, true},
        {"oversized", oversized, false},
        {"wrong version", wrongVersion, false},
        {"deeply nested", NestedFrame(5000), false},
        {"reply sent to the server", reply, false},
        {"garbage", Bytes(64, 0xEE), false},
    };
    for (const auto& c : cases) {
        auto raw = RawConnect();
        uint32_t sent = 0, err = 0;
        ASSERT_TRUE(raw->WriteBlock(c.bytes.data(), uint32_t(c.bytes.size()), &sent, &err)) << c.what;
        // Half a frame looks like one still on its way, so the client has to close to make it a
        // truncated one. The other cases are wrong as they stand, and the server must hang up by
        // itself.
        if (c.closeAfterSending) {
            raw->Close();
        } else {
            // The server hangs up without an answer.
            char buf[16];
            uint32_t got = 0;
            raw->SetTimeouts(3000, 3000);
            EXPECT_FALSE(raw->Receive(buf, sizeof buf, &got, &err)) << c.what;
            EXPECT_EQ(err, ZOR_ERR_PEER_CLOSED) << c.what;
        }
        // The count is polled because the server ends the session in its own time, after the
        // client has seen the close.
        EXPECT_TRUE(WaitUntil([&] { return server->GetSessionCount() == 1; })) << c.what;
        ExpectEcho(healthy.get(), c.what);
    }
    // The temporary client lives until the end of the statement, long enough for the whole
    // exchange.
    ExpectEcho(Connect().get(), "new connection");
}

TEST_F(TransportTest, AReplyThatCannotBeSentBecomesErr) {
    auto client = Connect();
    ZOR_Message request("TooDeep");
    ZOR_Message reply;
    uint32_t err = 0;
    // Request succeeds even though the answer is ERR: its result tells only that a reply came, and
    // the command tells what the server made of the request.
    ASSERT_TRUE(client->Request(&request, &reply, 2000, &err)) << err;
    EXPECT_STREQ(reply.GetCommand(), "ERR");
    ExpectEcho(client.get(), "still connected");
}

TEST_F(TransportTest, FiftyClientsAtOnceGetEveryReply) {
    constexpr int kClients = 50;
    constexpr int kRequests = 20;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        // The client number is captured by value because the loop goes on changing it; the rest
        // may be references, as the threads are joined before those go out of scope.
        threads.emplace_back([&, c] {
            uint32_t err = 0;
            ZOR_Client client("127.0.0.1", server->GetPort(), 5000, &err);
            if (!client.IsValid()) return;
            for (int r = 0; r < kRequests; ++r) {
                // A tag such as "7/3" is unique among all requests, so a reply that reached the
                // wrong client or request would not be counted.
                std::string tag = std::to_string(c) + "/" + std::to_string(r);
                ZOR_Message request("Ping");
                request.GetBody()->AddField("Tag", tag.c_str());
                ZOR_Message reply;
                const char* echoed = nullptr;
                // The second condition stops on a missing field before the null pointer is
                // compared. A failure only leaves the count short of 50 * 20 = 1000.
                if (client.Request(&request, &reply, 10000, &err) && (echoed = reply.GetBody()->GetField("Tag")) &&
                    tag == echoed)
                    ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), kClients * kRequests);
}

TEST_F(TransportTest, AStalledClientHoldsUpNobodyAndIsDroppedMidFrame) {
    server->SetFrameTimeout(300);
    auto stalled = RawConnect();
    Bytes frame = Frame(ZOR_Message("Ping"));
    uint32_t sent = 0, err = 0;
    // Ten bytes of the 16-byte header leave the server waiting for six more until its frame
    // timeout of 300 ms ends the session.
    ASSERT_TRUE(stalled->WriteBlock(frame.data(), 10, &sent, &err));  // part of a header, then nothing

    auto busy = Connect();
    ZOR_Message slow("Slow");
    // At 1200 ms this is longer than the 1000 ms allowed for the quick echoes, so a server
    // handling one session at a time would fail the check.
    slow.GetBody()->AddField("Ms", uint32_t(1200));
    ASSERT_TRUE(busy->SendRequest(&slow, &err));  // another session stays busy meanwhile

    auto start = Clock::now();
    auto client = Connect();
    for (int i = 0; i < 5; ++i) ExpectEcho(client.get(), "quick " + std::to_string(i));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));

    char buf[4];
    uint32_t got = 0;
    stalled->SetTimeouts(3000, 3000);
    EXPECT_FALSE(stalled->Receive(buf, sizeof buf, &got, &err));
    EXPECT_EQ(err, ZOR_ERR_PEER_CLOSED);
}

TEST_F(TransportTest, StopEndsEverySessionWithItsEvents) {
    std::vector<std::unique_ptr<ZOR_Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(Connect());
        // The echo proves that the session is being served; a client that has merely connected
        // might still be waiting to be accepted when the stop comes.
        ExpectEcho(clients.back().get(), "hello");
    }
    EXPECT_TRUE(server->Stop());
    EXPECT_EQ(server->GetSessionCount(), 0u);
    EXPECT_EQ(server->connects.load(), 5);
    EXPECT_EQ(server->disconnects.load(), 5);
    ZOR_Message request("Ping");
    ZOR_Message reply;
    uint32_t err = 0;
    EXPECT_FALSE(clients[0]->Request(&request, &reply, 2000, &err));
}

TEST_F(TransportTest, ClientIdsAreUniqueAndNeverZero) {
    struct IdServer : EchoServer {
        using EchoServer::EchoServer;
        // Stops here as well, because once this destructor is done, calls to Dispatch would go to
        // EchoServer and add no id.
        ~IdServer() override { Stop(); }
        int Dispatch(ZOR_Client* client, ZOR_Message* request, ZOR_Message* reply) override {
            EchoServer::Dispatch(client, request, reply);
            return reply->GetBody()->AddField("Id", client->GetId());
        }
    };
    uint32_t err = 0;
    IdServer ids(&err);
    ASSERT_TRUE(ids.Lock());
    // Earlier clients are kept connected, so the ids compared belong to sessions open at the same
    // time.
    std::vector<std::unique_ptr<ZOR_Client>> clients;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<ZOR_Client>("127.0.0.1", ids.GetPort(), 2000, &err));
        ZOR_Message request("Ping"), reply;
        ASSERT_TRUE(clients.back()->Request(&request, &reply, 2000, &err));
        uint32_t id = 0;
        ASSERT_TRUE(reply.GetBody()->GetField("Id", &id));
        EXPECT_NE(id, 0u);
        for (uint32_t other : seen) EXPECT_NE(id, other);
        seen.push_back(id);
    }
}

TEST_F(TransportTest, APortInUseGivesAnInvalidServerThatNeverRuns) {
    uint32_t err = 0;
    {
        // The inner block destroys the second server before the check that the first still serves,
        // so its Stop must not disturb the other one either.
        EchoServer second(&err, server->GetPort());
        EXPECT_FALSE(second.IsValid());
        EXPECT_NE(err, 0u);
        second.Lock();  // a server without a listening port ends at once
    }
    auto client = Connect();
    ExpectEcho(client.get(), "first server still serves");
}

TEST_F(TransportTest, StopLetsAReplyInFlightReachItsClient) {
    auto client = Connect();
    std::atomic<int> ok{0};
    std::thread caller([&] {
        ZOR_Message request("Held");
        ZOR_Message reply;
        uint32_t err = 0;
        if (client->Request(&request, &reply, 5000, &err) && reply.IsCommand("OK")) ok = 1;
    });
    // Goes on only when the request is inside Dispatch, so the stop is sure to meet a reply in the
    // making.
    EXPECT_EQ(server->entered.Wait(3000), ZOR_WAIT_OBJECT);
    // Stop has to wait for the held session, so it runs on its own thread and leaves this one free
    // to release the reply.
    std::thread stopper([&] { server->Stop(); });
    // The stop has taken the session to end it while its reply is still being made.
    EXPECT_TRUE(WaitUntil([&] { return server->GetStopEvent()->IsSet() && server->GetSessionCount() == 0; }));
    // Must come before the joins, or Dispatch would sit out its own limit of 5 s while both
    // threads wait for it.
    server->release.Set();
    stopper.join();
    caller.join();
    EXPECT_EQ(ok.load(), 1);
}
