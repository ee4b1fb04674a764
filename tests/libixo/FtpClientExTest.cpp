// The background FTP transfer: status, counters while it runs, refusal of a
// second start, reset, failure, and stopping a transfer that hangs.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include "FtpTestKit.h"
#include "ftp/ZOR_FtpClientEx.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "peers/FakeFtpServer.h"
#include "peers/FtpTestServer.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {
using namespace std::chrono_literals;

// Polls until the transfer leaves the running state; the progress values seen.
std::vector<uint32_t> WaitForEnd(ZOR_FtpClientEx& ex, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<uint32_t> seen;
    WaitUntil(
        [&] {
            if (ex.GetStatus() != ZOR_STATUS_RUNNING) return true;
            seen.push_back(ex.GetProgress());
            return false;
        },
        static_cast<int>(std::chrono::milliseconds(limit).count()), 1);
    return seen;
}

TEST(FtpClientExTest, TransfersRunOnTheWorkerAndReportAsTheyGo) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start("korvell", "ex-secret")) << server.Error();
    ScopedTempDir dir;
    const size_t size = 100u << 20;
    std::string data = ftpkit::Content(size, 3);
    std::string local = dir.File("up.bin");
    ftpkit::WriteFile(local, data);

    ZOR_FtpClientEx ex;
    ASSERT_EQ(1, ex.IsValid());
    EXPECT_EQ(ZOR_STATUS_STOPPED, ex.GetStatus());
    ex.GetFtpClient()->SetPort(server.Port());
    ex.GetFtpClient()->SetReplyTimeout(10000);
    ASSERT_EQ(1, ex.Connect("127.0.0.1", "korvell", "ex-secret"));

    ASSERT_EQ(1, ex.PutFile(local.c_str(), "up.bin"));
    EXPECT_EQ(ZOR_FtpClientEx::kModeUpload, ex.GetMode());
    std::vector<uint32_t> seen = WaitForEnd(ex);
    ASSERT_EQ(1u, ex.GetStatus());
    EXPECT_EQ(100u, ex.GetProgress());
    EXPECT_EQ(size, ex.GetTotalBytes());
    EXPECT_GT(ex.GetPerformance(), 0.0);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](uint32_t p) { return p > 0 && p < 100; }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(ftpkit::Digest(data), ftpkit::FileDigest(server.Root() + "/up.bin"));

    // Finished is not idle: a new start waits for Reset.
    ReportCapture reports;
    EXPECT_EQ(0, ex.GetFile(dir.File("down.bin").c_str(), "up.bin"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClientEx::GetFile - already running"));
    EXPECT_EQ(1u, ex.GetStatus());

    ASSERT_EQ(1, ex.Reset());
    EXPECT_EQ(ZOR_STATUS_STOPPED, ex.GetStatus());
    EXPECT_EQ(0u, ex.GetProgress());
    EXPECT_EQ(0u, ex.GetTotalBytes());
    ASSERT_EQ(1, ex.GetFile(dir.File("down.bin").c_str(), "up.bin"));
    EXPECT_EQ(ZOR_FtpClientEx::kModeDownload, ex.GetMode());
    WaitForEnd(ex);
    ASSERT_EQ(1u, ex.GetStatus());
    EXPECT_EQ(size, ex.GetTotalBytes());
    EXPECT_EQ(ftpkit::Digest(data), ftpkit::FileDigest(dir.File("down.bin")));

    // A failed transfer: progress 0, status 0.
    ex.Reset();
    ASSERT_EQ(1, ex.GetFile(dir.File("none.bin").c_str(), "missing.bin"));
    WaitForEnd(ex);
    EXPECT_EQ(0u, ex.GetStatus());
    EXPECT_EQ(0u, ex.GetProgress());
    EXPECT_EQ(0, ex.PutFile(local.c_str(), "again.bin"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClientEx::PutFile - already running"));
    ex.Disconnect();
}

TEST(FtpClientExTest, WithoutConnectionTheTransferFails) {
    ScopedTempDir dir;
    ZOR_FtpClientEx ex;
    ASSERT_EQ(1, ex.GetFile(dir.File("x.bin").c_str(), "x.bin"));
    WaitForEnd(ex);
    EXPECT_EQ(0u, ex.GetStatus());
    EXPECT_EQ(0u, ex.GetProgress());
}

TEST(FtpClientExTest, UnlockStopsATransferThatHangs) {
    struct Case {
        const char* name;
        size_t sent;        // bytes the server sends before it falls silent
        bool closeData;     // and whether it closes the data connection (then no final reply comes)
        uint64_t expected;  // bytes counted when stopped
    } cases[] = {
        {"in the data", 50000, false, 40960},
        {"before the final reply", 1000000, true, 1000000},
    };
    for (const Case& c : cases) {
        FakeFtpServer server([&](FakeFtpSession& s) {
            s.Login();
            ASSERT_TRUE(s.StartDownload(1000000));
            s.SendData(ftpkit::Content(c.sent));
            if (c.closeData) s.CloseData();
            s.ReadCommand(20000);  // silent until the client leaves
        });
        ScopedTempDir dir;
        ZOR_FtpClientEx ex;
        ex.GetFtpClient()->SetPort(server.Port());
        ASSERT_EQ(1, ex.Connect("127.0.0.1", "user", "secret"));
        ASSERT_EQ(1, ex.GetFile(dir.File("part.bin").c_str(), "big.bin"));
        WaitUntil([&] { return ex.GetTotalBytes() >= c.expected; }, 10000, 5);
        EXPECT_TRUE(WaitUntil(OtherThreadsAsleep)) << c.name;  // the worker waits for what does not come
        EXPECT_EQ(ZOR_STATUS_RUNNING, ex.GetStatus()) << c.name;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(1, ex.Unlock(__FILE__));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << c.name;
        EXPECT_EQ(ZOR_FtpClientEx::kStatusStopped, ex.GetStatus()) << c.name;
        EXPECT_EQ(0u, ex.GetProgress()) << c.name;
        EXPECT_EQ(c.expected, ex.GetTotalBytes()) << c.name;
    }
}

// One connection across transfers: a server answers a broken or stopped
// download (426) a while after the data connection ends, and the next
// transfer reads that reply first, never taking it for one of its own.
TEST(FtpClientExTest, NextTransferAfterABrokenOrStoppedOneGetsItsOwnReplies) {
    struct Case {
        const char* name;
        bool stop;  // stopped by the caller, else cut short by the server
    } cases[] = {{"broken", false}, {"stopped", true}};
    for (const Case& c : cases) {
        FakeFtpServer server([&](FakeFtpSession& s) {
            s.Login();
            ASSERT_TRUE(s.StartDownload(1000000));
            if (c.stop) {
                s.SendData(ftpkit::Content(50000));
                s.ReadDataToEnd();  // until the client closes the data connection
            } else {
                s.SendData("short");
            }
            s.CloseData();
            EXPECT_TRUE(WaitUntil(OtherThreadsAsleep));  // the client has gone on and waits
            s.Send("426 transfer aborted\r\n");
            ASSERT_TRUE(s.StartDownload(5));
            s.SendData("hello");
            s.CloseData();
            s.Send("226 done\r\n");
            s.Expect("QUIT");
        });
        ScopedTempDir dir;
        ZOR_FtpClientEx ex;
        ex.GetFtpClient()->SetPort(server.Port());
        ex.GetFtpClient()->SetReplyTimeout(5000);
        ASSERT_EQ(1, ex.Connect("127.0.0.1", "user", "secret"));
        ASSERT_EQ(1, ex.GetFile(dir.File("first.bin").c_str(), "big.bin"));
        if (c.stop) {
            WaitUntil([&] { return ex.GetTotalBytes() >= 40960; }, 10000, 5);
            EXPECT_EQ(1, ex.Unlock(__FILE__));
        }
        WaitForEnd(ex);
        EXPECT_EQ(c.stop ? ZOR_FtpClientEx::kStatusStopped : 0u, ex.GetStatus()) << c.name;
        ex.Reset();
        ASSERT_EQ(1, ex.GetFile(dir.File("second.txt").c_str(), "small.txt"));
        WaitForEnd(ex);
        EXPECT_EQ(1u, ex.GetStatus()) << c.name;
        EXPECT_EQ("hello", ReadFile(dir.File("second.txt"))) << c.name;
        ex.Disconnect();
    }
}

TEST(FtpClientExTest, DestroyingARunningTransferEndsIt) {
    std::atomic<bool> started{false};
    FakeFtpServer server([&](FakeFtpSession& s) {
        s.Login();
        ASSERT_TRUE(s.StartDownload(1000000));
        started = true;
        s.ReadCommand(20000);
    });
    ScopedTempDir dir;
    auto start = std::chrono::steady_clock::now();
    {
        ZOR_FtpClientEx ex;
        ex.GetFtpClient()->SetPort(server.Port());
        ASSERT_EQ(1, ex.Connect("127.0.0.1", "user", "secret"));
        ASSERT_EQ(1, ex.GetFile(dir.File("part.bin").c_str(), "big.bin"));
        EXPECT_TRUE(WaitUntil([&] { return started.load(); }));  // the download has begun
        EXPECT_EQ(ZOR_STATUS_RUNNING, ex.GetStatus());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}
}  // namespace
