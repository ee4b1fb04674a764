#include "server/ZOR_RunConsole.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "log/ZOR_DebugLog.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_OneLine.h"

namespace {

const char* LevelTag(uint32_t level) {
    switch (level) {
    case ZOR_LEVEL_DEBUG: return " D ";
    case ZOR_LEVEL_INFO: return " I ";
    case ZOR_LEVEL_WARNING: return " W ";
    default: return "ERR";
    }
}

// Removes the sink when the run ends, whichever way.
class SinkScope {
public:
    explicit SinkScope(ZOR_KorvellCtrl* controller) { ZOR_SetErrorCallback(ZOR_ConsoleErrorSink, controller); }
    ~SinkScope() { ZOR_SetErrorCallback(nullptr, nullptr); }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;
};

}  // namespace

// One record, one line: a name that holds a line break cannot start a line of its own.
void ZOR_PrintErrorRecord(const tagZOR_ERROR_DESCR* record) {
    std::string text = ZOR_LineSafe(std::string_view(record->text, strnlen(record->text, sizeof record->text)));
    printf("%s %.*s %.*s %s\n", LevelTag(record->level), int(sizeof record->date), record->date,
           int(sizeof record->time), record->time, text.c_str());
}

void ZOR_ConsoleErrorSink(tagZOR_ERROR_DESCR* record, void* controller) {
    if (!record) return;
    if (controller) static_cast<ZOR_KorvellCtrl*>(controller)->GetDebugLog()->AddMessage(record, ZOR_INVALID_ID);
    ZOR_PrintErrorRecord(record);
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
    }
    controller.reset();
    return result;
}
