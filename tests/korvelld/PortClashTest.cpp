// The command server and the web console never get one port: the ports page
// and the command port refuse port settings that give both the same port at
// a start, even while the command line's ports hide the clash. Port settings
// a start could not use are refused alike by both, with the same words, and
// nothing of them is stored; the server's own ports and an unchanged
// configuration are taken. A real korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "model/ZOR_KvlConfigUser.h"
#include "peers/HeldPort.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// The same words are expected on the ports page, in the log line of SetUserConfig and in the log
// of a refused start.
constexpr const char* kClash = "The control port and the web access port must not be the same.";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One choice of ports and the answer it must get. The defaults of the last two fields let the
// clash cases give five values only: {"both custom", true, free, true, free} gets kClash and is
// also posted to the page.
struct PortCase {
    const char* title;
    bool useControl;
    uint16_t control;
    bool useWeb;
    uint16_t web;
    std::string refusal = kClash;
    bool onThePage = true;  // the page reads a posted 0 as the default port
};

// The server runs on ports from its command line, which do not clash, so a refusal can only come
// from looking at the ports the settings would give at a later start.
TEST(PortClashTest, ThePortsPageAndTheCommandPortRefuseOnePortForBoth) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    const uint16_t free = KorvelldProcess::FreePort();
    // This is the port the settings stand for while the custom control port is off. It is asked
    // from the product, because server.ControlPort() gives the command line's port here.
    const uint16_t productControl = ZOR_GetServerControlPort(ZOR_PRODUCT_KORVELL_SERVER);
    // In the first case both numbers are the same free port. In the second the control port is not
    // custom and so is productControl, the number the web access port is set to.
    const PortCase cases[] = {
        {"both custom", true, free, true, free},
        {"the web console on the product's control port", false, 0, true, productControl},
    };
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The second case posts 0 for the control port, which the page reads as the default port;
        // that makes the clash visible to the page as well.
        SettingsForm form({{"control_port", std::to_string(c.control)}, {"web_access_port", std::to_string(c.web)}});
        if (c.useControl) form = form.With("use_control_port", "on");
        if (c.useWeb) form = form.With("use_web_access_port", "on");
        std::string page = web.PostWithSid("/setup_ports", form.Body()).Body();
        EXPECT_NE(page.find(kClash), std::string::npos) << page;

        ZOR_KvlConfigUser user(&product);
        // Fetched after the page has refused, so the two flags below, still 0, show that the post
        // stored nothing.
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        EXPECT_EQ(user.GetUseCustomControlPort(), 0);
        EXPECT_EQ(user.GetUseCustomWebAccessPort(), 0);
        user.SetUseCustomControlPort(c.useControl);
        // The 0 of the second case is meant for the page; here the stored control port is left as
        // it is.
        if (c.useControl) user.SetServerControlPort(c.control);
        user.SetUseCustomWebAccessPort(c.useWeb);
        user.SetWebAccessPort(c.web);
        EXPECT_FALSE(client->SetUserConfig(&user));
        std::string log = server.NewLog();
        // The prefix tells the refusal of SetUserConfig from the same words logged for another
        // reason.
        EXPECT_NE(log.find(std::string("SetUserConfig: ") + kClash), std::string::npos) << log;
    }
    // Two ports are taken.
    SettingsForm two({{"use_control_port", "on"},
                      {"control_port", std::to_string(free)},
                      {"use_web_access_port", "on"},
                      {"web_access_port", std::to_string(server.WebPort())}});
    // This only rules out the clash words; that the post was taken is shown by the stored port
    // read below.
    EXPECT_EQ(web.PostWithSid("/setup_ports", two.Body()).Body().find(kClash), std::string::npos);
    ZOR_KvlConfigUser user(&product);
    ASSERT_TRUE(client->GetUserConfig(&product, &user));
    // The control port is a new number, so finding it stored proves that the page's post went
    // through.
    EXPECT_EQ(user.GetServerControlPort(), free);
}

// One port given for both on the command line: refused at the start, before either listens.
TEST(PortClashTest, OnePortForBothOnTheCommandLineIsRefusedAtTheStart) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    const std::string port = std::to_string(KorvelldProcess::FreePort());
    KorvelldProcess::Options options;
    // The two arguments below must be the only ports given, or the added ones would stand beside
    // them.
    options.addPorts = false;
    // This server never becomes ready, so Start must not wait for the ready line.
    options.waitReady = false;
    options.args = {"-control_port", port, "-web_access_port", port};
    ASSERT_TRUE(server.Start(options));
    // The process ends by itself with code 1; no signal is sent.
    EXPECT_EQ(server.WaitExit(), 1) << server.NewLog();
    const std::string log = server.NewLog();
    EXPECT_NE(log.find(kClash), std::string::npos) << log;
    // A ready line would mean that the start got past the check.
    EXPECT_EQ(log.find(KorvelldProcess::kReadyLine), std::string::npos) << log;
}

// The server runs on its product's ports, so that the settings' ports are the ones a start uses.
class PortChoiceTest : public ::testing::Test {
protected:
    // The order matters: the server must be up before the client connects and the console logs in,
    // and each step stops the set-up when it fails.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.StartOnProductPorts()) << server.NewLog();
        client = server.Connect();
        ASSERT_TRUE(client);
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // Gives a fresh copy of what the server holds with each call. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ZOR_KvlConfigUser> Stored() {
        auto user = std::make_unique<ZOR_KvlConfigUser>(&product);
        EXPECT_TRUE(client->GetUserConfig(&product, user.get()));
        return user;
    }

    KorvelldProcess server;
    std::unique_ptr<ZOR_KorvellInterface> client;
    // Built before SetUp runs, from the port number the server object already knows; nothing
    // connects until Login.
    WebConsole web{server.WebPort()};
    ZOR_IxoConfig product{ZOR_PRODUCT_KORVELL_SERVER};
};

TEST_F(PortChoiceTest, ThePortsPageAndSetUserConfigRefuseTheSamePortsInTheSameWords) {
    HeldPort held(KorvelldProcess::FreePort());
    ASSERT_NE(held.Port(), 0);
    const uint16_t busy = held.Port(), control = server.ControlPort(), webPort = server.WebPort();
    // The two cases with port 0 test the number itself, the two with busy test the opening, and
    // the last one compares the ports. Each has only one thing wrong, so its refusal is not hidden
    // by another.
    const std::vector<PortCase> cases = {
        {"control port 0", true, 0, false, webPort, "The control port number is invalid.", false},
        {"web access port 0", false, control, true, 0, "The web access port number is invalid.", false},
        {"a held control port", true, busy, false, webPort,
         "The control port " + std::to_string(busy) + " cannot be opened", true},
        {"a held web access port", false, control, true, busy,
         "The web access port " + std::to_string(busy) + " cannot be opened", true},
        {"the web access port on the control port", false, control, true, control,
         "The control port and the web access port must not be the same.", true},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Cases with a 0 skip the page, where it stands for the default port and is no error.
        if (c.onThePage) {
            SettingsForm form(
                {{"control_port", std::to_string(c.control)}, {"web_access_port", std::to_string(c.web)}});
            if (c.useControl) form = form.With("use_control_port", "on");
            if (c.useWeb) form = form.With("use_web_access_port", "on");
            const std::string page = web.PostWithSid("/setup_ports", form.Body()).Body();
            EXPECT_TRUE(Contains(page, c.refusal)) << page;
        }
        // A new copy for each case, so that ports refused in the case before are not carried
        // along.
        auto user = Stored();
        user->SetUseCustomControlPort(c.useControl);
        user->SetServerControlPort(c.control);
        user->SetUseCustomWebAccessPort(c.useWeb);
        user->SetWebAccessPort(c.web);
        EXPECT_FALSE(client->SetUserConfig(user.get()));
        // The client only learns that the call failed; the reason is looked up in the server's
        // log.
        EXPECT_TRUE(Contains(server.NewLog(), "SetUserConfig: " + c.refusal)) << server.NewLog();

        auto kept = Stored();
        EXPECT_EQ(kept->GetUseCustomControlPort(), 0);
        EXPECT_EQ(kept->GetUseCustomWebAccessPort(), 0);
        // The numbers are compared as well as the flags, since a refused number could be kept
        // while its flag stays off.
        EXPECT_EQ(kept->GetServerControlPort(), control);
        EXPECT_EQ(kept->GetWebAccessPort(), webPort);
    }
}

// Taking the server's own ports matters because the server holds them itself while it checks the
// settings.
TEST_F(PortChoiceTest, TheServersOwnPortsAndAnUnchangedConfigurationAreTaken) {
    const uint16_t control = server.ControlPort(), webPort = server.WebPort();
    EXPECT_TRUE(client->SetUserConfig(Stored().get())) << server.NewLog();

    const SettingsForm own({{"use_control_port", "on"},
                            {"control_port", std::to_string(control)},
                            {"use_web_access_port", "on"},
                            {"web_access_port", std::to_string(webPort)}});
    // On success the page offers the restart link, which a refusal would replace with its words.
    EXPECT_TRUE(Contains(web.PostWithSid("/setup_ports", own.Body()).Body(), "restart_server?sid="));
    auto kept = Stored();
    EXPECT_EQ(kept->GetUseCustomControlPort(), 1);
    EXPECT_EQ(kept->GetUseCustomWebAccessPort(), 1);

    // Back to the product's ports (the same ones), and the custom ones again.
    kept->SetUseCustomControlPort(0);
    kept->SetUseCustomWebAccessPort(0);
    EXPECT_TRUE(client->SetUserConfig(kept.get())) << server.NewLog();
    // The numbers are the same for product and custom ports here, so only the flag shows that the
    // change was stored.
    EXPECT_EQ(Stored()->GetUseCustomControlPort(), 0);
    kept->SetUseCustomControlPort(1);
    kept->SetUseCustomWebAccessPort(1);
    EXPECT_TRUE(client->SetUserConfig(kept.get())) << server.NewLog();
    EXPECT_EQ(Stored()->GetUseCustomControlPort(), 1);
    // The same call as at the start, now with custom ports that are the server's own.
    EXPECT_TRUE(client->SetUserConfig(Stored().get())) << server.NewLog();
}

}  // namespace
