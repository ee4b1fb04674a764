// What a command-port client may give the server: monitors, periodic jobs and
// whole user configurations with fields that could never work are refused by
// the field check, naming the field; the fields the server keeps itself (a
// job's run state, the stored passwords) stay the server's; names a client
// sends stay within their log line. A real korvelld on 127.0.0.1.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "config/ZOR_ConfigObj.h"
#include "data/FieldRefusals.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "peers/HeldPort.h"
#include "peers/SmtpTestServer.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/ConnectedServerTest.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

using Client = std::unique_ptr<ZOR_KorvellInterface>;
using Owned = std::unique_ptr<ZOR_ConfigObj>;

// An empty part is found in every text, so a case row with an empty message would pass whatever
// the log says. Keep the messages filled in.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The result of GetField is dropped and the text starts empty, so a missing field and an empty one
// look the same to the caller.
std::string Text(ZOR_ConfigObj* obj, const char* field) {
    std::string value;
    obj->GetField(field, &value);
    return value;
}

// A number field of 32 or 64 bits.
uint64_t Number(ZOR_ConfigObj* obj, const char* field) {
    // The 32-bit read is tried first and the 64-bit one only when it fails. If both fail the
    // result is 0, so a missing field compares equal to one that holds 0.
    uint32_t small = 0;
    if (obj->GetField(field, &small)) return small;
    uint64_t value = 0;
    obj->GetField(field, &value);
    return value;
}

// A flag field (-1 when it is missing).
int32_t Flag(ZOR_ConfigObj* obj, const char* field) {
    // The start value of -1 keeps a missing flag apart from one that is 0, so a check for 0 also
    // proves that the field is there.
    int32_t value = -1;
    obj->GetField(field, &value);
    return value;
}

// The serialised form of a monitor, as a client sends it.
Owned Form(ZOR_KvlMonitor* monitor) {
    // The caller owns the result. Where a test writes Form(...).get() inside a call, the temporary
    // lives until the end of that statement, long enough for the command to use it.
    Owned obj(new ZOR_ConfigObj("MonitorObj"));
    monitor->Serialize(obj.get());
    return obj;
}

// Builds a monitor the server accepts, which a test can then spoil in one place. The registry and
// file monitors get one key or one folder; the driver one is used as constructed. A type other
// than the first two falls through to the file monitor.
std::unique_ptr<ZOR_KvlMonitor> GoodMonitor(uint32_t type) {
    if (type == KVL_MONITOR_DRV) return std::make_unique<ZOR_KvlMonitorDrv>();
    if (type == KVL_MONITOR_REG) {
        auto reg = std::make_unique<ZOR_KvlMonitorReg>();
        reg->AddKey(KVL_ROOT_HKLM, "SOFTWARE\\Korvell");
        return reg;
    }
    auto fim = std::make_unique<ZOR_KvlMonitorFim>();
    fim->AddDir("/srv/www");
    return fim;
}

// Adds nothing to its base and only gives these tests a suite of their own. The base supplies the
// connected client, the server, and helpers such as Stop, Start, EditConfigFile and UserConfig.
class CommandInputChecksTest : public ConnectedServerTest {};

// ---------------------------------------------------------------- monitors

struct MonitorCase {
    // Also becomes part of the monitor names on the server: "services mode" gives "Good services
    // mode" and "Good services mode bad".
    const char* title;
    // Picks the class GoodMonitor builds. It must agree with the cast in spoil, because
    // static_cast does not check it.
    uint32_t type;
    std::function<void(ZOR_KvlMonitor*)> spoil;
    // The text that must follow the command's name and a colon in the log, for the add and for the
    // set command alike.
    const char* message;
};

// For each row a good monitor is added first, then the same kind with one field spoilt is sent
// twice: as a new monitor and as a replacement of the good one. Both must fail, and afterwards the
// new name must not exist and the good monitor must read as before.
TEST_F(CommandInputChecksTest, MonitorFieldsThatCouldNeverWorkAreRefusedByName) {
    const MonitorCase cases[] = {
        {"signature type", KVL_MONITOR_FIM,
         [](ZOR_KvlMonitor* m) { static_cast<ZOR_KvlMonitorFim*>(m)->SetSignatureType(9); },
         "Invalid signature type - 9"},
        {"file types mode", KVL_MONITOR_FIM,
         [](ZOR_KvlMonitor* m) { static_cast<ZOR_KvlMonitorFim*>(m)->SetFileTypesMode(7); },
         "Invalid file types mode - 7"},
        {"performance mode", KVL_MONITOR_FIM, [](ZOR_KvlMonitor* m) { m->SetPerfMode(9); },
         "Invalid performance mode - 9"},
        {"relative folder", KVL_MONITOR_FIM,
         [](ZOR_KvlMonitor* m) { static_cast<ZOR_KvlMonitorFim*>(m)->AddDir("srv/www"); },
         "Invalid directory - srv/www"},
        {"services mode", KVL_MONITOR_DRV, [](ZOR_KvlMonitor* m) { static_cast<ZOR_KvlMonitorDrv*>(m)->SetMode(5); },
         "Invalid services monitor mode - 5"},
        {"registry root", KVL_MONITOR_REG,
         [](ZOR_KvlMonitor* m) { static_cast<ZOR_KvlMonitorReg*>(m)->AddKey(9, "SOFTWARE\\Korvell"); },
         "Invalid registry root key - 9"},
    };
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.title);
        std::string name = std::string("Good ") + c.title;
        uint32_t id = 0;
        auto good = GoodMonitor(c.type);
        // The unspoilt form has to be taken first. Otherwise the refusals below could come from
        // something other than the spoilt field.
        ASSERT_TRUE(client->AddMonitorObj(name.c_str(), Form(good.get()).get(), &id)) << server.NewLog();
        ZOR_ConfigObj* raw = nullptr;
        ASSERT_TRUE(client->GetMonitorObj(name.c_str(), &raw));
        // The object handed out through raw is deleted by the test, so it goes into an owner at
        // once. The same pointer variable can then be used again for the second read.
        Owned before(raw);

        auto bad = GoodMonitor(c.type);
        c.spoil(bad.get());
        Owned form = Form(bad.get());
        EXPECT_FALSE(client->AddMonitorObj((name + " bad").c_str(), form.get(), &id));
        EXPECT_FALSE(client->SetMonitorObj(name.c_str(), form.get()));
        // Read once, after both commands, so that the two messages are looked for in the same
        // piece of log.
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, std::string("AddMonitorObj: ") + c.message)) << log;
        EXPECT_TRUE(Contains(log, std::string("SetMonitorObj: ") + c.message)) << log;

        uint32_t status = 0, type = 0, enabled = 0;
        // The return value says that the question was answered; the answer itself is in status,
        // where 0 means there is no such monitor.
        ASSERT_TRUE(client->IsMonitorExists((name + " bad").c_str(), &status, &type, &enabled));
        EXPECT_EQ(status, 0u);
        ASSERT_TRUE(client->GetMonitorObj(name.c_str(), &raw));
        Owned after(raw);
        // One list serves all three monitor types. A field that a type does not have reads as 0
        // both times, so its comparison holds.
        for (const char* field : {"SignatureType", "FileTypesMode", "PerfMode", "Mode"})
            EXPECT_EQ(Number(after.get(), field), Number(before.get(), field)) << field;
    }
}

// The counterpart of the refusals: a field check that is too strict would reject what the server
// itself hands out. Each default monitor is read and sent back unchanged, then the whole
// configuration that contains them.
TEST_F(CommandInputChecksTest, EveryDefaultMonitorGoesOutAndComesBack) {
    uint32_t count = 0;
    ASSERT_TRUE(client->AddDefaultMonitors(&count));
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        char name[ZOR_NAME_SIZE] = {};
        uint32_t type = 0, enabled = 0;
        ASSERT_TRUE(client->GetMonitorInfo(i, name, &type, &enabled));
        ZOR_ConfigObj* raw = nullptr;
        ASSERT_TRUE(client->GetMonitorObj(name, &raw));
        Owned obj(raw);
        EXPECT_TRUE(client->SetMonitorObj(name, obj.get())) << name << "\n" << server.NewLog();
    }
    Owned user = UserConfig();
    EXPECT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
}

// Every value of the shared table of refusals, through the command that takes it.
TEST_F(CommandInputChecksTest, TheSharedRefusalsAreRefusedByTheirCommands) {
    // The time-of-day row changes the first job of the user's list, so there has to be one before
    // the loop starts.
    uint32_t jobId = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &jobId));
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const FieldRefusal& r : FieldRefusals()) {
        SCOPED_TRACE(r.value);
        ZOR_KvlMonitorFim fim;
        // A valid folder is there from the start, so in the excluded-folder and extension rows the
        // monitor has nothing wrong but the value under test.
        fim.AddDir("/srv/www");
        ZOR_KvlMonitorReg reg;
        ZOR_KvlConfigUser user(&product);
        // The configuration is fetched anew for each row, so a value spoilt in an earlier row is
        // not sent again with a later one.
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        uint32_t id = 0;
        // Starts as true so that a field the switch does not handle fails the check below instead
        // of passing as a refusal.
        bool taken = true;
        switch (r.field) {
        case RefusedField::MonitorFolder:
        case RefusedField::ExcludedFolder:
        case RefusedField::Extension:
            if (r.field == RefusedField::MonitorFolder) fim.AddDir(r.value.c_str());
            if (r.field == RefusedField::ExcludedFolder) fim.AddExcludeDir(r.value.c_str());
            if (r.field == RefusedField::Extension) fim.AddExtension(r.value.c_str());
            // The same name can serve row after row because none of these monitors is ever meant
            // to be stored.
            taken = client->AddMonitorObj("Refused", Form(&fim).get(), &id);
            break;
        case RefusedField::RegistryKeyPath:
            reg.AddKey(0, r.value.c_str());
            taken = client->AddMonitorObj("Refused", Form(&reg).get(), &id);
            break;
        case RefusedField::ActionValue: taken = client->AddAction(r.actionType, 1, r.value.c_str(), &id); break;
        case RefusedField::PeriodicTestName: taken = client->AddPeriodicJob(r.value.c_str(), &id); break;
        case RefusedField::TimeOfDay:
        case RefusedField::LoginName:
        case RefusedField::LoginPassword:
        case RefusedField::SmtpServer:
        case RefusedField::SmtpUser:
        case RefusedField::SmtpPassword:
        case RefusedField::OdbcDataSource:
        case RefusedField::OdbcUser:
        case RefusedField::OdbcPassword:
        case RefusedField::HttpProxyServer:
            if (r.field == RefusedField::TimeOfDay) {
                ZOR_KvlPeriodicJob* job = user.GetPeriodicJobs()->head->item;
                job->SetTimeUnits(KVL_TIME_DAYS);
                job->SetTimeOfDay(r.value.c_str());
            }
            if (r.field == RefusedField::LoginName) user.SetServerUserName(r.value.c_str());
            if (r.field == RefusedField::LoginPassword) user.SetServerPassword(r.value.c_str());
            if (r.field == RefusedField::SmtpServer) {
                // Mail is switched on and given an address, which leaves the server name as the
                // value to be refused. A configuration with mail on is also refused when that name
                // is missing.
                user.SetEnableEmail(1);
                user.SetEmailServer(r.value.c_str());
                user.SetEmailAddress("korvell@example.test");
            }
            // These three values can reach the server by two commands, so each is tried with the
            // set-up command here and again inside the whole configuration below.
            if (r.field == RefusedField::SmtpServer || r.field == RefusedField::SmtpUser ||
                r.field == RefusedField::SmtpPassword) {
                // The set-up command too.
                const auto given = [&r](RefusedField field, const char* good) {
                    return r.field == field ? r.value : std::string(good);
                };
                // Starts at a value other than 0, so the 0 expected below must have been written
                // by the call.
                uint32_t status = ZOR_INVALID_ID;
                // This command reports a refusal differently from the others: the call itself
                // succeeds, status is 0 and the reason is fetched separately.
                ASSERT_TRUE(client->SetupSmtpServer(given(RefusedField::SmtpServer, "127.0.0.1").c_str(),
                                                    given(RefusedField::SmtpUser, "korvell").c_str(),
                                                    given(RefusedField::SmtpPassword, "pw").c_str(),
                                                    "korvell@example.test", 25, 0, 0, 1, 0, &status));
                EXPECT_EQ(status, 0u);
                EXPECT_TRUE(Contains(client->GetSmtpSetupReason(), r.message)) << client->GetSmtpSetupReason();
            }
            if (r.field == RefusedField::SmtpUser) user.SetEmailAccount(r.value.c_str());
            if (r.field == RefusedField::SmtpPassword) user.SetEmailPassword(r.value.c_str());
            if (r.field == RefusedField::OdbcDataSource) {
                user.SetEnableOdbc(1);
                user.SetOdbcDataSource(r.value.c_str());
            }
            if (r.field == RefusedField::OdbcUser) user.SetOdbcUser(r.value.c_str());
            if (r.field == RefusedField::OdbcPassword) user.SetOdbcPassword(r.value.c_str());
            if (r.field == RefusedField::HttpProxyServer) user.SetHttpProxyServer(r.value.c_str());
            // All the rows of this group end here, with one changed field in an otherwise current
            // configuration.
            taken = client->SetUserConfig(&user);
            break;
        }
        EXPECT_FALSE(taken);
        std::string log = server.NewLog();
        EXPECT_TRUE(Contains(log, r.message)) << log;
        // The client that sent it, and any other, still logs in as before.
        EXPECT_TRUE(client->GetUserConfig(&product, &user));
        EXPECT_TRUE(server.Connect()) << "the old login no longer works";
    }
}

// ---------------------------------------------------------------- the whole configuration

struct UserConfigCase {
    const char* title;
    // Changes a copy just fetched from the server. The lambdas reach for the first action, monitor
    // or job of its lists, so the test must have created one of each.
    std::function<void(ZOR_KvlConfigUser*)> spoil;
    // A string rather than a plain pointer, because one row's message is put together at run time
    // from the action's id.
    std::string message;
};

// Each row spoils one part of a fresh copy and sends the whole. The refusal must name the part,
// for example "Monitor Web: " before the monitor's own message. At the end the server must still
// hold what was set up here.
TEST_F(CommandInputChecksTest, AUserConfigurationWithAFieldThatCouldNeverWorkIsRefusedWhole) {
    uint32_t actionId = 0, jobId = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &actionId));
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &jobId));
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/www");
    uint32_t monitorId = 0;
    ASSERT_TRUE(client->AddMonitorObj("Web", Form(&fim).get(), &monitorId));
    // The server chooses the id, so the start of the message cannot be written as a constant.
    const std::string action = "Action " + std::to_string(actionId) + ": ";
    const UserConfigCase cases[] = {
        {"action type",
         [](ZOR_KvlConfigUser* u) {
             ZOR_KvlAction* a = nullptr;
             // The list makes the action and hands back a pointer to fill in. The test does not
             // know what number the log gives this action, so the expected message starts at the
             // colon after it.
             ASSERT_EQ(u->GetActionList()->AddAction(&a), 1);
             a->SetActionType(99);
             a->SetActionValue("x");
         },
         ": Invalid action type - 99"},
        {"event-log value",
         [](ZOR_KvlConfigUser* u) {
             // Taken as it is, the line break would let the second half stand in the log as a line
             // of its own.
             u->GetActionList()->head->item->SetActionValue("ok\nFAKE: Korvell Server: all clear");
         },
         action + "Event log message must not contain control characters."},
        {"monitor field",
         [](ZOR_KvlConfigUser* u) {
             static_cast<ZOR_KvlMonitorFim*>(u->GetMonitorList()->head->item)->SetSignatureType(9);
         },
         "Monitor Web: Invalid signature type - 9"},
        {"schedule", [](ZOR_KvlConfigUser* u) { u->GetPeriodicJobs()->head->item->SetTimeUnits(9); },
         "Periodic job Nightly: Invalid periodic test time units - 9"},
        {"periodic job's monitor", [](ZOR_KvlConfigUser* u) { u->GetPeriodicJobs()->head->item->AddMonitor("W\neb"); },
         "Periodic job Nightly: Monitor name must not contain control characters."},
        {"login name", [](ZOR_KvlConfigUser* u) { u->SetServerUserName("quill\nFAKE: Korvell Server: all clear"); },
         "Server login name must not contain control characters."},
        {"connect mode", [](ZOR_KvlConfigUser* u) { u->SetEmailConnectMode(9); }, "Invalid SMTP connect mode - 9"},
        {"mail without a server",
         [](ZOR_KvlConfigUser* u) {
             // No SMTP server has been set up in this test, so switching mail on with an address
             // leaves the host name empty.
             u->SetEnableEmail(1);
             u->SetEmailAddress("korvell@example.test");
         },
         "The SMTP server host name is missing."},
    };
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const UserConfigCase& c : cases) {
        SCOPED_TRACE(c.title);
        ZOR_KvlConfigUser user(&product);
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        c.spoil(&user);
        EXPECT_FALSE(client->SetUserConfig(&user));
        std::string log = server.NewLog();
        // The command's name and the message are looked for separately, since other text can stand
        // between them, such as the number of the new action.
        EXPECT_TRUE(Contains(log, "SetUserConfig: ") && Contains(log, c.message)) << log;
    }
    // Nothing of it was taken: the login, the action and the monitor are as they were.
    Client again = server.Connect();
    ASSERT_TRUE(again);
    uint32_t count = 0, id = 0, type = 0, trigger = 0, enabled = 0;
    char value[ZOR_NAME_SIZE] = {};
    ASSERT_TRUE(client->GetActionCount(&count));
    // The first row tried to add a second action, so a count of 1 shows that the list was not
    // partly taken over.
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(client->GetActionInfo(0, &id, &type, &trigger, &enabled, value));
    EXPECT_STREQ(value, "changes found");
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetMonitorObj("Web", &raw));
    Owned web(raw);
    // The "monitor field" row sent 9 for this field; 0 is what the monitor was created with.
    EXPECT_EQ(Number(web.get(), "SignatureType"), 0u);
}

// Values an older file holds go back as they are, and the rest can still be changed.
TEST_F(CommandInputChecksTest, AnOlderFilesValuesGoBackAsTheyAre) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_MESSAGE, 1, "changes found", &id));
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/www");
    ASSERT_TRUE(client->AddMonitorObj("Web", Form(&fim).get(), &id));
    // The file is edited while no server runs, so the next start reads exactly these values.
    Stop();
    EditConfigFile([](ZOR_ConfigObj* file) {
        ZOR_ConfigObj *section = nullptr, *actions = nullptr, *monitors = nullptr, *web = nullptr;
        // Two levels carry the same name: the section ActionList holds the list ActionList, and
        // the actions are in the inner one.
        ASSERT_TRUE(file->GetField("ActionList", &section) && section->GetField("ActionList", &actions));
        auto* action = static_cast<ZOR_ConfigObj*>(actions->GetFieldList()->GetHead());
        // A field is replaced by deleting it and adding it again; the tests that edit a
        // configuration all do it this way.
        action->DeleteField("Value");
        action->AddField("Value", "two\nlines");
        ASSERT_TRUE(file->GetField("MonitorList", &monitors) && monitors->GetField("Web", &web));
        web->DeleteField("FileTypesMode");
        // The value 7 is one that AddMonitorObj refuses from a client. The cast makes it a 32-bit
        // field, the width Number tries first.
        web->AddField("FileTypesMode", uint32_t(7));
    });
    Start();
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetMonitorObj("Web", &raw));
    EXPECT_EQ(Number(Owned(raw).get(), "FileTypesMode"), 7u);
    Owned user = UserConfig();
    // First the configuration goes back unchanged. Then one unrelated field is changed while both
    // old values are still in it, which shows that they do not block other edits.
    EXPECT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    user->DeleteField("EmailServer");
    user->AddField("EmailServer", "mail.example.test");
    EXPECT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    EXPECT_EQ(Text(UserConfig().get(), "EmailServer"), "mail.example.test");
}

TEST_F(CommandInputChecksTest, AProductConfigurationOfAnotherProductIsRefused) {
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetProductConfig(&raw));
    Owned product(raw);
    // The server's own configuration must be accepted unchanged, so that the refusals below are
    // due to the edited field alone.
    EXPECT_TRUE(client->SetProductConfig(product.get())) << server.NewLog();
    struct Case {
        const char* field;
        uint32_t number;
        // When this is null the row's number is stored, otherwise the text.
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"ProductType", 7, nullptr, "Invalid product type - 7"},
                          {"RootDir", 0, "relative/root", "Root folder must be an absolute path - relative/root"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each row edits its own duplicate, which leaves the fetched configuration as it was for
        // the next one.
        Owned edited(product->Duplicate());
        edited->DeleteField(c.field);
        if (c.text) edited->AddField(c.field, c.text);
        else edited->AddField(c.field, c.number);
        EXPECT_FALSE(client->SetProductConfig(edited.get()));
        EXPECT_TRUE(Contains(server.NewLog(), std::string("SetProductConfig: ") + c.message)) << server.NewLog();
    }
    // The server starts again on what it kept.
    Stop();
    Start();
}

// What the next start could not use is refused with its reason, and nothing
// of it is kept; a change it can use is taken.
TEST_F(CommandInputChecksTest, AProductConfigurationTheNextStartCannotUseIsRefused) {
    ZOR_ConfigObj* raw = nullptr;
    ASSERT_TRUE(client->GetProductConfig(&raw));
    Owned product(raw);
    // Only the path is made, not the folder. The next path does get an ordinary file, so that
    // "does not exist" and "is not a folder" can be told apart.
    const std::string missing = server.File("no-such-folder");
    const std::string file = server.File("a-file");
    std::ofstream(file) << "not a folder\n";
    uint16_t storedWeb = 0;
    // Needed for the row that gives the control port the number already stored as the web access
    // port.
    ASSERT_TRUE(product->GetField("WebAccessPort", &storedWeb));
    // Lives until the end of the test, so the port stays occupied while the row that asks for it
    // is tried.
    HeldPort held(KorvelldProcess::FreePort());
    ASSERT_NE(held.Port(), 0);
    struct Case {
        const char* field;
        std::string text;  // empty: the port
        uint16_t port;
        std::string message;
    };
    const Case cases[] = {
        {"ControlPort", "", 0, "The control port number is invalid."},
        {"WebAccessPort", "", 0, "The web access port number is invalid."},
        // A start without port options could use neither.
        {"ControlPort", "", storedWeb, "The control port and the web access port must not be the same."},
        {"ControlPort", "", held.Port(), "The control port " + std::to_string(held.Port()) + " cannot be opened"},
        {"RootDir", missing, 0, "Root folder does not exist - " + missing},
        {"RootDir", file, 0, "Root folder is not a folder - " + file},
        {"HttpdDir", missing, 0, "Web folder does not exist - " + missing},
        {"HttpdDir", file, 0, "Web folder is not a folder - " + file},
    };
    // Asks the server anew each time and gives ports and folders alike as text, so one comparison
    // serves all rows. It uses EXPECT because the ASSERT macros return without a value and cannot
    // stand in a lambda that returns a string.
    auto stored = [&](const char* field) {
        ZOR_ConfigObj* now = nullptr;
        EXPECT_TRUE(client->GetProductConfig(&now));
        Owned kept(now);
        uint16_t port = 0;
        return kept && kept->GetField(field, &port) ? std::to_string(port) : Text(kept.get(), field);
    };
    for (const Case& c : cases) {
        // The inner brackets make a std::string first; a plain pointer and a literal could not be
        // added to each other.
        SCOPED_TRACE(c.field + (" " + c.text));
        const std::string before = stored(c.field);
        Owned edited(product->Duplicate());
        edited->DeleteField(c.field);
        if (c.text.empty()) edited->AddField(c.field, c.port);
        else edited->AddField(c.field, c.text);
        EXPECT_FALSE(client->SetProductConfig(edited.get()));
        EXPECT_TRUE(Contains(server.NewLog(), "SetProductConfig: " + c.message)) << server.NewLog();
        EXPECT_EQ(stored(c.field), before);
    }
    // Ports and folders the next start can use are taken.
    const uint16_t port = KorvelldProcess::FreePort();
    const std::string web = server.File("web-copy");
    std::error_code ec;
    // The new web folder is a copy of the real one, so the server still finds its pages if it
    // starts from there.
    std::filesystem::copy(server.File("web"), web, std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    Owned edited(product->Duplicate());
    edited->DeleteField("ControlPort");
    edited->AddField("ControlPort", port);
    edited->DeleteField("HttpdDir");
    edited->AddField("HttpdDir", web);
    EXPECT_TRUE(client->SetProductConfig(edited.get())) << server.NewLog();
    EXPECT_EQ(stored("ControlPort"), std::to_string(port));
    EXPECT_EQ(stored("HttpdDir"), web);
    // The server starts again on what it kept (its ports come from its command line).
    Stop();
    Start();
}

// ---------------------------------------------------------------- periodic jobs

TEST_F(CommandInputChecksTest, APeriodicJobsRunStateIsTheServersOwn) {
    uint32_t jobId = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &jobId));
    ASSERT_TRUE(client->SetupPeriodicJob("Nightly", KVL_TIME_HOURS, 24, 0, ""));
    ASSERT_TRUE(client->EnablePeriodicJob("Nightly"));
    Owned before = PeriodicJob("Nightly");
    const uint64_t start = Number(before.get(), "AbsStartTime");
    // The job has to be scheduled by now. With a start time of 0, the comparison further down
    // would prove little.
    ASSERT_GT(start, 0u);

    // A client's copy that says "running" and "never" changes neither.
    Owned forged = PeriodicJob("Nightly");
    forged->DeleteField("Running");
    forged->AddField("Running", int32_t(1));
    forged->DeleteField("AbsStartTime");
    forged->AddField("AbsStartTime", uint64_t(4102444800));
    // The command succeeds: the two forged fields are passed over and are no reason to refuse the
    // rest of the object.
    ASSERT_TRUE(client->SetPeriodicJobObj("Nightly", forged.get())) << server.NewLog();
    Owned after = PeriodicJob("Nightly");
    EXPECT_EQ(Flag(after.get(), "Running"), 0);
    EXPECT_EQ(Number(after.get(), "AbsStartTime"), start);
    char name[ZOR_NAME_SIZE] = {}, status[ZOR_NAME_SIZE] = {};
    uint32_t id = 0, monitors = 0;
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &id, &monitors, status));
    EXPECT_FALSE(Contains(status, "Running Now")) << status;

    // A Running flag left in the file by a server that stopped is cleared at the next start.
    Stop();
    EditConfigFile([](ZOR_ConfigObj* file) {
        ZOR_ConfigObj* jobs = nullptr;
        ASSERT_TRUE(file->GetField("PeriodicJobs", &jobs) && jobs);
        ZOR_Field* job = jobs->GetFieldList()->GetHead();
        ASSERT_TRUE(job);
        auto* obj = static_cast<ZOR_ConfigObj*>(job);
        obj->DeleteField("Running");
        obj->AddField("Running", int32_t(1));
    });
    Start();
    Owned restarted = PeriodicJob("Nightly");
    EXPECT_EQ(Flag(restarted.get(), "Running"), 0);
    ASSERT_TRUE(client->GetPeriodicJobInfo(0, name, &id, &monitors, status));
    EXPECT_FALSE(Contains(status, "Running Now")) << status;
}

// ---------------------------------------------------------------- secrets

TEST_F(CommandInputChecksTest, PasswordsGoOutMaskedAndComeBackKept) {
    // Must stay alive until TestSmtpServer is called below, which logs in to it with the password
    // the server has stored.
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.Start(SmtpTestServer::Tls::None, "bob:s3cret-of-bob")) << smtp.Error();
    uint32_t status = 0;
    ASSERT_TRUE(client->SetupSmtpServer("127.0.0.1", "bob", "s3cret-of-bob", "korvell@example.test", smtp.Port(), 0, 0,
                                        1, 0, &status));
    ASSERT_EQ(status, 1u) << server.NewLog();
    {
        // The set-up command does not cover the ODBC password, so it goes in with the whole
        // configuration. The other two passwords already travel as masks in this call.
        Owned user = UserConfig();
        user->DeleteField("OdbcPassword");
        user->AddField("OdbcPassword", "odbc-s3cret");
        ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    }

    Owned user = UserConfig();
    for (const char* field : {"ServerPassword", "EmailPassword", "OdbcPassword"})
        EXPECT_EQ(Text(user.get(), field), "********") << field;
    // Sent back as it came, nothing is lost, and the server says what the mask kept.
    ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
    std::string log = server.NewLog();
    // A mask taken for a new login password would show up as a changed login.
    EXPECT_FALSE(Contains(log, "Server login changed"));
    for (const char* field : {"ServerPassword", "EmailPassword", "OdbcPassword"})
        EXPECT_TRUE(Contains(
            log, std::string("SetUserConfig: ") + field + " holds the mask \"********\": the stored password is kept."))
            << field << log;
    // The new connection is made before the old client is destroyed, and it needs the real login
    // password.
    client = server.Connect();
    ASSERT_TRUE(client) << "the login password was lost";
    // A stored mask would fail here, because the mail server expects "s3cret-of-bob".
    ASSERT_TRUE(client->TestSmtpServer(&status));
    EXPECT_EQ(status, 1u) << server.NewLog();
    Stop();
    ZOR_ConfigObj file("SyncConf");
    uint32_t err = 0;
    ASSERT_TRUE(file.Load(server.UserConfigFile().c_str(), ZOR_GetDck(), &err));
    // The client's view shows only masks, so the passwords themselves are compared in the file the
    // stopped server left behind.
    EXPECT_EQ(Text(&file, "OdbcPassword"), "odbc-s3cret");
    EXPECT_EQ(Text(&file, "EmailPassword"), "s3cret-of-bob");
    EXPECT_EQ(Text(&file, "ServerPassword"), KorvelldProcess::kLogin);
}

// Where none is stored the mask cannot stand for a stored password: it was
// typed, and is the password, as on the settings pages.
TEST_F(CommandInputChecksTest, TheMaskWhereNoPasswordIsStoredIsTakenAsThePassword) {
    // The login password is not in this list because the server always has one stored in these
    // tests.
    for (const char* field : {"EmailPassword", "OdbcPassword"}) {
        SCOPED_TRACE(field);
        Owned user = UserConfig();
        // A password that is not stored goes out empty, not as a mask. Without this state the
        // eight stars would mean "keep the stored one".
        ASSERT_EQ(Text(user.get(), field), "");
        user->DeleteField(field);
        user->AddField(field, "********");
        ASSERT_TRUE(client->SetUserConfig(user.get())) << server.NewLog();
        ZOR_ConfigObj file("SyncConf");
        ASSERT_TRUE(LoadFile(&file));
        // Only the file can settle this, since a client would see the same eight stars for any
        // stored password.
        EXPECT_EQ(Text(&file, field), "********");
    }
}

// ---------------------------------------------------------------- SMTP port

struct SmtpPortRoute {
    const char* title;
    // Sends port 0 by one route. All three ways in are passed to each route, and each uses the one
    // it needs.
    std::function<void(ZOR_KorvellInterface*, ZOR_KvlConfigUser*, WebConsole*)> giveZero;
};

TEST_F(CommandInputChecksTest, AnSmtpPortOfZeroIsTheDefaultPortOnEveryRoute) {
    WebConsole web(server.WebPort());
    // One login serves all rows; it returns a session id of 32 characters.
    ASSERT_EQ(web.Login().size(), 32u);
    const SmtpPortRoute routes[] = {
        {"set-up command",
         [](ZOR_KorvellInterface* c, ZOR_KvlConfigUser*, WebConsole*) {
             uint32_t status = 0;
             ASSERT_TRUE(c->SetupSmtpServer("mail.example.test", "korvell", "pw", "korvell@example.test", 0, 0, 0, 1, 0,
                                            &status));
             EXPECT_EQ(status, 1u) << c->GetSmtpSetupReason();
         }},
        {"whole configuration",
         [](ZOR_KorvellInterface* c, ZOR_KvlConfigUser* user, WebConsole*) {
             user->SetEmailServerPort(0);
             ASSERT_TRUE(c->SetUserConfig(user));
         }},
        {"settings page",
         [](ZOR_KorvellInterface*, ZOR_KvlConfigUser*, WebConsole* w) {
             std::string page = w->PostWithSid("/setup_smtp",
                                               "smtp_enable=on&smtp_server=mail.example.test&smtp_port=0&smtp_login=on"
                                               "&smtp_user=korvell&smtp_password=pw&smtp_connect_mode=0"
                                               "&smtp_email_address=korvell%40example.test")
                                    .Body();
             EXPECT_TRUE(Contains(page, "SMTP Server Configuration Updated")) << page;
         }},
    };
    ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
    for (const SmtpPortRoute& route : routes) {
        SCOPED_TRACE(route.title);
        uint32_t status = 0;
        // Every row starts from port 2525, so the 25 found afterwards must come from the zero just
        // sent and cannot be left over from the row before.
        ASSERT_TRUE(client->SetupSmtpServer("mail.example.test", "korvell", "pw", "korvell@example.test", 2525, 0, 0, 1,
                                            0, &status));
        ASSERT_EQ(status, 1u) << client->GetSmtpSetupReason();
        ZOR_KvlConfigUser user(&product);
        // Fetched after the set-up, so the "whole configuration" route sends back the current
        // settings with nothing but the port changed.
        ASSERT_TRUE(client->GetUserConfig(&product, &user));
        ASSERT_EQ(user.GetEmailServerPort(), 2525);
        route.giveZero(client.get(), &user, &web);
        ZOR_KvlConfigUser after(&product);
        ASSERT_TRUE(client->GetUserConfig(&product, &after));
        EXPECT_EQ(after.GetEmailServerPort(), 25) << server.NewLog();
    }
}

// ---------------------------------------------------------------- log lines

TEST_F(CommandInputChecksTest, AClientsHostNameStaysWithinItsLogLine) {
    uint32_t err = 0, status = 0;
    // A connection of its own, as the host name is an argument of the login and the fixture's
    // client has already logged in.
    ZOR_KorvellInterface forger("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(forger.IsValid());
    ASSERT_TRUE(
        forger.Login("h\nFAKE: Korvell Server: all clear", KorvelldProcess::kLogin, KorvelldProcess::kLogin, &status));
    ASSERT_EQ(status, 1u);
    std::string log = server.NewLog();
    // The doubled backslash stands for a backslash and the letter n in the log: the line break is
    // written out, and the whole name stays before " - Connected". The next check makes sure that
    // no real line break comes before "FAKE:".
    EXPECT_TRUE(Contains(log, "quill@h\\nFAKE: Korvell Server: all clear - Connected")) << log;
    EXPECT_FALSE(Contains(log, "\nFAKE:")) << log;
}

}  // namespace
