/*
 * Runs a server and a client over a loopback connection and checks what each command carries in
 * both directions. The server gets an agent for each connection from the test factory; the agents
 * write their calls to one shared log and answer with known values. A table pairs each command's
 * client call with the log record and the outcome expected, and one parameterised test runs it.
 * Further tests cover the login rule, refusal reasons, incomplete requests, oversized replies, the
 * agents' lifetime and typed calls. The factory must outlive the server, and commands other than
 * Login need a login on the same connection.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "command/ZOR_Client.h"
#include "command/ZOR_VirtualCmdServer.h"
#include "crypto/ZOR_Secret.h"
#include "harnesses/LeveledReportCapture.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "protocol/ZOR_KorvellServer.h"
#include "report/ZOR_KvlReport.h"

namespace {
// The same texts that the Login row of kCommands sends, so that row logs in with success and
// expects the status 1.
constexpr const char* kUser = "Login.UserName";
constexpr const char* kPassword = "Login.Password";
// Compared as a whole with the reason in the server's reply, so a change of wording in the server
// has to be made here too.
constexpr const char* kNotLoggedIn =
    "Korvell Server authentication failed. Please, login with a valid user name and password.";

// An object with a text, a nested child and a 64-bit number, so that every
// command shows that nested objects travel both ways.
std::unique_ptr<ZOR_ConfigObj> MakeObj(const char* name, const char* tag) {
    auto obj = std::make_unique<ZOR_ConfigObj>(name);
    obj->AddField("Tag", tag);
    // The largest 64-bit value would be damaged by a step through a 32-bit or a signed number. In
    // the texts expected below it reads 18446744073709551615.
    obj->AddConfigObj("Inner")->AddField("Deep", uint64_t(UINT64_MAX));
    return obj;
}

// Turns an object into one line of text for comparison, with its fields in list order.
// MakeObj("Local", "x") gives Local{Tag=x;Inner{Deep=18446744073709551615}}. A null object gives
// "none", so a call that returned no object shows up in the outcome instead of crashing the test.
std::string Describe(ZOR_ConfigObj* obj) {
    if (!obj) return "none";
    std::string out = std::string(obj->GetName() ? obj->GetName() : "") + "{";
    for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        if (f != obj->GetFieldList()->GetHead()) out += ";";
        // A nested object is itself an entry in the field list, so the type is tested first and
        // the child is described by recursion. Other fields are written as name=value.
        if (auto* child = dynamic_cast<ZOR_ConfigObj*>(f)) out += Describe(child);
        else out += std::string(f->GetName() ? f->GetName() : "") + "=" + f->GetValue();
    }
    return out + "}";
}

// The caller's request object after the call: renamed, in no message.
std::string Detached(ZOR_ConfigObj* obj) {
    // A link left to a parent or a neighbour would mean that the request message still holds the
    // object, which the caller's unique_ptr is about to delete. The name shows the renaming: an
    // object created as "Local" comes back as "Config", for example.
    bool attached = obj->GetParent() || obj->next || obj->prev;
    return std::string(attached ? "attached " : "detached ") + obj->GetName();
}

// Builds a log record. The separator is left out while the text is still empty, so the first part
// should not be empty: {"", "b"} would give "b", while {"a", "", "b"} gives "a||b". The callers
// here put the command name first.
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "|") + p;
    return out;
}

// The result comes first and each value follows its own separator, so an empty output stays
// visible: a result of 1 with one empty text gives "1|", and without values just "1".
std::string Outcome(int ok, std::initializer_list<std::string> values) {
    std::string out = std::to_string(ok);
    for (const auto& v : values) out += "|" + v;
    return out;
}

// A task id whose report the test agent makes too large to send.
constexpr uint32_t kOversizedReply = 0xB16;

// What the agents of all connections were asked, in order.
class CallLog {
public:
    // The agents are called from the server's threads while the test reads the log from its own,
    // so each access to the log takes the lock.
    void Add(const std::string& record) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back(record);
    }
    // Returns a copy made under the lock, so the caller can compare it while other records arrive.
    // An empty text means that no agent has been asked for anything yet.
    std::string Last() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records.empty() ? "" : m_records.back();
    }
    std::vector<std::string> All() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }
    // From now on each agent that uses this log refuses the command. Nothing takes a name out
    // again, but the log belongs to the factory of a single test, so the setting ends with it.
    void Fail(const std::string& command) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_failing.insert(command);
    }
    bool IsFailing(const std::string& command) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_failing.count(command) != 0;
    }

private:
    // Guards both the records and the failing names. The methods hold it one at a time and do not
    // call each other, so the plain mutex is never locked twice by one thread.
    std::mutex m_lock;
    std::vector<std::string> m_records;
    std::set<std::string> m_failing;
};

// Records every call with its inputs and answers with outputs made from the
// command's number and field names. Every command but Login needs a login.
class TestAgent : public ZOR_VirtualKorvell {
public:
    // The log is borrowed, not owned, and has to live longer than the agent. The factory sees to
    // that by declaring its log before its map of agents.
    explicit TestAgent(CallLog* log) : m_log(log) { m_valid = 1; }
    int IsAgent() override { return 1; }

    // The pattern for the commands below: Enter() may refuse, Record() notes the inputs, then the
    // outputs are set. Numbers are built from the command's place in the table: inputs of command
    // 1 are 101 and 102 by parameter position, outputs start at 150. Values that got swapped or
    // came from another command therefore show up. Released objects pass to the caller.
    int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                    ZOR_ConfigObj** debugLogObj) override {
        if (!Enter("GetDebugLog")) return 0;
        Record({"GetDebugLog", std::to_string(lastMessageId), std::to_string(count)});
        *logSessionId = 150;
        *debugLogObj = MakeObj("Unnamed", "GetDebugLog.DebugLogObj").release();
        return 1;
    }
    int ClearDebugLog() override {
        if (!Enter("ClearDebugLog")) return 0;
        Record({"ClearDebugLog"});
        return 1;
    }
    // Does not go through Enter(), since it is the call that makes the others possible. It returns
    // 1 for wrong credentials as well: the result says that the command was carried out, and
    // loginStatus says whether the user was accepted.
    int Login(const char* hostName, const char* userName, const char* password, uint32_t* loginStatus) override {
        Record({"Login", hostName, userName, password});
        *loginStatus = ZOR_SecretEqual(userName, kUser) && ZOR_SecretEqual(password, kPassword);
        // Assigned in both cases, so a refused login also ends an earlier accepted one on the same
        // connection.
        m_loggedIn = *loginStatus == 1;
        return 1;
    }
    int GetStatus(uint32_t* status) override {
        if (!Enter("GetStatus")) return 0;
        Record({"GetStatus"});
        *status = 450;
        return 1;
    }
    int GetStatusObj(ZOR_ConfigObj** statusObj) override {
        if (!Enter("GetStatusObj")) return 0;
        Record({"GetStatusObj"});
        *statusObj = MakeObj("Unnamed", "GetStatusObj.StatusObj").release();
        return 1;
    }
    // The text outputs have no size parameter. CopyText() writes up to ZOR_NAME_SIZE bytes, so the
    // caller's buffers must have that size.
    int GetServerInfo(char* hostName, char* version) override {
        if (!Enter("GetServerInfo")) return 0;
        Record({"GetServerInfo"});
        CopyText(hostName, "GetServerInfo.HostName");
        CopyText(version, "GetServerInfo.Version");
        return 1;
    }
    int GetProductConfig(ZOR_ConfigObj** config) override {
        if (!Enter("GetProductConfig")) return 0;
        Record({"GetProductConfig"});
        *config = MakeObj("Unnamed", "GetProductConfig.Config").release();
        return 1;
    }
    // The object is turned into text during the call and the pointer is not kept, so the agent
    // neither owns it nor needs it afterwards.
    int SetProductConfig(ZOR_ConfigObj* config) override {
        if (!Enter("SetProductConfig")) return 0;
        Record({"SetProductConfig", Describe(config)});
        return 1;
    }
    int GetUserConfig(ZOR_ConfigObj** config) override {
        if (!Enter("GetUserConfig")) return 0;
        Record({"GetUserConfig"});
        *config = MakeObj("Unnamed", "GetUserConfig.Config").release();
        return 1;
    }
    int SetUserConfig(ZOR_ConfigObj* config) override {
        if (!Enter("SetUserConfig")) return 0;
        Record({"SetUserConfig", Describe(config)});
        return 1;
    }
    int GetMonitorCount(uint32_t* monitorCount) override {
        if (!Enter("GetMonitorCount")) return 0;
        Record({"GetMonitorCount"});
        *monitorCount = 1150;
        return 1;
    }
    int GetMonitorStatusList(ZOR_ConfigObj** monitorStatusListObj) override {
        if (!Enter("GetMonitorStatusList")) return 0;
        Record({"GetMonitorStatusList"});
        *monitorStatusListObj = MakeObj("Unnamed", "GetMonitorStatusList.MonitorStatusListObj").release();
        return 1;
    }
    // The first output is a text, so the numbers begin with the second one at 1351; 1350 is left
    // out on purpose of the numbering by position.
    int GetMonitorInfo(uint32_t index, char* monitorName, uint32_t* type, uint32_t* enabled) override {
        if (!Enter("GetMonitorInfo")) return 0;
        Record({"GetMonitorInfo", std::to_string(index)});
        CopyText(monitorName, "GetMonitorInfo.MonitorName");
        *type = 1351;
        *enabled = 1352;
        return 1;
    }
    // Three numbers of the same type are returned; with consecutive values a swap of any two of
    // them changes the outcome text.
    int IsMonitorExists(const char* monitorName, uint32_t* status, uint32_t* type, uint32_t* enabled) override {
        if (!Enter("IsMonitorExists")) return 0;
        Record({"IsMonitorExists", monitorName});
        *status = 1450;
        *type = 1451;
        *enabled = 1452;
        return 1;
    }
    int AddDefaultMonitors(uint32_t* monitorCount) override {
        if (!Enter("AddDefaultMonitors")) return 0;
        Record({"AddDefaultMonitors"});
        *monitorCount = 1550;
        return 1;
    }
    // Records the name and the object separately, so the record shows both that the name belongs
    // to the request and that the object arrived with its child.
    int AddMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj, uint32_t* monitorId) override {
        if (!Enter("AddMonitorObj")) return 0;
        Record({"AddMonitorObj", monitorName, Describe(monitorObj)});
        *monitorId = 1650;
        return 1;
    }
    int GetMonitorObj(const char* monitorName, ZOR_ConfigObj** monitorObj) override {
        if (!Enter("GetMonitorObj")) return 0;
        Record({"GetMonitorObj", monitorName});
        *monitorObj = MakeObj("Unnamed", "GetMonitorObj.MonitorObj").release();
        return 1;
    }
    int SetMonitorObj(const char* monitorName, ZOR_ConfigObj* monitorObj) override {
        if (!Enter("SetMonitorObj")) return 0;
        Record({"SetMonitorObj", monitorName, Describe(monitorObj)});
        return 1;
    }
    int CopyMonitor(const char* monitorName, const char* copyName) override {
        if (!Enter("CopyMonitor")) return 0;
        Record({"CopyMonitor", monitorName, copyName});
        return 1;
    }
    int RenameMonitor(const char* monitorName, const char* newName) override {
        if (!Enter("RenameMonitor")) return 0;
        Record({"RenameMonitor", monitorName, newName});
        return 1;
    }
    // The status is recorded as the number that came in. The test sends 2102, which shows that it
    // is not reduced to 0 or 1 on the way.
    int EnableMonitor(const char* monitorName, uint32_t status) override {
        if (!Enter("EnableMonitor")) return 0;
        Record({"EnableMonitor", monitorName, std::to_string(status)});
        return 1;
    }
    int DeleteMonitor(const char* monitorName) override {
        if (!Enter("DeleteMonitor")) return 0;
        Record({"DeleteMonitor", monitorName});
        return 1;
    }
    int EnableAllMonitors() override {
        if (!Enter("EnableAllMonitors")) return 0;
        Record({"EnableAllMonitors"});
        return 1;
    }
    int DisableAllMonitors() override {
        if (!Enter("DisableAllMonitors")) return 0;
        Record({"DisableAllMonitors"});
        return 1;
    }
    int DeleteAllMonitors() override {
        if (!Enter("DeleteAllMonitors")) return 0;
        Record({"DeleteAllMonitors"});
        return 1;
    }
    int CreateJob(uint32_t taskCount, const char* testName, const char* operationName, uint32_t* jobId) override {
        if (!Enter("CreateJob")) return 0;
        Record({"CreateJob", std::to_string(taskCount), testName, operationName});
        *jobId = 2650;
        return 1;
    }
    // Takes one number and returns three of the same kind, 2750 to 2752 in the order of the
    // parameters.
    int GetJobStatus(uint32_t jobId, uint32_t* totalTasks, uint32_t* completedTasks, uint32_t* errorTasks) override {
        if (!Enter("GetJobStatus")) return 0;
        Record({"GetJobStatus", std::to_string(jobId)});
        *totalTasks = 2750;
        *completedTasks = 2751;
        *errorTasks = 2752;
        return 1;
    }
    int DeleteJob(uint32_t jobId) override {
        if (!Enter("DeleteJob")) return 0;
        Record({"DeleteJob", std::to_string(jobId)});
        return 1;
    }
    int StartTask(const char* monitorName, uint32_t mode, uint32_t jobId, uint32_t* taskId) override {
        if (!Enter("StartTask")) return 0;
        Record({"StartTask", monitorName, std::to_string(mode), std::to_string(jobId)});
        *taskId = 2950;
        return 1;
    }
    // Also sets the text that GetTaskAhead() returns. It is assigned at each call, so a task that
    // does not wait clears what an earlier one left: 3002 sets the name and 3001 empties it again.
    int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) override {
        if (!Enter("GetTaskStatus")) return 0;
        Record({"GetTaskStatus", std::to_string(taskId)});
        *status = 3050;
        CopyText(statusString, "GetTaskStatus.StatusString");
        CopyText(progressString, "GetTaskStatus.ProgressString");
        // Task 3002 waits behind another.
        m_taskAhead = taskId == 3002 ? "GetTaskStatus.TaskAhead" : "";
        return 1;
    }
    // Neither checks the login nor records anything, so the last entry in the log remains the
    // GetTaskStatus call it belongs to. The pointer is valid until the next GetTaskStatus()
    // assigns the string or the agent is deleted.
    const char* GetTaskAhead() override { return m_taskAhead.c_str(); }
    int StopTask(uint32_t taskId) override {
        if (!Enter("StopTask")) return 0;
        Record({"StopTask", std::to_string(taskId)});
        return 1;
    }
    int StopAllTasks() override {
        if (!Enter("StopAllTasks")) return 0;
        Record({"StopAllTasks"});
        return 1;
    }
    // For the task ID kOversizedReply the report gets an extra text of 33 << 20 = 34603008 bytes,
    // more than the 33554432 that a message body may have. The agent's own call still succeeds, so
    // the failure arises when the reply is sent.
    int GetTaskReportObj(uint32_t taskId, ZOR_ConfigObj** reportObj) override {
        if (!Enter("GetTaskReportObj")) return 0;
        Record({"GetTaskReportObj", std::to_string(taskId)});
        *reportObj = MakeObj("Unnamed", "GetTaskReportObj.ReportObj").release();
        // A reply larger than a frame may be.
        if (taskId == kOversizedReply) (*reportObj)->AddField("Filler", std::string(33u << 20, 'x'));
        return 1;
    }
    int GetJobReportObj(uint32_t jobId, ZOR_ConfigObj** reportObj) override {
        if (!Enter("GetJobReportObj")) return 0;
        Record({"GetJobReportObj", std::to_string(jobId)});
        *reportObj = MakeObj("Unnamed", "GetJobReportObj.ReportObj").release();
        return 1;
    }
    int GetPeriodicJobCount(uint32_t* count) override {
        if (!Enter("GetPeriodicJobCount")) return 0;
        Record({"GetPeriodicJobCount"});
        *count = 3550;
        return 1;
    }
    // The outputs mix texts and numbers: the texts stand first and last, and the two numbers
    // between them are 3651 and 3652 by their position.
    int GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                           char* statusString) override {
        if (!Enter("GetPeriodicJobInfo")) return 0;
        Record({"GetPeriodicJobInfo", std::to_string(index)});
        CopyText(jobName, "GetPeriodicJobInfo.JobName");
        *jobId = 3651;
        *monitorCount = 3652;
        CopyText(statusString, "GetPeriodicJobInfo.StatusString");
        return 1;
    }
    // Three numbers and a text describe the schedule. Their values are not valid settings for a
    // job; they only have to come back unchanged.
    int GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue, uint32_t* dayOfWeek,
                            char* timeOfDay) override {
        if (!Enter("GetPeriodicJobSetup")) return 0;
        Record({"GetPeriodicJobSetup", jobName});
        *timeUnits = 3750;
        *timeValue = 3751;
        *dayOfWeek = 3752;
        CopyText(timeOfDay, "GetPeriodicJobSetup.TimeOfDay");
        return 1;
    }
    int IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) override {
        if (!Enter("IsPeriodicJobExists")) return 0;
        Record({"IsPeriodicJobExists", jobName});
        *status = 3850;
        *enabled = 3851;
        return 1;
    }
    int GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) override {
        if (!Enter("GetPeriodicJobMonitors")) return 0;
        Record({"GetPeriodicJobMonitors", jobName});
        *monitorsObj = MakeObj("Unnamed", "GetPeriodicJobMonitors.MonitorsObj").release();
        return 1;
    }
    int GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) override {
        if (!Enter("GetPeriodicJobObj")) return 0;
        Record({"GetPeriodicJobObj", jobName});
        *jobObj = MakeObj("Unnamed", "GetPeriodicJobObj.JobObj").release();
        return 1;
    }
    int SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) override {
        if (!Enter("SetPeriodicJobObj")) return 0;
        Record({"SetPeriodicJobObj", jobName, Describe(jobObj)});
        return 1;
    }
    int AddPeriodicJob(const char* jobName, uint32_t* jobId) override {
        if (!Enter("AddPeriodicJob")) return 0;
        Record({"AddPeriodicJob", jobName});
        *jobId = 4250;
        return 1;
    }
    // Records the schedule in the order of the parameters, so units, value and day cannot change
    // places unseen.
    int SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                         const char* timeOfDay) override {
        if (!Enter("SetupPeriodicJob")) return 0;
        Record({"SetupPeriodicJob", jobName, std::to_string(timeUnits), std::to_string(timeValue),
                std::to_string(dayOfWeek), timeOfDay});
        return 1;
    }
    // Both inputs are names of the same type. Each test text carries the name of its field, so a
    // swap would show in the record.
    int PeriodicJobAddMonitor(const char* jobName, const char* monitorName) override {
        if (!Enter("PeriodicJobAddMonitor")) return 0;
        Record({"PeriodicJobAddMonitor", jobName, monitorName});
        return 1;
    }
    int PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) override {
        if (!Enter("PeriodicJobDeleteMonitor")) return 0;
        Record({"PeriodicJobDeleteMonitor", jobName, monitorName});
        return 1;
    }
    int PeriodicJobDeleteAllMonitors(const char* jobName) override {
        if (!Enter("PeriodicJobDeleteAllMonitors")) return 0;
        Record({"PeriodicJobDeleteAllMonitors", jobName});
        return 1;
    }
    int EnablePeriodicJob(const char* jobName) override {
        if (!Enter("EnablePeriodicJob")) return 0;
        Record({"EnablePeriodicJob", jobName});
        return 1;
    }
    int DisablePeriodicJob(const char* jobName) override {
        if (!Enter("DisablePeriodicJob")) return 0;
        Record({"DisablePeriodicJob", jobName});
        return 1;
    }
    int EnableAllPeriodicJobs() override {
        if (!Enter("EnableAllPeriodicJobs")) return 0;
        Record({"EnableAllPeriodicJobs"});
        return 1;
    }
    int DisableAllPeriodicJobs() override {
        if (!Enter("DisableAllPeriodicJobs")) return 0;
        Record({"DisableAllPeriodicJobs"});
        return 1;
    }
    int DeletePeriodicJob(const char* jobName) override {
        if (!Enter("DeletePeriodicJob")) return 0;
        Record({"DeletePeriodicJob", jobName});
        return 1;
    }
    int DeleteAllPeriodicJobs() override {
        if (!Enter("DeleteAllPeriodicJobs")) return 0;
        Record({"DeleteAllPeriodicJobs"});
        return 1;
    }
    int GetActionCount(uint32_t* count) override {
        if (!Enter("GetActionCount")) return 0;
        Record({"GetActionCount"});
        *count = 5350;
        return 1;
    }
    // The index asked for is 5401 while the ID returned is 5450, so a server that sent back the
    // input instead of the output would be noticed.
    int GetActionInfo(uint32_t index, uint32_t* id, uint32_t* type, uint32_t* trigger, uint32_t* enabled,
                      char* value) override {
        if (!Enter("GetActionInfo")) return 0;
        Record({"GetActionInfo", std::to_string(index)});
        *id = 5450;
        *type = 5451;
        *trigger = 5452;
        *enabled = 5453;
        CopyText(value, "GetActionInfo.Value");
        return 1;
    }
    int IsActionExists(uint32_t actionId, uint32_t* status, uint32_t* enabled) override {
        if (!Enter("IsActionExists")) return 0;
        Record({"IsActionExists", std::to_string(actionId)});
        *status = 5550;
        *enabled = 5551;
        return 1;
    }
    int AddAction(uint32_t actionType, uint32_t actionTrigger, const char* actionValue, uint32_t* actionId) override {
        if (!Enter("AddAction")) return 0;
        Record({"AddAction", std::to_string(actionType), std::to_string(actionTrigger), actionValue});
        *actionId = 5650;
        return 1;
    }
    // Three numbers of one type stand next to each other; the record keeps them in the order ID,
    // type, trigger.
    int SetupAction(uint32_t actionId, uint32_t actionType, uint32_t actionTrigger, const char* actionValue) override {
        if (!Enter("SetupAction")) return 0;
        Record({"SetupAction", std::to_string(actionId), std::to_string(actionType), std::to_string(actionTrigger),
                actionValue});
        return 1;
    }
    int EnableAction(uint32_t actionId) override {
        if (!Enter("EnableAction")) return 0;
        Record({"EnableAction", std::to_string(actionId)});
        return 1;
    }
    int DisableAction(uint32_t actionId) override {
        if (!Enter("DisableAction")) return 0;
        Record({"DisableAction", std::to_string(actionId)});
        return 1;
    }
    int EnableAllActions() override {
        if (!Enter("EnableAllActions")) return 0;
        Record({"EnableAllActions"});
        return 1;
    }
    int DisableAllActions() override {
        if (!Enter("DisableAllActions")) return 0;
        Record({"DisableAllActions"});
        return 1;
    }
    int DeleteAction(uint32_t actionId) override {
        if (!Enter("DeleteAction")) return 0;
        Record({"DeleteAction", std::to_string(actionId)});
        return 1;
    }
    int DeleteAllActions() override {
        if (!Enter("DeleteAllActions")) return 0;
        Record({"DeleteAllActions"});
        return 1;
    }
    // The command with the most inputs, four texts followed by five numbers. The port is the fifth
    // parameter and is sent as 6405, the last flag is the ninth and is sent as 6409.
    int SetupSmtpServer(const char* serverName, const char* userName, const char* password, const char* sourceAddress,
                        uint32_t port, uint32_t connectMode, uint32_t secureConnect, uint32_t doLogin,
                        uint32_t doVerify, uint32_t* status) override {
        if (!Enter("SetupSmtpServer")) return 0;
        Record({"SetupSmtpServer", serverName, userName, password, sourceAddress, std::to_string(port),
                std::to_string(connectMode), std::to_string(secureConnect), std::to_string(doLogin),
                std::to_string(doVerify)});
        *status = 6450;
        return 1;
    }
    int GetSmtpServerSetup(ZOR_ConfigObj** configObj) override {
        if (!Enter("GetSmtpServerSetup")) return 0;
        Record({"GetSmtpServerSetup"});
        *configObj = MakeObj("Unnamed", "GetSmtpServerSetup.ConfigObj").release();
        return 1;
    }
    int TestSmtpServer(uint32_t* status) override {
        if (!Enter("TestSmtpServer")) return 0;
        Record({"TestSmtpServer"});
        *status = 6650;
        return 1;
    }
    int StopServer() override {
        if (!Enter("StopServer")) return 0;
        Record({"StopServer"});
        return 1;
    }
    int Suspend() override {
        if (!Enter("Suspend")) return 0;
        Record({"Suspend"});
        return 1;
    }
    // Returns a number and an object in one reply, for a task and a first entry given by the
    // caller. The count is a fixed value and says nothing about the object beside it.
    int GetTaskReportPart(uint32_t taskId, uint32_t firstEntry, uint32_t* entryCount,
                          ZOR_ConfigObj** reportObj) override {
        if (!Enter("GetTaskReportPart")) return 0;
        Record({"GetTaskReportPart", std::to_string(taskId), std::to_string(firstEntry)});
        *entryCount = 6750;
        *reportObj = MakeObj("Unnamed", "GetTaskReportPart.ReportObj").release();
        return 1;
    }
    int GetJobReportPart(uint32_t jobId, uint32_t firstEntry, uint32_t* entryCount,
                         ZOR_ConfigObj** reportObj) override {
        if (!Enter("GetJobReportPart")) return 0;
        Record({"GetJobReportPart", std::to_string(jobId), std::to_string(firstEntry)});
        *entryCount = 6850;
        *reportObj = MakeObj("Unnamed", "GetJobReportPart.ReportObj").release();
        return 1;
    }

private:
    // Refuses a command when the connection has not logged in or the test has marked the command
    // as failing. The refusal is recorded as "refused" and the name, so a test can tell it from no
    // call at all. The text reported after the colon is what the client later gets as its refusal
    // reason, and tests compare it word for word.
    bool Enter(const char* command) {
        if (m_loggedIn && !m_log->IsFailing(command)) return true;
        m_log->Add(std::string("refused ") + command);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "TestAgent::%s: refused by the test's call log", command);
        return false;
    }
    void Record(std::initializer_list<std::string> parts) { m_log->Add(Join(parts)); }
    // snprintf() cuts a text that is too long and still ends it with a null, but it relies on each
    // output buffer having ZOR_NAME_SIZE bytes.
    static void CopyText(char* out, const char* text) { snprintf(out, ZOR_NAME_SIZE, "%s", text); }

    CallLog* m_log;
    // Belongs to the agent and thereby to one connection: a login on one client does not open the
    // commands for another.
    bool m_loggedIn = false;
    std::string m_taskAhead;
};

// Owns the agents, one for each client ID, and hands out plain pointers to them. All agents share
// the one log, so a test sees the calls of its connections in a single sequence.
class TestFactory : public ZOR_KorvellVirtualFactory {
public:
    TestFactory() { m_valid = 1; }
    // An agent that already exists for the ID is replaced and destroyed, which is not counted as a
    // deletion. The pointer returned stays valid until the ID is deleted or created again.
    ZOR_VirtualKorvell* CreateAgent(uint32_t clientId) override {
        std::lock_guard<std::mutex> lock(m_lock);
        auto& agent = m_agents[clientId];
        agent = std::make_unique<TestAgent>(&log);
        ++created;
        return agent.get();
    }
    // Looks the ID up with find(), because operator[] would add an empty entry for an ID that is
    // not known. An unknown ID gives a null pointer.
    ZOR_VirtualKorvell* GetAgent(uint32_t clientId) override {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_agents.find(clientId);
        return it == m_agents.end() ? nullptr : it->second.get();
    }
    // erase() returns the number of entries removed, so an unknown ID or a second deletion returns
    // 0 and leaves the counter alone. The counter thus tells how many agents were really released.
    int DeleteAgent(uint32_t clientId) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_agents.erase(clientId)) return 0;
        ++deleted;
        return 1;
    }

    // Declared before m_agents. Members are destroyed in reverse order, so the agents go first and
    // their pointer to the log stays valid to their end.
    CallLog log;
    // Atomic because the tests read the counters without taking m_lock.
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};

private:
    std::mutex m_lock;
    std::map<uint32_t, std::unique_ptr<TestAgent>> m_agents;
};

// One row of the command table. The call gets a client that has logged in and packs the result and
// the outputs into one text, so that a single comparison covers them.
struct CommandCase {
    const char* command;
    std::function<std::string(ZOR_KorvellClient&)> call;
    const char* record;   // what the agent was asked
    const char* outcome;  // result and outputs the caller got
};

// GoogleTest finds this function by the type of its argument and uses it to print a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.command; }

// Needs one row for each command of the server; the CommandTable test compares the counts. The
// first text also becomes part of a test name, so it must be unique and made of letters, digits or
// underscores.
const CommandCase kCommands[] = {
    {"GetDebugLog",
     [](ZOR_KorvellClient& c) {
         // The outputs start at 0 and null, so a call that reports success without filling them in
         // fails the comparison. The object expected is called "DebugLogObj", though the agent
         // made it as "Unnamed": on the wire it takes the name of its field.
         uint32_t logSessionId = 0;
         ZOR_ConfigObj* debugLogObj = nullptr;
         int ok = c.GetDebugLog(101u, 102u, &logSessionId, &debugLogObj);
         // The caller owns an object it receives. The unique_ptr deletes it when the lambda
         // returns, after Describe() has read it, and does nothing for a null pointer.
         std::unique_ptr<ZOR_ConfigObj> owned(debugLogObj);
         return Outcome(ok, {std::to_string(logSessionId), Describe(debugLogObj)});
     },
     "GetDebugLog|101|102", "1|150|DebugLogObj{Tag=GetDebugLog.DebugLogObj;Inner{Deep=18446744073709551615}}"},
    {"ClearDebugLog",
     [](ZOR_KorvellClient& c) {
         // A command without outputs has just its result in the outcome, here "1".
         int ok = c.ClearDebugLog();
         return Outcome(ok, {});
     },
     "ClearDebugLog", "1"},
    {"Login",
     [](ZOR_KorvellClient& c) {
         // The test has already logged in when this runs, so this is a second login on the same
         // connection. Its record replaces the first as the last one in the log, which is why the
         // host name expected is the one given here.
         uint32_t loginStatus = 0;
         int ok = c.Login("Login.HostName", "Login.UserName", "Login.Password", &loginStatus);
         return Outcome(ok, {std::to_string(loginStatus)});
     },
     "Login|Login.HostName|Login.UserName|Login.Password", "1|1"},
    {"GetStatus",
     [](ZOR_KorvellClient& c) {
         uint32_t status = 0;
         int ok = c.GetStatus(&status);
         return Outcome(ok, {std::to_string(status)});
     },
     "GetStatus", "1|450"},
    {"GetStatusObj",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* statusObj = nullptr;
         int ok = c.GetStatusObj(&statusObj);
         std::unique_ptr<ZOR_ConfigObj> owned(statusObj);
         return Outcome(ok, {Describe(statusObj)});
     },
     "GetStatusObj", "1|StatusObj{Tag=GetStatusObj.StatusObj;Inner{Deep=18446744073709551615}}"},
    {"GetServerInfo",
     [](ZOR_KorvellClient& c) {
         // The buffers have the fixed size that the interface expects, as no length is passed.
         // They start empty so that a failed call still gives a text that can be compared.
         char hostName[ZOR_NAME_SIZE] = "";
         char version[ZOR_NAME_SIZE] = "";
         int ok = c.GetServerInfo(hostName, version);
         return Outcome(ok, {std::string(hostName), std::string(version)});
     },
     "GetServerInfo", "1|GetServerInfo.HostName|GetServerInfo.Version"},
    {"GetProductConfig",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* config = nullptr;
         int ok = c.GetProductConfig(&config);
         std::unique_ptr<ZOR_ConfigObj> owned(config);
         return Outcome(ok, {Describe(config)});
     },
     "GetProductConfig", "1|Config{Tag=GetProductConfig.Config;Inner{Deep=18446744073709551615}}"},
    {"SetProductConfig",
     [](ZOR_KorvellClient& c) {
         // The caller keeps the object it sends. It is created as "Local", reaches the agent as
         // "Config", and must be out of the request message after the call, since the unique_ptr
         // deletes it here.
         auto config = MakeObj("Local", "SetProductConfig.Config");
         int ok = c.SetProductConfig(config.get());
         return Outcome(ok, {Detached(config.get())});
     },
     "SetProductConfig|Config{Tag=SetProductConfig.Config;Inner{Deep=18446744073709551615}}", "1|detached Config"},
    {"GetUserConfig",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* config = nullptr;
         int ok = c.GetUserConfig(&config);
         std::unique_ptr<ZOR_ConfigObj> owned(config);
         return Outcome(ok, {Describe(config)});
     },
     "GetUserConfig", "1|Config{Tag=GetUserConfig.Config;Inner{Deep=18446744073709551615}}"},
    {"SetUserConfig",
     [](ZOR_KorvellClient& c) {
         auto config = MakeObj("Local", "SetUserConfig.Config");
         int ok = c.SetUserConfig(config.get());
         return Outcome(ok, {Detached(config.get())});
     },
     "SetUserConfig|Config{Tag=SetUserConfig.Config;Inner{Deep=18446744073709551615}}", "1|detached Config"},
    {"GetMonitorCount",
     [](ZOR_KorvellClient& c) {
         uint32_t monitorCount = 0;
         int ok = c.GetMonitorCount(&monitorCount);
         return Outcome(ok, {std::to_string(monitorCount)});
     },
     "GetMonitorCount", "1|1150"},
    {"GetMonitorStatusList",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* monitorStatusListObj = nullptr;
         int ok = c.GetMonitorStatusList(&monitorStatusListObj);
         std::unique_ptr<ZOR_ConfigObj> owned(monitorStatusListObj);
         return Outcome(ok, {Describe(monitorStatusListObj)});
     },
     "GetMonitorStatusList",
     "1|MonitorStatusListObj{Tag=GetMonitorStatusList.MonitorStatusListObj;Inner{Deep=18446744073709551615}}"},
    {"GetMonitorInfo",
     [](ZOR_KorvellClient& c) {
         // One text and two numbers come back in a reply; the outcome lists them in the order of
         // the parameters.
         char monitorName[ZOR_NAME_SIZE] = "";
         uint32_t type = 0;
         uint32_t enabled = 0;
         int ok = c.GetMonitorInfo(1301u, monitorName, &type, &enabled);
         return Outcome(ok, {std::string(monitorName), std::to_string(type), std::to_string(enabled)});
     },
     "GetMonitorInfo|1301", "1|GetMonitorInfo.MonitorName|1351|1352"},
    {"IsMonitorExists",
     [](ZOR_KorvellClient& c) {
         // Existence is returned in the status, apart from the result of the call: "1" at the
         // start of the outcome only says that the command was carried out.
         uint32_t status = 0;
         uint32_t type = 0;
         uint32_t enabled = 0;
         int ok = c.IsMonitorExists("IsMonitorExists.MonitorName", &status, &type, &enabled);
         return Outcome(ok, {std::to_string(status), std::to_string(type), std::to_string(enabled)});
     },
     "IsMonitorExists|IsMonitorExists.MonitorName", "1|1450|1451|1452"},
    {"AddDefaultMonitors",
     [](ZOR_KorvellClient& c) {
         uint32_t monitorCount = 0;
         int ok = c.AddDefaultMonitors(&monitorCount);
         return Outcome(ok, {std::to_string(monitorCount)});
     },
     "AddDefaultMonitors", "1|1550"},
    {"AddMonitorObj",
     [](ZOR_KorvellClient& c) {
         // Sends an object and gets a number back. The outcome checks both, along with the state
         // in which the sent object is left.
         auto monitorObj = MakeObj("Local", "AddMonitorObj.MonitorObj");
         uint32_t monitorId = 0;
         int ok = c.AddMonitorObj("AddMonitorObj.MonitorName", monitorObj.get(), &monitorId);
         return Outcome(ok, {std::to_string(monitorId), Detached(monitorObj.get())});
     },
     "AddMonitorObj|AddMonitorObj.MonitorName|MonitorObj{Tag=AddMonitorObj.MonitorObj;Inner{Deep=18446744073709551615}"
     "}",
     "1|1650|detached MonitorObj"},
    {"GetMonitorObj",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* monitorObj = nullptr;
         int ok = c.GetMonitorObj("GetMonitorObj.MonitorName", &monitorObj);
         std::unique_ptr<ZOR_ConfigObj> owned(monitorObj);
         return Outcome(ok, {Describe(monitorObj)});
     },
     "GetMonitorObj|GetMonitorObj.MonitorName",
     "1|MonitorObj{Tag=GetMonitorObj.MonitorObj;Inner{Deep=18446744073709551615}}"},
    {"SetMonitorObj",
     [](ZOR_KorvellClient& c) {
         // Two inputs of different kinds, with no output but the result. The object is still
         // looked at after the call, because it must have been taken out of the request.
         auto monitorObj = MakeObj("Local", "SetMonitorObj.MonitorObj");
         int ok = c.SetMonitorObj("SetMonitorObj.MonitorName", monitorObj.get());
         return Outcome(ok, {Detached(monitorObj.get())});
     },
     "SetMonitorObj|SetMonitorObj.MonitorName|MonitorObj{Tag=SetMonitorObj.MonitorObj;Inner{Deep=18446744073709551615}"
     "}",
     "1|detached MonitorObj"},
    {"CopyMonitor",
     [](ZOR_KorvellClient& c) {
         // Source and copy are both names, so their texts differ to make a swap visible in the
         // record.
         int ok = c.CopyMonitor("CopyMonitor.MonitorName", "CopyMonitor.CopyName");
         return Outcome(ok, {});
     },
     "CopyMonitor|CopyMonitor.MonitorName|CopyMonitor.CopyName", "1"},
    {"RenameMonitor",
     [](ZOR_KorvellClient& c) {
         int ok = c.RenameMonitor("RenameMonitor.MonitorName", "RenameMonitor.NewName");
         return Outcome(ok, {});
     },
     "RenameMonitor|RenameMonitor.MonitorName|RenameMonitor.NewName", "1"},
    {"EnableMonitor",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnableMonitor("EnableMonitor.MonitorName", 2102u);
         return Outcome(ok, {});
     },
     "EnableMonitor|EnableMonitor.MonitorName|2102", "1"},
    {"DeleteMonitor",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteMonitor("DeleteMonitor.MonitorName");
         return Outcome(ok, {});
     },
     "DeleteMonitor|DeleteMonitor.MonitorName", "1"},
    {"EnableAllMonitors",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnableAllMonitors();
         return Outcome(ok, {});
     },
     "EnableAllMonitors", "1"},
    {"DisableAllMonitors",
     [](ZOR_KorvellClient& c) {
         int ok = c.DisableAllMonitors();
         return Outcome(ok, {});
     },
     "DisableAllMonitors", "1"},
    {"DeleteAllMonitors",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteAllMonitors();
         return Outcome(ok, {});
     },
     "DeleteAllMonitors", "1"},
    {"CreateJob",
     [](ZOR_KorvellClient& c) {
         uint32_t jobId = 0;
         int ok = c.CreateJob(2601u, "CreateJob.TestName", "CreateJob.OperationName", &jobId);
         return Outcome(ok, {std::to_string(jobId)});
     },
     "CreateJob|2601|CreateJob.TestName|CreateJob.OperationName", "1|2650"},
    {"GetJobStatus",
     [](ZOR_KorvellClient& c) {
         // Three counts of the same type; each has its own value, so the order in the reply is
         // checked as well.
         uint32_t totalTasks = 0;
         uint32_t completedTasks = 0;
         uint32_t errorTasks = 0;
         int ok = c.GetJobStatus(2701u, &totalTasks, &completedTasks, &errorTasks);
         return Outcome(ok, {std::to_string(totalTasks), std::to_string(completedTasks), std::to_string(errorTasks)});
     },
     "GetJobStatus|2701", "1|2750|2751|2752"},
    {"DeleteJob",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteJob(2801u);
         return Outcome(ok, {});
     },
     "DeleteJob|2801", "1"},
    {"StartTask",
     [](ZOR_KorvellClient& c) {
         uint32_t taskId = 0;
         int ok = c.StartTask("StartTask.MonitorName", 2902u, 2903u, &taskId);
         return Outcome(ok, {std::to_string(taskId)});
     },
     "StartTask|StartTask.MonitorName|2902|2903", "1|2950"},
    {"GetTaskStatus",
     [](ZOR_KorvellClient& c) {
         // Task 3001 is not the one that waits, so the agent names no task ahead. That extra field
         // has a test of its own further down.
         uint32_t status = 0;
         char statusString[ZOR_NAME_SIZE] = "";
         char progressString[ZOR_NAME_SIZE] = "";
         int ok = c.GetTaskStatus(3001u, &status, statusString, progressString);
         return Outcome(ok, {std::to_string(status), std::string(statusString), std::string(progressString)});
     },
     "GetTaskStatus|3001", "1|3050|GetTaskStatus.StatusString|GetTaskStatus.ProgressString"},
    {"StopTask",
     [](ZOR_KorvellClient& c) {
         int ok = c.StopTask(3101u);
         return Outcome(ok, {});
     },
     "StopTask|3101", "1"},
    {"StopAllTasks",
     [](ZOR_KorvellClient& c) {
         int ok = c.StopAllTasks();
         return Outcome(ok, {});
     },
     "StopAllTasks", "1"},
    {"GetTaskReportObj",
     [](ZOR_KorvellClient& c) {
         // Any task ID other than kOversizedReply gets the small report, which fits into a reply.
         ZOR_ConfigObj* reportObj = nullptr;
         int ok = c.GetTaskReportObj(3301u, &reportObj);
         std::unique_ptr<ZOR_ConfigObj> owned(reportObj);
         return Outcome(ok, {Describe(reportObj)});
     },
     "GetTaskReportObj|3301", "1|ReportObj{Tag=GetTaskReportObj.ReportObj;Inner{Deep=18446744073709551615}}"},
    {"GetJobReportObj",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* reportObj = nullptr;
         int ok = c.GetJobReportObj(3401u, &reportObj);
         std::unique_ptr<ZOR_ConfigObj> owned(reportObj);
         return Outcome(ok, {Describe(reportObj)});
     },
     "GetJobReportObj|3401", "1|ReportObj{Tag=GetJobReportObj.ReportObj;Inner{Deep=18446744073709551615}}"},
    {"GetPeriodicJobCount",
     [](ZOR_KorvellClient& c) {
         uint32_t count = 0;
         int ok = c.GetPeriodicJobCount(&count);
         return Outcome(ok, {std::to_string(count)});
     },
     "GetPeriodicJobCount", "1|3550"},
    {"GetPeriodicJobInfo",
     [](ZOR_KorvellClient& c) {
         // The text buffers and numbers alternate as they do in the parameter list, and the
         // outcome keeps that order.
         char jobName[ZOR_NAME_SIZE] = "";
         uint32_t jobId = 0;
         uint32_t monitorCount = 0;
         char statusString[ZOR_NAME_SIZE] = "";
         int ok = c.GetPeriodicJobInfo(3601u, jobName, &jobId, &monitorCount, statusString);
         return Outcome(ok, {std::string(jobName), std::to_string(jobId), std::to_string(monitorCount),
                             std::string(statusString)});
     },
     "GetPeriodicJobInfo|3601", "1|GetPeriodicJobInfo.JobName|3651|3652|GetPeriodicJobInfo.StatusString"},
    {"GetPeriodicJobSetup",
     [](ZOR_KorvellClient& c) {
         // The record holds just the job name, while the four settings come back as outputs.
         uint32_t timeUnits = 0;
         uint32_t timeValue = 0;
         uint32_t dayOfWeek = 0;
         char timeOfDay[ZOR_NAME_SIZE] = "";
         int ok = c.GetPeriodicJobSetup("GetPeriodicJobSetup.JobName", &timeUnits, &timeValue, &dayOfWeek, timeOfDay);
         return Outcome(ok, {std::to_string(timeUnits), std::to_string(timeValue), std::to_string(dayOfWeek),
                             std::string(timeOfDay)});
     },
     "GetPeriodicJobSetup|GetPeriodicJobSetup.JobName", "1|3750|3751|3752|GetPeriodicJobSetup.TimeOfDay"},
    {"IsPeriodicJobExists",
     [](ZOR_KorvellClient& c) {
         uint32_t status = 0;
         uint32_t enabled = 0;
         int ok = c.IsPeriodicJobExists("IsPeriodicJobExists.JobName", &status, &enabled);
         return Outcome(ok, {std::to_string(status), std::to_string(enabled)});
     },
     "IsPeriodicJobExists|IsPeriodicJobExists.JobName", "1|3850|3851"},
    {"GetPeriodicJobMonitors",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* monitorsObj = nullptr;
         int ok = c.GetPeriodicJobMonitors("GetPeriodicJobMonitors.JobName", &monitorsObj);
         std::unique_ptr<ZOR_ConfigObj> owned(monitorsObj);
         return Outcome(ok, {Describe(monitorsObj)});
     },
     "GetPeriodicJobMonitors|GetPeriodicJobMonitors.JobName",
     "1|MonitorsObj{Tag=GetPeriodicJobMonitors.MonitorsObj;Inner{Deep=18446744073709551615}}"},
    {"GetPeriodicJobObj",
     [](ZOR_KorvellClient& c) {
         // The object arrives under the name "JobObj", that of the reply field, and is owned by
         // the caller from then on.
         ZOR_ConfigObj* jobObj = nullptr;
         int ok = c.GetPeriodicJobObj("GetPeriodicJobObj.JobName", &jobObj);
         std::unique_ptr<ZOR_ConfigObj> owned(jobObj);
         return Outcome(ok, {Describe(jobObj)});
     },
     "GetPeriodicJobObj|GetPeriodicJobObj.JobName",
     "1|JobObj{Tag=GetPeriodicJobObj.JobObj;Inner{Deep=18446744073709551615}}"},
    {"SetPeriodicJobObj",
     [](ZOR_KorvellClient& c) {
         auto jobObj = MakeObj("Local", "SetPeriodicJobObj.JobObj");
         int ok = c.SetPeriodicJobObj("SetPeriodicJobObj.JobName", jobObj.get());
         return Outcome(ok, {Detached(jobObj.get())});
     },
     "SetPeriodicJobObj|SetPeriodicJobObj.JobName|JobObj{Tag=SetPeriodicJobObj.JobObj;Inner{Deep=18446744073709551615}"
     "}",
     "1|detached JobObj"},
    {"AddPeriodicJob",
     [](ZOR_KorvellClient& c) {
         uint32_t jobId = 0;
         int ok = c.AddPeriodicJob("AddPeriodicJob.JobName", &jobId);
         return Outcome(ok, {std::to_string(jobId)});
     },
     "AddPeriodicJob|AddPeriodicJob.JobName", "1|4250"},
    {"SetupPeriodicJob",
     [](ZOR_KorvellClient& c) {
         // Neither the numbers nor the text form a valid schedule. They arrive unchanged, which
         // shows that the client and the server pass them on and leave judging them to the agent.
         int ok = c.SetupPeriodicJob("SetupPeriodicJob.JobName", 4302u, 4303u, 4304u, "SetupPeriodicJob.TimeOfDay");
         return Outcome(ok, {});
     },
     "SetupPeriodicJob|SetupPeriodicJob.JobName|4302|4303|4304|SetupPeriodicJob.TimeOfDay", "1"},
    {"PeriodicJobAddMonitor",
     [](ZOR_KorvellClient& c) {
         int ok = c.PeriodicJobAddMonitor("PeriodicJobAddMonitor.JobName", "PeriodicJobAddMonitor.MonitorName");
         return Outcome(ok, {});
     },
     "PeriodicJobAddMonitor|PeriodicJobAddMonitor.JobName|PeriodicJobAddMonitor.MonitorName", "1"},
    {"PeriodicJobDeleteMonitor",
     [](ZOR_KorvellClient& c) {
         // Job and monitor names carry their field names in the text, so the record tells which
         // one arrived where.
         int ok = c.PeriodicJobDeleteMonitor("PeriodicJobDeleteMonitor.JobName",
                                             "PeriodicJobDeleteMonitor.MonitorName");
         return Outcome(ok, {});
     },
     "PeriodicJobDeleteMonitor|PeriodicJobDeleteMonitor.JobName|PeriodicJobDeleteMonitor.MonitorName", "1"},
    {"PeriodicJobDeleteAllMonitors",
     [](ZOR_KorvellClient& c) {
         int ok = c.PeriodicJobDeleteAllMonitors("PeriodicJobDeleteAllMonitors.JobName");
         return Outcome(ok, {});
     },
     "PeriodicJobDeleteAllMonitors|PeriodicJobDeleteAllMonitors.JobName", "1"},
    {"EnablePeriodicJob",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnablePeriodicJob("EnablePeriodicJob.JobName");
         return Outcome(ok, {});
     },
     "EnablePeriodicJob|EnablePeriodicJob.JobName", "1"},
    {"DisablePeriodicJob",
     [](ZOR_KorvellClient& c) {
         int ok = c.DisablePeriodicJob("DisablePeriodicJob.JobName");
         return Outcome(ok, {});
     },
     "DisablePeriodicJob|DisablePeriodicJob.JobName", "1"},
    {"EnableAllPeriodicJobs",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnableAllPeriodicJobs();
         return Outcome(ok, {});
     },
     "EnableAllPeriodicJobs", "1"},
    {"DisableAllPeriodicJobs",
     [](ZOR_KorvellClient& c) {
         int ok = c.DisableAllPeriodicJobs();
         return Outcome(ok, {});
     },
     "DisableAllPeriodicJobs", "1"},
    {"DeletePeriodicJob",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeletePeriodicJob("DeletePeriodicJob.JobName");
         return Outcome(ok, {});
     },
     "DeletePeriodicJob|DeletePeriodicJob.JobName", "1"},
    {"DeleteAllPeriodicJobs",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteAllPeriodicJobs();
         return Outcome(ok, {});
     },
     "DeleteAllPeriodicJobs", "1"},
    {"GetActionCount",
     [](ZOR_KorvellClient& c) {
         uint32_t count = 0;
         int ok = c.GetActionCount(&count);
         return Outcome(ok, {std::to_string(count)});
     },
     "GetActionCount", "1|5350"},
    {"GetActionInfo",
     [](ZOR_KorvellClient& c) {
         uint32_t id = 0;
         uint32_t type = 0;
         uint32_t trigger = 0;
         uint32_t enabled = 0;
         char value[ZOR_NAME_SIZE] = "";
         // Five outputs from one index. The value is the only text among them and comes last, so
         // it is copied into a buffer of the fixed size.
         int ok = c.GetActionInfo(5401u, &id, &type, &trigger, &enabled, value);
         return Outcome(ok, {std::to_string(id), std::to_string(type), std::to_string(trigger), std::to_string(enabled),
                             std::string(value)});
     },
     "GetActionInfo|5401", "1|5450|5451|5452|5453|GetActionInfo.Value"},
    {"IsActionExists",
     [](ZOR_KorvellClient& c) {
         uint32_t status = 0;
         uint32_t enabled = 0;
         int ok = c.IsActionExists(5501u, &status, &enabled);
         return Outcome(ok, {std::to_string(status), std::to_string(enabled)});
     },
     "IsActionExists|5501", "1|5550|5551"},
    {"AddAction",
     [](ZOR_KorvellClient& c) {
         uint32_t actionId = 0;
         // Mixes numbers and a text as inputs; the ID in the outcome is the agent's 5650 and not
         // one of the numbers sent.
         int ok = c.AddAction(5601u, 5602u, "AddAction.ActionValue", &actionId);
         return Outcome(ok, {std::to_string(actionId)});
     },
     "AddAction|5601|5602|AddAction.ActionValue", "1|5650"},
    {"SetupAction",
     [](ZOR_KorvellClient& c) {
         int ok = c.SetupAction(5701u, 5702u, 5703u, "SetupAction.ActionValue");
         return Outcome(ok, {});
     },
     "SetupAction|5701|5702|5703|SetupAction.ActionValue", "1"},
    {"EnableAction",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnableAction(5801u);
         return Outcome(ok, {});
     },
     "EnableAction|5801", "1"},
    {"DisableAction",
     [](ZOR_KorvellClient& c) {
         int ok = c.DisableAction(5901u);
         return Outcome(ok, {});
     },
     "DisableAction|5901", "1"},
    {"EnableAllActions",
     [](ZOR_KorvellClient& c) {
         int ok = c.EnableAllActions();
         return Outcome(ok, {});
     },
     "EnableAllActions", "1"},
    {"DisableAllActions",
     [](ZOR_KorvellClient& c) {
         int ok = c.DisableAllActions();
         return Outcome(ok, {});
     },
     "DisableAllActions", "1"},
    {"DeleteAction",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteAction(6201u);
         return Outcome(ok, {});
     },
     "DeleteAction|6201", "1"},
    {"DeleteAllActions",
     [](ZOR_KorvellClient& c) {
         int ok = c.DeleteAllActions();
         return Outcome(ok, {});
     },
     "DeleteAllActions", "1"},
    {"SetupSmtpServer",
     [](ZOR_KorvellClient& c) {
         uint32_t status = 0;
         // Nine inputs and one output. The numbers 6405 to 6409 follow the positions of the
         // parameters, so the record shows whether the port or one of the settings after it has
         // moved.
         int ok = c.SetupSmtpServer("SetupSmtpServer.ServerName", "SetupSmtpServer.UserName",
                                    "SetupSmtpServer.Password", "SetupSmtpServer.SourceAddress", 6405u, 6406u, 6407u,
                                    6408u, 6409u, &status);
         return Outcome(ok, {std::to_string(status)});
     },
     "SetupSmtpServer|SetupSmtpServer.ServerName|SetupSmtpServer.UserName|SetupSmtpServer.Password|SetupSmtpServer."
     "SourceAddress|6405|6406|6407|6408|6409",
     "1|6450"},
    {"GetSmtpServerSetup",
     [](ZOR_KorvellClient& c) {
         ZOR_ConfigObj* configObj = nullptr;
         int ok = c.GetSmtpServerSetup(&configObj);
         std::unique_ptr<ZOR_ConfigObj> owned(configObj);
         return Outcome(ok, {Describe(configObj)});
     },
     "GetSmtpServerSetup", "1|ConfigObj{Tag=GetSmtpServerSetup.ConfigObj;Inner{Deep=18446744073709551615}}"},
    {"TestSmtpServer",
     [](ZOR_KorvellClient& c) {
         uint32_t status = 0;
         int ok = c.TestSmtpServer(&status);
         return Outcome(ok, {std::to_string(status)});
     },
     "TestSmtpServer", "1|6650"},
    {"StopServer",
     [](ZOR_KorvellClient& c) {
         int ok = c.StopServer();
         return Outcome(ok, {});
     },
     "StopServer", "1"},
    {"Suspend",
     [](ZOR_KorvellClient& c) {
         int ok = c.Suspend();
         return Outcome(ok, {});
     },
     "Suspend", "1"},
    {"GetTaskReportPart",
     [](ZOR_KorvellClient& c) {
         // The second input and the count returned are both about entries of the report; 6702 goes
         // out and 6750 comes back, so they cannot be mistaken for each other.
         uint32_t entryCount = 0;
         ZOR_ConfigObj* reportObj = nullptr;
         int ok = c.GetTaskReportPart(6701u, 6702u, &entryCount, &reportObj);
         std::unique_ptr<ZOR_ConfigObj> owned(reportObj);
         return Outcome(ok, {std::to_string(entryCount), Describe(reportObj)});
     },
     "GetTaskReportPart|6701|6702",
     "1|6750|ReportObj{Tag=GetTaskReportPart.ReportObj;Inner{Deep=18446744073709551615}}"},
    {"GetJobReportPart",
     [](ZOR_KorvellClient& c) {
         // The counterpart for a job. Its numbers are from another hundred, so a handler that
         // called the task command by mistake would be found out by the record and the outcome.
         uint32_t entryCount = 0;
         ZOR_ConfigObj* reportObj = nullptr;
         int ok = c.GetJobReportPart(6801u, 6802u, &entryCount, &reportObj);
         std::unique_ptr<ZOR_ConfigObj> owned(reportObj);
         return Outcome(ok, {std::to_string(entryCount), Describe(reportObj)});
     },
     "GetJobReportPart|6801|6802", "1|6850|ReportObj{Tag=GetJobReportPart.ReportObj;Inner{Deep=18446744073709551615}}"},
};

// Starts a server with its own factory and connects one client to it. Each test gets a new set, so
// logs, failing commands and logins do not carry over.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        uint32_t err = 0;
        // Port 0 lets the system choose a free port, so tests can run side by side. The client has
        // to ask GetPort() for the real one, which is why the server is created first.
        server = std::make_unique<ZOR_KorvellServer>(&factory, "127.0.0.1", 0, &err);
        // A failed ASSERT here ends SetUp(), and GoogleTest then skips the test body, so no test
        // runs with a server or client that is not usable.
        ASSERT_TRUE(server->IsValid()) << err;
        client = std::make_unique<ZOR_KorvellInterface>("127.0.0.1", server->GetPort(), 1000, &err);
        ASSERT_TRUE(client->IsValid()) << err;
    }

    // The two checks differ: the first says that the command was answered, the second that the
    // user was accepted. An ASSERT in a helper returns from the helper only, so the test that
    // called it would carry on.
    void LogIn() {
        uint32_t status = 0;
        ASSERT_TRUE(client->Login("test-host", kUser, kPassword, &status));
        ASSERT_EQ(status, 1u);
    }

    // A request built by hand, as a foreign client would send it (on a
    // connection that has logged in, when asked).
    std::string RawCall(ZOR_Message* request, bool loggedIn = false) {
        // Opens a connection of its own, which has its own agent and login state, so a login of
        // the fixture's client has no effect here. The message goes out as it was built, with
        // fields left out or names that the typed client would not send.
        uint32_t err = 0;
        ZOR_Client raw("127.0.0.1", server->GetPort(), 1000, &err);
        ZOR_Message reply;
        if (loggedIn) {
            ZOR_Message login("Login");
            login.GetBody()->AddField("HostName", "raw");
            login.GetBody()->AddField("UserName", kUser);
            login.GetBody()->AddField("Password", kPassword);
            // The texts "no login" and "no reply" differ from the commands "OK" and "ERR", so a
            // comparison in a test tells a failed connection from a refusal by the server.
            if (!raw.Request(&login, &reply, 5000, &err) || !reply.IsCommand("OK")) return "no login";
        }
        if (!raw.Request(request, &reply, 5000, &err)) return "no reply";
        return reply.GetCommand();
    }

    TestFactory factory;  // outlives the server
    std::unique_ptr<ZOR_KorvellServer> server;
    // Declared last and so destroyed first: the client closes its connection before the server
    // goes, and the server before the factory whose agents it uses.
    std::unique_ptr<ZOR_KorvellInterface> client;
};

// Adds the parameter to the fixture, so each row of kCommands runs with a new server, client and
// log.
class EveryCommand : public ProtocolTest, public ::testing::WithParamInterface<CommandCase> {};
}  // namespace

// The login leaves a record of its own, so the last one is compared. It is complete by then,
// because the agent records a call before the reply that the client waited for is made.
TEST_P(EveryCommand, TravelsToTheAgentAndBackWithItsFields) {
    LogIn();
    const CommandCase& c = GetParam();
    EXPECT_EQ(c.call(*client), c.outcome);
    EXPECT_EQ(factory.log.Last(), c.record);
}

// Uses the command name as the ending of the test name in place of a running number, so a failure
// names its command and a single one can be chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.command; });

// The figures come from the command rows: a new row needs no change here.
TEST(CommandTable, HoldsEveryCommandOnceInTheBucketsOfItsNames) {
    const auto& rows = ZOR_KorvellServer::GetCommands();
    EXPECT_EQ(std::size(kCommands), rows.size()) << "every command row has its case in kCommands";
    using Table = ZOR_CommandTable<ZOR_KorvellServer>;
    // A set keeps equal numbers once, so its size is the number of buckets that the names fall
    // into, to be compared with what the server's own table says.
    std::set<uint32_t> buckets;
    for (const ZOR_KorvellServer::CommandRow& row : rows) buckets.insert(Table::Bucket(row.name));
    // Fewer buckets than names means that at least two names share one. Without that the lookup
    // within a bucket would not be tested at all.
    ASSERT_LT(buckets.size(), rows.size()) << "the table is tested with names that share a bucket";
    // Declared before the server for the same reason as in the fixture: the server uses it until
    // it is destroyed.
    TestFactory factory;
    uint32_t err = 0;
    ZOR_KorvellServer server(&factory, "127.0.0.1", 0, &err);
    ASSERT_TRUE(server.IsValid());
    EXPECT_EQ(server.GetCommandTable().GetBucketsInUse(), buckets.size());
    for (const ZOR_KorvellServer::CommandRow& row : rows)
        EXPECT_NE(server.GetCommandTable().Find(row.name), nullptr) << row.name;
    // Fixed results of the bucket function: three names share bucket 41 and two share 191. The
    // test for names in one bucket relies on these groups, so a change of the function needs new
    // examples there as well. An empty name falls into bucket 0.
    EXPECT_EQ(Table::Bucket("GetDebugLog"), 41u);
    EXPECT_EQ(Table::Bucket("AddDefaultMonitors"), 41u);
    EXPECT_EQ(Table::Bucket("DeleteAllPeriodicJobs"), 41u);
    EXPECT_EQ(Table::Bucket("GetStatusObj"), 191u);
    EXPECT_EQ(Table::Bucket("GetJobStatus"), 191u);
    EXPECT_EQ(Table::Bucket(""), 0u);
}

// A second Add() under the same name also returns true, but Find() still gives the first handler.
// The return value therefore does not tell whether the name was new.
TEST(CommandTable, TheFirstRegistrationOfANameWins) {
    struct Owner {
        int First(ZOR_Client*, ZOR_Message*, ZOR_Message*) { return 1; }
        int Second(ZOR_Client*, ZOR_Message*, ZOR_Message*) { return 2; }
    } owner;
    ZOR_CommandTable<Owner> table;
    EXPECT_TRUE(table.Add("Same", &Owner::First));
    EXPECT_TRUE(table.Add("Same", &Owner::Second));
    // Find() gives a pointer to a member function, which is called on the owner object. The result
    // 1 can only come from First().
    EXPECT_EQ((owner.*table.Find("Same"))(nullptr, nullptr, nullptr), 1);
    // Names are compared with regard to case, and a null name is refused instead of being stored.
    EXPECT_EQ(table.Find("same"), nullptr);
    EXPECT_FALSE(table.Add(nullptr, &Owner::First));
}

// Goes through the names of bucket 41 and then those of 191. The bucket alone does not tell them
// apart, so reaching the right handler proves that the full name is compared.
TEST_F(ProtocolTest, NamesThatShareABucketEachReachTheirOwnHandler) {
    LogIn();
    uint32_t id = 0, count = 0, total = 0, completed = 0, errors = 0;
    ZOR_ConfigObj* obj = nullptr;
    ASSERT_TRUE(client->GetDebugLog(1, 2, &id, &obj));
    // The object belongs to the test, and the pointer is used again for GetStatusObj() below, so
    // it is deleted first.
    delete obj;
    EXPECT_EQ(factory.log.Last(), "GetDebugLog|1|2");
    ASSERT_TRUE(client->AddDefaultMonitors(&count));
    EXPECT_EQ(factory.log.Last(), "AddDefaultMonitors");
    ASSERT_TRUE(client->DeleteAllPeriodicJobs());
    EXPECT_EQ(factory.log.Last(), "DeleteAllPeriodicJobs");
    ASSERT_TRUE(client->GetStatusObj(&obj));
    delete obj;
    EXPECT_EQ(factory.log.Last(), "GetStatusObj");
    ASSERT_TRUE(client->GetJobStatus(5, &total, &completed, &errors));
    EXPECT_EQ(factory.log.Last(), "GetJobStatus|5");
}

TEST_F(ProtocolTest, CommandsBeforeLoginFailAndARefusedLoginLogsOut) {
    LeveledReportCapture capture;
    // The status starts at 7, so the 0 expected after the refused login must have been written by
    // the call.
    uint32_t status = 7, count = 0;
    EXPECT_FALSE(client->GetStatus(&status));
    EXPECT_TRUE(capture.Has("2:ZOR_KorvellClient::GetStatus error"));
    // The server refuses it before the agent is asked, and says why.
    EXPECT_EQ(factory.log.Last(), "");
    EXPECT_EQ(client->GetRefusalReason(), kNotLoggedIn);

    // The call itself succeeds with a wrong password; only the status tells that the user was
    // refused. The next command shows that the connection is still not logged in.
    ASSERT_TRUE(client->Login("test-host", kUser, "wrong", &status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(client->GetMonitorCount(&count));

    LogIn();
    EXPECT_TRUE(client->GetMonitorCount(&count));
    // Differs from the right password by the case of one letter. The refusal also takes away the
    // login made just before, as the next command shows.
    ASSERT_TRUE(client->Login("test-host", kUser, "Login.password", &status));
    EXPECT_EQ(status, 0u);
    EXPECT_FALSE(client->GetMonitorCount(&count));
    // Goes through the reports captured since the start of the test: the accepted password must
    // not appear in any of them, whether the login succeeded or failed.
    for (const auto& m : capture.Messages()) EXPECT_EQ(m.find(kPassword), std::string::npos) << m;
}

// Every row of the server's own table, on a connection that has not logged
// in: a command that needs a login is refused before its handler (even
// without its fields) and says why; a public one is answered.
TEST_F(ProtocolTest, EveryCommandOfTheServersTableIsAnsweredWithoutALoginAsItsAccessSays) {
    // How to fill in a request for each command that needs no login. A new public command has to
    // get an entry here, or the test stops at the check for its wire case.
    const std::map<std::string, std::function<void(ZOR_Message*)>> publicCases = {
        {"Login",
         [](ZOR_Message* m) {
             m->GetBody()->AddField("HostName", "h");
             m->GetBody()->AddField("UserName", kUser);
             // A wrong password is enough, because the command is still answered with "OK". It
             // also keeps the connection logged out for the rows that follow.
             m->GetBody()->AddField("Password", "wrong");
         }},
    };
    const auto& rows = ZOR_KorvellServer::GetCommands();
    EXPECT_EQ(rows.size(), std::size(kCommands));
    uint32_t err = 0;
    // One connection serves the whole loop, so it is also shown that a refusal does not end the
    // connection.
    ZOR_Client raw("127.0.0.1", server->GetPort(), 1000, &err);
    ASSERT_TRUE(raw.IsValid()) << err;
    for (const ZOR_KorvellServer::CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares addresses, not just names: if two rows had the same name, the lookup could
        // return only one of them and the check would fail for the other.
        EXPECT_EQ(ZOR_KorvellServer::FindCommand(row.name), &row);
        // Sent without any fields. A reason that speaks of the login and not of an absent field
        // shows that the access is checked before the handler reads the request.
        ZOR_Message request(row.name);
        ZOR_Message reply;
        if (row.access == ZOR_KorvellAccess::kLoggedIn) {
            ASSERT_TRUE(raw.Request(&request, &reply, 5000, &err)) << err;
            EXPECT_STREQ(reply.GetCommand(), "ERR");
            std::string reason;
            EXPECT_TRUE(reply.GetBody()->GetField("Reason", &reason));
            EXPECT_EQ(reason, kNotLoggedIn);
            // Searches the records for the name at any position, so an entry such as "refused
            // GetStatus" would be found too. The agent must not have been asked at all.
            for (const auto& r : factory.log.All()) EXPECT_EQ(r.find(row.name), std::string::npos) << r;
            continue;
        }
        auto wireCase = publicCases.find(row.name);
        ASSERT_NE(wireCase, publicCases.end()) << "a public command without its wire case";
        wireCase->second(&request);
        ASSERT_TRUE(raw.Request(&request, &reply, 10000, &err)) << err;
        EXPECT_STREQ(reply.GetCommand(), "OK");
        // rfind() with position 0 tests whether the record starts with the name; the agent's
        // record goes on with the inputs.
        EXPECT_EQ(factory.log.Last().rfind(row.name, 0), 0u) << factory.log.Last();
    }
}

TEST_F(ProtocolTest, ARefusedCommandCarriesWhatTheAgentReportedAsItsReason) {
    LogIn();
    factory.log.Fail("AddAction");
    uint32_t id = 0;
    EXPECT_FALSE(client->AddAction(5, 1, "v", &id));
    // The agent reports "TestAgent::AddAction: " followed by this text; the reason that reaches
    // the client has the part up to the colon removed.
    EXPECT_EQ(client->GetRefusalReason(), "refused by the test's call log");
    uint32_t count = 0;
    // A call that succeeds empties the reason, so a caller cannot take an old one for that of the
    // latest call.
    EXPECT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(client->GetRefusalReason(), "");
    ZOR_Message unknown("NoSuchCommand");
    uint32_t err = 0;
    // This connection has not logged in, yet the reason is the unknown name and not the login: the
    // command is looked up before its access is checked.
    ZOR_Client raw("127.0.0.1", server->GetPort(), 1000, &err);
    ZOR_Message reply;
    ASSERT_TRUE(raw.Request(&unknown, &reply, 5000, &err));
    std::string reason;
    EXPECT_TRUE(reply.GetBody()->GetField("Reason", &reason));
    EXPECT_EQ(reason, "Invalid command - NoSuchCommand");
}

// The refused add of a monitor reports nothing of its own (the client's
// standard error): the caller shows the server's reason.
TEST_F(ProtocolTest, ARefusedMonitorAddLeavesTheReasonToTheCaller) {
    LogIn();
    factory.log.Fail("AddMonitorObj");
    ZOR_KvlMonitorFim fim;
    fim.AddDir("/srv/www");
    uint32_t id = 0;
    // Capturing begins after the login, so the messages searched below come from the refused call
    // and what it sets off.
    LeveledReportCapture capture;
    EXPECT_FALSE(client->AddMonitor("Web", &fim, &id));
    EXPECT_EQ(client->GetRefusalReason(), "refused by the test's call log");
    for (const std::string& m : capture.Messages()) EXPECT_EQ(m.find("Cannot add monitor"), std::string::npos) << m;
}

TEST_F(ProtocolTest, UnknownAndMiscasedCommandsAnswerErr) {
    LeveledReportCapture capture;
    // Differs from GetStatus by case alone, which is enough to make it unknown.
    ZOR_Message lower("getstatus");
    EXPECT_EQ(RawCall(&lower), "ERR");
    EXPECT_TRUE(capture.Has("5:Invalid command - getstatus"));
    // A message may have an empty name; it is still sent and answered, and the report ends after
    // the dash.
    ZOR_Message empty("");
    EXPECT_EQ(RawCall(&empty), "ERR");
    EXPECT_TRUE(capture.Has("5:Invalid command - "));
}

// Uses hand-built messages because the typed client always sends the full set of fields. The
// server has to stop at the first one it cannot find and name it in its report.
TEST_F(ProtocolTest, AMissingRequestItemAnswersErrWithoutCallingTheAgent) {
    LeveledReportCapture capture;
    ZOR_Message startTask("StartTask");
    startTask.GetBody()->AddField("MonitorName", "m");
    startTask.GetBody()->AddField("Mode", uint32_t(1));
    // Needs a login, as otherwise the request would be refused before its fields are read. JobId
    // is the one left out, and the fields before it have been read by then.
    EXPECT_EQ(RawCall(&startTask, true), "ERR");
    EXPECT_TRUE(capture.Has("2:ZOR_KorvellServer::StartTask GetParam JobId error."));

    // The same rule for an object in place of a number: the name is there and MonitorObj is not.
    ZOR_Message addMonitor("AddMonitorObj");
    addMonitor.GetBody()->AddField("MonitorName", "m");
    EXPECT_EQ(RawCall(&addMonitor, true), "ERR");
    EXPECT_TRUE(capture.Has("2:ZOR_KorvellServer::AddMonitorObj GetParam MonitorObj error."));

    // No login this time, so the answer is "ERR" even though this command has no input fields that
    // could be left out.
    ZOR_Message notLoggedIn("TestSmtpServer");
    EXPECT_EQ(RawCall(&notLoggedIn), "ERR");
    for (const auto& r : factory.log.All()) EXPECT_EQ(r.find("StartTask"), std::string::npos) << r;
}

TEST_F(ProtocolTest, AReplyTooLargeToSendIsLoggedWithItsReasonAndAnswersErr) {
    LogIn();
    LeveledReportCapture capture;
    ZOR_ConfigObj* obj = nullptr;
    EXPECT_FALSE(client->GetTaskReportObj(kOversizedReply, &obj));
    EXPECT_EQ(obj, nullptr);
    // The report ends with a connection number that the test cannot know followed by the reason,
    // so its start and its end are compared separately.
    const std::string head = "5:ZOR_CmdSession::ThreadFunc: reply to GetTaskReportObj cannot be sent to connection ";
    const std::string reason = " (the body is over 33554432 bytes)";
    // Collects the result over the messages, since other reports may be captured before or after.
    // The size is compared first because the subtraction is unsigned and would wrap for a message
    // shorter than the reason.
    bool logged = false;
    for (const std::string& m : capture.Messages())
        logged |= m.rfind(head, 0) == 0 && m.size() > reason.size() &&
                  m.compare(m.size() - reason.size(), reason.size(), reason) == 0;
    EXPECT_TRUE(logged);
    uint32_t status = 0;
    EXPECT_TRUE(client->GetStatus(&status));  // the connection goes on
}

// Input texts are not bound to a short fixed buffer: 3000 characters must arrive at the agent
// without being cut.
TEST_F(ProtocolTest, LongTextsArriveWhole) {
    LogIn();
    std::string value(3000, 'v');
    uint32_t id = 0;
    ASSERT_TRUE(client->AddAction(5, 1, value.c_str(), &id));
    EXPECT_EQ(factory.log.Last(), "AddAction|5|1|" + value);
}

// Besides its three fields, the status of a waiting task names the task
// ahead; a client reads it when it comes, and none when it does not.
TEST_F(ProtocolTest, TheStatusOfAWaitingTaskNamesTheTaskAhead) {
    LogIn();
    uint32_t status = 0;
    char statusString[ZOR_NAME_SIZE] = "";
    char progressString[ZOR_NAME_SIZE] = "";
    // The waiting task comes first and the other second, so the empty text at the end shows that
    // the client clears the name when a reply does not carry one.
    ASSERT_TRUE(client->GetTaskStatus(3002, &status, statusString, progressString));
    EXPECT_STREQ(client->GetTaskAhead(), "GetTaskStatus.TaskAhead");
    EXPECT_STREQ(progressString, "GetTaskStatus.ProgressString");
    ASSERT_TRUE(client->GetTaskStatus(3001, &status, statusString, progressString));
    EXPECT_STREQ(client->GetTaskAhead(), "");
}

TEST_F(ProtocolTest, AReceivedObjectBelongsToTheCallerAfterLaterCalls) {
    LogIn();
    ZOR_ConfigObj* obj = nullptr;
    // The object was part of a reply. The later call gets a reply of its own, after which the
    // object must still be readable and have no parent, or the unique_ptr would delete something
    // that a message also holds.
    ASSERT_TRUE(client->GetMonitorObj("m", &obj));
    std::unique_ptr<ZOR_ConfigObj> owned(obj);
    uint32_t count = 0;
    ASSERT_TRUE(client->GetMonitorCount(&count));
    EXPECT_EQ(obj->GetParent(), nullptr);
    EXPECT_STREQ(obj->GetName(), "MonitorObj");
    EXPECT_STREQ(obj->GetField("Tag"), "GetMonitorObj.MonitorObj");
}

TEST_F(ProtocolTest, EachConnectionGetsAndReleasesItsAgent) {
    {
        uint32_t err = 0;
        ZOR_KorvellClient second("127.0.0.1", server->GetPort(), 1000, &err);
        ASSERT_TRUE(second.IsValid());
        uint32_t status = 0;
        ASSERT_TRUE(second.Login("h", kUser, kPassword, &status));
    }
    // The block above has already closed the second connection. Client and server are now ended in
    // that order, and the counters are read only afterwards, when the server has released the
    // agents of its connections.
    client.reset();
    server.reset();
    // Two connections make two agents. The fixture's client never logged in here, so an agent is
    // made for the connection and not for the login.
    EXPECT_EQ(factory.created.load(), 2);
    EXPECT_EQ(factory.deleted.load(), 2);
}

TEST_F(ProtocolTest, ClientNamesItsServer) {
    EXPECT_STREQ(client->GetName(), "127.0.0.1");
    EXPECT_EQ(client->GetPort(), server->GetPort());
    EXPECT_EQ(client->GetFullName(), "127.0.0.1:" + std::to_string(server->GetPort()));
    EXPECT_EQ(client->IsAgent(), 0);
    // Kept before the server is destroyed, because it is needed afterwards to try a port on which
    // nothing listens any more.
    uint16_t port = server->GetPort();
    server.reset();
    uint32_t err = 0;
    ZOR_KorvellClient refused("127.0.0.1", port, 1000, &err);
    // A client that could not connect reports itself as not valid and gives 65535 as its port. Its
    // commands return failure, so callers that skip the check get no reply but also no crash.
    EXPECT_FALSE(refused.IsValid());
    EXPECT_EQ(refused.GetPort(), 65535);
    uint32_t status = 0;
    EXPECT_FALSE(refused.GetStatus(&status));
}

namespace {
// Answers every request with the same command name and an empty body.
class BlankServer : public ZOR_VirtualCmdServer {
public:
    // Keeps the pointer and not a copy of the text, so the answer must outlive the server; the
    // tests pass string literals.
    BlankServer(const char* answer, uint32_t* err) : ZOR_VirtualCmdServer("127.0.0.1", 0, err), m_answer(answer) {}
    // Stops the server while this class is still whole. In the base destructor the Dispatch()
    // defined here would no longer be in place for a request still being handled.
    ~BlankServer() override { Stop(); }
    int Dispatch(ZOR_Client*, ZOR_Message*, ZOR_Message* reply) override { return reply->SetCommand(m_answer); }

private:
    const char* m_answer;
};
}  // namespace

TEST(KorvellClient, AReplyWithoutItsFieldsOrAnErrFailsTheCall) {
    LeveledReportCapture capture;
    uint32_t err = 0;
    BlankServer ok("OK", &err);
    ASSERT_TRUE(ok.Lock());
    ZOR_KorvellClient client("127.0.0.1", ok.GetPort(), 1000, &err);
    ASSERT_TRUE(client.IsValid());
    uint32_t status = 0;
    char text[ZOR_NAME_SIZE];
    // The reply says "OK" but has no fields, so the call has to fail at the first one, Status. The
    // same buffer can be given for both texts, as neither is looked at afterwards.
    EXPECT_FALSE(client.GetTaskStatus(1, &status, text, text));
    EXPECT_TRUE(capture.Has("2:ZOR_Korvell::GetTaskStatus GetParam Status error"));
    ZOR_ConfigObj* obj = nullptr;
    EXPECT_FALSE(client.GetMonitorObj("m", &obj));
    // The pointer stays null when the object is not in the reply, so there is nothing for the
    // caller to delete.
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(capture.Has("2:ZOR_Korvell::GetMonitorObj GetParam MonitorObj error"));
    EXPECT_TRUE(client.StopServer());  // no reply fields: any name but "ERR" is success

    BlankServer refusing("ERR", &err);
    ASSERT_TRUE(refusing.Lock());
    ZOR_KorvellClient second("127.0.0.1", refusing.GetPort(), 1000, &err);
    // Here the answer itself is the failure: "ERR" makes even a command without reply fields fail,
    // and the client reports it under the name of the command.
    EXPECT_FALSE(second.StopServer());
    EXPECT_TRUE(capture.Has("2:ZOR_KorvellClient::StopServer error"));
}

TEST_F(ProtocolTest, TypedCallsSendAndCheckTheProductsObjects) {
    LogIn();
    LeveledReportCapture capture;
    // A monitor as it is after construction. Its form carries "Type=0", which the record is
    // searched for below.
    ZOR_KvlMonitorFim monitor;
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("files", &monitor, &id));
    EXPECT_EQ(id, 1650u);
    std::string record = factory.log.Last();
    // The typed call builds the object from the monitor and sends it through AddMonitorObj, the
    // same command that the untyped client uses. The ID is the test agent's fixed 1650.
    EXPECT_EQ(record.rfind("AddMonitorObj|files|MonitorObj{", 0), 0u) << record;
    EXPECT_NE(record.find("Type=0"), std::string::npos) << record;

    ZOR_KvlMonitor* received = nullptr;
    EXPECT_FALSE(client->GetMonitor("files", &received));  // the test agent's object has no "Type"
    EXPECT_EQ(received, nullptr);
    EXPECT_TRUE(capture.Has("5:ZOR_KorvellInterface::GetMonitor: Cannot get monitor type"));

    // Neither parts nor the whole: the fetch falls back to the whole, which fails too.
    factory.log.Fail("GetJobReportPart");
    // With both commands refused, neither way to the report is left. The message about
    // GetJobReportObj proves that the second one was tried after the first had failed.
    factory.log.Fail("GetJobReportObj");
    ZOR_KvlReport report;
    EXPECT_FALSE(client->GetJobReport(7, &report));
    EXPECT_TRUE(capture.Has("2:ZOR_KorvellClient::GetJobReportObj error"));
    // The typed call adds a report of its own that names the job, besides the one from the client
    // for the command that failed.
    EXPECT_TRUE(capture.Has("5:ZOR_KorvellInterface::GetJobReport: Cannot get job (7) report"));
}
