// The FTP client against a scripted server: split and joined replies, odd
// PASV and ALLO answers, drops in the middle of a transfer, stale replies.
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include "FtpTestKit.h"
#include "ftp/ZOR_FtpClient.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "peers/FakeFtpServer.h"
#include "waits/ThreadStates.h"
#include "waits/WaitUntil.h"

namespace {
// Opens the protected size query for the test.
class ProbeClient : public ZOR_FtpClient {
public:
    using ZOR_FtpClient::GetRemoteSize;
};

// Each test scripts the server's side of the dialogue in a lambda and drives a real client against
// it. The script and the client calls must agree on the order of commands, because an answer is
// sent only at its place in the script. Files go to a temporary folder that belongs to the single
// test.
class FtpScriptTest : public ::testing::Test {
protected:
    // Connects a client to the scripted server.
    void Connect(FakeFtpServer& server, ZOR_FtpClient& client, uint32_t timeoutMs = 5000) {
        client.SetPort(server.Port());
        client.SetReplyTimeout(timeoutMs);
        // A failed ASSERT leaves this helper only, not the test that called it, so the test body
        // would run on with an unconnected client.
        ASSERT_EQ(1, client.Connect("127.0.0.1", "user", "secret"));
    }
    static bool Has(const std::vector<std::string>& commands, const std::string& prefix) {
        return std::any_of(commands.begin(), commands.end(),
                           [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
    }
    ScopedTempDir m_dir;
};

TEST_F(FtpScriptTest, GreetingInPiecesAndUserWithoutPassword) {
    FakeFtpServer server([](FakeFtpSession& s) {
        // Each piece once the client has read the one before and waits for more.
        s.Send("220-first line\r\n22");
        // The first piece ends inside a reply code ("22" now, "0-second line" next), so the client
        // must keep the unfinished line until its rest arrives. Lines with "220-" continue the
        // reply; the one with "220 " ends it.
        EXPECT_TRUE(WaitUntil(OtherThreadsAsleep));
        s.Send("0-second line\r\n");
        EXPECT_TRUE(WaitUntil(OtherThreadsAsleep));
        s.Send("220 ready\r\n");
        s.Expect("USER");
        s.Send("230 no password needed\r\n");
        s.Expect("TYPE I");
        s.Send("200 binary\r\n");
        s.Expect("QUIT");
    });
    ZOR_FtpClient client;
    Connect(server, client);
    client.Disconnect();
    // The commands are compared as a whole list, so an extra command would fail the test as well
    // as a missing one. The 230 after USER completes the login, hence no PASS.
    std::vector<std::string> commands = server.Join();
    EXPECT_FALSE(Has(commands, "PASS"));
    EXPECT_EQ((std::vector<std::string>{"USER user", "TYPE I", "QUIT"}), commands);
}

TEST_F(FtpScriptTest, FinalReplyInTheSamePacketAsTheOpeningOne) {
    FakeFtpServer server([](FakeFtpSession& s) {
        s.Login();
        // PASV names another address: the client still uses the control host.
        ASSERT_TRUE(s.StartDownload(5, "150 opening\r\n226 done\r\n", "10,9,8,7"));
        s.SendData("hello");
        s.CloseData();
        s.Expect("QUIT");
    });
    ZOR_FtpClient client;
    // The time-out of 3 seconds lies above the 2 second limit checked below. A client that lost
    // the 226 that came along with the 150, and waited for another, would run past that limit.
    Connect(server, client, 3000);
    std::string local = m_dir.File("got.txt");
    auto start = std::chrono::steady_clock::now();
    uint64_t bytes = 0;
    uint32_t percent = 0;
    // The 226 is already there before the five data bytes are sent, so the client has to keep it
    // until the data connection has ended and not take it as a sign to stop reading.
    ASSERT_EQ(1, client.GetFile(local.c_str(), "f.txt", &bytes, &percent, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // no wait for a further reply
    EXPECT_EQ(5u, bytes);
    EXPECT_EQ(100u, percent);
    EXPECT_EQ("hello", ReadFile(local));
    client.Disconnect();
}

TEST_F(FtpScriptTest, AlloUnknownToTheServerStillStores) {
    std::string received;
    FakeFtpServer server([&](FakeFtpSession& s) {
        s.Login();
        s.Expect("PASV");
        s.AnswerPassive();
        ASSERT_TRUE(s.AcceptData());
        // ALLO carries the size of the buffer, 6 bytes for "abcdef", and comes after the data
        // connection is open. Its refusal with 500 must not end the upload: STOR follows all the
        // same.
        s.Expect("ALLO 6");
        s.Send("500 unknown command\r\n");
        s.Expect("STOR up.bin");
        s.Send("150 go\r\n");
        received = s.ReadDataToEnd();
        s.Send("226 stored\r\n");
        s.Expect("QUIT");
    });
    ZOR_FtpClient client;
    Connect(server, client);
    EXPECT_EQ(1, client.PutFile("abcdef", 6, "up.bin"));
    client.Disconnect();
    // The script fills the string on the server's side, so it is compared only after Join, when
    // the script has ended.
    server.Join();
    EXPECT_EQ("abcdef", received);
}

TEST_F(FtpScriptTest, DropDuringDownloadFailsAndKeepsTheCountAndTheOldFile) {
    FakeFtpServer server([](FakeFtpSession& s) {
        s.Login();
        ASSERT_TRUE(s.StartDownload(100000));
        // 30000 of the announced 100000 bytes are sent and no final reply follows.
        s.SendData(ftpkit::Content(30000));
        s.CloseData();
        s.Hangup();
    });
    ReportCapture reports;
    ZOR_FtpClient client;
    Connect(server, client);
    // The local file of the same name is still whole afterwards, and no part is left.
    const std::string local = m_dir.File("big.bin");
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the download starts.
    std::ofstream(local) << "kept";
    ftpkit::ProgressRecorder progress;
    EXPECT_EQ(0, client.GetFile(local.c_str(), "big.bin", &progress));
    EXPECT_EQ(0u, progress.Percent());
    // The count stands at one full piece although 30000 bytes were sent: the rest did not fill a
    // second piece and is not counted. The percentage, in contrast, goes back to 0 on failure.
    EXPECT_EQ(uint64_t(ZOR_FtpClient::kFilePiece), progress.Bytes());
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::GetFile: Unable to read remote file - big.bin"));
    EXPECT_EQ("kept", ReadFile(local));
    EXPECT_FALSE(std::filesystem::exists(local + ".part"));
}

TEST_F(FtpScriptTest, DropDuringUploadFails) {
    FakeFtpServer server([](FakeFtpSession& s) {
        s.Login();
        ASSERT_TRUE(s.StartUpload());
        s.CloseData();
        s.Hangup();
    });
    std::string local = m_dir.File("big.bin");
    // 20 MiB is far more than a small file that could vanish into the socket buffers. With such a
    // file the count might reach the full size before the closed connection was noticed, and the
    // check on the bytes below would fail.
    ftpkit::WriteFile(local, ftpkit::Content(20u << 20));
    ZOR_FtpClient client;
    Connect(server, client);
    uint64_t bytes = 0;
    // Starts at 7 so that the 0 expected after the failure shows that the client wrote it.
    uint32_t percent = 7;
    EXPECT_EQ(0, client.PutFile(local.c_str(), "big.bin", &bytes, &percent, nullptr));
    EXPECT_EQ(0u, percent);
    EXPECT_LT(bytes, uint64_t(20u << 20));
}

// A server answers a broken transfer (426) only after it has seen the data
// connection end, at once or a while later: the client reads that reply
// before the next command, so every later answer belongs to its command.
TEST_F(FtpScriptTest, ReplyOfABrokenTransferIsReadBeforeTheNextCommand) {
    // Both directions are run with both timings, because the 426 may already be waiting when the
    // client looks for it or may arrive while it is blocked.
    struct Case {
        const char* name;
        bool upload;
        bool late;  // the 426 comes once the client waits for it
    } cases[] = {
        {"download, at once", false, false},
        {"download, late", false, true},
        {"upload, at once", true, false},
        {"upload, late", true, true},
    };
    const std::string big = m_dir.File("big.bin");
    ftpkit::WriteFile(big, ftpkit::Content(20u << 20));
    for (const Case& c : cases) {
        FakeFtpServer server([&](FakeFtpSession& s) {
            s.Login();
            if (c.upload) {
                ASSERT_TRUE(s.StartUpload());
            } else {
                ASSERT_TRUE(s.StartDownload(100000));
                s.SendData("short");
            }
            s.CloseData();
            if (c.late) {
                // Once the other threads sleep, the client has noticed the broken transfer and
                // waits for the reply, which makes the 426 truly late.
                EXPECT_TRUE(WaitUntil(OtherThreadsAsleep));
            }
            s.Send("426 transfer aborted\r\n");
            // The answers differ on purpose: 250, 250, 550. If the 426 were taken for the answer
            // to the first DELE, each later answer would shift by one: Delete("a") would fail and
            // Delete("missing") would get the 250 of CWD.
            s.Expect("DELE a");
            s.Send("250 deleted\r\n");
            s.Expect("CWD");
            s.Send("250 folder changed\r\n");
            s.Expect("DELE missing");
            s.Send("550 no such file\r\n");
            s.Expect("QUIT");
        });
        ZOR_FtpClient client;
        Connect(server, client);
        int result = c.upload ? client.PutFile(big.c_str(), "big.bin", nullptr, nullptr, nullptr)
                              : client.GetFile(m_dir.File("p.bin").c_str(), "big.bin", nullptr, nullptr, nullptr);
        EXPECT_EQ(0, result) << c.name;
        EXPECT_EQ(1, client.Delete("a")) << c.name;
        EXPECT_EQ(1, client.SetRemoteDir("/x")) << c.name;
        EXPECT_EQ(0, client.Delete("missing")) << c.name;
        client.Disconnect();
    }
}

// A final reply later than the reply time-out: the connection is out of step
// and refuses commands, which would take that reply for theirs, until it came.
TEST_F(FtpScriptTest, ReplyLaterThanTheTimeOutHoldsCommandsBackUntilItCame) {
    // Lets the test decide when the overdue 426 is sent, so the refused command in between does
    // not depend on timing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    FakeFtpServer server([&](FakeFtpSession& s) {
        s.Login();
        ASSERT_TRUE(s.StartDownload(100000));
        s.SendData("short");
        s.CloseData();
        // The wait has a limit, so the script goes on after 10 seconds even if the test never
        // releases it.
        released.wait_for(std::chrono::seconds(10));
        s.Send("426 transfer aborted\r\n");
        s.Expect("DELE");
        s.Send("250 deleted\r\n");
        s.Expect("QUIT");
    });
    ReportCapture reports;
    ZOR_FtpClient client;
    Connect(server, client, 300);
    // With a reply time-out of 300 ms the download gives up while the server still holds the 426
    // back.
    EXPECT_EQ(0, client.GetFile(m_dir.File("p.bin").c_str(), "big.bin", nullptr, nullptr, nullptr));
    EXPECT_EQ(0, client.Delete("a"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::SendCommand: connection out of step, an earlier reply is still owed"));
    release.set_value();
    // The 426 needs a moment to arrive after the release, so Delete is repeated every 20 ms for up
    // to 5 seconds. An attempt made too early is refused and does no harm.
    EXPECT_TRUE(WaitUntil([&] { return client.Delete("a") == 1; }, 5000, 20));
    client.Disconnect();
    std::vector<std::string> commands = server.Join();
    // Exactly one DELE reached the server although Delete was called at least twice: refused
    // attempts are not sent at all.
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "DELE a"));
}

// Announced 300,000 bytes: more or fewer is a failed download that keeps the
// old local file, and the connection stays in step.
TEST_F(FtpScriptTest, DataOtherThanTheAnnouncedSizeFailsTheDownload) {
    // The two cases miss the announced size by 5000 bytes on either side. The server ends both
    // with 226, so its success reply does not outweigh a wrong byte count.
    struct Case {
        const char* name;
        size_t sent;
        const char* message;
    } cases[] = {
        {"more", 305000, "ZOR_FtpClient::GetFile: big.bin - more data than the announced size 300000"},
        {"fewer", 295000, "ZOR_FtpClient::GetFile: Unable to read remote file - big.bin"},
    };
    for (const Case& c : cases) {
        FakeFtpServer server([&](FakeFtpSession& s) {
            s.Login();
            ASSERT_TRUE(s.StartDownload(300000));
            s.SendData(ftpkit::Content(c.sent));
            s.CloseData();
            s.Send("226 done\r\n");
            s.Expect("DELE");
            s.Send("250 deleted\r\n");
            s.Expect("QUIT");
        });
        ReportCapture reports;
        ZOR_FtpClient client;
        Connect(server, client);
        const std::string local = m_dir.File("big.bin");
        ftpkit::WriteFile(local, "kept");
        uint32_t percent = 7;
        // The percentage is preset to 7 to show that failure resets it to 0.
        EXPECT_EQ(0, client.GetFile(local.c_str(), "big.bin", nullptr, &percent, nullptr)) << c.name;
        EXPECT_EQ(0u, percent) << c.name;
        EXPECT_TRUE(reports.Contains(c.message)) << c.name;
        EXPECT_EQ("kept", ReadFile(local)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(local + ".part")) << c.name;
        EXPECT_EQ(1, client.Delete("big.bin")) << c.name;
        client.Disconnect();
    }
}

TEST_F(FtpScriptTest, SizesAboveFourGigabytesAreNotWrapped) {
    FakeFtpServer server([](FakeFtpSession& s) {
        s.Login();
        s.Expect("SIZE");
        // Cut to 32 bits, 5000000000 would turn into 705032704.
        s.Send("213 5000000000\r\n");
        s.Expect("SIZE");
        // This is 2 to the power of 64, one more than the largest uint64_t. Wrapped it would read
        // as 0, an empty file, so the query has to fail instead.
        s.Send("213 18446744073709551616\r\n");  // beyond 64 bits
        s.Expect("SIZE");
        s.Send("550 no such file\r\n");
        s.Expect("QUIT");
    });
    ProbeClient client;
    Connect(server, client);
    uint64_t size = 0;
    EXPECT_EQ(1, client.GetRemoteSize("a", &size));
    EXPECT_EQ(5000000000ull, size);
    EXPECT_EQ(0, client.GetRemoteSize("b", &size));
    EXPECT_EQ(0, client.GetRemoteSize("c", &size));
    client.Disconnect();
}

TEST_F(FtpScriptTest, CurrentFolderIsCutAtTheClosingQuote) {
    FakeFtpServer server([](FakeFtpSession& s) {
        s.Login();
        s.Expect("PWD");
        // The path runs from the first quote to the next one, so "/a"b" gives /a and the rest of
        // the line is ignored.
        s.Send("257 \"/a\"b\" is current\r\n");
        s.Expect("PWD");
        s.Send("257 no quotes here\r\n");
        s.Expect("QUIT");
    });
    ReportCapture reports;
    ZOR_FtpClient client;
    Connect(server, client);
    char dir[64] = "x";
    EXPECT_EQ(1, client.GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ("/a", dir);
    // The buffer still holds /a from the call before. A reply without quotes has to empty it, so
    // that a caller does not go on with an old folder.
    EXPECT_EQ(0, client.GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ("", dir);
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::GetCurrentDir: invalid reply format - 257 no quotes here"));
    client.Disconnect();
}

TEST_F(FtpScriptTest, SilentOrBrokenServersEndTheLogin) {
    // Each greeting ends the login in another way: nothing at all, a well-formed refusal, a line
    // without a reply code, and 10000 characters without a line end, which must be rejected and
    // not collected for ever.
    struct Case {
        const char* name;
        std::string greeting;
        const char* message;
    } cases[] = {
        {"silent", "", "ZOR_FtpClient::Connect: No reply from FTP server (3)"},
        {"not ready", "421 busy\r\n", "ZOR_FtpClient::Connect: FTP server is not ready"},
        {"no reply form", "SSH-2.0-OpenSSH\r\n", "ZOR_FtpClient::ReadReply: Invalid reply format."},
        {"endless line", std::string(10000, 'x'), "ZOR_FtpClient::ReadReply: Invalid reply format."},
    };
    for (const Case& c : cases) {
        FakeFtpServer server([&](FakeFtpSession& s) {
            if (!c.greeting.empty()) s.Send(c.greeting);
            // Keeps the session open for up to 3 seconds, ten times the client's time-out of 300
            // ms, so in the silent case the client gives up by itself and not because the server
            // has left.
            s.ReadCommand(3000);
        });
        ReportCapture reports;
        ZOR_FtpClient client;
        client.SetPort(server.Port());
        client.SetReplyTimeout(300);
        EXPECT_EQ(0, client.Connect("127.0.0.1", "user", "secret")) << c.name;
        EXPECT_TRUE(reports.Contains(c.message)) << c.name;
        EXPECT_EQ(0, client.IsConnected()) << c.name;
    }
}
}  // namespace
