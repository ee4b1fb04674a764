/*
 * Converts between the product's own objects and the configuration objects that the inherited
 * client calls send and receive. A setter serializes its argument into a local object and passes
 * that to the client; a getter takes ownership of the received object and deserializes it into the
 * caller's. Reports take a longer path: they are gathered part by part in one loop shared by tasks
 * and jobs, with a single whole fetch as the fallback. The class adds no state to the client's,
 * and failures come back as 0, in most cases with a log line.
 */
#include "protocol/ZOR_KorvellInterface.h"
#include <memory>
#include "core/ZOR_Report.h"
#include "log/ZOR_DebugLog.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "report/ZOR_KvlReport.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {
// Binds this module's name and the caller's line, so each use passes __LINE__ itself and then
// calls the returned reporter with a level and a format.
ZOR_Reporter Report(int line) { return ZOR_GetReportFunction("ZOR_KorvellInterface", line); }
using Owned = std::unique_ptr<ZOR_ConfigObj>;
}  // namespace

ZOR_KorvellInterface::ZOR_KorvellInterface(const char* host, uint16_t port, uint32_t transportValue, uint32_t* err)
    : ZOR_KorvellClient(host, port, transportValue, err) {}

ZOR_KorvellInterface::ZOR_KorvellInterface(const char* host, uint16_t port, const std::string& localSocket,
                                           uint32_t transportValue, uint32_t* err)
    : ZOR_KorvellClient(host, port, localSocket, transportValue, err) {}

int ZOR_KorvellInterface::GetProductConfig(ZOR_IxoConfig* config) {
    ZOR_ConfigObj* raw = nullptr;
    // The null test comes first, so no request goes out when there is nowhere to put the answer.
    // The ZOR_ConfigObj** argument selects the inherited overload; the using declarations in the
    // class keep it visible beside this one.
    if (!config || !GetProductConfig(&raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error receiving product config object.");
        return 0;
    }
    // From here the received object is deleted on every return, including a failed
    // deserialization.
    Owned obj(raw);
    if (!config->Deserialize(obj.get())) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error deserializing config object.");
        return 0;
    }
    return 1;
}

int ZOR_KorvellInterface::SetProductConfig(ZOR_IxoConfig* config) {
    ZOR_ConfigObj obj("");
    if (!config || !config->Serialize(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Unable to serialize product configuration.");
        return 0;
    }
    // &obj is a ZOR_ConfigObj*, so this is the inherited call that sends the object, not a
    // recursion.
    if (!SetProductConfig(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error saving product configuration.");
        return 0;
    }
    return 1;
}

int ZOR_KorvellInterface::GetUserConfig(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* userConfig) {
    ZOR_ConfigObj* raw = nullptr;
    if (!userConfig || !GetUserConfig(&raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error receiving config object.");
        return 0;
    }
    Owned obj(raw);
    // productConfig is handed on unchecked; only userConfig is tested for null here.
    if (!userConfig->Deserialize(productConfig, obj.get())) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error deserializing config object.");
        return 0;
    }
    return 1;
}

int ZOR_KorvellInterface::SetUserConfig(ZOR_KvlConfigUser* userConfig) {
    ZOR_ConfigObj obj("");
    if (!userConfig || !userConfig->Serialize(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Unable to serialize configuration.");
        return 0;
    }
    if (!SetUserConfig(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Error saving configuration.");
        return 0;
    }
    return 1;
}

// logSessionId is filled by the inherited call, while the messages travel in the object. A failed
// deserialization is returned without a log line here.
int ZOR_KorvellInterface::GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                                      ZOR_DebugLog* log) {
    ZOR_ConfigObj* raw = nullptr;
    if (!log || !GetDebugLog(lastMessageId, count, logSessionId, &raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "Cannot access remote debug log");
        return 0;
    }
    Owned obj(raw);
    return log->Deserialize(obj.get());
}

int ZOR_KorvellInterface::AddMonitor(const char* monitorName, ZOR_KvlMonitor* monitor, uint32_t* monitorId) {
    ZOR_ConfigObj obj("Monitor");
    if (!monitor || !monitor->Serialize(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::AddMonitor: Cannot serialize monitor object");
        return 0;
    }
    // A refusal is the caller's to show, with the server's reason.
    return AddMonitorObj(monitorName, &obj, monitorId);
}

int ZOR_KorvellInterface::GetMonitor(const char* monitorName, ZOR_KvlMonitor** monitor) {
    ZOR_ConfigObj* raw = nullptr;
    if (!monitor || !GetMonitorObj(monitorName, &raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::GetMonitor: Cannot get monitor  - %s",
                         ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    Owned obj(raw);
    // The type must be read before the rest, because it decides which class the factory creates,
    // and only that object can read the remaining fields.
    uint32_t type = 0;
    if (!obj->GetField("Type", &type)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::GetMonitor: Cannot get monitor type");
        return 0;
    }
    ZOR_KvlMonitorFactory factory;
    std::unique_ptr<ZOR_KvlMonitor> created(factory.CreateMonitor(type));
    // *monitor is assigned only after both steps succeed, so on failure the caller's pointer keeps
    // its old value and a half-read monitor is deleted here.
    if (!created || !created->Deserialize(obj.get())) return 0;
    *monitor = created.release();
    return 1;
}

int ZOR_KorvellInterface::SetMonitor(const char* monitorName, ZOR_KvlMonitor* monitor) {
    ZOR_ConfigObj obj("Monitor");
    if (!monitor || !monitor->Serialize(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::SetMonitor: Cannot serialize monitor object");
        return 0;
    }
    if (!SetMonitorObj(monitorName, &obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::SetMonitor: Cannot set monitor object");
        return 0;
    }
    return 1;
}

// Unlike GetMonitor, this fills an object the caller already has, so no type lookup or factory is
// needed.
int ZOR_KorvellInterface::GetPeriodicJob(const char* jobName, ZOR_KvlPeriodicJob* job) {
    ZOR_ConfigObj* raw = nullptr;
    if (!job || !GetPeriodicJobObj(jobName, &raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::GetPeriodicJob: Cannot get periodic job  - %s",
                         ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Owned obj(raw);
    return job->Deserialize(obj.get());
}

int ZOR_KorvellInterface::SetPeriodicJob(const char* jobName, ZOR_KvlPeriodicJob* job) {
    ZOR_ConfigObj obj("PeriodicJob");
    if (!job || !job->Serialize(&obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::SetPeriodicJob: Cannot serialize Periodic Job object");
        return 0;
    }
    if (!SetPeriodicJobObj(jobName, &obj)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::SetPeriodicJob: Cannot set Periodic Job object");
        return 0;
    }
    return 1;
}

// Tasks and jobs differ only in the two client calls passed as member pointers; the strings serve
// the log lines alone.
int ZOR_KorvellInterface::GetTaskReport(uint32_t taskId, ZOR_KvlReport* report) {
    return FetchReport("GetTaskReport", "task", taskId, &ZOR_KorvellClient::GetTaskReportPart,
                       &ZOR_KorvellClient::GetTaskReportObj, report);
}

int ZOR_KorvellInterface::GetJobReport(uint32_t jobId, ZOR_KvlReport* report) {
    return FetchReport("GetJobReport", "job", jobId, &ZOR_KorvellClient::GetJobReportPart,
                       &ZOR_KorvellClient::GetJobReportObj, report);
}

// Parts in order until every entry the server counts has come; a part that
// brings none ends the fetch as failed.
int ZOR_KorvellInterface::FetchReport(const char* method, const char* what, uint32_t id, PartCall part, WholeCall whole,
                                      ZOR_KvlReport* report) {
    if (!report) return 0;
    // have is both the number of entries already in the report and the index of the next one to
    // ask for. With 250 entries sent 100 at a time, the requests start at 0, 100 and 200, and have
    // becomes 100, 200 and 250, which ends the loop. An empty report gives total 0 and succeeds
    // after one pass.
    uint32_t have = 0;
    uint32_t total = 0;
    do {
        ZOR_ConfigObj* raw = nullptr;
        if (!(this->*part)(id, have, &total, &raw)) {
            // A server without parts (or one that refused the first) is asked once for the whole.
            if (have == 0) return FetchWhole(method, what, id, whole, report);
            // Once entries have arrived there is no fallback: the fetch fails and the report keeps
            // the parts read so far.
            Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::%s: Cannot get %s (%u) report from entry %u",
                             method, what, id, have);
            return 0;
        }
        Owned obj(raw);
        // have is 0 only in the first pass, since a first part without entries either ends the
        // loop or fails below. That part is deserialized as a report; later ones are appended to
        // it.
        int ok = have == 0 ? report->Deserialize(obj.get(), nullptr) : report->AppendPart(obj.get());
        if (!ok) {
            Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::%s: Cannot deserialize %s (%u) report", method,
                             what, id);
            return 0;
        }
        // Without this test, a part that adds nothing would leave have unchanged and the same
        // request would repeat endlessly.
        if (report->GetEntryCount() == have && have < total) {
            Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::%s: %s (%u) report part from entry %u is empty",
                             method, what, id, have);
            return 0;
        }
        // The position comes from the report itself, not from an assumed part size, so the server
        // may vary the size from part to part.
        have = report->GetEntryCount();
    } while (have < total);
    return 1;
}

// Called only while no entry has been read, so the whole report is deserialized without any
// earlier part to join it to.
int ZOR_KorvellInterface::FetchWhole(const char* method, const char* what, uint32_t id, WholeCall whole,
                                     ZOR_KvlReport* report) {
    ZOR_ConfigObj* raw = nullptr;
    if (!(this->*whole)(id, &raw)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::%s: Cannot get %s (%u) report", method, what, id);
        return 0;
    }
    Owned obj(raw);
    if (!report->Deserialize(obj.get(), nullptr)) {
        Report(__LINE__)(ZOR_LEVEL_ERROR, "ZOR_KorvellInterface::%s: Cannot deserialize %s (%u) report", method, what,
                         id);
        return 0;
    }
    return 1;
}
