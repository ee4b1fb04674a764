// The default configuration test: the server's default monitors, learned in
// one job and verified right away in a second, must show no change.
#include <cstdio>
#include <cstring>
#include <memory>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "selftest/ZOR_KvlTest.h"

namespace {

// One job over every monitor of the list, one task each, in list order.
int StartJob(ZOR_KorvellInterface* connection, ZOR_ConfigObj* list, uint32_t mode, const char* testName,
             const char* operationName, uint32_t* jobId, ZOR_KvlCliTaskList* tasks) {
    // The mode picks the wording of the error reports; job and tasks are otherwise started the
    // same way for learning and for verifying.
    const bool learn = mode == ZOR_KvlTest::kModeLearn;
    // The job is created with the list's field count and the loop below starts one task per field,
    // so the two numbers must agree.
    if (!connection->CreateJob(list->GetFieldCount(), testName, operationName, jobId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, learn ? "Cannot create learning job." : "Cannot create verification job.");
        return 0;
    }
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        const char* name = field->GetName() ? field->GetName() : "";
        uint32_t taskId = 0;
        if (!connection->StartTask(name, mode, *jobId, &taskId)) {
            if (learn) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start monitor learn task - %s", name);
            else ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start monitor verify task - %s", name);
            return 0;
        }
        tasks->push_back({name, taskId});
    }
    return 1;
}

}  // namespace

// Runs on an emptied server, so the monitors listed are the defaults just added. Both jobs go over
// the same status list, fetched once before learning, and each job is waited for before the next
// step, because verification needs the learned state and the report needs the finished
// verification. Each stage passed adds its word to the info message.
int ZOR_KvlTest::TestDefaultConfiguration(ZOR_KorvellInterface* connection, tagKVL_TEST_INFO* info) {
    if (!ClearServer(connection, 1)) return 0;
    AppendMessage(info, "Clear All");
    uint32_t added = 0;
    if (!connection->AddDefaultMonitors(&added) || added == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create default monitors.");
        return 0;
    }
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetMonitorStatusList(&raw) || !raw) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get monitor status list.");
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> list(raw);
    if (list->GetFieldCount() == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "No monitors defined in the Korvell configuration.");
        return 0;
    }
    uint32_t jobId = 0;
    ZOR_KvlCliTaskList tasks;
    // A nonzero result is needed from both the start and the wait; m_stop is handed to the wait.
    if (!StartJob(connection, list.get(), kModeLearn, "Test Configuration Update", "Update", &jobId, &tasks) ||
        !m_app->WaitForTasksQuiet(connection, tasks, &m_stop))
        return 0;
    AppendMessage(info, ", Learn");
    // Emptied so that the second wait covers the verification tasks alone, not the learning tasks
    // already waited for.
    tasks.clear();
    // Overwrites jobId, so the report fetched below belongs to the verification job and not to the
    // learning job.
    if (!StartJob(connection, list.get(), kModeVerify, "Test System Verification", "Verification", &jobId, &tasks) ||
        !m_app->WaitForTasksQuiet(connection, tasks, &m_stop))
        return 0;
    AppendMessage(info, ", Verify");
    list.reset();
    ZOR_KvlReport report;
    if (!connection->GetJobReport(jobId, &report)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get verify job (%lu) report", static_cast<unsigned long>(jobId));
        return 0;
    }
    if (report.GetChangeCount() != 0) {
        printf("Default configuration test change count mismatch: expected 0, actual %lu\n",
               static_cast<unsigned long>(report.GetChangeCount()));
        return 0;
    }
    AppendMessage(info, ", Check Report");
    return 1;
}
