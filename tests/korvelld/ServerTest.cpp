// The server end to end: a real korvelld process in folders of its own,
// driven through the command protocol on 127.0.0.1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "protocol/ZOR_KorvellServer.h"
#include "protocol/ZOR_VirtualKorvell.h"
#include "report/ZOR_KvlReport.h"
#include "server/ZOR_KorvellCtrl.h"
#include "server/ZOR_RunConsole.h"
#include "waits/ThreadStates.h"

namespace {

using Client = std::unique_ptr<ZOR_KorvellInterface>;

// Each line ends with a newline, so a test can append one more module line to this text and get a
// file with exactly one new entry.
constexpr const char* kModules =
    "alpha 16384 0 - Live 0x0000000000000000\n"
    "beta 20480 1 alpha, Live 0x0000000000000000\n";

// Replaces whatever the file held. The stream closes when the function returns, so the text is
// flushed before the caller starts a server or a task that reads it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The console line that holds the text, or "".
std::string LineWith(const std::string& log, const std::string& part) {
    size_t at = log.find(part);
    if (at == std::string::npos) return "";
    // With the log "a\nERR x\n" and the part "x", the match is at 6, the newline before it at 1,
    // so the line starts at 2 and the result is "ERR x". A match in the first line has no newline
    // before it and starts at 0.
    size_t start = log.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    // On a last line without a newline, find gives npos. The count is then larger than what is
    // left, and substr stops at the end of the log.
    return log.substr(start, log.find('\n', at) - start);
}

// The name inside the object differs from the name in the call on purpose: MonitorCommands checks
// that the server lists the monitor under the name of the call. The result is that of AddMonitor,
// so a second call with the same name gives a false value.
int AddDriversMonitor(ZOR_KorvellInterface* client, const char* name, uint32_t* id) {
    ZOR_KvlMonitorDrv monitor;
    monitor.SetName("inner name");
    monitor.SetMode(KVL_DRV_MODE_DRIVERS);
    monitor.SetEnabled(1);
    return client->AddMonitor(name, &monitor, id);
}

// The Status of IsMonitorExists (1 when the server has the monitor), or 0xFFFFFFFF.
uint32_t MonitorStatus(ZOR_KorvellInterface* client, const char* name) {
    // A call that succeeds for an unknown name gives 0. A caller can thus tell a monitor that is
    // not there from a call that failed, which gives ZOR_INVALID_ID.
    uint32_t status = 0, type = 0, enabled = 0;
    return client->IsMonitorExists(name, &status, &type, &enabled) ? status : ZOR_INVALID_ID;
}

// One argument of a client call, empty: a zero, the name "m", an empty
// object, or room for what the reply gives.
template <typename T>
struct EmptyArgument;
// The primary template has no body, so a command whose parameter type has no specialization here
// stops the build instead of being left out of the login test.
template <>
struct EmptyArgument<uint32_t> {
    uint32_t Get() { return 0; }
};
template <>
struct EmptyArgument<const char*> {
    const char* Get() { return "m"; }
};
template <>
struct EmptyArgument<ZOR_ConfigObj*> {
    ZOR_ConfigObj object{"Object"};
    ZOR_ConfigObj* Get() { return &object; }
};
template <>
struct EmptyArgument<uint32_t*> {
    uint32_t value = 0;
    uint32_t* Get() { return &value; }
};
template <>
struct EmptyArgument<char*> {
    char text[ZOR_NAME_SIZE] = {};
    char* Get() { return text; }
};
template <>
struct EmptyArgument<ZOR_ConfigObj**> {
    // The call under test may store an object through the pointer that Get hands out. The
    // destructor gives that object to owned, which frees it; after a refused call the pointer is
    // still null and nothing is freed.
    std::unique_ptr<ZOR_ConfigObj> owned;
    ZOR_ConfigObj* object = nullptr;
    ZOR_ConfigObj** Get() { return &object; }
    ~EmptyArgument() { owned.reset(object); }
};

// The parameter types are deduced from the member pointer, and the tuple holds one EmptyArgument
// for each. A method taking a const char* and a uint32_t* is called with "m" and the address of a
// zero. The lambda takes the tuple's elements by reference, so the pointers from Get stay valid
// for the whole call.
template <typename... P>
int CallWithEmptyInputs(ZOR_VirtualKorvell* client, int (ZOR_VirtualKorvell::*call)(P...)) {
    std::tuple<EmptyArgument<P>...> arguments;
    return std::apply([&](auto&... a) { return (client->*call)(a.Get()...); }, arguments);
}

// googletest builds a new fixture for each test, so each test has its own KorvelldProcess. SetUp
// only prepares the folders and does not start the server, which leaves a test free to choose
// options or change files first. A second Start on the same object finds what the first run saved.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works in folders
        // that were not prepared.
        ASSERT_TRUE(server.Prepared());
        WriteFile(server.HostRoot() + "/proc/modules", kModules);
    }

    // A fatal failure in here returns from this helper alone and not from the test, so a test that
    // goes on needs a check of its own, such as the assert on Connect.
    void StartServer() { ASSERT_TRUE(server.Start()) << server.NewLog(); }

    // Stops with StopServer and checks a clean end.
    void StopServer() {
        // The stop goes through a logged-in connection of its own, because the server refuses
        // StopServer before a login. The client lives until the exit code has been read.
        Client client = server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->StopServer());
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
    }

    KorvelldProcess server;
};

// ---------------------------------------------------------------- login

// Every client call of the command table that needs a login, made on a
// connection that has not logged in, with empty inputs: refused, with why.
TEST_F(ServerTest, EveryCommandBeforeLoginFails) {
    StartServer();
    // The argument false leaves the login out. All commands below share this one connection, so it
    // must still be logged out when the last of them runs.
    Client client = server.Connect(false);
    ASSERT_TRUE(client);
    size_t refused = 0;
    // Rows with another access are passed over without being counted. For the rest, the call must
    // give 0 and the refusal reason must begin with the server's own not-logged-in text: a find
    // result of 0 means at the very start, not just somewhere in it.
    auto expectRefused = [&](const char* name, ZOR_KorvellAccess access, const std::function<int()>& call) {
        if (access != ZOR_KorvellAccess::kLoggedIn) return;
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(client->GetRefusalReason().find(ZOR_KorvellServer::kNotLoggedIn[0]), 0u)
            << name << ": " << client->GetRefusalReason();
        ++refused;
    };
// Turns one row of the command table into one expectRefused call. The command name serves twice,
// as text for the failure message and as the member to call; further columns of the row are
// ignored.
#define EXPECT_REFUSED_BEFORE_LOGIN(name, access, ...) \
    expectRefused(#name, ZOR_KorvellAccess::access,    \
                  [&] { return CallWithEmptyInputs(client.get(), &ZOR_VirtualKorvell::name); });
    // The table takes two row macros, and both get the same one here, so a row is tested whichever
    // of the two it uses. The count after it catches a command that the server knows but this
    // table does not.
    ZOR_KORVELL_COMMANDS(EXPECT_REFUSED_BEFORE_LOGIN, EXPECT_REFUSED_BEFORE_LOGIN)
#undef EXPECT_REFUSED_BEFORE_LOGIN
    EXPECT_EQ(refused + 1, ZOR_KorvellServer::GetCommands().size());  // all but the login
    // The line must begin with "ERR ". If the text is not in the log, LineWith gives "", rfind
    // gives npos and the check fails, so this proves the line's presence as well as its tag.
    EXPECT_EQ(LineWith(server.NewLog(), "Korvell Server authentication failed.").rfind("ERR ", 0), 0u);
    EXPECT_TRUE(server.PortAccepts());  // StopServer was refused
}

// The server's own command table, row by row, on a connection that has not
// logged in: a row that needs a login is refused with the reason, whatever
// fields it lacks; a public row is answered.
TEST_F(ServerTest, EveryRowOfTheServersCommandTableIsAnsweredAsItsAccessSays) {
    StartServer();
    uint32_t err = 0;
    // A plain protocol client is used instead of the command interface, so that a request can be
    // sent with nothing but its command name in it.
    ZOR_Client stranger("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(stranger.IsValid()) << err;
    size_t publicRows = 0;
    for (const ZOR_KorvellServer::CommandRow& row : ZOR_KorvellServer::GetCommands()) {
        SCOPED_TRACE(row.name);
        // No fields are added for a row that needs a login. The refusal must therefore come before
        // the server looks at the fields, or the reply would give another reason.
        ZOR_Message request(row.name);
        ZOR_Message reply;
        if (row.access == ZOR_KorvellAccess::kPublic) {
            // Its wire case: the only public command is the login.
            ASSERT_STREQ(row.name, "Login");
            ++publicRows;
            request.GetBody()->AddField("HostName", "testhost");
            request.GetBody()->AddField("UserName", KorvelldProcess::kLogin);
            request.GetBody()->AddField("Password", KorvelldProcess::kLogin);
            // The login goes over a second connection. On the first one it would log stranger in,
            // and the rows after it would no longer be refused.
            ZOR_Client other("127.0.0.1", server.ControlPort(), 1000, &err);
            ASSERT_TRUE(other.Request(&request, &reply, 10000, &err)) << err;
            EXPECT_STREQ(reply.GetCommand(), "OK");
            uint32_t status = 0;
            EXPECT_TRUE(reply.GetBody()->GetField("LoginStatus", &status));
            EXPECT_EQ(status, 1u);
            continue;
        }
        ASSERT_TRUE(stranger.Request(&request, &reply, 10000, &err)) << err;
        EXPECT_STREQ(reply.GetCommand(), "ERR");
        std::string reason;
        EXPECT_TRUE(reply.GetBody()->GetField("Reason", &reason));
        EXPECT_EQ(reason, "Korvell Server authentication failed. Please, login with a valid user name and password.");
    }
    // The assert on the name inside the loop is reached only for a public row, so without this
    // count a table with no public row at all would pass.
    EXPECT_EQ(publicRows, 1u);
    EXPECT_TRUE(server.PortAccepts());  // StopServer was refused
}

TEST_F(ServerTest, WrongLoginIsRefusedAndLogsOut) {
    StartServer();
    Client client = server.Connect(false);
    ASSERT_TRUE(client);
    char host[256] = {}, version[256] = {};
    // Starts at a value that is neither 0 nor 1, so a first Login that left it untouched could not
    // pass for a refusal.
    uint32_t status = 7;
    // The pairs differ from the good login by the case of the password, the case of the user name,
    // a last letter left out and a blank at the end, so the server has to compare both exactly.
    const std::vector<std::pair<const char*, const char*>> refused = {
        {"quill", "QUILL"}, {"Quill", "quill"}, {"quill", "quil"}, {"quill", "quill "}, {"", ""}};
    for (const auto& [user, password] : refused) {
        // The return value says only that the server answered. Whether the login was accepted is
        // in status, which is why a refused login still passes this assert.
        ASSERT_TRUE(client->Login("testhost", user, password, &status)) << user << "/" << password;
        EXPECT_EQ(status, 0u) << user << "/" << password;
        // GetServerInfo needs a login, so it serves as the probe of the connection's state here
        // and after the later logins.
        EXPECT_FALSE(client->GetServerInfo(host, version));
    }
    ASSERT_TRUE(client->Login("testhost", "quill", "quill", &status));
    ASSERT_EQ(status, 1u);
    ASSERT_TRUE(client->GetServerInfo(host, version));
    EXPECT_STREQ(version, "1.7.18");
    EXPECT_GT(strlen(host), 0u);
    // A refused login after a good one logs the connection out.
    ASSERT_TRUE(client->Login("testhost", "quill", "nope", &status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(client->GetServerInfo(host, version));
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "quill@testhost - Connected"));
    EXPECT_TRUE(Contains(log, "Please, login with a valid user name and password."));
}

// ---------------------------------------------------------------- session commands

TEST_F(ServerTest, SessionCommandsAnswerAfterLogin) {
    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t status = 0;
    ASSERT_TRUE(client->GetStatus(&status));
    EXPECT_EQ(status, 1u);

    ZOR_ConfigObj* obj = nullptr;
    // Objects that come back through the pointer belong to the caller. Each is put into a
    // unique_ptr at once, which also lets the same raw pointer be used for the next call.
    ASSERT_TRUE(client->GetStatusObj(&obj));
    std::unique_ptr<ZOR_ConfigObj> statusObj(obj);
    ASSERT_EQ(statusObj->GetFieldList()->Count(), 3u);
    EXPECT_STREQ(statusObj->GetFieldList()->GetNameByPos(0), "Status");
    EXPECT_STREQ(statusObj->GetField("Status"), "Ok");
    EXPECT_STREQ(statusObj->GetField("Version"), "1.7.18");
    EXPECT_STREQ(statusObj->GetFieldList()->GetNameByPos(2), "HostName");

    ASSERT_TRUE(client->GetProductConfig(&obj));
    std::unique_ptr<ZOR_ConfigObj> product(obj);
    uint32_t productType = 0;
    // The type must be 200. ProductConfigOfAnotherProductFails shows the other side: with 201 in
    // the file the server does not start.
    ASSERT_TRUE(product->GetField("ProductType", &productType));
    EXPECT_EQ(productType, 200u);

    // The debug log holds the start-up; clearing it starts a new session.
    uint32_t session = 0;
    ASSERT_TRUE(client->GetDebugLog(ZOR_INVALID_ID, 1000, &session, &obj));
    std::unique_ptr<ZOR_ConfigObj> debugLog(obj);
    bool started = false;
    for (uint32_t i = 0; i < debugLog->GetFieldList()->Count(); ++i) {
        ZOR_Field* f = debugLog->GetFieldList()->GetListItemByPos(i);
        started = started || Contains(f->GetValue(), "Korvell Server Initialization Completed");
    }
    EXPECT_TRUE(started);
    ASSERT_TRUE(client->ClearDebugLog());
    uint32_t session2 = 0;
    ASSERT_TRUE(client->GetDebugLog(ZOR_INVALID_ID, 1000, &session2, &obj));
    // Only the session number matters from the second reply, so its object is freed straight away.
    // The first log is still held by debugLog.
    delete obj;
    EXPECT_NE(session, session2);

    // The user configuration goes out and comes back, and is saved.
    ASSERT_TRUE(client->GetUserConfig(&obj));
    std::unique_ptr<ZOR_ConfigObj> user(obj);
    // The configuration goes back unchanged, and the log must still report a save, so
    // SetUserConfig writes the file without a difference being needed.
    ASSERT_TRUE(client->SetUserConfig(user.get()));
    ASSERT_TRUE(client->Suspend());
    std::string log = server.NewLog();
    EXPECT_TRUE(Contains(log, "User Configuration File Saved"));
    EXPECT_TRUE(Contains(log, "Korvell Server Suspended"));
    EXPECT_TRUE(Contains(log, "Clear Debug Log"));

    // Periodic jobs, actions and SMTP answer; e-mail is off by default.
    EXPECT_TRUE(client->GetPeriodicJobCount(&status));
    EXPECT_TRUE(client->GetActionCount(&status));
    EXPECT_TRUE(client->TestSmtpServer(&status));
    EXPECT_EQ(status, 0u);
    // This and the calls just before it come after Suspend: a suspended server goes on answering
    // its clients.
    EXPECT_TRUE(client->GetStatus(&status));
}

// ---------------------------------------------------------------- monitors

TEST_F(ServerTest, MonitorCommands) {
    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    // The id starts at 99 so that the 0 expected for the first monitor must have come from the
    // server.
    uint32_t id = 99, count = 0, status = 0, type = 0, enabled = 0;
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers", &id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(AddDriversMonitor(client.get(), "Drivers", &id));  // duplicate
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, 1u);

    char name[256] = {};
    ASSERT_TRUE(client->GetMonitorInfo(0, name, &type, &enabled));
    EXPECT_STREQ(name, "Drivers");  // not the name inside the object
    EXPECT_EQ(type, KVL_MONITOR_DRV);
    EXPECT_EQ(enabled, 1u);
    EXPECT_FALSE(client->GetMonitorInfo(1, name, &type, &enabled));

    // Asking for an unknown name is not an error. The call succeeds, and the answer is in the
    // values: status 0 and a type of ZOR_INVALID_ID.
    ASSERT_TRUE(client->IsMonitorExists("Missing", &status, &type, &enabled));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(type, ZOR_INVALID_ID);

    // The copy becomes the second monitor. The three refusals after it cover a target name in use,
    // an unknown source, and a rename to the name the monitor already has.
    ASSERT_TRUE(client->CopyMonitor("Drivers", "Copy"));
    EXPECT_FALSE(client->CopyMonitor("Drivers", "Copy"));
    EXPECT_FALSE(client->CopyMonitor("Missing", "Other"));
    EXPECT_FALSE(client->RenameMonitor("Copy", "Copy"));
    ASSERT_TRUE(client->RenameMonitor("Copy", "Renamed"));
    // The value 2 is kept as given and not turned into 1. It also marks this monitor, so that the
    // SetMonitorObj step below can show which values were carried over.
    ASSERT_TRUE(client->EnableMonitor("Renamed", 2));
    ASSERT_TRUE(client->IsMonitorExists("Renamed", &status, &type, &enabled));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(enabled, 2u);
    EXPECT_FALSE(client->EnableMonitor("Missing", 1));

    // A monitor object of another type is refused; id and name cannot change.
    ZOR_ConfigObj* obj = nullptr;
    ASSERT_TRUE(client->GetMonitorObj("Renamed", &obj));
    std::unique_ptr<ZOR_ConfigObj> monitorObj(obj);
    // The type is changed in a copy, because the unchanged object is needed again for the accepted
    // SetMonitorObj call below.
    ZOR_ConfigObj wrongType(*monitorObj);
    wrongType.DeleteField("Type");
    wrongType.AddField("Type", uint32_t(KVL_MONITOR_REG));
    EXPECT_FALSE(client->SetMonitorObj("Renamed", &wrongType));
    // Expected is the type of the stored monitor, KVL_MONITOR_DRV, and actual is the one in the
    // object sent, KVL_MONITOR_REG.
    EXPECT_TRUE(Contains(server.NewLog(), "monitor type mismatch: expected 1, actual 2"));
    // The object of "Renamed" is written over "Drivers". Its enabled value of 2 arrives there,
    // where 1 stood before, while the name stays "Drivers".
    ASSERT_TRUE(client->SetMonitorObj("Drivers", monitorObj.get()));
    ASSERT_TRUE(client->GetMonitorInfo(0, name, &type, &enabled));
    EXPECT_STREQ(name, "Drivers");
    EXPECT_EQ(enabled, 2u);

    ASSERT_TRUE(client->DisableAllMonitors());
    ASSERT_TRUE(client->GetMonitorInfo(1, name, &type, &enabled));
    EXPECT_EQ(enabled, 0u);
    // Enabling all monitors sets 1 and does not bring back an earlier value: this monitor goes
    // from 2 to 0 and then to 1.
    ASSERT_TRUE(client->EnableAllMonitors());
    ASSERT_TRUE(client->GetMonitorInfo(1, name, &type, &enabled));
    EXPECT_EQ(enabled, 1u);

    ASSERT_TRUE(client->GetMonitorStatusList(&obj));
    std::unique_ptr<ZOR_ConfigObj> list(obj);
    ASSERT_EQ(list->GetFieldList()->Count(), 2u);
    ZOR_ConfigObj* entry = nullptr;
    ASSERT_TRUE(list->GetField("Renamed", &entry));
    uint32_t taskStatus = 0;
    ASSERT_TRUE(entry->GetField("TaskStatus", &taskStatus));
    // No task has run for this monitor yet, so it shows the status of a monitor without a result,
    // both as a number and as text.
    EXPECT_EQ(taskStatus, 10u);
    EXPECT_STREQ(entry->GetField("TaskStatusString"), "Not Verified");

    EXPECT_FALSE(client->AddDefaultMonitors(&count));  // not empty
    ASSERT_TRUE(client->DeleteMonitor("Renamed"));
    EXPECT_FALSE(client->DeleteMonitor("Renamed"));
    ASSERT_TRUE(client->DeleteAllMonitors());
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(client->AddDefaultMonitors(&count));
    EXPECT_EQ(count, 6u);
    ASSERT_TRUE(AddDriversMonitor(client.get(), "After defaults", &id));
    // "Drivers" took 0 and its copy 1, the six defaults took 2 to 7, so the next is 8. The refused
    // adds and copies used up no id, and neither did the rename.
    EXPECT_EQ(id, 8u);  // past every id given before, the deleted ones included
}

// ---------------------------------------------------------------- jobs and tasks

TEST_F(ServerTest, LearnVerifyAndReportsEndToEnd) {
    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t monitorId = 0, jobId = 0, taskId = 0, total = 0, done = 0, failed = 0;
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers", &monitorId));
    EXPECT_FALSE(client->StartTask("Missing", 0, 0, &taskId));

    std::string text;
    // The first argument is the number of tasks the job expects. With 1, the job is complete as
    // soon as its single learn task has ended, which the job status below shows as total 1, done
    // 1, failed 0.
    ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Learn", &jobId));
    ASSERT_TRUE(client->StartTask("Drivers", KVL_TASK_LEARN, jobId, &taskId));
    // The learn has to end before the module file is rewritten below. Otherwise gamma could become
    // part of the baseline and the verify would find no change.
    ASSERT_EQ(KorvelldProcess::WaitTask(client.get(), taskId, 30000, &text), 1u);
    EXPECT_EQ(text.rfind("Updated ", 0), 0u) << text;
    ASSERT_TRUE(client->GetJobStatus(jobId, &total, &done, &failed));
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(failed, 0u);
    // The learn task leaves the baseline in this file. The path is kept for the end of the test,
    // where deleting the monitors must remove the file.
    std::string stateFile = server.UserConfigDir() + "/data/000000.bin";
    EXPECT_TRUE(std::filesystem::exists(stateFile));

    // One new kernel module: the verify reports one change.
    WriteFile(server.HostRoot() + "/proc/modules", std::string(kModules) + "gamma 4096 0 - Live 0x0\n");
    uint32_t verifyJob = 0, verifyTask = 0;
    // The verify gets a job of its own, so the job report below holds the one change of this task
    // and nothing from the learn.
    ASSERT_TRUE(client->CreateJob(1, "Manual System Test", "Verification", &verifyJob));
    ASSERT_TRUE(client->StartTask("Drivers", KVL_TASK_VERIFY, verifyJob, &verifyTask));
    ASSERT_EQ(KorvelldProcess::WaitTask(client.get(), verifyTask, 30000, &text), 1u);
    EXPECT_EQ(text, "1 Change Detected");

    ZOR_KvlReport taskReport;
    ASSERT_TRUE(client->GetTaskReport(verifyTask, &taskReport));
    EXPECT_EQ(taskReport.GetChangeCount(), 1u);
    ZOR_KvlReport jobReport;
    ASSERT_TRUE(client->GetJobReport(verifyJob, &jobReport));
    EXPECT_EQ(jobReport.GetChangeCount(), 1u);
    // The two jobs so far have the ids 0 and 1, so this asks for 51, which was never given out.
    EXPECT_FALSE(client->GetJobReport(verifyJob + 50, &jobReport));

    ZOR_ConfigObj* obj = nullptr;
    ASSERT_TRUE(client->GetMonitorStatusList(&obj));
    std::unique_ptr<ZOR_ConfigObj> list(obj);
    ZOR_ConfigObj* entry = nullptr;
    ASSERT_TRUE(list->GetField("Drivers", &entry));
    uint32_t value = 0;
    ASSERT_TRUE(entry->GetField("LastTaskId", &value));
    // The monitor has run two tasks by now. The list must name the verify and not the learn before
    // it.
    EXPECT_EQ(value, verifyTask);
    ASSERT_TRUE(entry->GetField("Changes", &value));
    EXPECT_EQ(value, 1u);
    EXPECT_STREQ(entry->GetField("TaskStatusString"), "1 Change Detected");

    // A job keeps its tasks when it is deleted; a second delete fails.
    ASSERT_TRUE(client->DeleteJob(verifyJob));
    EXPECT_FALSE(client->DeleteJob(verifyJob));
    uint32_t status = 0;
    char s1[256] = {}, s2[256] = {};
    EXPECT_TRUE(client->GetTaskStatus(verifyTask, &status, s1, s2));
    EXPECT_FALSE(client->GetTaskStatus(9999, &status, s1, s2));

    // An open job (two tasks expected, one started) cannot be deleted; a mode
    // other than learn or verify starts no task.
    uint32_t secondId = 0;
    ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers Again", &secondId));
    uint32_t openJob = 0, badTask = 0, doneTask = 0;
    ASSERT_TRUE(client->CreateJob(2, "Open", "Verification", &openJob));
    // The refused start must not count as one of the two tasks either. If it did, the job would be
    // complete after the next task and the delete below would succeed.
    EXPECT_FALSE(client->StartTask("Drivers", 5, openJob, &badTask));
    ASSERT_TRUE(client->StartTask("Drivers", 1, openJob, &doneTask));
    EXPECT_EQ(KorvelldProcess::WaitTask(client.get(), doneTask, 30000, &text), 1u);
    EXPECT_FALSE(client->DeleteJob(openJob));
    EXPECT_FALSE(client->StopTask(doneTask));  // already completed
    // Every task has ended by this point, so stopping all tasks succeeds even with none running,
    // unlike StopTask on a completed one.
    EXPECT_TRUE(client->StopAllTasks());

    std::string log = server.NewLog();
    // Task ids begin at 0. The earlier start for the unknown monitor was refused without using
    // one, so the learn is still task 0.
    EXPECT_TRUE(Contains(log, "Monitor 'Drivers' start LEARN task 0 (JobId=0)"));
    EXPECT_FALSE(Contains(log, "start INV task"));
    EXPECT_TRUE(Contains(log, "Create Job 1 (TaskCount=1)"));

    // Deleting every monitor removes the baseline too: ids start again at 0.
    // Its ended tasks stay as they ended.
    ASSERT_TRUE(client->DeleteAllMonitors());
    EXPECT_FALSE(std::filesystem::exists(stateFile));
    EXPECT_TRUE(client->GetTaskStatus(verifyTask, &status, s1, s2));
    EXPECT_EQ(status, uint32_t(ZOR_PROCESS_COMPLETED));
}

// ---------------------------------------------------------------- stopping

TEST_F(ServerTest, StopServerSavesTheUserConfiguration) {
    StartServer();
    {
        // The block closes this client before StopServer opens its own connection.
        Client client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(AddDriversMonitor(client.get(), "Kept", &id));
    }
    StopServer();
    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(MonitorStatus(client.get(), "Kept"), 1u);
}

class ServerSignalTest : public ServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerSignalTest, SignalStopsCleanlyAndSaves) {
    StartServer();
    {
        // This client stays connected until the block ends, after WaitExit. The server must
        // therefore stop on the signal without waiting for its clients to leave.
        Client client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(AddDriversMonitor(client.get(), "Kept", &id));
        ASSERT_TRUE(server.Signal(GetParam()));
        ASSERT_EQ(server.WaitExit(), 0) << server.NewLog();
        // A line says the server has stopped.
        EXPECT_NE(server.NewLog().find(" Korvell Server stopped.\n"), std::string::npos) << server.NewLog();
    }
    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t count = 0;
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, 1u);
}

// The generator names each case after its signal: sigabbrev_np gives "TERM" for SIGTERM, so the
// test name ends in "SIGTERM" and not in a bare index.
INSTANTIATE_TEST_SUITE_P(Signals, ServerSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string("SIG") + sigabbrev_np(info.param);
                         });

TEST_F(ServerTest, ServiceStopsCleanlyOnSigHup) {
    KorvelldProcess::Options options;
    options.console = false;
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    // Start does not wait for the ready line here, so the port is polled instead. A signal sent
    // too early could meet its default action, which for SIGHUP ends the process and gives no
    // clean exit code.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 30000));
    ASSERT_TRUE(server.Signal(SIGHUP));
    EXPECT_EQ(server.WaitExit(), 0);
}

// SIGKILL cannot be caught, so the server has no chance to save anything on its way out. Whatever
// is there after the restart was already on disk when the client got its answer. The test makes
// several kinds of change for that reason: monitors, an action, a periodic job and the mail setup.
TEST_F(ServerTest, EveryConfirmedChangeSurvivesAKill) {
    StartServer();
    {
        Client client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0, status = 0;
        ASSERT_TRUE(AddDriversMonitor(client.get(), "Drivers", &id));
        ASSERT_TRUE(AddDriversMonitor(client.get(), "Gone", &id));
        ASSERT_TRUE(client->RenameMonitor("Drivers", "Renamed"));
        ASSERT_TRUE(client->DeleteMonitor("Gone"));
        ASSERT_TRUE(client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 3, "changed", &id));
        // The variable id is used again by each add, so the action must be disabled before
        // AddPeriodicJob overwrites its id.
        ASSERT_TRUE(client->DisableAction(id));
        ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id));
        ASSERT_TRUE(client->PeriodicJobAddMonitor("Nightly", "Renamed"));
        ASSERT_TRUE(
            client->SetupSmtpServer("mail.example.test", "bob", "pw", "k@example.test", 2525, 1, 0, 1, 0, &status));
        ASSERT_EQ(status, 1u);
    }
    ASSERT_TRUE(server.Signal(SIGKILL));
    // A process ended by a signal has no exit code, and WaitExit reports that as -1.
    EXPECT_EQ(server.WaitExit(), -1);

    StartServer();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    EXPECT_EQ(MonitorStatus(client.get(), "Renamed"), 1u);
    EXPECT_EQ(MonitorStatus(client.get(), "Gone"), 0u);
    uint32_t count = 0, type = 0, enabled = 0;
    ASSERT_TRUE(client->GetActionCount(&count));
    ASSERT_EQ(count, 1u);
    uint32_t id = 0, trigger = 0;
    char value[4096] = {};
    ASSERT_TRUE(client->GetActionInfo(0, &id, &type, &trigger, &enabled, value));
    EXPECT_EQ(trigger, 3u);
    // The 0 comes from the DisableAction call, which shows that the change to the action was saved
    // and not just its creation.
    EXPECT_EQ(enabled, 0u);
    ZOR_ConfigObj* monitors = nullptr;
    ASSERT_TRUE(client->GetPeriodicJobMonitors("Nightly", &monitors));
    std::unique_ptr<ZOR_ConfigObj> owned(monitors);
    // The reply has one field for each monitor of the job, named after the monitor. The job was
    // given "Renamed", so that is the name to look for.
    EXPECT_TRUE(monitors->IsFieldExists("Renamed"));
    ZOR_ConfigObj* smtp = nullptr;
    ASSERT_TRUE(client->GetSmtpServerSetup(&smtp));
    std::unique_ptr<ZOR_ConfigObj> ownedSmtp(smtp);
    EXPECT_STREQ(smtp->GetField("SMTP Server"), "mail.example.test");
}

TEST_F(ServerTest, AChangeThatCannotBeSavedIsRefused) {
    StartServer();
    std::string file;
    // The saved configuration is found by its extension while the server is running, so the path
    // taken is the one the running server will save to.
    for (const auto& entry : std::filesystem::directory_iterator(server.UserConfigDir()))
        if (entry.path().extension() == ".qzv") file = entry.path();
    ASSERT_FALSE(file.empty());
    // A folder in the file's place: the rename that saves fails, for root too.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t id = 0;
    EXPECT_FALSE(client->AddAction(KVL_ACTION_EVENT_LOG_WARNING, 1, "x", &id));
    // The message must carry the full path of the file that could not be written.
    EXPECT_TRUE(Contains(server.NewLog(), "Unable to save user configuration file - " + file)) << server.NewLog();
    uint32_t count = 0;
    EXPECT_TRUE(client->GetActionCount(&count));  // reading still works
}

// A pseudo-terminal for the server's standard input.
class PseudoTerminal {
public:
    // If a step fails, the path of the other side stays empty and Ok is false; the destructor
    // still closes a master that was opened.
    PseudoTerminal() {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test, and O_CLOEXEC
        // keeps this end out of the server process started later.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        const char* name = ptsname(m_master);
        // ptsname returns a buffer of its own that a later call may overwrite, so the name is
        // copied.
        if (name) m_slave = name;
    }
    ~PseudoTerminal() {
        if (m_reader >= 0) close(m_reader);
        if (m_master >= 0) close(m_master);
    }
    bool Ok() const { return !m_slave.empty(); }
    const std::string& SlavePath() const { return m_slave; }
    // A short write counts as a failure, so a test never goes on with half of a key sequence
    // typed.
    bool Type(const std::string& keys) { return write(m_master, keys.data(), keys.size()) == ssize_t(keys.size()); }
    // Typed keys wait for the program on the terminal to read them (a poll
    // first hands the terminal what was typed, so none is missed).
    bool Unread() {
        // Opened at the first use and then kept until the destructor. It is only polled, never
        // read from, so it takes no keys away from the server.
        if (m_reader < 0) m_reader = open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        pollfd p{m_reader, POLLIN, 0};
        // If the terminal's side cannot be opened, this says unread. The wait in the test then
        // runs into its timeout instead of passing without having looked.
        return m_reader < 0 || (poll(&p, 1, 0) == 1 && (p.revents & POLLIN));
    }

private:
    int m_master = -1;
    int m_reader = -1;  // the terminal's side, to look at its input queue
    std::string m_slave;
};

TEST_F(ServerTest, EscOnTheConsoleStopsAndOtherKeysDoNot) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    KorvelldProcess::Options options;
    options.stdinPath = terminal.SlavePath();
    ASSERT_TRUE(server.Start(options)) << server.NewLog();
    // An arrow key sends an escape byte followed by "[A". The server must tell that from a lone
    // Esc, which is the key that stops it.
    ASSERT_TRUE(terminal.Type("q\r\x1b[A"));  // letters, Enter and an arrow key
    // The server has read the keys and done with them what it does.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return !terminal.Unread() || ProcessEnded(server.Pid()); }, 10000));
    // An empty input queue shows only that the keys were read. The server is asleep again once it
    // has dealt with them, so the port check after this sees the outcome and not a server about to
    // stop.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return ProcessAsleep(server.Pid()); }, 10000));
    EXPECT_TRUE(server.PortAccepts());
    // The same first byte as the arrow key, but with nothing after it. This one has to end the
    // server with exit code 0.
    ASSERT_TRUE(terminal.Type("\x1b"));
    EXPECT_EQ(server.WaitExit(), 0) << server.NewLog();
}

// ---------------------------------------------------------------- start-up failures

struct StartFailure {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    // Set to false where the added ports would spoil the case. The words of a repeated option are
    // joined, as CommandLineKeysAndValues shows, so a later -web_access_port with a number would
    // give the bare one its value.
    bool addPorts = true;  // the object's ports after the arguments
};

// googletest finds this function by its name and argument type and uses it when it prints the
// parameter, which gives the case name instead of the bytes of the struct.
void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.name; }

class ServerStartFailureTest : public ServerTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ServerStartFailureTest, EndsWithExitCodeOne) {
    KorvelldProcess::Options options;
    options.args = GetParam().args;
    options.addPorts = GetParam().addPorts;
    // These servers never become ready, so Start must not wait for that. The exit code and the
    // message are the result.
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_TRUE(Contains(server.NewLog(), GetParam().message)) << server.NewLog();
}

// The cases range from a product file that is not there to options with a wrong name, no value or
// a value too many. 65536 is one more than the highest port number, 65535, so it tests the upper
// limit exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerStartFailureTest,
    ::testing::Values(
        StartFailure{"MissingProductConfig", {"-conf_name", "absent"}, "Unable to load product configuration."},
        StartFailure{"BadPort", {"-control_port", "port9"}, "invalid port number -control_port port9"},
        StartFailure{"TooLongValue", {"-conf_name", std::string(1100, 'x')}, "too long"},
        // A mistyped or incomplete option never starts a server on the defaults.
        StartFailure{"UnknownOption", {"-contrl_port", "1"}, "Invalid option - -contrl_port"},
        StartFailure{"PortWithoutValue", {"-web_access_port"}, "The option -web_access_port needs a value", false},
        StartFailure{"PortOutOfRange", {"-control_port", "65536"}, "invalid port number -control_port 65536", false},
        StartFailure{"NameWithoutValue", {"-conf_name"}, "The option -conf_name needs a value", false},
        StartFailure{"FlagWithAValue", {"-console", "yes"}, "The option -console takes no value - yes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, BareWordBeforeFirstKeyFailsTheServiceStart) {
    KorvelldProcess::Options options;
    options.console = false;
    // A word is taken as a value of the key before it. This one comes before any key, so parsing
    // the command line fails and the service ends with exit code 1.
    options.args = {"word"};
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(server.WaitExit(), 1);
}

TEST_F(ServerTest, ProductConfigOfAnotherProductFails) {
    ASSERT_TRUE(server.WriteProductConfig(201, "other"));
    KorvelldProcess::Options options;
    options.args = {"-conf_name", "other"};
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(server.WaitExit(), 1);
    // Besides the message, the tag matters: its line must begin with "ERR ".
    EXPECT_EQ(LineWith(server.NewLog(), "Product configuration file is invalid.").rfind("ERR ", 0), 0u)
        << server.NewLog();
}

TEST_F(ServerTest, ControlPortInUseFails) {
    // The holder has folders and ports of its own, so the control port given below is the one
    // thing the two servers compete for.
    KorvelldProcess holder;  // another server on the port
    ASSERT_TRUE(holder.Prepared());
    ASSERT_TRUE(holder.Start()) << holder.NewLog();
    std::string port = std::to_string(holder.ControlPort());
    KorvelldProcess::Options options;
    // Without this the object's own control port would follow the one given here. The web port is
    // passed by hand instead, and it is this server's own, so that it causes no second clash.
    options.addPorts = false;
    options.args = {"-control_port", port, "-web_access_port", std::to_string(server.WebPort())};
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    EXPECT_EQ(server.WaitExit(), 1);
    EXPECT_TRUE(Contains(server.NewLog(), "Cannot start Korvell server on port - " + port)) << server.NewLog();
    // The failed start must leave the server that holds the port working.
    EXPECT_TRUE(holder.Connect());
}

TEST_F(ServerTest, CorruptedUserConfigurationIsReplacedByDefaults) {
    StartServer();
    // The server has to be stopped before the file is spoiled, because a stop saves the
    // configuration and would write over the bad text.
    StopServer();
    std::string file = server.UserConfigDir() + "/korvellsrv.qzv";
    ASSERT_TRUE(std::filesystem::exists(file));
    WriteFile(file, "not a configuration");
    StartServer();
    EXPECT_TRUE(Contains(server.NewLog(), "User configuration file is corrupted."));
    EXPECT_TRUE(std::filesystem::exists(file + ".bak"));
    // Connect also logs in, so this shows that the defaults include a login that works.
    EXPECT_TRUE(server.Connect());
}

// ---------------------------------------------------------------- service mode

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
public:
    // The socket must be bound before the server starts, since the server sends to this path as
    // soon as it has something to report. If either step fails, Ok is false.
    explicit NotifySocket(const std::string& path) : m_path(path) {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~NotifySocket() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_ok; }
    // Collects messages until one holds the text.
    bool WaitFor(const std::string& part, int timeoutMs = 30000) {
        return KorvelldProcess::WaitFor(
            [&] {
                // Takes every datagram that is waiting and puts a newline after each, so two
                // messages cannot run together into a text that neither contained. MSG_DONTWAIT
                // makes recv fail when the queue is empty, which ends the loop and leaves the
                // waiting to WaitFor.
                char buf[4096];
                ssize_t n;
                while ((n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) m_text.append(buf, size_t(n)).append("\n");
                // The search covers everything collected since the last Forget, so a message that
                // came before this call counts too.
                return m_text.find(part) != std::string::npos;
            },
            timeoutMs);
    }
    // Must be called before waiting for a text that has come once already. Otherwise the second
    // wait for "READY=1" would be met by the first message.
    void Forget() { m_text.clear(); }

private:
    std::string m_path;
    std::string m_text;
    int m_fd = -1;
    bool m_ok = false;
};

// The words of ExecStart after the program.
std::vector<std::string> UnitArguments() {
    // The arguments come from the unit file itself, so the test follows a change to it. If the
    // file cannot be opened the result is empty, and the caller's assert stops the test.
    std::ifstream unit(std::string(KORVELL_SOURCE_DIR) + "/dist/korvelld.service");
    std::string line;
    std::vector<std::string> words;
    while (std::getline(unit, line)) {
        if (line.rfind("ExecStart=", 0) != 0) continue;
        std::istringstream in(line.substr(strlen("ExecStart=")));
        std::string word;
        while (in >> word) words.push_back(word);
    }
    // The first word of ExecStart is the path of the program. The test starts its own server
    // binary and needs only what follows.
    if (!words.empty()) words.erase(words.begin());
    return words;
}

TEST_F(ServerTest, ServiceModeRunsUnderTheUnitCommandLine) {
    std::vector<std::string> args = UnitArguments();
    ASSERT_FALSE(args.empty());
    NotifySocket notify(server.File("notify.sock"));
    ASSERT_TRUE(notify.Ok());
    KorvelldProcess::Options options;
    options.console = false;
    options.args = args;
    options.env = {{"NOTIFY_SOCKET", server.File("notify.sock")}};
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    ASSERT_TRUE(notify.WaitFor("READY=1"));
    // The ready message and the open port are checked separately, and the client connects only
    // once the port accepts.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 30000));
    {
        Client client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(AddDriversMonitor(client.get(), "Kept", &id));
    }
    // Pause stops the servers and saves; continue starts them again.
    notify.Forget();
    ASSERT_TRUE(server.Signal(SIGUSR1));
    ASSERT_TRUE(notify.WaitFor("STATUS=Paused"));
    // The pause must have closed the port by the time the status message arrives, so there is no
    // polling here.
    EXPECT_FALSE(server.PortAccepts());
    ASSERT_TRUE(server.Signal(SIGUSR2));
    ASSERT_TRUE(notify.WaitFor("READY=1"));
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 30000));
    {
        Client client = server.Connect();
        ASSERT_TRUE(client);
        uint32_t count = 0;
        ASSERT_TRUE(client->GetMonitorCount(&count));
        EXPECT_EQ(count, 1u);
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    // Datagrams stay queued in the socket until they are read, so this message is found even if
    // the server has ended by then.
    EXPECT_TRUE(notify.WaitFor("STOPPING=1"));
    EXPECT_EQ(server.WaitExit(), 0);
    // Without a console the messages went to standard error, for the journal.
    EXPECT_TRUE(Contains(server.NewLog(), std::string("<6>") + KorvelldProcess::kReadyLine)) << server.NewLog();

    // The configuration was saved; StopServer ends the service too.
    ASSERT_TRUE(server.Start(options));
    // The ready messages of the first run are still in the collected text, so a wait on them would
    // return at once. The port is polled instead.
    ASSERT_TRUE(KorvelldProcess::WaitFor([&] { return server.PortAccepts(); }, 30000));
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t count = 0;
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(client->StopServer());
    EXPECT_EQ(server.WaitExit(), 0);
}

// ---------------------------------------------------------------- many clients

TEST_F(ServerTest, FiftyClientsAtOnceGetEveryReply) {
    StartServer();
    constexpr int kClients = 50;
    constexpr int kRounds = 20;
    // The threads report through these counters, which are atomic because all of them write at the
    // same time. The checks are made after the join.
    std::atomic<int> replies{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        // The index is captured by value, since the loop changes it while the threads run. The
        // rest is shared by reference and stays alive until the join below.
        threads.emplace_back([&, i] {
            Client client = server.Connect();
            if (!client) {
                ++failures;
                return;
            }
            std::string name = "Monitor " + std::to_string(i);
            uint32_t id = 0, value = 0, status = 0, type = 0, enabled = 0;
            if (AddDriversMonitor(client.get(), name.c_str(), &id)) ++replies;
            else ++failures;
            // Each round makes four calls and adds one to replies or to failures for each. The
            // client's own monitor has to be found each time, while other threads are still adding
            // theirs.
            for (int r = 0; r < kRounds; ++r) {
                char host[256], version[256];
                (client->GetStatus(&value) ? replies : failures)++;
                (client->GetMonitorCount(&value) ? replies : failures)++;
                (client->IsMonitorExists(name.c_str(), &status, &type, &enabled) && status == 1 ? replies : failures)++;
                (client->GetServerInfo(host, version) ? replies : failures)++;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // One add and 4 calls in each of 20 rounds make 81 replies per client, and 50 clients make
    // 4050. A thread that gave up early would show here as well as in failures.
    EXPECT_EQ(replies.load(), kClients * (1 + 4 * kRounds));
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t count = 0;
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(count, uint32_t(kClients));
}

TEST_F(ServerTest, StalledClientDoesNotHoldUpOthers) {
    StartServer();
    // Connects and sends the first bytes of a frame, then nothing.
    int stalled = LoopbackClientSocket();
    sockaddr_in addr = KorvelldProcess::Loopback(server.ControlPort());
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Two bytes leave the server waiting for the rest of the frame. MSG_NOSIGNAL turns a closed
    // connection into an error result instead of a SIGPIPE that would end the test program.
    ASSERT_EQ(send(stalled, "KV", 2, MSG_NOSIGNAL), 2);
    Client idle = server.Connect();  // logged in, silent
    ASSERT_TRUE(idle);

    // The clock covers a new connection with its login and twenty calls. A server that handled one
    // connection at a time would still be waiting for the stalled or the silent client, and would
    // miss the limit of five seconds.
    auto start = std::chrono::steady_clock::now();
    Client client = server.Connect();
    ASSERT_TRUE(client);
    uint32_t status = 0;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(client->GetStatus(&status));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 5000);
    close(stalled);
    // The silent client is still connected here, so the server must also stop without waiting for
    // it.
    StopServer();
}

// ---------------------------------------------------------------- secrets

TEST_F(ServerTest, PasswordsNeverAppearInALog) {
    const std::string password = "Zq7-unusual-secret";
    const std::string wrong = "Wx4-wrong-secret";
    StartServer();
    {
        Client client = server.Connect();
        ASSERT_TRUE(client);
        ZOR_ConfigObj* obj = nullptr;
        ASSERT_TRUE(client->GetUserConfig(&obj));
        std::unique_ptr<ZOR_ConfigObj> user(obj);
        // The old field is removed before the new one is added, so that the object holds a single
        // password when it is sent back.
        user->DeleteField("ServerPassword");
        user->AddField("ServerPassword", password.c_str());
        ASSERT_TRUE(client->SetUserConfig(user.get()));
    }
    uint32_t err = 0, status = 0;
    // The two clients below are built by hand, because the test needs to choose the password of
    // each login: first a wrong one, then the new one, which has to work without a restart.
    ZOR_KorvellInterface bad("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(bad.IsValid());
    ASSERT_TRUE(bad.Login("testhost", "quill", wrong.c_str(), &status));
    EXPECT_EQ(status, 0u);
    ZOR_KorvellInterface good("127.0.0.1", server.ControlPort(), 1000, &err);
    ASSERT_TRUE(good.Login("testhost", "quill", password.c_str(), &status));
    ASSERT_EQ(status, 1u);

    ZOR_ConfigObj* obj = nullptr;
    uint32_t session = 0;
    ASSERT_TRUE(good.GetDebugLog(ZOR_INVALID_ID, 1000, &session, &obj));
    std::unique_ptr<ZOR_ConfigObj> debugLog(obj);
    // The debug log is read through the protocol while the server runs. The console log is checked
    // separately, after the exit, so that the lines of the stop are included.
    for (uint32_t i = 0; i < debugLog->GetFieldList()->Count(); ++i) {
        std::string line = debugLog->GetFieldList()->GetListItemByPos(i)->GetValue();
        EXPECT_FALSE(Contains(line, password) || Contains(line, wrong)) << line;
    }
    ASSERT_TRUE(good.StopServer());
    ASSERT_EQ(server.WaitExit(), 0);
    std::string log = server.Log();
    // The refused login must have been logged. Without this check, an empty log would pass the two
    // checks after it.
    EXPECT_TRUE(Contains(log, "Korvell Server authentication failed."));
    EXPECT_FALSE(Contains(log, password));
    EXPECT_FALSE(Contains(log, wrong));
}

// ---------------------------------------------------------------- in-process pieces

TEST(ControllerTest, CommandLineKeysAndValues) {
    ZOR_KorvellCtrl controller;
    const char* argv[] = {"korvelld",      "-console", "-conf_name", "two", "words",
                          "-control_port", "9200",     "-conf_name", "more"};
    // The first 9 words give three keys. "-console" has no words after it and gets an empty value,
    // "-conf_name" gets "two words", and its second appearance adds "more" to that with a blank
    // between.
    ASSERT_TRUE(controller.ParseCommandLine(9, const_cast<char**>(argv)));
    ZOR_ConfigObj* params = controller.GetParams();
    EXPECT_STREQ(params->GetField("console"), "");
    EXPECT_STREQ(params->GetField("conf_name"), "two words more");
    EXPECT_STREQ(params->GetField("control_port"), "9200");
    // The repeated key extends the field it already has, so there are three fields and not four.
    EXPECT_EQ(params->GetFieldList()->Count(), 3u);

    ZOR_KorvellCtrl bare;
    const char* bareArgv[] = {"korvelld", "word", "-console"};
    EXPECT_FALSE(bare.ParseCommandLine(3, const_cast<char**>(bareArgv)));
    uint32_t error = 0;
    // Init reads the same command line and reports the parse failure through its error code, which
    // tells it apart from other reasons for a failed start.
    EXPECT_FALSE(bare.Init(3, const_cast<char**>(bareArgv), &error));
    EXPECT_EQ(error, KVL_CTRL_ERR_COMMAND_LINE);
}

TEST(ConsoleSinkTest, PrintsTagDateTimeAndText) {
    struct Case {
        uint32_t level;
        const char* line;
    };
    // Levels 2, 3 and 4 have letters of their own, and the others tried here, 1 below them and 5
    // and 7 above, print as ERR. Each tag takes up four characters with its blanks, so the dates
    // line up.
    const Case cases[] = {{2, " D  01-Jan-2026 10:00:00 text\n"}, {3, " I  01-Jan-2026 10:00:00 text\n"},
                          {4, " W  01-Jan-2026 10:00:00 text\n"}, {5, "ERR 01-Jan-2026 10:00:00 text\n"},
                          {7, "ERR 01-Jan-2026 10:00:00 text\n"}, {1, "ERR 01-Jan-2026 10:00:00 text\n"}};
    for (const Case& c : cases) {
        tagZOR_ERROR_DESCR record{};
        record.level = c.level;
        snprintf(record.date, sizeof record.date, "01-Jan-2026");
        snprintf(record.time, sizeof record.time, "10:00:00");
        snprintf(record.text, sizeof record.text, "text");
        // The capture starts after the record is filled and ends right after the sink returns, so
        // it holds exactly one line and each case begins with an empty one.
        testing::internal::CaptureStdout();
        ZOR_ConsoleErrorSink(&record, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.level;
    }
}

}  // namespace
