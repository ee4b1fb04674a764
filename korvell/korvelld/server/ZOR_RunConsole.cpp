#include "server/ZOR_RunConsole.h"
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include "core/ZOR_Report.h"
#include "log/ZOR_DebugLog.h"
#include "log/ZOR_LogLine.h"
#include "log/ZOR_LogStream.h"
#include "server/ZOR_KorvellCtrl.h"

namespace {

const char* LevelTag(uint32_t level) {
    switch (level) {
    case ZOR_LEVEL_DEBUG: return " D ";
    case ZOR_LEVEL_INFO: return " I ";
    case ZOR_LEVEL_WARNING: return " W ";
    default: return "ERR";
    }
}

// What the console run's sink writes to: the controller's debug log and the console.
struct ConsoleSink {
    ZOR_KorvellCtrl* controller;
    ZOR_LogStream console{STDOUT_FILENO, "the console"};
};

// Removes the sink when the run ends, whichever way.
class SinkScope {
public:
    explicit SinkScope(ZOR_KorvellCtrl* controller) : m_sink{controller} {
        ZOR_SetErrorCallback(ZOR_ConsoleErrorSink, &m_sink);
    }
    ~SinkScope() { ZOR_SetErrorCallback(nullptr, nullptr); }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    ConsoleSink m_sink;
};

}  // namespace

// One record, one line: a name that holds a line break cannot start a line of its own.
std::string ZOR_ConsoleLine(const tagZOR_ERROR_DESCR* record) {
    return std::string(LevelTag(record->level)) + " " +
           std::string(record->date, strnlen(record->date, sizeof record->date)) + " " +
           std::string(record->time, strnlen(record->time, sizeof record->time)) + " " + ZOR_LogLineText(*record) +
           "\n";
}

void ZOR_ConsoleErrorSink(tagZOR_ERROR_DESCR* record, void* sink) {
    if (!record) return;
    auto* console = static_cast<ConsoleSink*>(sink);
    ZOR_DebugLog* log = console && console->controller ? console->controller->GetDebugLog() : nullptr;
    if (log) log->AddMessage(record, ZOR_INVALID_ID);
    // Whatever stdio holds goes first.
    fflush(stdout);
    const std::string line = ZOR_ConsoleLine(record);
    std::string gone;
    if (console) console->console.Write(line, &gone);
    else ZOR_LogStream(STDOUT_FILENO, "the console").Write(line, nullptr);
    if (log && !gone.empty()) log->PushMessage(ZOR_LEVEL_WARNING, "%s", gone.c_str());
}

int ZOR_RunConsole(int argc, char** argv) {
    if (argc < 1) {
        printf("Invalid command line\n");
        return 0;
    }
    // One line at a time, also when the console is a file or a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::unique_ptr<ZOR_KorvellCtrl> controller(new (std::nothrow) ZOR_KorvellCtrl());
    if (!controller) {
        printf("Cannot create Korvell server\n");
        return 0;
    }
    int result = 0;
    {
        SinkScope sink(controller.get());
        uint32_t error = 0;
        if (controller->Init(argc, argv, &error)) result = controller->Run();
        if (result) ZOR_REPORT(ZOR_LEVEL_INFO, "Korvell Server stopped.");
    }
    controller.reset();
    return result;
}
