// Job reports exported by a real korvelld's database actions into the test
// MariaDB server: two verifies that end in one second, a watched file whose
// name is not valid UTF-8, and a report the database refuses.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "browser/SettingsForms.h"
#include "browser/WebConsole.h"
#include "engine/ZOR_KvlTask.h"
#include "peers/SqlReportStoreFixture.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "report/ZOR_KvlReport.h"
#include "store/ZOR_SqlReportInfo.h"
#include "store/ZOR_SqlReportList.h"

namespace {

namespace fs = std::filesystem;

// Makes a real server watch two small directory trees, lets its database actions export the verify
// reports, and reads them back through the fixture's store. SetUp has a fixed order: start the
// server, post the ODBC settings, add a monitor for each tree, learn them, add the actions. Each
// test then writes new files, runs VerifyTogether and waits, since a report can reach the database
// after its task has ended. One test looks at the stored rows, the other at the server's log when
// the insert is refused.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class DatabaseExportTest : public SqlReportStoreTest {
protected:
    void SetUp() override {
        SqlReportStoreTest::SetUp();
        // An ASSERT that fails in the base SetUp does not stop this one, so it is asked for here.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(client.Prepare());
        for (const char* tree : {"A", "B"}) {
            fs::create_directories(Tree(tree));
            // Puts one file in each tree before the learn; it is part of the learned state and so
            // is no change later.
            WriteFile(Tree(tree) + "/kept.so", "kept");
        }
        ASSERT_TRUE(server.Start()) << server.Log();
        WebConsole web(server.WebPort());
        ASSERT_EQ(web.Login().size(), 32u);
        SettingsForm odbc({{"odbc_enable", "on"},
                           {"odbc_data_source", ConnString()},
                           {"odbc_user", User()},
                           {"odbc_password", Password()}});
        web.PostWithSid("/setup_odbc", odbc.Body());
        const std::string port = std::to_string(server.ControlPort());
        for (const char* tree : {"A", "B"})
            ASSERT_EQ(Cli({"-add_monitor", tree, "-type", "FIM", "-dir", Tree(tree)}).exitCode, 0);
        // Learns both trees, so that the files the tests write afterwards are the changes. It does
        // not use the Cli helper, which passes empty input, because this command is given a YES.
        ASSERT_EQ(client.Cli()->Run({"-learn", "-port", port}, "YES\n").exitCode, 0);
        // Two database actions: each job's report is still stored once.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Cli({"-add_action", "-type", "REPORT-SQL", "-value", "db"}).exitCode, 0);
        connection = server.Connect();
        ASSERT_TRUE(connection);
    }

    std::string Tree(const std::string& name) const { return server.File("tree" + name); }

    KorvellCliResult Cli(std::vector<std::string> args) {
        // The list is taken by value, so the port can be added without touching the caller's.
        args.insert(args.end(), {"-port", std::to_string(server.ControlPort())});
        return client.Cli()->Run(args, "");
    }

    // Starts a verify job for each monitor at once and waits for their tasks.
    void VerifyTogether(const std::vector<std::string>& monitors) {
        // Tasks are gathered first and waited for in a second loop, which lets the jobs run side
        // by side; waiting inside the first loop would run them one after the other.
        std::vector<uint32_t> tasks;
        for (const std::string& name : monitors) {
            uint32_t job = 0, task = 0;
            ASSERT_TRUE(connection->CreateJob(1, "Manual System Test", "Verification", &job));
            ASSERT_TRUE(connection->StartTask(name.c_str(), KVL_TASK_VERIFY, job, &task));
            tasks.push_back(task);
        }
        for (uint32_t task : tasks) EXPECT_EQ(KorvelldProcess::WaitTask(connection.get(), task), 1u);
    }

    // Waits until the database holds count complete reports (and no more rows); false when it does not in time.
    bool WaitForReports(uint32_t count) {
        // Stored counts complete reports, while VerifyReportCount is given no status. For count 2
        // the result is true when two reports are complete and the check for 3 fails, so a third
        // row left by the second action makes it false.
        bool reached = KorvelldProcess::WaitFor([&] { return Stored().size() >= count; }, 20000);
        return reached && !m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, count + 1);
    }

    // Every complete report, newest first.
    std::vector<ZOR_SqlReportInfo> Stored() {
        ZOR_SqlReportList list;
        std::vector<ZOR_SqlReportInfo> infos;
        // A failed load gives an empty list, which WaitForReports takes as "not yet" and tries
        // again.
        if (!list.Load(m_store.get(), ZOR_SQL_REPORT_KORVELL, ZOR_SQL_REPORT_STATUS_READY, 1)) return infos;
        for (auto* item = list.head; item; item = item->next) {
            ZOR_SqlReportInfo info;
            m_store->GetReportInfo(item->id, &info);
            infos.push_back(info);
        }
        return infos;
    }

    static std::string Second(ZOR_SqlReportInfo& info) {
        char text[64];
        // The numbers are not padded, so the text is fit for comparing two times for equality but
        // not for sorting.
        snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", info.GetDate()->year, info.GetDate()->month,
                 info.GetDate()->day, info.GetTime()->hour, info.GetTime()->minute, info.GetTime()->second);
        return text;
    }

    // The order of these members matters: client takes the server's address, and connection,
    // declared last, is destroyed first.
    KorvelldProcess server;
    KorvellClientSandbox client{&server};
    std::unique_ptr<ZOR_KorvellInterface> connection;
};

}  // namespace

TEST_F(DatabaseExportTest, ReportsOfOneSecondAreTwoRowsAndEveryNameIsStored) {
    // A name that is not valid UTF-8 among ordinary changes (of files the monitors watch).
    const std::string badName =
        "bad\xff"
        "name.so";
    WriteFile(Tree("A") + "/" + badName, "new");
    WriteFile(Tree("A") + "/plain.so", "new");
    WriteFile(Tree("B") + "/other.so", "new");

    // Two jobs that end in one second; a pair that straddles a second is tried again.
    std::vector<ZOR_SqlReportInfo> pair;
    for (uint32_t attempt = 1; attempt <= 3; ++attempt) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        // Milliseconds past the current second. At 640 the sleep below lasts 360 ms, so both jobs
        // start near the beginning of a second and have most of it to end in.
        auto intoSecond = std::chrono::duration_cast<std::chrono::milliseconds>(now) % 1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000) - intoSecond);
        VerifyTogether({"A", "B"});
        // Each attempt adds two reports and the earlier ones stay, so the second attempt waits for
        // 4 and the third for 6.
        ASSERT_TRUE(WaitForReports(2 * attempt)) << "attempt " << attempt << "\n" << server.Log();
        std::vector<ZOR_SqlReportInfo> all = Stored();
        // The list is newest first, so its first two entries are this attempt's pair.
        pair.assign(all.begin(), all.begin() + 2);
        if (Second(pair[0]) == Second(pair[1])) break;
    }
    // Fails when all three attempts straddled a second, as the loop then ends without a matching
    // pair.
    ASSERT_EQ(Second(pair[0]), Second(pair[1]));
    // Equal times must not make the second report pass for a copy of the first.
    EXPECT_NE(pair[0].GetReportId(), pair[1].GetReportId());

    // Each of the two holds its own monitor's changes, every one of them.
    std::set<std::string> names;
    for (ZOR_SqlReportInfo& info : pair) {
        ZOR_KvlReport report;
        ASSERT_TRUE(report.Load(m_store.get(), nullptr, info.GetReportId()));
        EXPECT_STREQ(report.GetTestName(), "Manual System Test");
        // The set below would hide a name that came twice, so the stored total is held against the
        // loaded count as well.
        EXPECT_EQ(info.GetTotalFiles(), report.GetChangeCount());
        for (tagKVL_CHANGE* c = report.GetChangeList()->first; c; c = c->next) names.insert(c->ObjectName);
    }
    // The byte FF cannot occur in UTF-8, and the stored name has EF BF BD in its place, the UTF-8
    // form of the replacement character U+FFFD.
    const std::set<std::string> expected = {Tree("A") +
                                                "/bad\xEF\xBF\xBD"
                                                "name.so",
                                            Tree("A") + "/plain.so", Tree("B") + "/other.so"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(Contains(server.Log(), "Invalid SQL table schema name")) << server.Log();
    EXPECT_FALSE(Contains(server.Log(), "DoExecuteActionDatabase")) << server.Log();
}

TEST_F(DatabaseExportTest, AReportTheDatabaseRefusesIsNamedInTheActionsFailure) {
    // A file count is not below zero, so this constraint makes the database refuse each report
    // insert while the connection itself still works.
    ASSERT_TRUE(AdminExecute("ALTER TABLE `" + Database() + "`.`reports` ADD CONSTRAINT no_reports CHECK (files < 0)"))
        << m_adminError;
    WriteFile(Tree("A") + "/plain.so", "new");
    VerifyTogether({"A"});
    // Stops before the part of the message that differs from run to run.
    const std::string failure =
        "ZOR_KvlActionCtrl::DoExecuteActionDatabase: the action could not run: report \"Manual System Test\" of ";
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return Contains(server.Log(), failure); }, 20000)) << server.Log();
    std::string log = server.Log();
    // Cuts the one log line from the start of the failure up to its line break. The wait above has
    // already found the text, so find cannot miss here.
    std::string line = log.substr(log.find(failure));
    line = line.substr(0, line.find('\n'));
    // The database server's own reason.
    EXPECT_TRUE(Contains(line, " not stored (insert into reports: [23000] CONSTRAINT `no_reports` failed")) << line;
    EXPECT_FALSE(m_store->VerifyReportCount(ZOR_SQL_REPORT_KORVELL, 1));
}
