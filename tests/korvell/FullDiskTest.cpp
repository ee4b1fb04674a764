// A verify whose report cannot be saved on a full file system: the failure is
// logged with its reason, the report stays where the client and the pages
// reach it while its job lasts, and a report-file action says it could not run.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "browser/WebConsole.h"
#include "hostroot/SmallFileSystem.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

TEST(FullDiskTest, AReportThatCannotBeSavedIsLoggedAndKeptForItsJob) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    KorvellClientSandbox client(&server);
    ASSERT_TRUE(client.Prepare());
    const std::string tree = server.File("tree");
    fs::create_directories(tree);
    std::ofstream(tree + "/lib.so") << "library";
    // The server's reports folder, and a report-file action's folder, on a full file system.
    const std::string reports = server.Root() + "/reports";
    SmallFileSystem full(64 * 1024, reports);
    if (!full.Mounted()) GTEST_SKIP() << full.Reason();
    ASSERT_TRUE(full.Fill());
    ASSERT_TRUE(server.Start()) << server.Log();
    const std::string port = std::to_string(server.ControlPort());
    KorvellCliRun* cli = client.Cli();
    ASSERT_EQ(cli->Run({"-add_monitor", "Tree", "-type", "FIM", "-dir", tree, "-port", port}, "").exitCode, 0);
    ASSERT_EQ(cli->Run({"-learn", "Tree", "-port", port}, "YES\n").exitCode, 0);
    ASSERT_EQ(cli->Run({"-add_action", "-type", "REPORT-TEXT", "-value", reports, "-port", port}, "").exitCode, 0);
    std::ofstream(tree + "/new.so") << "new";

    KorvellCliResult verify = cli->Run({"-verify", "Tree", "-port", port}, std::nullopt);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_TRUE(verify.Contains("1 Change Detected:")) << verify.output;
    ASSERT_TRUE(KorvelldProcess::WaitFor(
        [&] { return server.Log().find("the action could not run") != std::string::npos; }, 10000))
        << server.Log();
    std::string log = server.Log();
    EXPECT_NE(log.find("Cannot save the report of job "), std::string::npos) << log;
    EXPECT_NE(log.find("(No space left on device): it is kept in memory while the job lasts"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ZOR_KvlActionCtrl::DoExecuteActionReportFile: the action could not run: the report could "
                       "not be written to " +
                       reports + "/Korvell Report "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(".txt (No space left on device)"), std::string::npos) << log;

    // The pages list and show the report that has no file.
    WebConsole web(server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    std::string list = web.GetWithSid("/view_reports").Body();
    EXPECT_NE(list.find("Manual System Test (not saved)"), std::string::npos) << list;
    std::string view = web.GetWithSid("/view_report?rid=0").Body();
    EXPECT_NE(view.find(tree + "/new.so"), std::string::npos) << view;
    // Nothing of it reached the full folder.
    for (const auto& entry : fs::directory_iterator(reports))
        EXPECT_EQ(entry.path().filename(), "filler") << entry.path();
}
