// Runs of blanks in names, as chromium renders the HTML report file and the
// web console's report view of a real korvelld.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "browser/BrowserScript.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/FileMonitorClient.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class ReportBlanksBrowserTest : public FileMonitorClientTest {
protected:
    // The server with the monitor "Tree" of folder (every file, also those
    // without an extension) and an HTML report action; learned.
    void StartAndLearn(const std::string& folder) {
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        ZOR_KvlMonitorFim monitor;
        monitor.SetFileTypesMode(1);
        ASSERT_TRUE(monitor.AddDir(folder.c_str()));
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->AddMonitor("Tree", &monitor, &m_monitorId));
        fs::create_directories(Reports());
        Run({"-add_action", "-type", "REPORT-HTML", "-value", Reports()});
        Run({"-learn", "Tree"}, {}, "Yes\n");
    }

    std::string Reports() const { return m_server.File("reports/html"); }

    // The HTML report file, once written.
    std::string HtmlReport() {
        std::string report;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const auto& entry : fs::directory_iterator(Reports()))
                    if (entry.path().extension() == ".html") report = entry.path();
                return !report.empty();
            },
            10000))
            << m_server.Log();
        return report;
    }

    uint32_t m_monitorId = ZOR_INVALID_ID;
};

// A JSON list of texts (of printable ASCII).
std::string JsonList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (const std::string& text : texts) {
        list += list.size() > 1 ? ",\"" : "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') list += '\\';
            list += c;
        }
        list += '"';
    }
    return list + "]";
}

TEST_F(ReportBlanksBrowserTest, NamesKeepTheirRunsOfBlanksInTheHtmlReportAndTheReportView) {
    const std::string folder = Host("srv/blanks");
    WriteFile(folder + "/kept", "kept");
    StartAndLearn(folder);
    // Another monitor, for the status page's list.
    ZOR_KvlMonitorFim other;
    ASSERT_TRUE(other.AddDir(folder.c_str()));
    uint32_t otherId = 0;
    ASSERT_TRUE(m_server.Connect()->AddMonitor("two  sp", &other, &otherId));
    // Each file name and how it reads: a blank that ends a name as its escape.
    const std::vector<std::pair<std::string, std::string>> files = {{"two  blanks", "two  blanks"},
                                                                    {"two blanks", "two blanks"},
                                                                    {"three   blanks", "three   blanks"},
                                                                    {"trail", "trail"},
                                                                    {"trail ", "trail\\x20"}};
    std::vector<std::string> shown;
    for (const auto& [name, reads] : files) {
        WriteFile(folder + "/" + name, "new");
        shown.push_back(folder + "/" + reads);
    }
    Run({"-verify", "Tree"}, {"5 Changes Detected:"});
    const std::string report = HtmlReport();
    ASSERT_FALSE(report.empty());

    const auto result = RunBrowserScript("report_blanks_scenario.js",
                                         {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(m_server.WebPort())},
                                          {"KORVELL_HTML_REPORT", report},
                                          {"KORVELL_TREE_ID", std::to_string(m_monitorId)},
                                          {"KORVELL_NAMES", JsonList(shown)},
                                          {"KORVELL_MONITORS", JsonList({"two  sp"})}});
    EXPECT_EQ(result.exitCode, 0) << result.output << m_server.Log();
}

// A link retargeted to a target of 4000 bytes shows both targets in the
// Description column of the HTML report; beside them the Name column keeps
// room enough that "two  blanks" and "two blanks" read apart.
TEST_F(ReportBlanksBrowserTest, TheNameColumnKeepsItsWidthBesideALongValue) {
    const std::string folder = Host("wide");
    const std::string target = "/opt/" + std::string(3994, 'a');
    fs::create_directories(folder);
    fs::create_symlink(target + "1", folder + "/current");
    StartAndLearn(folder);
    fs::remove(folder + "/current");
    fs::create_symlink(target + "2", folder + "/current");
    const std::vector<std::string> names = {"two  blanks", "two blanks"};
    for (const std::string& name : names) WriteFile(folder + "/" + name, "new");
    Run({"-verify", "Tree"}, {ChangeLine("File Contents Changed", folder + "/current")});
    const std::string report = HtmlReport();
    ASSERT_NE(ReadFile(report).find(target + "2"), std::string::npos);

    const auto result = RunBrowserScript(
        "report_columns_scenario.js",
        {{"KORVELL_HTML_REPORT", report}, {"KORVELL_NAMES", "[\"" + names[0] + "\",\"" + names[1] + "\"]"}});
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
