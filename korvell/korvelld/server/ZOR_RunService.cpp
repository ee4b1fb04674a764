#include "server/ZOR_RunService.h"
#include <unistd.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include "host/ZOR_ServiceDispatcher.h"
#include "log/ZOR_DebugLog.h"
#include "log/ZOR_LogStream.h"
#include "server/ZOR_JournalLine.h"
#include "server/ZOR_KorvellCtrl.h"

namespace {

// The process-wide service state: the one controller, the status record, the
// status handle and standard error, the journal's stream. The start and the controls are serialised on one lock;
// the sink reads the controller under a lock of its own, so that messages of
// a controller being stopped never wait for the control that stops it.
struct ServiceState {
    std::mutex lock;
    std::mutex sinkLock;
    ZOR_KorvellCtrl* controller = nullptr;
    tagZOR_SERVICE_STATUS status{};
    ZOR_ServiceDispatcher* handle = nullptr;
    ZOR_LogStream journal{STDERR_FILENO, "standard error"};
};

ServiceState g_service;

void PublishController(ZOR_KorvellCtrl* controller) {
    std::lock_guard<std::mutex> lock(g_service.sinkLock);
    g_service.controller = controller;
}

// Stops the controller's loop and frees it; the caller holds the service lock.
void DeleteController() {
    ZOR_KorvellCtrl* controller = g_service.controller;
    if (!controller) return;
    controller->StopProcess();
    PublishController(nullptr);
    delete controller;
}

void ReportStatus() {
    if (g_service.handle) g_service.handle->SetStatus(&g_service.status);
}

// Ends the controller and marks the service stopped; the caller holds the service lock.
void StopService(uint32_t exitCode) {
    DeleteController();
    ZOR_REPORT(ZOR_LEVEL_INFO, "%s stopped.", KVL_SERVICE_NAME);
    g_service.status.currentState = ZOR_SERVICE_STOPPED;
    g_service.status.exitCode = exitCode;
    g_service.status.checkPoint = 0;
    g_service.status.waitHint = 0;
}

}  // namespace

int ZOR_RunService(int argc, char** argv) {
    // The sink first: a start that fails at once still says why on standard error.
    ZOR_SetErrorCallback(ZOR_ServiceErrorSink, nullptr);
    ZOR_ServiceDispatcher dispatcher;  // before any other thread
    if (!dispatcher.IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s cannot start: its control signals cannot be set up.", KVL_SERVICE_NAME);
        ZOR_SetErrorCallback(nullptr, nullptr);
        return 0;
    }
    int result = dispatcher.Run(KVL_SERVICE_NAME, ZOR_ServiceMain, argc, argv, ZOR_ServiceIdle);
    ZOR_SetErrorCallback(nullptr, nullptr);
    return result;
}

// Without a console every message also goes to standard error for the
// journal; a journal stream that is gone is noted once in the debug log.
void ZOR_ServiceErrorSink(tagZOR_ERROR_DESCR* record, void*) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(g_service.sinkLock);
    std::string gone;
    g_service.journal.Write(ZOR_JournalLine(*record), &gone);
    if (!g_service.controller) return;
    ZOR_DebugLog* log = g_service.controller->GetDebugLog();
    log->AddMessage(record, ZOR_INVALID_ID);
    if (!gone.empty()) log->PushMessage(ZOR_LEVEL_WARNING, "%s", gone.c_str());
}

void ZOR_ServiceMain(ZOR_ServiceDispatcher* dispatcher, int argc, char** argv) {
    std::lock_guard<std::mutex> lock(g_service.lock);
    g_service.status = {ZOR_SERVICE_OWN_AND_SHARED_PROCESS,
                        ZOR_SERVICE_START_PENDING,
                        ZOR_SERVICE_ACCEPT_STOP_PAUSE_SHUTDOWN,
                        0,
                        0,
                        0,
                        0};
    if (!dispatcher || !dispatcher->RegisterHandler(KVL_SERVICE_NAME, ZOR_ServiceHandler)) return;
    g_service.handle = dispatcher;
    ReportStatus();
    uint32_t error = 0;
    int started = ZOR_StartController(argc, argv, &error);
    g_service.status.checkPoint = 0;
    g_service.status.waitHint = 0;
    if (!started) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s could not start (exit code %lu).", KVL_SERVICE_NAME,
                   static_cast<unsigned long>(error));
        g_service.status.currentState = ZOR_SERVICE_STOPPED;
        g_service.status.exitCode = error;
        g_service.status.serviceSpecificExitCode = error;
    } else {
        g_service.status.currentState = ZOR_SERVICE_RUNNING;
    }
    ReportStatus();
}

int ZOR_StartController(int argc, char** argv, uint32_t* error) {
    if (g_service.controller) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s is already running in this process.", KVL_SERVICE_NAME);
        *error = KVL_SERVICE_ERR_RUNNING;
        return 0;
    }
    std::unique_ptr<ZOR_KorvellCtrl> controller(new (std::nothrow) ZOR_KorvellCtrl());
    if (!controller || !controller->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create %s.", KVL_SERVICE_NAME);
        *error = KVL_SERVICE_ERR_CREATE;
        return 0;
    }
    // The sink stores the start-up's own messages too.
    PublishController(controller.get());
    if (!controller->Init(argc, argv, error)) {
        PublishController(nullptr);
        return 0;
    }
    if (!controller->StartProcess()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start the %s thread.", KVL_SERVICE_NAME);
        PublishController(nullptr);
        *error = KVL_SERVICE_ERR_THREAD;
        return 0;
    }
    controller.release();
    return 1;
}

void ZOR_ServiceHandler(uint32_t control) {
    std::lock_guard<std::mutex> lock(g_service.lock);
    switch (control) {
    case ZOR_SERVICE_CONTROL_STOP:
    case ZOR_SERVICE_CONTROL_SHUTDOWN:
        ZOR_REPORT(ZOR_LEVEL_INFO, "%s stops (stop requested).", KVL_SERVICE_NAME);
        StopService(0);
        break;
    case ZOR_SERVICE_CONTROL_PAUSE:
        // Signals that come close together may repeat a request: a note, nothing more.
        if (g_service.status.currentState == ZOR_SERVICE_PAUSED) {
            ZOR_REPORT(ZOR_LEVEL_INFO, "%s is paused already (pause requested).", KVL_SERVICE_NAME);
            break;
        }
        ZOR_REPORT(ZOR_LEVEL_INFO, "%s pauses (pause requested): the servers stop.", KVL_SERVICE_NAME);
        if (g_service.controller) g_service.controller->StopProcess();
        g_service.status.currentState = ZOR_SERVICE_PAUSED;
        break;
    case ZOR_SERVICE_CONTROL_CONTINUE:
        if (g_service.status.currentState == ZOR_SERVICE_RUNNING) {
            ZOR_REPORT(ZOR_LEVEL_INFO, "%s runs already (continue requested).", KVL_SERVICE_NAME);
            break;
        }
        ZOR_REPORT(ZOR_LEVEL_INFO, "%s continues (continue requested): the servers start again.", KVL_SERVICE_NAME);
        if (g_service.controller) g_service.controller->ResumeProcess();
        g_service.status.currentState = ZOR_SERVICE_RUNNING;
        break;
    default: break;
    }
    ReportStatus();
}

void ZOR_ServiceIdle() {
    std::lock_guard<std::mutex> lock(g_service.lock);
    if (!g_service.controller || g_service.status.currentState != ZOR_SERVICE_RUNNING) return;
    uint32_t status = g_service.controller->GetStatus();
    if (status == ZOR_STATUS_STOPPED || status == ZOR_STATUS_RUNNING) return;
    // The loop ended by itself (StopServer, or a restart that failed): a
    // service without servers is stopped rather than left reporting running.
    if (status == 1) ZOR_REPORT(ZOR_LEVEL_INFO, "%s stops (stop command).", KVL_SERVICE_NAME);
    else ZOR_REPORT(ZOR_LEVEL_ERROR, "%s stops: its servers could not start.", KVL_SERVICE_NAME);
    StopService(status == 1 ? 0 : 1);
    ReportStatus();
}
