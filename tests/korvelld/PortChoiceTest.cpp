// Port settings a start could not use are refused alike by the ports page and
// by SetUserConfig, with the same words, and nothing of them is stored; the
// server's own ports and an unchanged configuration are taken. The server
// runs on its product's ports (no port options), so that the settings' ports
// are the ones a start uses.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "model/ZOR_KvlConfigUser.h"
#include "peers/HeldPort.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One choice of ports, given first to the page and then to SetUserConfig, with the words both must
// answer.
struct PortCase {
    const char* title;
    bool useControl;
    uint16_t control;
    bool useWeb;
    uint16_t web;
    std::string refusal;  // empty: taken
    bool onThePage;       // the page reads a posted 0 as the default port
};

// Every test gets a server of its own, a connected client and a web console that is logged in, so
// settings stored by one test do not reach the next.
class PortChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        // No port goes on the command line once addPorts is off, so the product configuration has
        // to be in place before the start.
        ASSERT_TRUE(server.WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER, "korvelld", true));
        KorvelldProcess::Options options;
        options.addPorts = false;
        ASSERT_TRUE(server.Start(options)) << server.NewLog();
        client = server.Connect();
        ASSERT_TRUE(client);
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // Fetches the settings from the server anew, so that a test compares what is stored and not
    // its own copy. A failed fetch fails the test but still returns an object, so callers need no
    // null check.
    std::unique_ptr<ZOR_KvlConfigUser> Stored() {
        auto user = std::make_unique<ZOR_KvlConfigUser>(&product);
        EXPECT_TRUE(client->GetUserConfig(&product, user.get()));
        return user;
    }

    KorvelldProcess server;
    std::unique_ptr<ZOR_KorvellInterface> client;
    // This is set up with the fixture, before SetUp starts the server, and reads the port from the
    // server member; server therefore has to stay declared above it.
    WebConsole web{server.WebPort()};
    ZOR_IxoConfig product{ZOR_PRODUCT_KORVELL_SERVER};
};

TEST_F(PortChoiceTest, ThePortsPageAndSetUserConfigRefuseTheSamePortsInTheSameWords) {
    // The port stays held until the test ends, so both the page and SetUserConfig find it busy.
    HeldPort held(KorvelldProcess::FreePort());
    // Port 0 would turn the held port cases into invalid number cases, with other words.
    ASSERT_NE(held.Port(), 0);
    const uint16_t busy = held.Port(), control = server.ControlPort(), webPort = server.WebPort();
    // In the last case only the web access port is custom. The control port then is the product's
    // own, which is the same number, so the two clash although one box is off.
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
        // A posted 0 means the default port to the page and would not be refused there, so those
        // cases go to SetUserConfig alone.
        if (c.onThePage) {
            SettingsForm form(
                {{"control_port", std::to_string(c.control)}, {"web_access_port", std::to_string(c.web)}});
            // A box is sent only when it is on, as a browser does; the text fields are sent in
            // either case.
            if (c.useControl) form = form.With("use_control_port", "on");
            if (c.useWeb) form = form.With("use_web_access_port", "on");
            const std::string page = web.PostWithSid("/setup_ports", form.Body()).Body();
            EXPECT_TRUE(Contains(page, c.refusal)) << page;
        }
        // Starting from the stored settings leaves the port fields as the only difference, so a
        // refusal can only be about them.
        auto user = Stored();
        user->SetUseCustomControlPort(c.useControl);
        user->SetServerControlPort(c.control);
        user->SetUseCustomWebAccessPort(c.useWeb);
        user->SetWebAccessPort(c.web);
        EXPECT_FALSE(client->SetUserConfig(user.get()));
        EXPECT_TRUE(Contains(server.NewLog(), "SetUserConfig: " + c.refusal)) << server.NewLog();

        // Read after both attempts, so one check covers the page and SetUserConfig: custom ports
        // still off, both numbers as before.
        auto kept = Stored();
        EXPECT_EQ(kept->GetUseCustomControlPort(), 0);
        EXPECT_EQ(kept->GetUseCustomWebAccessPort(), 0);
        EXPECT_EQ(kept->GetServerControlPort(), control);
        EXPECT_EQ(kept->GetWebAccessPort(), webPort);
    }
}

// The settings go from unchanged to custom, back to the product's ports, to custom again and then
// unchanged once more, and each step must be taken.
TEST_F(PortChoiceTest, TheServersOwnPortsAndAnUnchangedConfigurationAreTaken) {
    const uint16_t control = server.ControlPort(), webPort = server.WebPort();
    // The server itself is listening on these ports, so merely trying to open them would find them
    // busy; they must be accepted all the same.
    EXPECT_TRUE(client->SetUserConfig(Stored().get())) << server.NewLog();

    const SettingsForm own({{"use_control_port", "on"},
                            {"control_port", std::to_string(control)},
                            {"use_web_access_port", "on"},
                            {"web_access_port", std::to_string(webPort)}});
    EXPECT_TRUE(Contains(web.PostWithSid("/setup_ports", own.Body()).Body(), "restart_server?sid="));
    auto kept = Stored();
    EXPECT_EQ(kept->GetUseCustomControlPort(), 1);
    EXPECT_EQ(kept->GetUseCustomWebAccessPort(), 1);

    // Back to the product's ports (the same ones), and the custom ones again.
    kept->SetUseCustomControlPort(0);
    kept->SetUseCustomWebAccessPort(0);
    EXPECT_TRUE(client->SetUserConfig(kept.get())) << server.NewLog();
    // Read back from the server, since a true result alone does not show what was stored.
    EXPECT_EQ(Stored()->GetUseCustomControlPort(), 0);
    kept->SetUseCustomControlPort(1);
    kept->SetUseCustomWebAccessPort(1);
    EXPECT_TRUE(client->SetUserConfig(kept.get())) << server.NewLog();
    EXPECT_EQ(Stored()->GetUseCustomControlPort(), 1);
    // Unchanged again, this time with the custom ports switched on.
    EXPECT_TRUE(client->SetUserConfig(Stored().get())) << server.NewLog();
}

}  // namespace
