// Console mode of the server: the controller runs on the calling thread and
// every diagnostic of the process goes to its debug log and to the console.
#pragma once
#include <string>
#include "core/ZOR_Report.h"

class ZOR_KorvellCtrl;

// 1 when the server ran and stopped in order, else 0.
int ZOR_RunConsole(int argc, char** argv);
// The process's sink while the console run lasts (user value: the run's own
// sink state; none writes the console alone). A console whose reader is gone
// is noted once in the debug log and no longer written.
void ZOR_ConsoleErrorSink(tagZOR_ERROR_DESCR* record, void* sink);
// The console line of one record: "<tag> <date> <time> <text>\n".
std::string ZOR_ConsoleLine(const tagZOR_ERROR_DESCR* record);
