/*
 * Sums up one job for display in a single pass over its tasks. While the job is unfinished the
 * text names a running task; once it is complete the text comes from the counts of failed,
 * completed and canceled tasks. Icon then picks an image from the sums that Build left.
 */
#include "web/ZOR_KvlWebJobStatus.h"
#include <cstdio>
#include "engine/ZOR_KvlJob.h"
#include "engine/ZOR_KvlTaskManager.h"
#include "model/ZOR_KvlMonitor.h"
#include "web/ZOR_KvlWebText.h"

ZOR_KvlWebJobStatus ZOR_KvlWebJobStatus::Build(ZOR_KvlTaskManager* tasks, ZOR_KvlJob* job) {
    ZOR_KvlWebJobStatus s;
    bool finished = job->IsComplete();
    uint32_t failed = 0, completed = 0;
    for (auto* it = job->GetTaskIds()->head; it; it = it->next) {
        ZOR_KvlTask* task = tasks->FindTask(it->item);
        // An id whose task is no longer found adds nothing to the sums.
        if (!task) continue;
        s.changes += task->GetChangeCount();
        s.errors += task->GetErrorCount();
        uint32_t status = task->GetStatus();
        if (finished) {
            if (status == ZOR_PROCESS_FAILED) ++failed;
            else if (status == ZOR_PROCESS_COMPLETED) ++completed;
            else if (status == ZOR_PROCESS_CANCELED) ++s.canceled;
            continue;
        }
        if (status != ZOR_STATUS_RUNNING) continue;
        char description[ZOR_NAME_SIZE] = {};
        task->GetDescription(description, sizeof description);
        ZOR_KvlMonitor* monitor = task->GetMonitor();
        std::string text = std::string(task->GetMode() == KVL_TASK_LEARN ? "Learning" : "Verifying") + " " +
                           (monitor ? monitor->GetName() : "") + ": " + description;
        // With several running tasks the last one in the list gives the text; active stays a mark,
        // not a count.
        s.text = text.substr(0, ZOR_NAME_SIZE - 1);
        s.active = 1;
    }
    // An unfinished job without a running task returns here with an empty text.
    if (!finished) return s;
    char text[ZOR_NAME_SIZE];
    // The first match decides: one canceled task hides failures and changes, and a failure hides
    // the number of changes.
    if (s.canceled) snprintf(text, sizeof text, "Operation Canceled");
    else if (failed == 0 && s.changes == 0) snprintf(text, sizeof text, "All Tasks Successfully Completed");
    else if (failed == 0)
        snprintf(text, sizeof text, "%lu Change%s Detected", static_cast<unsigned long>(s.changes),
                 ZOR_KvlWebText::Plural(s.changes));
    else
        snprintf(text, sizeof text, "%lu Task%s Completed, %lu Task%s Failed", static_cast<unsigned long>(completed),
                 ZOR_KvlWebText::Plural(completed), static_cast<unsigned long>(failed), ZOR_KvlWebText::Plural(failed));
    s.text = text;
    return s;
}

// The order ranks the states, so a running task hides errors found so far. The idle image is left
// for an unfinished job with no running task, changes or errors.
const char* ZOR_KvlWebJobStatus::Icon(ZOR_KvlJob* job) const {
    if (active) return "resources/task_active.gif";
    if (canceled) return "resources/warning_16px.png";
    if (job->IsComplete() && changes == 0 && errors == 0) return "resources/ready_16px.png";
    if (errors) return "resources/error_16px.png";
    if (changes) return "resources/warning_16px.png";
    return "resources/idle_16px.png";
}
