// The monitor pages, the monitor setup form of each kind and the message
// console driven by chromium against a real korvelld over a prepared host root.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "browser/BrowserScript.h"
#include "hostroot/PreparedHostRoot.h"
#include "programs/KorvelldProcess.h"

namespace {

TEST(BrowserMonitorPagesTest, EachKindThroughTheFormsLearnVerifyAndMessages) {
    PreparedHostRoot root;
    ASSERT_TRUE(root.Ok());
    // What the monitors of each kind would read of this host.
    root.Write("srv/www/index.html", "<p>start</p>");
    root.Write("srv/www/app.conf", "mode=1\n");
    root.Write("srv/www/cache/tmp.bin", "scratch");
    root.Write("proc/modules", "alpha 16384 0 - Live 0x0\n");
    root.Write(
        "proc/net/protocols",
        "protocol  size sockets  memory press maxhdr  slab module     cl co di ac io in de sh ss gs se re sp bi br "
        "ha uh gp em\nTCP        2304      1       2   no     320   yes  kernel      y  y  y  y  y  y  y  y  y  y  "
        "y  y  y  n  y  y  y  y  y\n");
    root.Write("var/lib/dpkg/status", "Package: demo\nStatus: install ok installed\nVersion: 1.0\nMaintainer: Me\n\n");
    root.Write("etc/systemd/system/demo.service", "[Unit]\nDescription=Demo\n[Service]\nExecStart=/bin/true\n");

    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvelldOptions options;
    options.env = {{"KORVELL_HOST_ROOT", root.Path()}};
    ASSERT_TRUE(server.Start(options)) << server.NewLog();

    std::string shots = std::string(KORVELL_BINARY_DIR) + "/web-tests/screenshots";
    std::filesystem::create_directories(shots);
    auto result = RunBrowserScript("monitor_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_WWW", root.HostPath("srv/www")},
                                    {"KORVELL_SCREENSHOTS", shots}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
}

}  // namespace
