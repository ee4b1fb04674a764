// The FTP client against a real FTP server (pyftpdlib) on 127.0.0.1.
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include "FtpTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "ftp/ZOR_FtpClient.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "peers/FtpTestServer.h"

namespace {
// The same account is given to the server at its start and to the clients that are meant to log
// in. The password is an unusual text because a test searches the reports for it.
const char* kUser = "korvell";
const char* kPassword = "Pw-4711-secret";

// One server serves a whole suite, while each test gets a freshly logged-in client and its own
// local folder. Files on the server therefore outlast a test, and tests of one suite must not rely
// on an empty server folder.
class FtpClientTest : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite. The derived transfer suite inherits it and so
    // starts a server of its own, which the teardown ends before the pointer is used again.
    static void SetUpTestSuite() {
        s_server = new FtpTestServer;
        ASSERT_TRUE(s_server->Start(kUser, kPassword)) << s_server->Error();
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(m_local.Ok());
        m_client.SetPort(s_server->Port());
        m_client.SetReplyTimeout(10000);
        ASSERT_EQ(1, m_client.Connect("127.0.0.1", kUser, kPassword)) << s_server->Log();
    }
    // Path of a server file on the local disk. Checks read and write there directly, so a mistake
    // in the client's own transfer code cannot hide itself.
    std::string Remote(const std::string& name) const { return s_server->Root() + "/" + name; }

    static FtpTestServer* s_server;
    ScopedTempDir m_local;
    ZOR_FtpClient m_client;
};
FtpTestServer* FtpClientTest::s_server = nullptr;

struct SizeCase {
    const char* name;
    size_t size;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Adds GetParam to the fixture, so server, login and local folder are the same as in the plain
// tests.
class FtpTransferTest : public FtpClientTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FtpTransferTest, FileAndMemoryRoundTripsKeepTheirDigest) {
    const SizeCase& c = GetParam();
    std::string data = ftpkit::Content(c.size, c.size + 7);
    std::string digest = ftpkit::Digest(data);
    std::string up = m_local.File("up.bin");
    ftpkit::WriteFile(up, data);
    std::string remote = std::string("file-") + c.name;

    ftpkit::ProgressRecorder putProgress;
    // Upload and download are each compared with the digest of the source data, so an error made
    // in one direction cannot be undone by the same error in the other.
    ASSERT_EQ(1, m_client.PutFile(up.c_str(), remote.c_str(), &putProgress));
    EXPECT_EQ(digest, ftpkit::FileDigest(Remote(remote)));
    EXPECT_EQ(c.size, putProgress.Bytes());
    // Holds for the empty file too: 0 of 0 bytes counts as 100 percent once the transfer has
    // succeeded.
    EXPECT_EQ(100u, putProgress.Percent());
    EXPECT_TRUE(putProgress.Monotonic());

    std::string down = m_local.File("down.bin");
    ftpkit::ProgressRecorder getProgress;
    ASSERT_EQ(1, m_client.GetFile(down.c_str(), remote.c_str(), &getProgress));
    EXPECT_EQ(digest, ftpkit::FileDigest(down));
    EXPECT_EQ(c.size, getProgress.Bytes());
    EXPECT_EQ(100u, getProgress.Percent());
    EXPECT_TRUE(getProgress.Monotonic());
    // Of the three sizes only 100 MB gets in here; transfers of 0 or 1 byte have no steps in
    // between to see.
    if (c.size > 10 * ZOR_FtpClient::kFilePiece) {
        // The counters were seen moving, not only at the start and the end.
        EXPECT_GT(putProgress.Between(), 10u);
        EXPECT_GT(getProgress.Between(), 10u);
    }

    std::string memoryName = std::string("memory-") + c.name;
    // With size 0 this passes a valid pointer and no bytes, which is a proper upload of an empty
    // file, unlike the null buffer that is refused elsewhere.
    ASSERT_EQ(1, m_client.PutFile(data.data(), data.size(), memoryName.c_str()));
    EXPECT_EQ(digest, ftpkit::FileDigest(Remote(memoryName)));

    // The plain-variable form of the same download.
    uint64_t bytes = 99;
    // The start values 99, 99 and -1 would fail the checks below for each of the sizes, so they
    // prove that the call sets all three variables.
    uint32_t percent = 99;
    double rate = -1;
    ASSERT_EQ(1, m_client.GetFile(down.c_str(), memoryName.c_str(), &bytes, &percent, &rate));
    EXPECT_EQ(c.size, bytes);
    EXPECT_EQ(100u, percent);
    EXPECT_GE(rate, 0.0);
    EXPECT_EQ(digest, ftpkit::FileDigest(down));
}

// The function at the end forms the test names, such as Size100MB. GoogleTest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Sizes, FtpTransferTest,
                         ::testing::Values(SizeCase{"0B", 0}, SizeCase{"1B", 1}, SizeCase{"100MB", 100u * 1024 * 1024}),
                         [](const auto& info) { return std::string("Size") + info.param.name; });

TEST_F(FtpClientTest, WrongPasswordIsRefusedAndNeverReported) {
    ReportCapture reports;
    ZOR_FtpClient other;
    other.SetPort(s_server->Port());
    other.SetReplyTimeout(10000);
    EXPECT_EQ(0, other.Connect("127.0.0.1", kUser, "wrong-password-123"));
    EXPECT_EQ(0, other.IsConnected());
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::Connect: Login error."));
    // The failed login left nothing behind: the next Connect logs in for real.
    EXPECT_EQ(1, other.Connect("127.0.0.1", kUser, kPassword));
    EXPECT_EQ(1, other.IsConnected());
    // Runs after both logins, so it covers the reports of the refused one and of the successful
    // one.
    for (const std::string& text : reports.Texts()) {
        EXPECT_EQ(std::string::npos, text.find("wrong-password-123")) << text;
        EXPECT_EQ(std::string::npos, text.find(kPassword)) << text;
    }
}

TEST_F(FtpClientTest, UnknownUserAndClosedPortFail) {
    ZOR_FtpClient other;
    other.SetPort(s_server->Port());
    other.SetReplyTimeout(10000);
    EXPECT_EQ(0, other.Connect("127.0.0.1", "nobody", kPassword));
    ZOR_FtpClient closed;
    // Port 1 normally has no listener on the local host, so the failure comes from the connection
    // itself, before any login.
    closed.SetPort(1);
    ReportCapture reports;
    EXPECT_EQ(0, closed.Connect("127.0.0.1", kUser, kPassword));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::Connect: Unable to connect to FTP server 127.0.0.1"));
}

TEST_F(FtpClientTest, FoldersAreChangedAndReadAndFilesDeleted) {
    std::filesystem::create_directories(Remote("updates/korvell"));
    char dir[256] = "x";
    ASSERT_EQ(1, m_client.GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ("/", dir);
    ASSERT_EQ(1, m_client.SetRemoteDir("updates/korvell"));
    ASSERT_EQ(1, m_client.GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ("/updates/korvell", dir);
    char small[5] = "";
    // Five bytes hold four characters and the terminator, so /updates/korvell becomes /upd. A cut
    // path still counts as success, and the caller is not told of the cut.
    ASSERT_EQ(1, m_client.GetCurrentDir(small, sizeof small));
    EXPECT_STREQ("/upd", small);

    ASSERT_EQ(1, m_client.PutFile("abc", 3, "list.qzv"));
    EXPECT_EQ("abc", ReadFile(Remote("updates/korvell/list.qzv")));
    ASSERT_EQ(1, m_client.Delete("list.qzv"));
    EXPECT_FALSE(std::filesystem::exists(Remote("updates/korvell/list.qzv")));

    ReportCapture reports;
    EXPECT_EQ(0, m_client.Delete("list.qzv"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::Delete: Unable to delete file - list.qzv"));
    EXPECT_EQ(0, m_client.SetRemoteDir("/no/such/folder"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::SetRemoteDir: Unable to set remote directory - /no/such/folder"));
    // The refused change has left the session in its former folder.
    ASSERT_EQ(1, m_client.GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ("/updates/korvell", dir);
    uint64_t bytes = 0;
    // Null for percentage and rate is allowed, also when the transfer fails.
    EXPECT_EQ(0, m_client.GetFile(m_local.File("x").c_str(), "missing.bin", &bytes, nullptr, nullptr));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::GetFile: missing.bin - remote file not found"));
    EXPECT_EQ(0, m_client.PutFile(m_local.File("absent").c_str(), "x.bin", nullptr, nullptr, nullptr));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::PutFile: Invalid local file name - "));
    EXPECT_EQ(0, m_client.PutFile(nullptr, 5, "x.bin"));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::PutFile: Invalid data buffer"));
}

TEST_F(FtpClientTest, LineBreaksInArgumentsAreRefusedBeforeSending) {
    ftpkit::WriteFile(Remote("keep.bin"), "keep");
    ReportCapture reports;
    std::string local = m_local.File("l.bin");
    ftpkit::WriteFile(local, "data");
    // CR LF, LF alone and CR alone are all tried. Sent as they are, they could split one command
    // into two, and the second would delete keep.bin.
    const char* hostile[] = {"keep.bin\r\nDELE keep.bin", "keep.bin\nDELE keep.bin", "keep.bin\rDELE keep.bin"};
    for (const char* name : hostile) {
        EXPECT_EQ(0, m_client.Delete(name)) << name;
        EXPECT_EQ(0, m_client.SetRemoteDir(name)) << name;
        EXPECT_EQ(0, m_client.GetFile(local.c_str(), name, nullptr, nullptr, nullptr)) << name;
        EXPECT_EQ(0, m_client.PutFile(local.c_str(), name, nullptr, nullptr, nullptr)) << name;
        EXPECT_EQ(0, m_client.PutFile("x", 1, name)) << name;
    }
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::SendCommand: invalid argument of command DELE"));
    EXPECT_EQ("keep", ReadFile(Remote("keep.bin")));
    // The connection is still in step.
    char dir[64] = "";
    // Refused commands must leave no reply outstanding, otherwise this query would read an answer
    // that belongs to another command.
    EXPECT_EQ(1, m_client.GetCurrentDir(dir, sizeof dir));

    ZOR_FtpClient other;
    other.SetPort(s_server->Port());
    // Line breaks are refused in user, password and host alike, and so is a user name of 300
    // characters.
    EXPECT_EQ(0, other.Connect("127.0.0.1", "korvell\r\nSITE x", kPassword));
    EXPECT_EQ(0, other.Connect("127.0.0.1", kUser, "pw\r\nDELE keep.bin"));
    EXPECT_EQ(0, other.Connect("127.0.0.1\r\n", kUser, kPassword));
    EXPECT_EQ(0, other.Connect("127.0.0.1", std::string(300, 'u').c_str(), kPassword));
    EXPECT_EQ("keep", ReadFile(Remote("keep.bin")));
    for (const std::string& text : reports.Texts()) EXPECT_EQ(std::string::npos, text.find("pw\r")) << text;
}

TEST_F(FtpClientTest, ConfigObjectTravelsEnciphered) {
    ZOR_ConfigObj sent("UpdateList");
    sent.AddField("Product", "korvell-marker-text");
    sent.AddField("Version", uint32_t(1700));
    sent.AddField("Size", uint64_t(5000000000ull));
    ASSERT_EQ(1, m_client.PutConfig("list.qzv", "key-one", &sent));
    // Read from the server's disk and not through GetConfig, which would decipher it. The marker
    // text would show up here if the fields were stored as plain text.
    std::string stored = ReadFile(Remote("list.qzv"));
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(std::string::npos, stored.find("korvell-marker-text"));

    ZOR_ConfigObj back;
    ASSERT_EQ(1, m_client.GetConfig("list.qzv", "key-one", &back));
    EXPECT_TRUE(back.IsEqual(&sent));

    ReportCapture reports;
    ZOR_ConfigObj other("Untouched");
    // With the wrong key the call fails and the target gets no fields, so a caller never sees
    // half-read content.
    EXPECT_EQ(0, m_client.GetConfig("list.qzv", "key-two", &other));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::GetConfig: Unable to decrypt data buffer."));
    EXPECT_EQ(0u, other.GetFieldCount());
    // A missing file already fails at the size query, before there is anything to decrypt.
    EXPECT_EQ(0, m_client.GetConfig("none.qzv", "key-one", &other));
    EXPECT_TRUE(reports.Contains("ZOR_FtpClient::GetConfig: Cannot get file size"));
    // Still in step after the failures.
    ASSERT_EQ(1, m_client.GetConfig("list.qzv", "key-one", &back));
}

TEST_F(FtpClientTest, DisconnectEndsTheSessionAndOperationsThenFail) {
    EXPECT_EQ(1, m_client.Disconnect());
    EXPECT_EQ(0, m_client.IsConnected());
    // A second Disconnect has nothing left to end and still returns 1, so callers need not ask for
    // the state first.
    EXPECT_EQ(1, m_client.Disconnect());
    char dir[64] = "";
    EXPECT_EQ(0, m_client.GetCurrentDir(dir, sizeof dir));
    EXPECT_EQ(0, m_client.PutFile("x", 1, "x.bin"));
    EXPECT_EQ(1, m_client.Connect("127.0.0.1", kUser, kPassword));
    // Returns 1 with a password the server would refuse, which shows that an open session is kept
    // and no new login is made. To change the user, Disconnect has to come first.
    EXPECT_EQ(1, m_client.Connect("127.0.0.1", kUser, "ignored: already connected"));
    EXPECT_EQ(1, m_client.GetCurrentDir(dir, sizeof dir));
}
}  // namespace
