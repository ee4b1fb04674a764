/*
 * Console menu for checking the monitored system, showing and saving what changed, and accepting
 * the present state. Showing and saving build a report from the last task of each monitor through
 * GatherChanges, without starting new work. Verify and learn start a job with one task per monitor
 * through StartJob and then wait for those tasks; verify fetches the job's report afterwards.
 * Initialising clears tests, monitors and actions, adds the default monitors and ends in the same
 * learn path. Each of these paths begins with the monitor status list, which the caller owns.
 */
#include "menus/ZOR_KvlMenuStatus.h"
#include <cstdio>
#include <string>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "config/ZOR_ConfigObj.h"
#include "product/ZOR_ProgressObj.h"
#include "protocol/ZOR_KorvellFields.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {

namespace Field = ZOR_KorvellFields::MonitorStatus;

// Stands in for a missing last-task id, so a monitor that has never run can be told from one with
// a real task.
constexpr uint32_t kNoTask = 0xFFFFFFFFu;
// The two modes StartTask is called with; they also choose the error text in StartJob.
constexpr uint32_t kModeLearn = 0;
constexpr uint32_t kModeVerify = 1;
constexpr const char* kNoMonitors = ZOR_KvlListPrinter::kNoMonitors;
constexpr const char* kNoList = "Cannot get the list of monitors.\n";
constexpr const char* kStatusTestName = "System Status";

const char* const kMenuText[] = {
    "Korvell Status:\n\n",
    "[1] - Show System Status\n",
    "[2] - Show Detected Changes\n",
    "[3] - Save Status Report\n",
    "[4] - Verify System Status\n",
    "[5] - Learn Current System Status\n",
    "[6] - Initialize System Status\n",
    "[0] - Menu\n",
    "ESC - Back\n",
    "\n",
};

// Only 1 is singular: "0 Changes", "1 Change", "2 Changes".
const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

// The value is preset to the caller's default, which comes back when GetField writes nothing, so
// an absent field needs no separate check.
uint32_t ChildNumber(ZOR_ConfigObj* child, const char* name, uint32_t missing) {
    uint32_t value = missing;
    child->GetField(name, &value);
    return value;
}

// Calls f(name, child) for every monitor of the status list.
template <class F>
void ForEachMonitor(ZOR_ConfigObj* list, F f) {
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        // Fields that are not objects carry no monitor data and are passed over.
        auto* child = dynamic_cast<ZOR_ConfigObj*>(field);
        if (child) f(field->GetName() ? field->GetName() : "", child);
    }
}

// Null means either a refused request or a reply without an object; callers test only the pointer.
std::unique_ptr<ZOR_ConfigObj> GetStatusList(ZOR_KorvellInterface* connection) {
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetMonitorStatusList(&raw)) return nullptr;
    return std::unique_ptr<ZOR_ConfigObj>(raw);
}

// The format picker: one key per report format, in the formats' order, then the database.
void PrintFormatPicker() {
    printf("Select Report Format:\n\n");
    // Numbered from 1 in the order of All(). SaveStatusReport turns the key back into an index
    // over the same sequence, so both must use it unchanged.
    int key = 0;
    for (const tagKVL_REPORT_FORMAT& format : ZOR_KvlReportFormats::All())
        printf("[%d] - %s\n", ++key, ZOR_KvlReportFormats::SaveLabel(format).c_str());
    printf("[%d] - Save Report to an SQL Database\n\n", key + 1);
}

// Creates the job and starts one task per monitor of the list.
int StartJob(ZOR_KorvellInterface* connection, ZOR_ConfigObj* list, const char* title, const char* operation,
             uint32_t mode, uint32_t* jobId, ZOR_KvlCliTaskList* tasks) {
    // The job is created first because each task is started with its id. It is told the number of
    // fields in the list, and the loop below starts one task for each of them.
    if (!connection->CreateJob(list->GetFieldCount(), title, operation, jobId)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot create monitoring job.\n");
        return 0;
    }
    const char* failed = mode == kModeVerify ? "Cannot start monitor verify task - %s\n"
                                             : "Cannot start monitor learn task - %s\n";
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        const char* name = field->GetName() ? field->GetName() : "";
        uint32_t taskId = 0;
        // The first task that cannot be started ends the whole start, and the caller then does not
        // wait.
        if (!connection->StartTask(name, mode, *jobId, &taskId)) {
            ZOR_KorvellRefusal::Print(connection, failed, name);
            return 0;
        }
        // Name and task id are kept together for WaitForTasks.
        tasks->push_back({name, taskId});
    }
    return 1;
}

// The monitors whose last task failed, each with its reason.
void PrintFailures(ZOR_KvlReport* report) {
    if (report->GetFailedTaskCount() == 0) return;
    ZOR_KvlListPrinter::PrintFailedBlock(report);
    printf("\n");
}

}  // namespace

void ZOR_KvlMenuStatus::ShowMenu() {
    for (const char* line : kMenuText) fputs(line, stdout);
}

int ZOR_KvlMenuStatus::Run(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, int32_t* next) {
    // Keys outside 1 to 6 do nothing here. Results of the items are not used, as each one prints
    // its own outcome.
    auto item = [&](int key) {
        switch (key) {
        case 1: ShowStatus(connection); break;
        case 2: ShowChanges(connection); break;
        case 3: SaveStatusReport(korvell, connection); break;
        case 4: VerifyStatus(korvell, connection); break;
        case 5: LearnStatus(korvell, connection); break;
        case 6: InitStatus(korvell, connection); break;
        default: break;
        }
        // Pushes out buffered output before the menu waits for the next key.
        fflush(stdout);
    };
    return RunSubmenu(&ShowMenu, item, next);
}

// Prints one line per monitor from the numbers already in the status list; no task is started. A
// monitor with 3 changes and 1 error reads "3 Changes, 1 Error" followed by its task status, or
// "Not Verified" if it has none.
int ZOR_KvlMenuStatus::ShowStatus(ZOR_KorvellInterface* connection) {
    printf("System Status:\n\n");
    auto list = GetStatusList(connection);
    if (!list) {
        printf("%s", kNoList);
        return 0;
    }
    if (list->GetFieldCount() == 0) printf("%s", kNoMonitors);
    ForEachMonitor(list.get(), [](const char* name, ZOR_ConfigObj* child) {
        uint32_t changes = ChildNumber(child, Field::kChanges, 0);
        uint32_t errors = ChildNumber(child, Field::kErrors, 0);
        const char* text = child->GetField(Field::kTaskStatusString);
        printf("%-24s - %lu Change%s, %lu Error%s, %s\n", ZOR_ShownName(name).c_str(), AsULong(changes),
               Plural(changes), AsULong(errors), Plural(errors), text ? ZOR_LineSafe(text).c_str() : "Not Verified");
    });
    printf("\n");
    return 1;
}

// Merges the last task reports of the monitors into one report. Returns 1 with an empty report
// when there is nothing to tell, and 0 on the first request or merge that fails; the report may
// then be partly filled, so callers drop it.
int ZOR_KvlMenuStatus::GatherChanges(ZOR_KorvellInterface* connection, ZOR_KvlReport* report) {
    auto list = GetStatusList(connection);
    if (!list) {
        printf("%s", kNoList);
        return 0;
    }
    if (list->GetFieldCount() == 0) {
        printf("%s", kNoMonitors);
        return 1;
    }
    ZOR_KvlReport taskReport;
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        auto* child = dynamic_cast<ZOR_ConfigObj*>(field);
        if (!child) continue;
        // Tasks are looked up by this id, and a monitor without one is skipped below.
        uint32_t taskId = ChildNumber(child, Field::kLastTaskId, kNoTask);
        // A monitor whose last task failed is gathered too: its report names the failure.
        bool failed = ChildNumber(child, Field::kTaskStatus, ZOR_STATUS_STOPPED) == ZOR_PROCESS_FAILED;
        // With a task id present, 0 changes and a stopped task are skipped, 0 changes and a failed
        // task are fetched, and 2 changes are fetched in either case.
        if (taskId == kNoTask || (ChildNumber(child, Field::kChanges, 0) == 0 && !failed)) continue;
        if (!connection->GetTaskReport(taskId, &taskReport)) {
            ZOR_KorvellRefusal::Print(connection, "Cannot get report for task - %lu\n", AsULong(taskId));
            return 0;
        }
        if (!report->AddChanges(&taskReport)) {
            printf("Cannot add task changes to the status report.\n");
            return 0;
        }
        // The server adds the entry as it completes the task; until then the name says it.
        if (failed && taskReport.GetFailedTaskCount() == 0)
            report->AddFailedTask(ChildNumber(child, Field::kType, 0), field->GetName(), nullptr);
    }
    return 1;
}

int ZOR_KvlMenuStatus::ShowChanges(ZOR_KorvellInterface* connection) {
    ZOR_KvlReport report;
    if (!GatherChanges(connection, &report)) return 0;
    // Entries cover failed tasks as well as changes, so a failed monitor alone is enough to avoid
    // this message.
    if (report.GetEntryCount() == 0) {
        printf("No Changes Detected\n\n");
        return 1;
    }
    if (report.GetChangeCount()) {
        ZOR_KvlListPrinter::PrintChangeBlock(&report);
        printf("\n");
    }
    PrintFailures(&report);
    return 1;
}

// Gathers the same report as ShowChanges, then lets the user choose a file format or the database.
// An empty report is not offered for saving.
int ZOR_KvlMenuStatus::SaveStatusReport(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection) {
    ZOR_KvlReport report;
    if (!GatherChanges(connection, &report)) return 0;
    uint32_t count = report.GetChangeCount();
    if (report.GetEntryCount() == 0) {
        printf("No Changes Detected\n\n");
        return 1;
    }
    // Date, time and host of the report: the database tells saved reports apart by them.
    report.UpdateResults(KVL_REPORT_DEFAULT_TITLE, kStatusTestName);
    printf("%lu Change%s Detected\n\n", AsULong(count), Plural(count));
    PrintFailures(&report);
    PrintFormatPicker();
    auto formats = ZOR_KvlReportFormats::All();
    // The database comes right after the last format: with four formats, keys 1 to 4 save a file
    // and 5 goes to the database.
    const int databaseKey = static_cast<int>(formats.size()) + 1;
    int key = kKeyEsc;
    GetDigit(&key);
    int saved = 0;
    std::string file;
    if (key >= 1 && key < databaseKey) {
        std::string path;
        if (!GetString("Please, enter a file name or directory to save report to:", &path, kPathSize)) return 0;
        // Keys start at 1 and the formats at index 0. The path may name a directory, so the final
        // file name comes back in file.
        saved = korvell->SaveReportFile(&report, path.c_str(), formats[key - 1].outputType, &file);
    } else if (key == databaseKey) {
        saved = korvell->SaveReportToDatabase(&report);
    } else {
        // ESC and the keys the picker does not offer save nothing.
        if (key != kKeyEsc) printf("Invalid report format.\n\n");
        return 0;
    }
    if (!saved) return 0;
    // Only the file branch fills in a name, so an empty one means the database was used.
    if (file.empty()) printf("\nStatus report saved.\n\n");
    else printf("\nStatus report saved to - %s\n\n", ZOR_ShownName(file).c_str());
    return 1;
}

// Starts a verify task for every monitor, waits for them and prints the job's report. The report
// is fetched by job id only after the wait, when the tasks have results to show.
int ZOR_KvlMenuStatus::VerifyStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection) {
    auto list = GetStatusList(connection);
    if (!list) return 0;
    if (list->GetFieldCount() == 0) {
        // No job is made, so there is no report to fetch.
        printf("%s\n", kNoMonitors);
        return 1;
    }
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    if (!StartJob(connection, list.get(), "Manual System Test", "Verification", kModeVerify, &jobId, &tasks)) return 0;
    // The list is not needed once the tasks are started, so it is released before a wait that can
    // be long.
    list.reset();
    // A wait left early has no result: the job goes on, and is not "No Changes Detected".
    std::vector<std::string> canceled;
    if (!korvell->WaitForTasks(connection, tasks, "Verifying", nullptr, &canceled)) {
        ZOR_Korvell::PrintWaitLeft("verify");
        return 0;
    }
    ZOR_KvlReport report;
    if (!connection->GetJobReport(jobId, &report)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot get job report object.\n");
        return 0;
    }
    // Failed tasks are listed apart from the changes; either one is never "No Changes Detected".
    korvell->PrintReportSummary(&report, canceled);
    if (report.GetEntryCount()) printf("\n");
    return 1;
}

// Starts a learn task for every monitor on the server and waits for them. Shared by LearnStatus
// and InitStatus, which differ here only in the job title. Confirmation is left to the callers.
int ZOR_KvlMenuStatus::LearnAll(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection, const char* title) {
    auto list = GetStatusList(connection);
    if (!list) {
        printf("Cannot get monitor status list.\n");
        return 0;
    }
    // Without monitors there is nothing to learn, so no job is created and this counts as done.
    if (list->GetFieldCount() == 0) {
        printf("%s\n", kNoMonitors);
        return 1;
    }
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    if (!StartJob(connection, list.get(), title, "Update", kModeLearn, &jobId, &tasks)) return 0;
    list.reset();
    korvell->WaitForTasks(connection, tasks, "Learning");
    printf("\n");
    return 1;
}

int ZOR_KvlMenuStatus::LearnStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection) {
    // Learning takes the present state of the system as the accepted one, hence the question
    // first.
    if (!Confirm("Are you sure you want to learn the current system status (Yes/No)?")) return 0;
    printf("\n");
    return LearnAll(korvell, connection, "Manual Configuration Update");
}

// Resets the configuration after a confirmation: periodic tests, monitors and actions are deleted,
// default monitors are added and then learned.
int ZOR_KvlMenuStatus::InitStatus(ZOR_Korvell* korvell, ZOR_KorvellInterface* connection) {
    if (!Confirm("Are you sure you want to initialize system status (Yes/No)?")) return 0;
    printf("\n");
    // Turns a call's result into the text at the end of its line. A refused deletion shows there
    // and does not keep the next one from running.
    auto ok = [connection](int result) { return ZOR_KorvellRefusal::Outcome(connection, result); };
    printf("Delete All Periodic Tests   ... %s\n", ok(connection->DeleteAllPeriodicJobs()).c_str());
    printf("Delete All Monitors         ... %s\n", ok(connection->DeleteAllMonitors()).c_str());
    printf("Delete All Actions          ... %s\n", ok(connection->DeleteAllActions()).c_str());
    printf("\nKorvell product configuration cleared.\n");
    uint32_t count = 0;
    if (!connection->AddDefaultMonitors(&count)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot create default monitors.\n");
        return 0;
    }
    printf("\n%lu default monitor%s added.\n\n", AsULong(count), Plural(count));
    // With no default monitor added, there is nothing new to learn.
    if (count == 0) return 1;
    // Learning gives the new monitors a state to be compared with in later verifications.
    return LearnAll(korvell, connection, "Init Default Configuration");
}
