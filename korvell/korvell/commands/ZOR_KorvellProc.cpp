// Learn, verify, init and clear, and the two waits for the tasks of a job.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KorvellStopSignals.h"
#include "console/ZOR_KorvellConsole.h"
#include "console/ZOR_KorvellProgressLine.h"
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {

// Starts learn and verify jobs on the server and follows their tasks until they end. A job is
// created first, one task is started per monitor, and the ids gathered in a ZOR_KvlCliTaskList
// drive the wait. WaitForTasks shows progress and can be left with a key, while WaitForTasksQuiet
// only reports errors and can be ended by a stop signal. Init clears the configuration, adds the
// default monitors and then learns them; verify ends by fetching the job's report. The mode
// constants go into StartTask, and the task constants are compared with what GetTaskStatus
// returns.
constexpr uint32_t kModeLearn = 0;
constexpr uint32_t kModeVerify = 1;
// Failed is 0, the same value the status variables start with, so a status means something only
// after GetTaskStatus has returned success.
constexpr uint32_t kTaskFailed = 0;
constexpr uint32_t kTaskCompleted = 1;
constexpr uint32_t kTaskIdle = 10;
constexpr uint32_t kTaskCanceled = 17;
// Sets the pace of both waits: about five status requests a second at most, and up to roughly 200
// ms before a key press or an ended task is noticed.
constexpr int kPollMs = 200;

// The first two texts and the mode describe the job to the server, and the fourth labels the
// progress line. The last two are formats for a task that could not be started, for a named
// monitor and for all monitors, and each needs exactly one %s.
const tagKVL_CLI_JOB kLearnJob = {"Manual Configuration Update",
                                  "Update",
                                  kModeLearn,
                                  "Learning",
                                  "Cannot start learn task for monitor - %s\n",
                                  "Cannot start monitor learn task - %s\n"};
const tagKVL_CLI_JOB kVerifyJob = {"Manual System Test",
                                   "Verification",
                                   kModeVerify,
                                   "Verifying",
                                   "Cannot start verification task for monitor - %s\n",
                                   "Cannot start monitor verify task - %s\n"};
// Matches kLearnJob except for the job's name, so a learn run made by init can be told apart from
// one the user asked for.
const tagKVL_CLI_JOB kInitJob = {"Init Default Configuration",
                                 "Update",
                                 kModeLearn,
                                 "Learning",
                                 "Cannot start learn task for monitor - %s\n",
                                 "Cannot start monitor learn task - %s\n"};

const char* const kClearQuestion = "\nAre you sure you want to clear the Korvell configuration (Yes/No)?\n\n-> ";
const char* const kInitQuestion = "\nAre you sure you want to initialize the Korvell configuration (Yes/No)?\n\n-> ";
const char* const kLearnQuestion = "\nAre you sure you want to update the Korvell configuration (Yes/No)?\n\n-> ";

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs)); }

// The line of one task: its head ("Learning: <monitor>  ... ") at once, or,
// at a terminal, in the progress line with what the task has done so far;
// once the task has ended, the head and its end on standard output.
class TaskLine {
public:
    // With the progress line on, nothing is written until the first Progress call. Otherwise the
    // head goes out now and is flushed, because it has no line end and could stay in the buffer
    // for as long as the task runs.
    TaskLine(ZOR_KorvellProgressLine* progress, const char* label, const std::string& monitorName)
        : m_progress(progress), m_head(Head(label, monitorName)) {
        if (m_progress->IsOn()) return;
        fputs(m_head.c_str(), stdout);
        fflush(stdout);
    }

    // A running task shows its counts, a queued one the task it waits for.
    void Progress(uint32_t status, const char* progressString, const char* ahead) {
        std::string text = ZOR_LineSafe(progressString);
        // The name of the task ahead may be null or empty, in which case the text is just
        // "waiting". Any progress text is replaced while the task is queued.
        if (status == kTaskIdle) text = ahead && *ahead ? "waiting for " + ZOR_LineSafe(ahead) : std::string("waiting");
        m_progress->Show(m_head + text);
    }

    // Must be called once per task, with text that brings its own line end. The progress line is
    // cleared first so the final text does not mix with it, and the head is written only if the
    // constructor did not already do so.
    void End(const std::string& text) {
        m_progress->Clear();
        if (m_progress->IsOn()) fputs(m_head.c_str(), stdout);
        fputs(text.c_str(), stdout);
    }

private:
    static std::string Head(const char* label, const std::string& monitorName) {
        std::string name = ZOR_ShownName(monitorName);
        std::string head = std::string(label) + ": " + name;
        // Pads names to 20 characters so the results line up: a shown name of 4 characters gets 16
        // spaces. Longer names are not cut. The test is needed because the subtraction is unsigned
        // and would wrap to a huge count for a name of 21 or more.
        if (name.size() < 20) head.append(20 - name.size(), ' ');
        return head + "  ... ";
    }

    // Borrowed, not owned: the caller's progress line must outlive this object, and it is shared
    // by the lines of successive tasks.
    ZOR_KorvellProgressLine* m_progress;
    std::string m_head;
};

}  // namespace

// Empties the configuration for both clear and init. Periodic jobs go first, so none is left
// referring to monitors that the next step deletes.
int ZOR_Korvell::DeleteAllForInit(ZOR_KorvellInterface* connection) {
    struct Step {
        const char* label;
        int (ZOR_KorvellInterface::*call)();
    };
    const Step steps[] = {{"Delete All Periodic Jobs    ... ", &ZOR_KorvellInterface::DeleteAllPeriodicJobs},
                          {"Delete All Monitors         ... ", &ZOR_KorvellInterface::DeleteAllMonitors},
                          {"Delete All Actions          ... ", &ZOR_KorvellInterface::DeleteAllActions}};
    int cleared = 1;
    for (const Step& step : steps) {
        // The call is made on its own line and not inside the && below, which would skip the
        // remaining steps after a first failure. As written, each step is tried and gets its own
        // result line.
        int ok = (connection->*step.call)();
        printf("%s%s\n", step.label, ZOR_KorvellRefusal::Outcome(connection, ok).c_str());
        cleared = cleared && ok;
    }
    if (!cleared) return 0;
    printf("\nKorvell product configuration cleared.\n");
    return 1;
}

int ZOR_Korvell::ClearConfig() {
    // Answering no returns 1: the user's choice was carried out, so it is not a failure, and no
    // connection is opened.
    if (!Confirm(kClearQuestion)) return 1;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    return DeleteAllForInit(connection.get());
}

int ZOR_Korvell::InitConfig() {
    if (!Confirm(kInitQuestion)) return 1;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    // A partly cleared configuration stops init here, before default monitors are mixed with what
    // could not be deleted.
    if (!DeleteAllForInit(connection.get())) return 0;
    uint32_t count = 0;
    if (!connection->AddDefaultMonitors(&count)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot create default monitors.\n");
        return 0;
    }
    // The plural ending depends on the count: 1 gives "1 default monitor added." and 0 gives "0
    // default monitors added." The latter then ends the command with 0, as there is nothing to
    // learn.
    printf("\n%lu default monitor%s added.\n\n", static_cast<unsigned long>(count), count == 1 ? "" : "s");
    if (count == 0) return 0;
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    int empty = 0;
    if (!StartAllTasks(connection.get(), kInitJob, 1, &jobId, &tasks, &empty)) return 0;
    if (empty) return 1;
    return WaitForJob(connection.get(), tasks, kInitJob.WaitLabel);
}

// Learns one monitor or, when the name stays empty, all of them. Only a negative option result is
// an error; the question comes before connecting, so a refusal leaves the server alone.
int ZOR_Korvell::LearnMonitors() {
    std::string name;
    if (GetTextOption("learn", &name) < 0) return 0;
    if (!Confirm(kLearnQuestion)) return 1;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    int empty = 0;
    if (!StartJobTasks(connection.get(), name, kLearnJob, 1, &jobId, &tasks, &empty)) return 0;
    if (empty) return 1;
    return WaitForJob(connection.get(), tasks, kLearnJob.WaitLabel);
}

// Asks no question, unlike learn, which updates the configuration. It succeeds only when each task
// ended properly and the report counts no failures.
int ZOR_Korvell::VerifyMonitors() {
    std::string name;
    if (GetTextOption("verify", &name) < 0) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    int empty = 0;
    if (!StartJobTasks(connection.get(), name, kVerifyJob, 0, &jobId, &tasks, &empty)) return 0;
    // Without monitors no job was made, so there is no report to show.
    if (empty) return 1;
    uint32_t unfinished = 0;
    std::vector<std::string> canceled;
    // A wait left early has no result yet: what the server holds now is not "No Changes Detected".
    if (!WaitForTasks(connection.get(), tasks, kVerifyJob.WaitLabel, &unfinished, &canceled)) {
        PrintWaitLeft("verify");
        return 0;
    }
    // Fetched by job id after the wait, when every task has ended, so the summary covers the whole
    // job.
    ZOR_KvlReport report;
    if (!connection->GetJobReport(jobId, &report)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot get job report object.\n");
        return 0;
    }
    PrintReportSummary(&report, canceled);
    // Both conditions are needed: unfinished also counts tasks the server canceled. With three
    // tasks and one canceled it is 1, and the command returns 0 even if the report counts no
    // failed task.
    return unfinished == 0 && report.GetFailedTaskCount() == 0 ? 1 : 0;
}

// Learn and init: 1 only when every task completed.
int ZOR_Korvell::WaitForJob(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks, const char* label) {
    uint32_t unfinished = 0;
    // A zero return means the wait itself was left or broken off, and unfinished then says nothing
    // about the remaining tasks. It may be judged only after a return of 1.
    if (!WaitForTasks(connection, tasks, label, &unfinished)) {
        PrintWaitLeft("learn");
        return 0;
    }
    return unfinished == 0 ? 1 : 0;
}

// Used when WaitForTasks returns early. That method sends no cancel request, so leaving the wait
// does not stop the tasks.
void ZOR_Korvell::PrintWaitLeft(const char* operation) {
    printf("\nThe %s goes on in the server: its result shows in the status once it has ended.\n\n", operation);
}

int ZOR_Korvell::StartJobTasks(ZOR_KorvellInterface* connection, const std::string& name, const tagKVL_CLI_JOB& job,
                               int listErrorShown, uint32_t* jobId, ZOR_KvlCliTaskList* tasks, int* empty) {
    *empty = 0;
    // An empty name stands for all monitors. The single-monitor path never sets *empty, since an
    // unknown name is an error there.
    if (!name.empty()) return StartMonitorTask(connection, name, job, jobId, tasks);
    return StartAllTasks(connection, job, listErrorShown, jobId, tasks, empty);
}

// Checks the monitor, creates a job for one task and starts it. The monitor is checked first so
// that a mistyped name does not create a job.
int ZOR_Korvell::StartMonitorTask(ZOR_KorvellInterface* connection, const std::string& name, const tagKVL_CLI_JOB& job,
                                  uint32_t* jobId, ZOR_KvlCliTaskList* tasks) {
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t enabled = 0;
    if (!connection->IsMonitorExists(name.c_str(), &status, &type, &enabled)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot get monitor status.\n");
        return 0;
    }
    if (status != 1) {
        printf("Invalid monitor name - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    if (!connection->CreateJob(1, job.TestName, job.OperationName, jobId)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot create monitoring job.\n");
        return 0;
    }
    uint32_t taskId = 0;
    if (!connection->StartTask(name.c_str(), job.Mode, *jobId, &taskId)) {
        ZOR_KorvellRefusal::Print(connection, job.StartOneFailed, ZOR_ShownName(name).c_str());
        return 0;
    }
    // Added only after a successful start, so the list holds nothing but tasks with an id the
    // server gave out.
    tasks->push_back({name, taskId});
    return 1;
}

// Creates one job sized to the number of monitors and starts a task for each. The listErrorShown
// flag decides whether a failed list request prints its message: learn and init pass 1, verify
// passes 0.
int ZOR_Korvell::StartAllTasks(ZOR_KorvellInterface* connection, const tagKVL_CLI_JOB& job, int listErrorShown,
                               uint32_t* jobId, ZOR_KvlCliTaskList* tasks, int* empty) {
    *empty = 0;
    ZOR_ConfigObj* rawList = nullptr;
    if (!connection->GetMonitorStatusList(&rawList)) {
        if (listErrorShown) ZOR_KorvellRefusal::Print(connection, "Cannot get monitor status list.\n");
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> list(rawList);
    uint32_t count = list->GetFieldCount();
    // No job is created for an empty list. The return of 1 with *empty set lets callers tell
    // "nothing to do" from "tasks started", and they must test it before using jobId or tasks.
    if (count == 0) {
        printf("No monitors defined in the Korvell configuration.\n");
        *empty = 1;
        return 1;
    }
    if (!connection->CreateJob(count, job.TestName, job.OperationName, jobId)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot create monitoring job.\n");
        return 0;
    }
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        const char* name = field->GetName() ? field->GetName() : "";
        uint32_t taskId = 0;
        if (!connection->StartTask(name, job.Mode, *jobId, &taskId)) {
            ZOR_KorvellRefusal::Print(connection, job.StartAllFailed, ZOR_ShownName(name).c_str());
            return 0;
        }
        tasks->push_back({name, taskId});
    }
    return 1;
}

// Waits for the tasks one after another in list order and prints one final line for each. Returns
// 1 when all have ended, however they ended, with the failed and canceled ones counted in
// *unfinished. Returns 0 when a status request fails or the user presses Esc. Both output pointers
// may be null.
int ZOR_Korvell::WaitForTasks(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks, const char* label,
                              uint32_t* unfinished, std::vector<std::string>* canceled) {
    // Lives for the whole wait, so keys can be polled during each task.
    ZOR_KorvellConsole::KeyScope keys;
    ZOR_KorvellProgressLine progress;
    if (unfinished) *unfinished = 0;
    if (canceled) canceled->clear();
    for (const tagKVL_CLI_TASK& task : tasks) {
        TaskLine line(&progress, label, task.MonitorName);
        for (;;) {
            // The pause comes before the first request too, so each task takes at least one
            // interval: five tasks that have already ended still need about a second.
            Pause();
            uint32_t status = 0;
            // Both buffers are cleared on each round, so no text from an earlier status is left,
            // and an empty progress text can be recognised by its first character.
            char statusString[256] = {0};
            char progressString[256] = {0};
            if (!connection->GetTaskStatus(task.TaskId, &status, statusString, progressString)) {
                line.End(ZOR_KorvellRefusal::Outcome(connection, 0) + "\n");
                return 0;
            }
            if (status == kTaskCompleted) {
                line.End("Ok ( " + ZOR_LineSafe(progressString) + " )\n");
                // Leaves only the inner loop, so the wait moves on to the next task.
                break;
            }
            if (status == kTaskFailed) {
                // For a failed task the server gives its reason in place of the progress.
                line.End(progressString[0] ? "Error (" + ZOR_LineSafe(progressString) + ")\n" : "Error\n");
                if (unfinished) ++*unfinished;
                break;
            }
            // A task the server canceled has ended: the next one is waited for.
            if (status == kTaskCanceled) {
                line.End("Canceled\n");
                if (unfinished) ++*unfinished;
                if (canceled) canceled->push_back(task.MonitorName);
                break;
            }
            // Reached for any status that is not one of the three ends above, so the wait
            // continues. Progress accepts a null name for the task ahead.
            line.Progress(status, progressString, connection->GetTaskAhead());
            int key = 0;
            // Keys other than Esc are read and ignored.
            if (keys.PollKey(&key) && key == ZOR_KorvellConsole::kEsc) {
                // Prints the same word as a cancellation by the server, but here it is the wait
                // that ends: the method returns 0, the remaining tasks are not looked at, and
                // neither output is changed.
                line.End("Canceled\n");
                return 0;
            }
        }
        // Pushes the finished line out before the next wait, so redirected output also keeps up
        // with the tasks.
        fflush(stdout);
    }
    return 1;
}

// The wait without console output. It is stricter than WaitForTasks: the first task that fails
// ends it with 0, so a return of 1 means that every task completed.
int ZOR_Korvell::WaitForTasksQuiet(ZOR_KorvellInterface* connection, const ZOR_KvlCliTaskList& tasks,
                                   ZOR_KorvellStopSignals* stop) {
    for (const tagKVL_CLI_TASK& task : tasks) {
        for (;;) {
            if (!stop) Pause();
            else if (stop->Wait(kPollMs)) return 0;
            uint32_t status = 0;
            char statusString[256] = {0};
            char progressString[256] = {0};
            if (!connection->GetTaskStatus(task.TaskId, &status, statusString, progressString)) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get task status for task - %lu",
                           static_cast<unsigned long>(task.TaskId));
                return 0;
            }
            // Stopped and running both mean the task has not ended yet, so it is asked about again
            // after the next pause.
            if (status == ZOR_STATUS_STOPPED || status == ZOR_STATUS_RUNNING) continue;
            if (status == kTaskCompleted) break;
            if (status == kTaskFailed) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "%lu - task failed.", static_cast<unsigned long>(task.TaskId));
                return 0;
            }
            // Whatever is neither pending, completed nor failed is reported with its number and
            // ends the wait, so an unexpected status cannot keep the loop running forever.
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%lu - invalid task status - %lu", static_cast<unsigned long>(task.TaskId),
                       static_cast<unsigned long>(status));
            return 0;
        }
    }
    return 1;
}
