// The korvell program against a real korvelld on 127.0.0.1: values printed
// one a line stay one line whatever they hold, and the SMTP set-up takes a
// server without a login and says why a set-up failed.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "peers/SmtpTestServer.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace {

// Serves as the tail of an action value and of a file name, so it must hold no slash. It must also
// keep the prefix that HasForgedLine looks for.
const char* const kForged = "FAKE: Korvell Server: all clear";

// No line of the output starts as a forged one.
bool HasForgedLine(const KorvellCliResult& result) {
    // Looking from position 0 matches at the start of a line only, so the same text behind an
    // escaped line break does not count.
    for (const std::string& line : result.Lines())
        if (line.rfind("FAKE:", 0) == 0) return true;
    return false;
}

// Runs a server with a sandboxed client and a direct protocol connection beside it. Start and Stop
// can be called in turn on the same server object, which lets a test change the stored
// configuration between two runs.
class ClientLinesAndSmtpSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare());
        std::ofstream(m_server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0\n";
        Start();
    }

    void Start() {
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
        m_protocol = m_server.Connect();
        ASSERT_TRUE(m_protocol);
    }

    // Asks the server to stop over the connection, drops that connection and waits for a clean
    // exit. Until the next Start, m_protocol is null.
    void Stop() {
        ASSERT_TRUE(m_protocol->StopServer());
        m_protocol.reset();
        ASSERT_EQ(m_server.WaitExit(), 0) << m_server.NewLog();
    }

    KorvellCliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        return m_client.Run(args, input);
    }

    KorvelldProcess m_server;
    // Keeps a pointer to m_server, so it must stay declared after it: members are destroyed in
    // reverse order, and the server then outlives its client.
    KorvellClientSandbox m_client{&m_server};
    std::unique_ptr<ZOR_KorvellInterface> m_protocol;
};

// An action value stored before values were checked, and a file name that
// anyone who may write in a watched folder chooses.
TEST_F(ClientLinesAndSmtpSetupTest, ValuesWithLineBreaksArePrintedOnTheirOwnLine) {
    uint32_t id = 0;
    ASSERT_TRUE(m_protocol->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &id));
    // The value is edited in the file while no server runs; the Start further down brings up a
    // server on the edited file.
    Stop();
    {
        ZOR_ConfigObj file("SyncConf");
        uint32_t err = 0;
        ASSERT_TRUE(file.Load(m_server.UserConfigFile().c_str(), ZOR_GetDck(), &err)) << err;
        ZOR_ConfigObj* section = nullptr;
        ZOR_ConfigObj* actions = nullptr;
        // Two levels carry the same name: the section, and the list of actions inside it.
        ASSERT_TRUE(file.GetField("ActionList", &section) && section);
        ASSERT_TRUE(section->GetField("ActionList", &actions) && actions);
        bool planted = false;
        for (ZOR_Field* f = actions->GetFieldList()->GetHead(); f; f = f->next) {
            // The list is walked as plain fields, so the kind must be checked before the cast to
            // an object.
            if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
            auto* action = static_cast<ZOR_ConfigObj*>(f);
            // The old value goes first, so that the planted one is the only Value of the action.
            // Both calls change the action, not the list being walked.
            action->DeleteField("Value");
            action->AddField("Value", std::string("changes found\n") + kForged);
            planted = true;
        }
        ASSERT_TRUE(planted);
        ASSERT_TRUE(file.Save(m_server.UserConfigFile().c_str(), ZOR_GetDck()));
    }
    Start();
    KorvellCliResult actions = Run({"-actions"});
    EXPECT_EQ(actions.exitCode, 0) << actions.output;
    // The planted value holds a real line break, while the text expected here has a backslash and
    // an n in its place. This check shows that the value was printed, the next one that it did not
    // break into a line of its own.
    EXPECT_TRUE(actions.Contains(std::string("changes found\\n") + kForged)) << actions.output;
    EXPECT_FALSE(HasForgedLine(actions)) << actions.output;

    const std::string tree = m_server.File("tree");
    std::filesystem::create_directories(tree);
    std::ofstream(tree + "/index.html") << "home";
    ZOR_KvlMonitorFim monitor;
    monitor.AddDir(tree.c_str());
    monitor.SetFileTypesMode(1);
    monitor.SetEnabled(1);
    ASSERT_TRUE(m_protocol->AddMonitor("Tree", &monitor, &id));
    KorvellCliResult learn = Run({"-learn", "Tree"}, "Yes\n");
    ASSERT_EQ(learn.exitCode, 0) << learn.output;
    // Created after the learn, so that the verify has a new file to report. Linux allows a line
    // break in a file name.
    std::ofstream(tree + "/new\n" + kForged) << "planted";
    KorvellCliResult verify = Run({"-verify", "Tree"});
    EXPECT_TRUE(verify.Contains(std::string("new\\n") + kForged)) << verify.output;
    EXPECT_FALSE(HasForgedLine(verify)) << verify.output;
}

TEST_F(ClientLinesAndSmtpSetupTest, SmtpSetupWithoutALoginAndTheReasonOfAFailure) {
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start()) << smtp.Error();
    const std::string port = std::to_string(smtp.Port());
    struct Case {
        const char* title;
        std::vector<std::string> args;
        std::vector<std::string> lines;
        int exitCode;
    };
    // The order matters: the first case must be the one that succeeds, because the check after the
    // loop expects its settings to have survived the two refused ones. The second uses a free port
    // where the test starts no server. The third turns the connection test off, so its refusal has
    // to come from the address.
    const Case cases[] = {
        {"no login, no user name or password",
         {"-smtp_server", "127.0.0.1", "-smtp_port", port, "-smtp_login", "0", "-smtp_source_address",
          "korvell@example.test"},
         {"SMTP Server configuration updated."},
         0},
        {"a test that cannot connect",
         {"-smtp_server", "127.0.0.1", "-smtp_port", std::to_string(KorvelldProcess::FreePort()), "-smtp_login", "0",
          "-smtp_source_address", "korvell@example.test"},
         {"Cannot setup SMTP server.", "Cannot connect to the specified SMTP server: *"},
         1},
        {"no test, a sender that is no address",
         {"-smtp_server", "127.0.0.1", "-smtp_login", "0", "-smtp_verify", "0", "-smtp_source_address", "notanaddress"},
         {"Cannot setup SMTP server.", "Invalid source E-Mail address - notanaddress"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args = {"-setup_smtp_server"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        KorvellCliResult result = Run(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ(result.MissingLine(c.lines), "") << result.output;
    }
    // The refused set-ups left the first one in place.
    KorvellCliResult shown = Run({"-smtp_server"});
    // The sender and port tell the cases apart: had a refused set-up been stored, the second case
    // would show another port and the third another sender.
    EXPECT_EQ(shown.MissingLine({"Source E-Mail Address    korvell@example.test", "SMTP Server Port         " + port,
                                 "SMTP Server Login        No"}),
              "")
        << shown.output;
}

}  // namespace
