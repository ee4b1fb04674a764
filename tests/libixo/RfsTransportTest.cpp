// File transport end to end on 127.0.0.1: a real server and client, an
// independent peer written in Python (frames byte for byte, hostile frames,
// a stalled agent), and recovery after the server restarts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include "core/ZOR_Sync.h"
#include "hostroot/ScopedTempDir.h"
#include "rfs/ZOR_RfsClient.h"
#include "rfs/ZOR_RfsServer.h"
#include "rfs/ZOR_RfsServerAgent.h"
#include "waits/WaitUntil.h"

namespace {

const std::string kPeer = std::string(KORVELL_SOURCE_DIR) + "/tests/libixo/rfs_peer.py";

// The seed makes the content repeatable. The stream is a temporary, so the file is flushed and
// closed by the end of its statement.
void WriteRandomFile(const std::string& path, size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A Python peer run in the background; its output is read when it ends.
class Peer {
public:
    explicit Peer(const std::string& args) {
        // Error output is merged into the pipe, so a Python traceback appears in the message of
        // the failed check.
        std::string cmd = "python3 " + kPeer + " " + args + " 2>&1";
        m_pipe = popen(cmd.c_str(), "r");
    }
    // Covers tests that leave early through an ASSERT before Finish; pclose also waits for the
    // process to end.
    ~Peer() {
        if (m_pipe) pclose(m_pipe);
    }
    // Waits for it and gives its exit status.
    int Finish(std::string* output) {
        char line[512];
        while (m_pipe && fgets(line, sizeof line, m_pipe)) *output += line;
        // The output is read to its end first. Closing earlier could break the peer's pipe while
        // it is still printing, and the checks would be lost.
        int status = m_pipe ? pclose(m_pipe) : -1;
        // Keeps the destructor from closing the same pipe a second time.
        m_pipe = nullptr;
        // A peer ended by a signal gives -1, so it cannot pass for a clean exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    FILE* m_pipe = nullptr;
};

// Counts the marker "ok" plus three spaces wherever it occurs, so the peer must print it once for
// each passed check and nowhere else.
size_t CountChecks(const std::string& out) {
    size_t n = 0;
    for (size_t at = out.find("ok   "); at != std::string::npos; at = out.find("ok   ", at + 1)) ++n;
    return n;
}

uint16_t WaitForPortFile(const std::string& path) {
    int port = 0;
    WaitUntil(
        [&] {
            // A missing or still empty file fails the read and is simply tried again. If no port
            // arrives in time the function returns 0, which its callers assert against.
            std::ifstream in(path);
            return in >> port && port > 0;
        },
        5000, 25);
    return port > 0 ? static_cast<uint16_t>(port) : 0;
}

// Starts on port 0, so the system picks a free port and parallel runs do not collide. The port
// stays 0 if the start fails, which is what the tests check.
struct Running {
    ZOR_RfsServer server;
    uint16_t port = 0;
    Running() {
        if (server.StartProcess(0)) port = server.GetPort();
    }
};

TEST(RfsTransport, PingAndFilesOfEverySizeCompleteWithMatchingDigests) {
    Running srv;
    ASSERT_NE(0, srv.port);
    ScopedTempDir dir;
    struct File {
        const char* name;
        size_t size;
    };
    // The sizes sit at the edges: nothing to send, a single byte, exactly the buffer capacity, and
    // far more than one buffer.
    const File files[] = {{"empty", 0}, {"one", 1}, {"buffer", ZOR_RFS_BUFFER_CAPACITY}, {"large", 50u * 1024 * 1024}};
    // Declared before the client that holds its address, so it is destroyed after it.
    ZOR_Event stop;
    ZOR_RfsClient client(&stop);
    uint32_t err = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", srv.port, &err)) << err;
    ZOR_RfsRequest* ping = nullptr;
    ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_PING, 0, "ping-local", "ping-remote", &ping));
    unsigned seed = 1;
    for (const File& f : files) {
        WriteRandomFile(dir.File(f.name), f.size, seed++);
        ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_SEND, 0, dir.File(f.name).c_str(), f.name, nullptr)) << f.name;
    }
    ASSERT_TRUE(client.ProcessRequests(&err)) << err;
    for (const auto& [id, request] : client.GetRequestList())
        EXPECT_EQ(ZOR_RFS_STATUS_READY, request->GetStatus()) << request->GetRemoteName();
    EXPECT_GT(ping->GetProcessTime(), 0.0);
    // One ping and four files make the five completed requests; removing them must bring the
    // pending data length back to zero.
    EXPECT_EQ(5u, client.GetCompletedRequests());
    uint32_t removed = 0;
    client.RemoveCompletedRequests(&removed);
    EXPECT_EQ(5u, removed);
    EXPECT_EQ(0u, client.GetRequestsDataLength());
}

TEST(RfsTransport, RequestBookkeeping) {
    ZOR_Event stop;
    ZOR_RfsClient client(&stop);
    ZOR_RfsRequest* r = nullptr;
    ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_PING, 0, "ab", "cde", &r));
    EXPECT_EQ(0u, r->GetRequestId());
    // Both names without terminators plus a fixed 42: 2 + 3 + 42 = 47.
    EXPECT_EQ(2u + 3u + 42u, r->GetDataLength());
    EXPECT_FALSE(client.DeleteRequest(r->GetRequestId()));  // still IDLE
    EXPECT_FALSE(client.DeleteRequest(99));
    // A file to send is checked when the request is added, so a missing one is refused here and
    // not during processing.
    EXPECT_FALSE(client.AddRequest(ZOR_RFS_REQUEST_SEND, 0, "/no/such/file", "x", nullptr));
    EXPECT_FALSE(client.AddRequest(9, 0, "a", "b", nullptr));
    // Deletion depends on the status: the same request that was refused while idle can go once it
    // is in error.
    r->SetStatus(ZOR_RFS_STATUS_ERROR);
    EXPECT_TRUE(client.DeleteRequest(0));
    EXPECT_STREQ("DELF", ZOR_RfsRequest::GetRequestTypeDescr(4));
    EXPECT_STREQ("INV", ZOR_RfsRequest::GetRequestStatusDescr(7));
}

TEST(RfsTransport, InlineDataLimit) {
    Running srv;
    ASSERT_NE(0, srv.port);
    ZOR_RfsTransport t;
    uint32_t err = 0, agent = 0;
    ASSERT_TRUE(t.Connect("127.0.0.1", srv.port, 1, 0, 0, &err, &agent));
    std::string data(993, 'x');
    uint32_t status = 0;
    // 993 bytes exceed what a request may carry inline. The refusal happens on the client, with
    // the same code 148 that a full buffer gives.
    EXPECT_FALSE(t.SendRequest(agent, 1, 7, data.data(), 993, 1, &status, nullptr));
    EXPECT_EQ(148u, status);
    EXPECT_EQ(0u, t.GetSentBlocks() - 1);  // only the connect request went out
}

TEST(RfsTransport, TwoClientsGetIdsAndAGoneAgentHasNoStatus) {
    Running srv;
    ASSERT_NE(0, srv.port);
    ZOR_RfsTransport first, second;
    // The ids start at 9, so the expected 0 proves that the call wrote it.
    uint32_t err = 0, a0 = 9, a1 = 9;
    ASSERT_TRUE(first.Connect("127.0.0.1", srv.port, 1, 0, 0, &err, &a0));
    ASSERT_TRUE(second.Connect("127.0.0.1", srv.port, 1, 0, 0, &err, &a1));
    EXPECT_EQ(0u, a0);
    EXPECT_EQ(1u, a1);
    first.Disconnect();
    // The server notices the closed connection in its own time, so the count is polled before it
    // is asserted.
    WaitUntil([&] { return srv.server.GetAgentCount() <= 1; }, 5000, 50);
    ASSERT_EQ(1u, srv.server.GetAgentCount());
    // Asks for agent 0, the one that has left. The request itself must succeed, and the status has
    // to change from 9 to 0.
    unsigned char asked[4] = {0, 0, 0, 0};
    uint32_t status = 9;
    tagZOR_RFS_REPLY reply;
    ASSERT_TRUE(second.SendRequest(a1, 5, ZOR_RFS_OP_AGENT_STATUS, asked, 4, 5, &status, &reply));
    EXPECT_EQ(0u, status);
}

TEST(RfsTransport, ClientFramesMatchAnIndependentCodec) {
    ScopedTempDir dir;
    // The peer chooses its own port and reports it through the file, so the client can connect
    // only after that file has been read.
    Peer peer("check-client " + dir.File("port"));
    uint16_t port = WaitForPortFile(dir.File("port"));
    ASSERT_NE(0, port);
    ZOR_Event stop;
    ZOR_RfsClient client(&stop);
    uint32_t err = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, &err)) << err;
    ZOR_RfsRequest* ping = nullptr;
    ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_PING, 0, "/l/ping", "r/ping", &ping));
    EXPECT_TRUE(client.ProcessRequests(&err)) << err;
    EXPECT_EQ(ZOR_RFS_STATUS_READY, ping->GetStatus());
    // Ends the connection before Finish, which blocks until the peer closes its output.
    client.Disconnect();
    std::string out;
    EXPECT_EQ(0, peer.Finish(&out)) << out;
    // The exact number guards against a peer that exits cleanly after skipping some of its checks.
    EXPECT_EQ(7u, CountChecks(out)) << out;
}

TEST(RfsTransport, HostileFramesAreRefusedAndTheServerGoesOn) {
    Running srv;
    ASSERT_NE(0, srv.port);
    Peer peer("hostile 127.0.0.1 " + std::to_string(srv.port));
    std::string out;
    EXPECT_EQ(0, peer.Finish(&out)) << out;
    EXPECT_EQ(22u, CountChecks(out)) << out;  // each case, and a good client served after it
}

// The peer takes the buffer and never answers; status queries over a second
// connection tell a hung agent (counters frozen) from a slow one (moving).
TEST(RfsTransport, StalledAgentCheck) {
    struct Case {
        const char* mode;
        uint32_t code;
    };
    for (const Case& c : {Case{"frozen", 154}, Case{"moving", 147}}) {
        ScopedTempDir dir;
        Peer peer(std::string("stall ") + dir.File("port") + " " + c.mode);
        uint16_t port = WaitForPortFile(dir.File("port"));
        ASSERT_NE(0, port);
        ZOR_Event stop;
        ZOR_RfsClient client(&stop);
        // A short timeout and a single retry keep the deliberate waiting brief.
        client.SetReplyTimeout(100);
        client.SetMaxProcessRetry(1);
        uint32_t err = 0;
        ASSERT_TRUE(client.Connect("127.0.0.1", port, &err)) << err;
        ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_PING, 0, "l", "r", nullptr));
        EXPECT_FALSE(client.ProcessRequests(&err));
        EXPECT_EQ(c.code, err) << c.mode;
        if (c.code == 154) {
            // Frozen counters end the wait with 154 and add nothing to this count, while the
            // moving agent below raises it once per comparison.
            EXPECT_EQ(0u, client.GetHungCheckCount());
        } else {
            EXPECT_EQ(3u, client.GetHungCheckCount());  // four queries, three comparisons
            EXPECT_EQ(5u, client.GetReplyRetryCount());
        }
        client.Disconnect();
        std::string out;
        // Only waits for the peer to end; its exit status is not part of this test.
        peer.Finish(&out);
    }
}

TEST(RfsTransport, RetryReconnectsAfterTheServerRestarts) {
    // Held by pointer so that the server can be destroyed in the middle of the test.
    auto srv = std::make_unique<Running>();
    uint16_t port = srv->port;
    ASSERT_NE(0, port);
    ZOR_Event stop;
    ZOR_RfsClient client(&stop);
    client.SetReplyTimeout(200);
    uint32_t err = 0;
    ASSERT_TRUE(client.Connect("127.0.0.1", port, &err)) << err;
    srv.reset();  // the server and its agents are gone: the first pass fails
    ZOR_RfsServer again;
    // Has to take the same port again, because the client reconnects to the address it was first
    // given.
    ASSERT_TRUE(again.StartProcess(port));
    ZOR_RfsRequest* ping = nullptr;
    ASSERT_TRUE(client.AddRequest(ZOR_RFS_REQUEST_PING, 0, "l", "r", &ping));
    // This call repeats failed passes and also removes finished requests, so ping must not be used
    // after it.
    ASSERT_TRUE(client.ProcessRequestsEx(&err)) << err;
    EXPECT_GE(client.GetProcessRetryCount(), 1u);
    EXPECT_EQ(0u, client.GetRequestCount());  // the ready PING was removed
}

TEST(RfsTransport, SilentAndSurplusConnectionsAreClosed) {
    ZOR_RfsServer server;
    // Both limits are set before the start, so they hold from the first connection on.
    server.SetMaxAgents(2);
    server.SetMaxIdleTime(300);
    ASSERT_TRUE(server.StartProcess(0));
    uint16_t port = server.GetPort();
    ZOR_RfsTransport a, b, c;
    uint32_t err = 0, id = 0;
    ASSERT_TRUE(a.Connect("127.0.0.1", port, 1, 0, 0, &err, &id));
    ASSERT_TRUE(b.Connect("127.0.0.1", port, 1, 0, 0, &err, &id));
    // One attempt is enough to see the refusal; further ones would only add waiting, or succeed
    // once an idle agent has been closed.
    c.SetConnectRetryCount(1);
    EXPECT_FALSE(c.Connect("127.0.0.1", port, 1, 0, 0, &err, &id));  // a third is refused
    // The two silent ones are closed after their idle time and removed.
    WaitUntil([&] { return server.GetAgentCount() == 0; }, 5000, 50);
    EXPECT_EQ(0u, server.GetAgentCount());
    // A new connection shows that closing the idle agents gave their places back, although the
    // client objects a and b still exist.
    ZOR_RfsTransport d;
    EXPECT_TRUE(d.Connect("127.0.0.1", port, 1, 0, 0, &err, &id));
}

}  // namespace
