// Forms opened in chromium and saved unchanged leave the stored configuration
// byte for byte as it was, whatever a value holds that a page cannot show
// as it is (bytes that are not UTF-8, a ';' in a folder, flags no box
// stands for, a folder as long as a path may be, the edges of a number).
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "browser/BrowserScript.h"
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

class BrowserUnchangedSaveTest : public ConnectedServerTest {
protected:
    uint32_t Add(const char* name, ZOR_KvlMonitor* monitor) {
        uint32_t id = ZOR_INVALID_ID;
        EXPECT_TRUE(client->AddMonitor(name, monitor, &id)) << name << server.NewLog();
        return id;
    }

    // The stored file's content: the file is enciphered afresh at each
    // write, so its deciphered bytes are compared. The next run of an
    // enabled periodic test is left out: its page computes it again at
    // each save, as enabling the test does.
    struct Content {
        std::vector<char> bytes;
        std::vector<std::string> lines;  // "path = value", to name a difference
    };
    Content Stored() {
        ZOR_ConfigObj file("SyncConf");
        if (!LoadFile(&file)) return {};
        LeaveOutNextRuns(&file);
        Content content{file.SerializeToBytes(), {}};
        Lines(&file, "", &content.lines);
        return content;
    }

    static void LeaveOutNextRuns(ZOR_ConfigObj* obj) {
        int32_t enabled = 0;
        if (obj->IsFieldExists("JobId") && obj->GetField("Enabled", &enabled) && enabled)
            obj->DeleteField("AbsStartTime");
        for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next)
            if (f->GetKind() == ZOR_FIELD_OBJECT) LeaveOutNextRuns(static_cast<ZOR_ConfigObj*>(f));
    }

    static void Lines(ZOR_ConfigObj* obj, const std::string& path, std::vector<std::string>* out) {
        for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
            std::string name = path + "/" + (f->GetName() ? f->GetName() : "");
            if (f->GetKind() == ZOR_FIELD_OBJECT) Lines(static_cast<ZOR_ConfigObj*>(f), name, out);
            else out->push_back(name + " = " + f->GetValue());
        }
    }

    // The lines of one content that the other lacks.
    static std::string Difference(const Content& before, const Content& after) {
        std::multiset<std::string> was(before.lines.begin(), before.lines.end());
        std::multiset<std::string> now(after.lines.begin(), after.lines.end());
        std::string text;
        for (const auto& line : was)
            if (now.count(line) < was.count(line)) text += "\n- " + line.substr(0, 200);
        for (const auto& line : now)
            if (was.count(line) < now.count(line)) text += "\n+ " + line.substr(0, 200);
        return text.empty() ? "\n(the same lines in another order)" : text;
    }

    // Every form of the console for what the server holds: each monitor,
    // periodic test and action, and the settings pages.
    std::string EveryForm() {
        ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
        ZOR_KvlConfigUser user(&product);
        EXPECT_TRUE(client->GetUserConfig(&product, &user));
        std::string forms;
        for (auto* it = user.GetMonitorList()->head; it; it = it->next)
            forms += "/setup_monitor?mid=" + std::to_string(it->item->GetId()) + " page setup_monitors\n";
        for (auto* it = user.GetPeriodicJobs()->head; it; it = it->next)
            forms += "/setup_ptest?tid=" + std::to_string(it->item->GetJobId()) + " page periodic_tests\n";
        for (auto* it = user.GetActionList()->head; it; it = it->next)
            forms += "/setup_action?aid=" + std::to_string(it->item->GetActionId()) + " page setup_actions\n";
        // The login form shows no stored value: saved empty it is refused.
        forms += "/setup_login says User name is missing.\n";
        forms += "/setup_ports page restart_server\n";
        forms += "/setup_smtp says SMTP Server Configuration Updated\n";
        forms += "/setup_odbc says ODBC Database Interface Configuration Updated";
        return forms;
    }
};

TEST_F(BrowserUnchangedSaveTest, AnUnchangedSaveKeepsEveryByte) {
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/caf\xe9;x");
    fim.AddDir("/srv/caf\xe8");
    fim.AddExcludeDir("/srv/caf\xe9;x/cache\xff");
    fim.AddExtension("caf\xe9");
    fim.AddExtension("txt");
    fim.SetFileTypesMode(2);
    fim.SetMonitorFlags(0xFFFFFFFFu);
    fim.SetUseMaxChange(1);
    fim.SetMaxChange(1);
    fim.SetSignatureType(2);
    fim.SetScanningMode(1);
    fim.SetEnabled(1);
    // As long as a folder may be, with a ';' that the form shows doubled.
    ZOR_KvlMonitorFim longest;
    longest.AddDir(("/srv/" + std::string(4000, 'f') + ";" + std::string(90, 'g')).c_str());
    ZOR_KvlMonitorReg reg;
    reg.AddKey(0, "SOFTWARE\\caf\xe9;x");
    reg.AddKey(4, "S-1-5-18\\Software");
    reg.SetMonitorFlags(0xFFFFFFFFu);
    // A change limit at each end of what a monitor holds, not in use.
    ZOR_KvlMonitorFim none, most;
    none.AddDir("/srv/none");
    none.SetMaxChange(0);
    most.AddDir("/srv/most");
    most.SetMaxChange(0xFFFFFFFFu);
    ZOR_KvlMonitorDrv services;
    services.SetMode(KVL_DRV_MODE_SERVICES);
    services.SetPerfMode(2);
    ZOR_KvlMonitorSft software;
    ZOR_KvlMonitorPrt protocols;
    protocols.SetMonitorFlags(0);
    Add("Bytes", &fim);
    Add("Longest", &longest);
    Add("Zeta", &reg);
    Add("Alpha", &none);
    Add("Mid", &most);
    Add("Services", &services);
    Add("Software", &software);
    Add("Protocols", &protocols);
    ASSERT_FALSE(HasFailure());

    // A job runs its monitors in an order of its own, apart from the list's.
    uint32_t jobId = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Ordered", &jobId));
    for (const char* name : {"Mid", "Zeta", "Alpha"}) ASSERT_TRUE(client->PeriodicJobAddMonitor("Ordered", name));
    ASSERT_TRUE(client->SetupPeriodicJob("Ordered", 4, 9999, 7, "23:59:59"));
    ZOR_KvlPeriodicJob ordered(nullptr);
    ASSERT_TRUE(client->GetPeriodicJob("Ordered", &ordered));
    ordered.SetAlwaysExecuteActions(1);
    ASSERT_TRUE(client->SetPeriodicJob("Ordered", &ordered)) << server.NewLog();
    ASSERT_TRUE(client->AddPeriodicJob("Hourly", &jobId));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Hourly", "Software"));
    ASSERT_TRUE(client->SetupPeriodicJob("Hourly", 2, 1, 0, ""));
    ASSERT_TRUE(client->EnablePeriodicJob("Hourly"));
    // Seconds, which only the command port offers.
    ASSERT_TRUE(client->AddPeriodicJob("Seconds", &jobId));
    ASSERT_TRUE(client->PeriodicJobAddMonitor("Seconds", "Protocols"));
    ASSERT_TRUE(client->SetupPeriodicJob("Seconds", 0, 45, 0, "00:00"));

    // An action of each type, the triggers at their ends: 0 runs an action
    // after every job, which the command port and the menus set.
    const uint32_t kTriggers[] = {0, 1, 9999};
    std::string folder = server.File("reports/");
    for (uint32_t type = 0; type < KVL_ACTION_COUNT; ++type) {
        std::string value = type <= KVL_ACTION_EMAIL_TEXT          ? "ops@example.test"
                            : type <= KVL_ACTION_EVENT_LOG_MESSAGE ? "caf\xe9; changed"
                            : type == KVL_ACTION_REPORT_SQL        ? "Nightly"
                                                                   : folder;
        uint32_t actionId = ZOR_INVALID_ID;
        ASSERT_TRUE(std::filesystem::create_directories(folder) || std::filesystem::is_directory(folder));
        ASSERT_TRUE(client->AddAction(type, kTriggers[type % 3], value.c_str(), &actionId)) << type << server.NewLog();
        if (type % 3 == 0) {
            ASSERT_TRUE(client->DisableAction(actionId));
        }
    }

    // Settings that each page shows but for the passwords, which it keeps
    // unshown; ports of 0, which the server takes for the default ones.
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    ZOR_KvlConfigUser user(&product);
    ASSERT_TRUE(client->GetUserConfig(&product, &user));
    user.SetServerControlPort(0);
    user.SetWebAccessPort(0);
    user.SetEnableEmail(1);
    user.SetEmailServer("smtp.example.test");
    user.SetEmailServerPort(0);
    user.SetEmailLogin(1);
    user.SetEmailAccount("mailer");
    user.SetEmailPassword("mail-secret");
    user.SetEmailSecureConnect(1);
    user.SetEmailConnectMode(2);
    user.SetEmailAddress("korvell@example.test");
    user.SetEnableOdbc(1);
    user.SetOdbcDataSource("Driver=Korvell;Server=db.example.test");
    user.SetOdbcUser("reports");
    user.SetOdbcPassword("odbc-secret");
    ASSERT_TRUE(client->SetUserConfig(&user)) << server.NewLog();

    Content before = Stored();
    ASSERT_FALSE(before.bytes.empty());
    auto result = RunBrowserScript(
        "unchanged_forms_scenario.js",
        {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())}, {"KORVELL_FORMS", EveryForm()}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
    Content after = Stored();
    EXPECT_TRUE(after.bytes == before.bytes)
        << "an unchanged save changed the configuration:" << Difference(before, after);
    ZOR_ConfigObj* monitors = nullptr;
    ASSERT_TRUE(client->GetPeriodicJobMonitors("Ordered", &monitors));
    std::unique_ptr<ZOR_ConfigObj> owned(monitors);
    std::vector<std::string> order;
    for (ZOR_Field* f = monitors->GetFieldList()->GetHead(); f; f = f->next) order.push_back(f->GetName());
    EXPECT_EQ(order, (std::vector<std::string>{"Mid", "Zeta", "Alpha"}));
}

TEST_F(BrowserUnchangedSaveTest, AFullListHasRoomForOneMoreFolder) {
    ZOR_KvlMonitorFim full;
    std::vector<std::string> dirs;
    // One field full to its last 21 characters.
    for (int i = 0; i < 163; ++i) dirs.push_back("/srv/korvell/folder-" + std::to_string(1000 + i));
    for (const auto& dir : dirs) full.AddDir(dir.c_str());
    uint32_t id = Add("Full", &full);
    auto result = RunBrowserScript("list_room_scenario.js",
                                   {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
                                    {"KORVELL_MONITOR_ID", std::to_string(id)},
                                    {"KORVELL_NEW_FOLDER", "/srv/korvell/one-more-folder-for-the-list"}});
    ASSERT_EQ(result.exitCode, 0) << result.output << server.NewLog();
    ZOR_KvlMonitor* saved = nullptr;
    ASSERT_TRUE(client->GetMonitor("Full", &saved));
    std::unique_ptr<ZOR_KvlMonitor> owned(saved);
    std::vector<std::string> after;
    for (auto* it = static_cast<ZOR_KvlMonitorFim*>(saved)->GetInputs()->head; it; it = it->next)
        after.push_back(it->GetKey());
    dirs.push_back("/srv/korvell/one-more-folder-for-the-list");
    EXPECT_TRUE(after == dirs) << after.size();
}

// A file monitor with many long folders (as an import may bring): its form
// saved unchanged posts more than the server takes, and gets a page that
// names the limit and the setting that raises it; nothing is changed.
TEST_F(BrowserUnchangedSaveTest, AFormPastTheBodyLimitGetsAPageThatNamesTheLimit) {
    ZOR_KvlMonitorFim many;
    for (int i = 0; i < 1200; ++i)
        many.AddDir(("/srv/" + std::to_string(1000 + i) + "/" + std::string(3990, 'f')).c_str());
    uint32_t id = Add("Many", &many);
    Content before = Stored();
    auto result = RunBrowserScript(
        "form_past_limit_scenario.js",
        {{"KORVELL_WEB_URL", "http://127.0.0.1:" + std::to_string(server.WebPort())},
         {"KORVELL_MONITOR_ID", std::to_string(id)},
         {"KORVELL_ANSWER_TEXT", "at most 4194304. The server setting KORVELL_HTTP_MAX_BODY"}});
    EXPECT_EQ(result.exitCode, 0) << result.output << server.NewLog();
    EXPECT_TRUE(Stored().bytes == before.bytes);
}

}  // namespace
