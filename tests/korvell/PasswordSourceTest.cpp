// The korvell program takes its passwords from a file or the environment, so
// that a script keeps them off its command line: the login to a real korvelld,
// and the SMTP login that the server checks against a real SMTP peer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include "peers/SmtpTestServer.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

const char* const kConnected = "Connected To: Korvell Server v1.7.18";
// The counterpart of kConnected: a wrong password must lead to this line and exit code 1, which
// sets it apart from a password that could not be read.
const char* const kRefused = "Korvell Server authentication failed.";

using Env = std::vector<std::pair<std::string, std::string>>;

// One run and its expected end. The variables in env are added to the client's own, and line must
// appear in the output.
struct Case {
    const char* title;
    std::vector<std::string> args;
    Env env;
    std::string line;
    int exitCode;
};

class PasswordSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        // The line ends are part of the test: "\n" here and "\r\n" below must both be dropped
        // before the password is used. Each stream is a temporary that closes at the end of its
        // statement, so the file is complete before chmod.
        std::ofstream(File("right")) << KorvelldProcess::kLogin << "\n";
        std::ofstream(File("right-crlf")) << KorvelldProcess::kLogin << "\r\n";
        std::ofstream(File("wrong")) << "wrong";
        // Opening the stream is enough to create a file of zero length.
        std::ofstream(File("empty"));
        // Mode 0600 keeps the warning about other readers out of these runs. The link test relies
        // on this for "right".
        chmod(File("right").c_str(), 0600);
        chmod(File("right-crlf").c_str(), 0600);
    }

    // The prefix keeps the test's files apart from the server's own names in the same folder.
    std::string File(const std::string& name) const { return m_server.File("secret-" + name); }

    // The port goes after the case's own arguments. In the case with no file name the program
    // therefore sees "-password_file -port N", and must not take "-port" for the name.
    KorvellCliResult Run(std::vector<std::string> args, const Env& extra = {}) {
        args.insert(args.end(), {"-port", std::to_string(m_server.ControlPort())});
        Env env = m_client.Environment();
        env.insert(env.end(), extra.begin(), extra.end());
        // The run is built here rather than through m_client.Run, so that it can carry the extra
        // variables and the time limit.
        return KorvellCliRun(m_client.Program(), env).Run(args, "", kRunMs);
    }

    // Ten seconds in milliseconds.
    static constexpr int kRunMs = 10000;  // a run that waits on a FIFO is killed

    void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            KorvellCliResult result = Run(c.args, c.env);
            EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
            EXPECT_EQ(result.MissingLine({c.line}), "") << result.output;
        }
    }

    // Built before and destroyed after the client, which holds a pointer to it.
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};

}  // namespace

TEST_F(PasswordSourceTest, LoginPasswordFromAFileOrTheEnvironment) {
    // Precedence is shown by giving the right password in one source and a wrong one in the other:
    // were KORVELL_PASSWORD to win over the option or the file, the run would end with kRefused
    // and 1. An option together with a file is not ranked but refused.
    const std::vector<Case> cases = {
        {"file", {"-monitors", "-password_file", File("right")}, {}, kConnected, 0},
        {"file with CR LF", {"-monitors", "-password_file", File("right-crlf")}, {}, kConnected, 0},
        {"wrong file", {"-monitors", "-password_file", File("wrong")}, {}, kRefused, 1},
        {"variable", {"-monitors"}, {{"KORVELL_PASSWORD", KorvelldProcess::kLogin}}, kConnected, 0},
        {"wrong variable", {"-monitors"}, {{"KORVELL_PASSWORD", "wrong"}}, kRefused, 1},
        {"the option before the variable",
         {"-monitors", "-password", KorvelldProcess::kLogin},
         {{"KORVELL_PASSWORD", "wrong"}},
         kConnected,
         0},
        {"the file before the variable",
         {"-monitors", "-password_file", File("right")},
         {{"KORVELL_PASSWORD", "wrong"}},
         kConnected,
         0},
        {"option and file",
         {"-monitors", "-password", "x", "-password_file", File("right")},
         {},
         "Give either -password or -password_file, not both.",
         1},
        {"no file name", {"-monitors", "-password_file"}, {}, "The file name of -password_file is missing.", 1},
        {"missing file",
         {"-monitors", "-password_file", File("none")},
         {},
         "Cannot read the file of -password_file - " + File("none") + ": No such file or directory",
         1},
        {"empty file",
         {"-monitors", "-password_file", File("empty")},
         {},
         "The file of -password_file is empty - " + File("empty"),
         1},
    };
    ExpectCases(cases);
}

TEST_F(PasswordSourceTest, SmtpPasswordFromAFileOrTheEnvironment) {
    SmtpTestServer smtp;
    // The peer accepts only this user and password, so "updated" means that the server really
    // logged in with what the program passed on.
    ASSERT_TRUE(smtp.Start(SmtpTestServer::Tls::None, "bob:s3cret")) << smtp.Error();
    std::ofstream(File("smtp")) << "s3cret\n";
    const std::vector<std::string> setup = {
        "-setup_smtp_server",        "-smtp_server", "127.0.0.1", "-smtp_port",
        std::to_string(smtp.Port()), "-smtp_user",   "bob",       "-smtp_source_address",
        "korvell@example.com"};
    // Works on a copy of the shared arguments, so no case inherits another's options.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = setup;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // All cases run against one server, in this order. The first two have already set up SMTP with
    // a password, yet a later run that gives none must still be refused.
    const std::vector<Case> cases = {
        {"file", with({"-smtp_password_file", File("smtp")}), {}, "SMTP Server configuration updated.", 0},
        {"variable", with({}), {{"KORVELL_SMTP_PASSWORD", "s3cret"}}, "SMTP Server configuration updated.", 0},
        {"wrong file", with({"-smtp_password_file", File("wrong")}), {}, "Cannot setup SMTP server.*", 1},
        {"option and file",
         with({"-smtp_password", "x", "-smtp_password_file", File("smtp")}),
         {},
         "Give either -smtp_password or -smtp_password_file, not both.",
         1},
        // The login password's variable is not the SMTP one.
        {"only the login variable",
         with({}),
         {{"KORVELL_PASSWORD", KorvelldProcess::kLogin}},
         "SMTP password is missing.",
         1},
    };
    ExpectCases(cases);
}

TEST_F(PasswordSourceTest, APasswordFileMustBeARegularFileOnlyItsOwnerReads) {
    // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // until the time limit kills the run.
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    std::ofstream(File("shared")) << KorvelldProcess::kLogin << "\n";
    // Set explicitly, as the umask decides the mode of a new file and the warning below quotes
    // 0644.
    ASSERT_EQ(chmod(File("shared").c_str(), 0644), 0);
    // The target has mode 0600 while a link on Linux shows 0777 itself. That this case expects no
    // warning means the mode is taken from the target.
    ASSERT_EQ(symlink(File("right").c_str(), File("link").c_str()), 0);
    const std::string warning = "Warning: other users may read the file of -password_file - " + File("shared") +
                                " (mode 0644): chmod 600 it.";
    struct Refusal {
        const char* title;
        std::string file;
        std::string line;
        int exitCode;
        bool warned;
    };
    // /dev/zero can be read but never ends, so reading it to the end as a password would not
    // finish.
    const std::vector<Refusal> cases = {
        {"a FIFO is refused, not waited on", File("fifo"),
         "The file of -password_file is not a regular file - " + File("fifo"), 1, false},
        {"a device is refused", "/dev/zero", "The file of -password_file is not a regular file - /dev/zero", 1, false},
        {"a file others may read is taken with a warning", File("shared"), kConnected, 0, true},
        {"a link to the owner's own file is followed", File("link"), kConnected, 0, false},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.title);
        KorvellCliResult result = Run({"-monitors", "-password_file", c.file});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ(result.MissingLine({c.line}), "") << result.output;
        // Compared in both directions, so a needless warning fails too. The exact text is checked
        // only where one is due.
        EXPECT_EQ(result.Contains("Warning: other users may read"), c.warned) << result.output;
        if (c.warned) {
            EXPECT_TRUE(result.Contains(warning)) << result.output;
        }
    }
}
