// The command server under hostile and careless clients: a real korvelld on
// 127.0.0.1, raw sockets that idle, stall in large frames or guess the
// password, clients that leave their jobs behind, and a state file that is
// no regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <utime.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_FrameCodec.h"
#include "command/ZOR_Message.h"
#include "command/ZOR_VirtualCmdServer.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "peers/SocketCrowd.h"
#include "product/ZOR_KvlTypes.h"
#include "product/ZOR_ProgressObj.h"
#include "programs/KorvelldProcess.h"
#include "report/ZOR_KvlReport.h"
#include "waits/OpenSockets.h"
#include "waits/WaitUntil.h"

namespace {

using Client = std::unique_ptr<ZOR_KorvellInterface>;
using Clock = std::chrono::steady_clock;

// One entry in the layout of Linux's /proc/modules. SetUp writes it below the host root before a
// test starts the server, so a drivers monitor does not depend on the modules of the machine that
// runs the test.
constexpr const char* kModules = "alpha 16384 0 - Live 0x0000000000000000\n";
// 31 MiB. Two such bodies announce 62 MiB and a third brings the sum to 93 MiB, past the 64 MiB of
// frame memory that StrangerTest configures.
constexpr uint32_t kLargeBody = 31u << 20;

// Measured on the steady clock, so a change of the wall clock cannot upset a deadline. Fractions
// are cut off: 999.9 ms counts as 999.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A raw connection, non-blocking once connected.
class RawConnection {
public:
    // Connects while the socket still blocks, so the outcome is known on return; a failure leaves
    // m_fd at -1, which Ok() reports. O_NONBLOCK comes afterwards, because Send, Login and
    // ClosedByServer keep their own deadlines and must not get stuck in a single call.
    explicit RawConnection(uint16_t port) {
        m_fd = LoopbackClientSocket();
        sockaddr_in addr = KorvelldProcess::Loopback(port);
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
        if (m_fd >= 0) fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawConnection() { Close(); }
    // The object owns its descriptor. A copy would close the same number a second time, perhaps
    // after another socket had been given it, so the tests hold connections through unique_ptr.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Ok() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        // Back to -1, so that a later Close, such as the destructor's, does nothing.
        m_fd = -1;
    }

    // Sends what the socket takes within ms; the number of bytes sent.
    size_t Send(const std::vector<unsigned char>& bytes, int ms) {
        size_t sent = 0;
        auto start = Clock::now();
        // The deadline is looked at between attempts. As each wait below is at most 20 ms, the
        // call can overrun ms by about that much.
        while (sent < bytes.size() && MsSince(start) < ms) {
            // Without MSG_NOSIGNAL, writing to a connection the server has already closed would
            // raise SIGPIPE and end the whole test program; this way it is an error return.
            ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            // A full send buffer is worth waiting for, other errors are not. The caller then gets
            // a count smaller than the frame.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            pollfd p{m_fd, POLLOUT, 0};
            poll(&p, 1, 20);
        }
        return sent;
    }

    // The first frame of a request with the body size announced, and body bytes to follow.
    static std::vector<unsigned char> Header(uint32_t bodySize) {
        // Encodes a real request, so that the other header fields are what the codec itself
        // writes, then drops the body and keeps the header alone.
        ZOR_Message msg("GetStatus");
        std::vector<unsigned char> frame;
        uint32_t err = 0;
        ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &frame, &err);
        frame.resize(ZOR_FrameCodec::kHeaderSize);
        // Bytes 12 to 15 carry the body size, lowest byte first: 1000 (0x3E8) becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i) frame[12 + i] = uint8_t(bodySize >> (8 * i));
        return frame;
    }

    // Logs in with the right password and reads the reply.
    bool Login() {
        ZOR_Message msg("Login");
        msg.GetBody()->AddField("HostName", "raw");
        msg.GetBody()->AddField("UserName", KorvelldProcess::kLogin);
        msg.GetBody()->AddField("Password", KorvelldProcess::kLogin);
        std::vector<unsigned char> frame;
        uint32_t err = 0;
        // A login frame that goes out only in part would never be answered, so anything less than
        // the whole frame counts as failure.
        if (!ZOR_FrameCodec::Encode(&msg, ZOR_FrameCodec::kKindRequest, 1, &frame, &err)) return false;
        if (Send(frame, 2000) != frame.size()) return false;
        std::vector<unsigned char> reply(ZOR_FrameCodec::kHeaderSize);
        size_t got = 0;
        auto start = Clock::now();
        // Success means that a complete reply header has arrived within about two seconds. The
        // body behind it is left in the socket, where ClosedByServer later reads past it.
        while (got < reply.size() && MsSince(start) < 2000) {
            ssize_t n = recv(m_fd, reply.data() + got, reply.size() - got, 0);
            if (n > 0) got += size_t(n);
            else if (n == 0) return false;
            else {
                pollfd p{m_fd, POLLIN, 0};
                poll(&p, 1, 20);
            }
        }
        return got == reply.size();
    }

    // True once the server has closed the connection (within ms).
    bool ClosedByServer(int ms) {
        // Bytes that still arrive are read and dropped, since the end of the stream shows only
        // after them. An error such as a connection reset counts as closed too: that is what a
        // peer sees when the other side closes with unread data in its buffer.
        auto start = Clock::now();
        char buf[4096];
        while (MsSince(start) < ms) {
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
            if (n < 0) {
                pollfd p{m_fd, POLLIN, 0};
                poll(&p, 1, 20);
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};

int AddDriversMonitor(ZOR_KorvellInterface* client, const char* name) {
    ZOR_KvlMonitorDrv monitor;
    monitor.SetMode(KVL_DRV_MODE_DRIVERS);
    monitor.SetEnabled(1);
    uint32_t id = 0;
    return client->AddMonitor(name, &monitor, &id);
}

// A file-integrity monitor (its state is a text file) over a folder with one file.
int AddFilesMonitor(ZOR_KorvellInterface* client, const char* name, const std::string& folder) {
    // The folder and its file come first, so the monitor has something to watch from its first
    // task on. The temporary stream closes at the end of its statement, which puts the content in
    // the file before the monitor is added.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/watched.txt") << "watched";
    ZOR_KvlMonitorFim monitor;
    monitor.AddDir(folder.c_str());
    monitor.SetFileTypesMode(1);
    monitor.SetEnabled(1);
    uint32_t id = 0;
    return client->AddMonitor(name, &monitor, &id);
}

// Runs one task of the monitor in a job of its own; the final status (0xFFFFFFFF: none).
uint32_t RunJob(ZOR_KorvellInterface* client, const char* monitor, uint32_t mode, uint32_t* jobId) {
    // The tests pass mode 0 to learn and 1 to verify. StartTask needs the id that CreateJob fills
    // in, so the order in the condition matters, and a failure of either yields ZOR_INVALID_ID.
    uint32_t taskId = 0;
    if (!client->CreateJob(1, "hostile", "Operation", jobId) || !client->StartTask(monitor, mode, *jobId, &taskId))
        return ZOR_INVALID_ID;
    uint32_t status = KorvelldProcess::WaitTask(client, taskId, 20000);
    // The job completes on the task manager's next pass.
    uint32_t total = 0, done = 0, failed = 0;
    // Callers may ask for the job's report next, so the job itself has to be complete, not just
    // its task. The outcome of this wait is not returned: after five seconds the task's status
    // goes back regardless.
    KorvelldProcess::WaitFor([&] { return client->GetJobStatus(*jobId, &total, &done, &failed) && done == total; },
                             5000);
    return status;
}

// Every test gets its own fixture object and with it its own server. SetUp only prepares that
// server; the test calls Start itself, because the limits under test are passed as environment
// variables and have to be chosen before the process runs.
class HostileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        std::ofstream(server.HostRoot() + "/proc/modules") << kModules;
    }

    // An ASSERT that fails in a helper like this marks the test as failed and leaves the helper,
    // not the test body that called it. Such helpers must return void.
    void Start(std::vector<std::pair<std::string, std::string>> env = {}) {
        KorvelldOptions options;
        options.env = std::move(env);
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
    }

    // Stops the server through a fresh client, so each use also shows that a login still gets
    // through. It waits for the exit, so a test that reads the log afterwards finds the lines
    // written during the stop as well.
    void StopServer() {
        Client client = server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->StopServer());
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    // A client that logs in, and how long it took.
    int64_t TimeToLogin() {
        // A failed login gives -1, which would pass a check for "less than 1000" alone. The
        // callers therefore also check that the result is not negative.
        auto start = Clock::now();
        Client client = server.Connect();
        return client ? MsSince(start) : -1;
    }

    KorvelldProcess server;
};

// ---------------------------------------------------------------- before login

struct StrangerCase {
    const char* name;
    int idle;                    // connections that send nothing
    int partial;                 // connections that announce a large frame and send part of it
    bool loggedIn;               // the partial frames come after a login
    uint32_t sendKiB;            // bytes of each partial frame sent
    uint32_t body = kLargeBody;  // body size each partial frame announces
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the bytes of the struct.
void PrintTo(const StrangerCase& c, std::ostream* out) { *out << c.name; }

class StrangerTest : public HostileClientTest, public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(StrangerTest, MemoryStaysBoundedAndANewClientLogsIn) {
    // Resident memory may grow by 64 + 48 = 112 MiB over its value before the crowd. ManyOfEach
    // tries to send 100 times 2 MiB and LoggedInLargeFrames 8 times 24 MiB, so a server that kept
    // everything it was sent would go past that.
    constexpr uint64_t kFrameMemoryMiB = 64;
    constexpr uint64_t kSlackMiB = 48;
    const StrangerCase& c = GetParam();
    // The short login timeout lets the idle connections run out within the three seconds that
    // ClosedByServer is given below.
    Start({{"KORVELL_LOGIN_TIMEOUT", "1"}, {"KORVELL_FRAME_MEMORY", std::to_string(kFrameMemoryMiB)}});
    uint64_t before = server.ResidentKiB();
    ASSERT_GT(before, 0u);

    std::vector<std::unique_ptr<RawConnection>> idle, partial;
    // Taken before the crowd connects, so that only sockets opened since then are counted as
    // accepted.
    const std::set<std::string> sockets = SocketsOf(server.Pid());
    for (int i = 0; i < c.idle; ++i) idle.push_back(std::make_unique<RawConnection>(server.ControlPort()));
    // A connection's grace counts from the server's accept, which comes later on a loaded machine.
    EXPECT_TRUE(WaitUntil([&] { return NewSockets(server.Pid(), sockets) >= size_t(c.idle); }, 5000, 5))
        << NewSockets(server.Pid(), sockets) << " of " << c.idle << " accepted";
    // Read only once the idle connections are accepted, so kGrace counted from here has passed for
    // each of them.
    const auto crowdHeld = Clock::now();
    // The header announces c.body bytes but only sendKiB follow, for example 2 MiB of 31 MiB, so
    // the frame stays incomplete and the server is left waiting for the rest. The sender threads
    // share this one buffer by reference and are joined before it goes away.
    std::vector<unsigned char> frame = RawConnection::Header(c.body);
    frame.resize(frame.size() + size_t(c.sendKiB) * 1024, 'x');
    std::vector<std::thread> senders;
    // Both are atomic because the watcher runs beside the test body. It is the only writer of
    // peakKiB, so a plain compare and store is enough.
    std::atomic<uint64_t> peakKiB{0};
    std::atomic<bool> sending{true};
    std::thread watcher([&] {
        while (sending) {
            uint64_t now = server.ResidentKiB();
            if (now > peakKiB) peakKiB = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    for (int i = 0; i < c.partial; ++i) {
        partial.push_back(std::make_unique<RawConnection>(server.ControlPort()));
        ASSERT_TRUE(partial.back()->Ok());
        if (c.loggedIn) {
            // The logins are finished before the first large frame is sent, so none of them has to
            // compete with the frames for memory.
            ASSERT_TRUE(partial.back()->Login());
        }
    }
    // One thread per connection makes the frames press on the server together. Send may well stop
    // short, since the server can cease reading or close the connection; its result is ignored.
    // The pointer is copied into the lambda because conn changes with each turn of the loop.
    for (auto& conn : partial) senders.emplace_back([&, p = conn.get()] { p->Send(frame, 1500); });
    for (auto& t : senders) t.join();

    // An address that is over its bound and whose connections keep ending
    // without a login makes room only among connections past their grace.
    std::this_thread::sleep_until(crowdHeld + std::chrono::milliseconds(ZOR_VirtualCmdServer::kGrace + 100));
    // Timed while the partial connections are still open on this side, which is the load a
    // newcomer has to get through.
    int64_t loginMs = TimeToLogin();
    EXPECT_GE(loginMs, 0) << server.NewLog();
    EXPECT_LT(loginMs, 1000);
    // The watcher runs on until the login is over, so the peak covers that as well. Joining it
    // first makes the value read below final.
    sending = false;
    watcher.join();
    EXPECT_LT(peakKiB.load(), before + (kFrameMemoryMiB + kSlackMiB) * 1024) << "before " << before << " KiB";

    // Strangers leave: the idle ones once the login time has passed, the
    // large frames before login at once.
    for (auto& conn : idle) EXPECT_TRUE(conn->ClosedByServer(3000));
    if (!c.loggedIn) {
        for (auto& conn : partial) EXPECT_TRUE(conn->ClosedByServer(3000));
    }
    // Once the crowd has gone, a login must be as quick as before: nothing the crowd held may stay
    // taken.
    idle.clear();
    partial.clear();
    loginMs = TimeToLogin();
    EXPECT_GE(loginMs, 0);
    EXPECT_LT(loginMs, 1000);
    StopServer();
}

// In the last case the header and the announced body make exactly 32 MiB, so two frames claim the
// full 64 MiB although just 1 MiB of each body is sent.
INSTANTIATE_TEST_SUITE_P(Cases, StrangerTest,
                         ::testing::Values(StrangerCase{"Idle", 1, 0, false, 0},
                                           StrangerCase{"PartialLargeFrame", 0, 1, false, 1024},
                                           StrangerCase{"ManyOfEach", 100, 100, false, 2048},
                                           StrangerCase{"LoggedInLargeFrames", 0, 8, true, 24 * 1024},
                                           // Two frames take the whole frame memory: logins still get through.
                                           StrangerCase{"LoggedInFramesFillTheFrameMemory", 0, 2, true, 1024,
                                                        (32u << 20) - ZOR_FrameCodec::kHeaderSize}),
                         [](const ::testing::TestParamInfo<StrangerCase>& info) {
                             // GoogleTest appends this to the test's name, so the case names must
                             // be unique and made of letters and digits.
                             return std::string(info.param.name);
                         });

class CommandCrowdTest : public HostileClientTest, public ::testing::WithParamInterface<SocketCrowdCase> {};

TEST_P(CommandCrowdTest, AThousandSocketsFromOneAddressGiveWayToALogin) {
    const SocketCrowdCase& c = GetParam();
    Start();
    // Logged in before the crowd arrives, to show below that making room never costs an
    // established client its connection.
    Client client = server.Connect();
    ASSERT_TRUE(client);
    SocketCrowd crowd(server.ControlPort(), 1000, c.first, c.trickle, 200);
    ASSERT_EQ(crowd.Opened(), 1000u);
    // The crowd is older than the time a new connection is given to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Repeated, because room has to be found for each newcomer and not just for the first.
    for (int i = 0; i < 3; ++i) {
        int64_t loginMs = TimeToLogin();
        EXPECT_GE(loginMs, 0) << server.NewLog();
        EXPECT_LT(loginMs, 1000);
    }
    // The logged-in client is never closed for the crowd.
    uint32_t status = 0;
    EXPECT_TRUE(client->GetStatus(&status));
    // At least 984 of the 1000 must be closed, so no more than 16 sockets of the crowd may remain.
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return crowd.ClosedByServer() >= 1000 - 16; }, 3000))
        << crowd.ClosedByServer();
    // One summary line an interval, never a line per connection.
    std::string log = server.NewLog();
    // No line may name a single refused connection. The summary lines are counted by their prefix,
    // each search starting one character past the last hit so that it moves on.
    EXPECT_FALSE(Contains(log, "connection from 127.0.0.1 refused")) << log;
    size_t lines = 0;
    for (size_t at = log.find("Command server: "); at != std::string::npos; at = log.find("Command server: ", at + 1))
        ++lines;
    EXPECT_LE(lines, 2u) << log;
    StopServer();
    EXPECT_TRUE(Contains(server.NewLog(), "too many connections not logged in (from 127.0.0.1 ")) << server.NewLog();
}

// The trickling crowd opens with a valid header for a 1000-byte body and then adds single bytes.
// The header's length is given explicitly because it contains zero bytes, at which a string built
// from the pointer alone would end.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandCrowdTest,
    ::testing::Values(SocketCrowdCase{"Idle", "", ""},
                      SocketCrowdCase{"Trickling",
                                      std::string(reinterpret_cast<const char*>(RawConnection::Header(1000).data()),
                                                  ZOR_FrameCodec::kHeaderSize),
                                      "x"}),
    [](const auto& info) { return SocketCrowdCase::Name(info.param); });

TEST_F(HostileClientTest, PendingLoginsPerAddressIsASetting) {
    Start({{"KORVELL_PENDING_LOGINS_PER_ADDRESS", "4"}});
    // Ten connections against a limit of four. After 300 ms they are still in their grace and none
    // may be closed; after 800 ms they are past it, but go only when a newcomer needs room.
    SocketCrowd crowd(server.ControlPort(), 10);
    // Connections just made are left to log in; older ones give way to a newcomer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(crowd.ClosedByServer(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GE(TimeToLogin(), 0);
    // The newcomer makes eleven, and 11 - 4 = 7 have to go: it stays together with three of the
    // crowd.
    EXPECT_TRUE(KorvelldProcess::WaitFor([&] { return crowd.ClosedByServer() == 7; }, 3000)) << crowd.ClosedByServer();
    StopServer();
}

// ---------------------------------------------------------------- login guessing

TEST_F(HostileClientTest, FailedLoginsAreAnsweredLaterEachTimeAndNameThePeer) {
    Start();
    uint32_t err = 0, status = 1;
    // Built directly and not through server.Connect(), which would log in with the right password;
    // this test needs a connection that has not logged in yet.
    ZOR_KorvellInterface client("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(client.IsValid());
    std::vector<int64_t> delays;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        // Login returns true when the server has answered; whether it let the client in is told by
        // status, 0 for refused and 1 for accepted.
        ASSERT_TRUE(client.Login("guesser", KorvelldProcess::kLogin, "wrong", &status));
        EXPECT_EQ(status, 0u);
        delays.push_back(MsSince(start));
    }
    // The delay has to grow and yet stay bounded: if the first refusal takes 250 ms, the third
    // must take more than 550 ms but no more than 4500 ms.
    EXPECT_GE(delays[0], 200);
    EXPECT_GT(delays[2], delays[0] + 300);
    EXPECT_LE(delays[2], 4500);
    auto start = Clock::now();
    ASSERT_TRUE(client.Login("guesser", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
    EXPECT_EQ(status, 1u);
    // The right password is answered without the delay: 150 ms is below even the 200 ms that the
    // first refusal takes at least.
    EXPECT_LT(MsSince(start), 150);
    StopServer();
    // The refusals are summed with their peer, once per interval and at the stop.
    EXPECT_TRUE(Contains(server.NewLog(), "3 logins refused in ")) << server.NewLog();
    EXPECT_TRUE(Contains(server.NewLog(), "(from 127.0.0.1 3)")) << server.NewLog();
}

// ---------------------------------------------------------------- careless input

TEST_F(HostileClientTest, LooseMonitorAndActionInputIsRefused) {
    Start();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers"));
    // 300 bytes, over the 255 that a monitor name may have.
    std::string longName(300, 'n');
    EXPECT_FALSE(client->CopyMonitor("Drivers", longName.c_str()));
    EXPECT_FALSE(client->RenameMonitor("Drivers", ""));
    EXPECT_FALSE(client->RenameMonitor("Drivers", longName.c_str()));
    uint32_t count = 0, status = 0, type = 0, enabled = 0, actionId = 0;
    // A refusal must also leave nothing behind: still one monitor, still under its old name, and
    // further down no action at all.
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(client->IsMonitorExists("Drivers", &status, &type, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_FALSE(client->AddAction(KVL_ACTION_COUNT, 1, "x", &actionId));
    ASSERT_TRUE(client->GetActionCount(&count));
    EXPECT_EQ(count, 0u);
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "CopyMonitor: Monitor name is longer than 255 bytes.")) << log;
    EXPECT_TRUE(Contains(log, "RenameMonitor: Monitor name is missing.")) << log;
    EXPECT_TRUE(Contains(log, "AddAction: Invalid action type - " + std::to_string(KVL_ACTION_COUNT))) << log;
    StopServer();
}

// ---------------------------------------------------------------- orphaned jobs

TEST_F(HostileClientTest, JobsLeftBehindNeverCostALaterReport) {
    Start();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers"));
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers Again"));
    {
        // Each of these jobs announces two tasks and starts none. The client is destroyed at the
        // end of the block, which disconnects it and orphans its eight jobs.
        Client careless = server.Connect();
        ASSERT_TRUE(careless);
        for (int i = 0; i < 8; ++i) {
            uint32_t jobId = 0;
            ASSERT_TRUE(careless->CreateJob(2, "left behind", "Operation", &jobId));
        }
        // Open jobs of one client are bounded.
        uint32_t jobId = 0;
        // The ninth open job of the same client is refused.
        EXPECT_FALSE(careless->CreateJob(1, "one too many", "Operation", &jobId));
    }
    {
        // The limit belongs to a client, so a new one can open jobs again. Twelve jobs are left
        // behind in all.
        Client careless = server.Connect();
        ASSERT_TRUE(careless);
        for (int i = 0; i < 4; ++i) {
            uint32_t jobId = 0;
            ASSERT_TRUE(careless->CreateJob(2, "left behind", "Operation", &jobId));
        }
    }
    // With the abandoned jobs still known to the server, a learn and a verification must run as
    // usual, and the report of the verification must still be there to fetch.
    uint32_t learnJob = 0, verifyJob = 0;
    ASSERT_EQ(RunJob(client.get(), "Drivers", 0, &learnJob), ZOR_PROCESS_COMPLETED) << server.NewLog();
    ASSERT_EQ(RunJob(client.get(), "Drivers", 1, &verifyJob), ZOR_PROCESS_COMPLETED) << server.NewLog();
    ZOR_KvlReport report;
    EXPECT_TRUE(client->GetJobReport(verifyJob, &report)) << server.NewLog();
    EXPECT_TRUE(Contains(server.NewLog(), "tasks never started (its client has disconnected)"));
    StopServer();
}

TEST_F(HostileClientTest, JobThatStartsNothingInTimeFails) {
    Start({{"KORVELL_JOB_START_TIMEOUT", "1"}});
    Client client = server.Connect();
    ASSERT_TRUE(client);
    for (const char* name : {"Drivers 1", "Drivers 2", "Drivers 3"}) ASSERT_TRUE(AddDriversMonitor(client.get(), name));
    uint32_t jobId = 0, total = 0, done = 0, failed = 0;
    // The job announces three tasks and none is started. Its client stays connected, so it is the
    // start timeout that ends the job, not a disconnect.
    ASSERT_TRUE(client->CreateJob(3, "never started", "Operation", &jobId));
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] { return client->GetJobStatus(jobId, &total, &done, &failed) && done == total; }, 4000));
    // Tasks that never started count as done and as failed, so the job reaches its total and does
    // not stay open.
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(failed, 3u);
    StopServer();
}

// ---------------------------------------------------------------- files

TEST_F(HostileClientTest, FifoStateFileNeitherHangsStopTaskNorShutdown) {
    Start();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(AddFilesMonitor(client.get(), "Files", server.File("watched")));
    uint32_t jobId = 0;
    // The learn creates the state file; the unlink below succeeds only if it exists under the
    // expected name.
    ASSERT_EQ(RunJob(client.get(), "Files", 0, &jobId), ZOR_PROCESS_COMPLETED);
    std::string state = server.UserConfigDir() + "/data/000000.bin";
    ASSERT_EQ(unlink(state.c_str()), 0);
    // Opening a FIFO to read normally blocks until someone opens it to write, and nobody does
    // here. A server that simply opened its state file would hang.
    ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);

    uint32_t taskId = 0, status = 0;
    ASSERT_TRUE(client->CreateJob(1, "fifo", "Verification", &jobId));
    auto start = Clock::now();
    ASSERT_TRUE(client->StartTask("Files", 1, jobId, &taskId));
    // The result is not checked, because the task may already have failed over the FIFO by itself.
    // What counts is that this call and the next one are answered within three seconds.
    client->StopTask(taskId);
    char text[256] = {}, progress[256] = {};
    EXPECT_TRUE(client->GetTaskStatus(taskId, &status, text, progress));
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_TRUE(KorvelldProcess::WaitFor(
        [&] { return client->GetTaskStatus(taskId, &status, text, progress) && status != ZOR_STATUS_RUNNING; }, 3000));
    EXPECT_TRUE(Contains(server.NewLog(), "not a regular file")) << server.NewLog();
    start = Clock::now();
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(5000), 0);
    EXPECT_LT(MsSince(start), 5000);
}

TEST_F(HostileClientTest, FailuresToWriteNameTheSystemsReason) {
    Start();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    ASSERT_TRUE(AddFilesMonitor(client.get(), "Files", server.File("watched")));
    // The state file's place is taken by a folder: the learn cannot put its file there.
    std::string state = server.UserConfigDir() + "/data/000000.bin";
    // A folder that is not empty, at the very path the learn wants to move its file to. Nothing
    // has been learned yet, so no state file is in the way of creating it.
    std::filesystem::create_directories(state + "/taken");
    uint32_t jobId = 0;
    EXPECT_EQ(RunJob(client.get(), "Files", 0, &jobId), ZOR_PROCESS_FAILED);
    EXPECT_TRUE(Contains(server.NewLog(), "cannot replace state file - " + state + " (Is a directory)"))
        << server.NewLog();

    // The user configuration's place too: the save at stop fails, is reported and tried again.
    std::string config;
    // The file is found by its extension, so the test does not depend on the rest of its name.
    for (const auto& entry : std::filesystem::directory_iterator(server.UserConfigDir()))
        if (entry.path().extension() == ".qzv") config = entry.path();
    ASSERT_FALSE(config.empty());
    std::filesystem::remove(config);
    std::filesystem::create_directories(config + "/taken");
    ASSERT_TRUE(client->StopServer());
    // The exit code is still 0 although the save failed; the failure shows in the log, after the
    // third attempt.
    EXPECT_EQ(server.WaitExit(), 0);
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "cannot replace " + config + " - Is a directory")) << log;
    EXPECT_TRUE(Contains(log, "ERR")) << log;
    EXPECT_TRUE(Contains(log, "Unable to save configuration. (" + config + ", attempt 3 of 3)")) << log;
}

TEST_F(HostileClientTest, StaleTemporaryConfigurationFilesAreRemovedAtStart) {
    Start();
    // The first run is there to leave a configuration file, whose name the temporary ones extend.
    // They are planted while no server is running, so it is the second start that has to deal with
    // them.
    StopServer();
    std::string config;
    for (const auto& entry : std::filesystem::directory_iterator(server.UserConfigDir()))
        if (entry.path().extension() == ".qzv") config = entry.path();
    ASSERT_FALSE(config.empty());
    // The first two add a dot and six characters, the last one a dot and only five.
    const std::string stale = config + ".Ab12Cd", fresh = config + ".Xy34Zw", other = config + ".keep1";
    for (const std::string& path : {stale, fresh, other}) std::ofstream(path) << "partial copy";
    utimbuf old{time(nullptr) - 3600, time(nullptr) - 3600};
    ASSERT_EQ(utime(stale.c_str(), &old), 0);
    // Made an hour old like the stale one, so that its name alone can be the reason it survives.
    ASSERT_EQ(utime(other.c_str(), &old), 0);
    Start();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::exists(fresh));  // no save holds it: one cut short
    EXPECT_TRUE(std::filesystem::exists(other));   // not a name of ours
    StopServer();
}

}  // namespace
