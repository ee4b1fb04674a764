// The job reports a real korvelld stores, across restarts: an index that is
// gone, or a folder in its place, is made again from the report files, and a
// new report never takes the file of an old one.
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "programs/FileMonitorClient.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

class StoredReportsTest : public FileMonitorClientTest {
protected:
    static constexpr int kWaitMs = 20000;

    void SetUp() override {
        FileMonitorClientTest::SetUp();
        WriteFile(Host("srv/www/page.so"), "page");
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        Run({"-add_monitor", "Web", "-type", "FIM", "-dir", Host("srv/www")}, {"0 - FIM monitor added."});
        Run({"-learn", "Web"}, {"Learning: Web*"}, "Yes\n");
        // Each verify finds the change, so each stores its report.
        WriteFile(Host("srv/www/page.so"), "changed");
    }

    // The folder of the stored reports.
    std::string Store() const { return m_server.Root() + "/reports"; }

    // The report files and what they hold.
    std::map<std::string, std::string> ReportFiles() const {
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Store(), ec)) {
            std::string name = entry.path().filename().string();
            bool report = name.rfind("report_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".qzr";
            if (report) files[name] = ReadFile(entry.path().string());
        }
        return files;
    }

    // One verify, once its report file is there.
    void Verify(size_t reportsAfter) {
        Run({"-verify", "Web"});
        EXPECT_TRUE(WaitUntil([&] { return ReportFiles().size() == reportsAfter; }, kWaitMs)) << reportsAfter;
    }

    void Restart() {
        auto client = m_server.Connect();
        ASSERT_TRUE(client && client->StopServer());
        ASSERT_EQ(m_server.WaitExit(), 0) << m_server.NewLog();
        ASSERT_TRUE(m_server.Start()) << m_server.NewLog();
    }
};

}  // namespace

TEST_F(StoredReportsTest, AnIndexGoneOrAFolderInItsPlaceIsMadeAgainAndNoReportIsWrittenOver) {
    size_t count = ReportFiles().size();
    Verify(count + 1);
    Verify(count + 2);
    const std::string index = Store() + "/report_index.qzv";
    ASSERT_TRUE(fs::exists(index));
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"the index removed", [&] { fs::remove(index); }, "report index missing - " + index + ": made again from "},
        {"a folder in its place",
         [&] {
             fs::remove(index);
             fs::create_directory(index);
         },
         "unreadable report index kept as " + index + ".bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> before = ReportFiles();
        c.damage();
        Restart();
        EXPECT_NE(m_server.NewLog().find(c.logged), std::string::npos) << m_server.NewLog();
        Verify(before.size() + 1);
        std::map<std::string, std::string> after = ReportFiles();
        for (const auto& [name, text] : before) EXPECT_EQ(after[name], text) << name << " was written over";
        EXPECT_TRUE(fs::is_regular_file(index));
    }
}
