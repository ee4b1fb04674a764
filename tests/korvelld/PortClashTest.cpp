// The command server and the web console never get one port: the ports page
// and the command port refuse port settings that give both the same port at
// a start, even while the command line's ports hide the clash. A real
// korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "base/libixo.h"
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "model/ZOR_KvlConfigUser.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

constexpr const char* kClash = "The control port and the web access port must not be the same.";

struct PortCase {
    const char* title;
    bool useControl;
    uint16_t control;
    bool useWeb;
    uint16_t web;
};

TEST(PortClashTest, ThePortsPageAndTheCommandPortRefuseOnePortForBoth) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    ASSERT_TRUE(server.Start()) << server.NewLog();
    auto client = server.Connect();
    ASSERT_TRUE(client);
    WebConsole web(server.WebPort());
    ASSERT_EQ(web.Login().size(), 32u);
    const uint16_t free = KorvelldProcess::FreePort();
    const uint16_t productControl = ZOR_GetServerControlPort(ZOR_PRODUCT_KORVELL_SERVER);
    const PortCase cases[] = {
        {"both custom", true, free, true, free},
        {"the web console on the product's control port", false, 0, true, productControl},
    };
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.title);
        SettingsForm form({{"control_port", std::to_string(c.control)}, {"web_access_port", std::to_string(c.web)}});
        if (c.useControl) form = form.With("use_control_port", "on");
        if (c.useWeb) form = form.With("use_web_access_port", "on");
        std::string page = web.PostWithSid("/setup_ports", form.Body()).Body();
        EXPECT_NE(page.find(kClash), std::string::npos) << page;

        ZOR_KvlConfigUser user(&product);
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        EXPECT_EQ(user.GetUseCustomControlPort(), 0);
        EXPECT_EQ(user.GetUseCustomWebAccessPort(), 0);
        user.SetUseCustomControlPort(c.useControl);
        if (c.useControl) user.SetServerControlPort(c.control);
        user.SetUseCustomWebAccessPort(c.useWeb);
        user.SetWebAccessPort(c.web);
        EXPECT_FALSE(client->SetUserConfig(&user));
        std::string log = server.NewLog();
        EXPECT_NE(log.find(std::string("SetUserConfig: ") + kClash), std::string::npos) << log;
    }
    // Two ports are taken.
    SettingsForm two({{"use_control_port", "on"},
                      {"control_port", std::to_string(free)},
                      {"use_web_access_port", "on"},
                      {"web_access_port", std::to_string(server.WebPort())}});
    EXPECT_EQ(web.PostWithSid("/setup_ports", two.Body()).Body().find(kClash), std::string::npos);
    ZOR_KvlConfigUser user(&product);
    ASSERT_TRUE(client->GetUserConfig(&product, &user));
    EXPECT_EQ(user.GetServerControlPort(), free);
}

// One port given for both on the command line: refused at the start, before either listens.
TEST(PortClashTest, OnePortForBothOnTheCommandLineIsRefusedAtTheStart) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    const std::string port = std::to_string(KorvelldProcess::FreePort());
    KorvelldProcess::Options options;
    options.addPorts = false;
    options.waitReady = false;
    options.args = {"-control_port", port, "-web_access_port", port};
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(server.WaitExit(), 1) << server.NewLog();
    const std::string log = server.NewLog();
    EXPECT_NE(log.find(kClash), std::string::npos) << log;
    EXPECT_EQ(log.find(KorvelldProcess::kReadyLine), std::string::npos) << log;
}

}  // namespace
