// Service mode of the server: the process hands itself to the service
// dispatcher, whose controls start, pause, continue and stop the controller.
#pragma once
#include "core/ZOR_Report.h"
#include "core/ZOR_Types.h"

class ZOR_ServiceDispatcher;

constexpr const char* KVL_SERVICE_NAME = "Korvell Server";

// Exit codes of a service start that failed (104 to 108 come from ZOR_KorvellCtrl::Init).
constexpr uint32_t KVL_SERVICE_ERR_RUNNING = 101;
constexpr uint32_t KVL_SERVICE_ERR_CREATE = 102;
constexpr uint32_t KVL_SERVICE_ERR_THREAD = 103;

// 1 when the service ran and stopped in order, else 0.
int ZOR_RunService(int argc, char** argv);
// The service's main function, on the dispatcher's service thread.
void ZOR_ServiceMain(ZOR_ServiceDispatcher* dispatcher, int argc, char** argv);
// Creates, initialises and starts the process's controller; 0 with a code of 101 to 108.
int ZOR_StartController(int argc, char** argv, uint32_t* error);
// Stop, shutdown, pause, continue and interrogate, on the dispatcher's thread.
void ZOR_ServiceHandler(uint32_t control);
// Between controls: a controller whose loop ended by itself stops the service.
void ZOR_ServiceIdle();
// The sink of service mode: the controller's debug log only.
void ZOR_ServiceErrorSink(tagZOR_ERROR_DESCR* record, void* user);
