// Entry point of the command-line client.
#include <csignal>
#include <cstdio>
#include "commands/ZOR_Korvell.h"
#include "core/ZOR_Report.h"
#include "text/ZOR_OneLine.h"

namespace {

// Warnings and errors of the client and its libraries go to standard error,
// without the name of the function that reported them, one line each; the
// base layer alone keeps them to itself.
void PrintDiagnostic(tagZOR_ERROR_DESCR* descr, void* /*user*/) {
    if (descr->level < ZOR_LEVEL_WARNING) return;
    fflush(stdout);
    fprintf(stderr, "%s\n", ZOR_LineSafe(ZOR_WithoutReporter(descr->text)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // A server that closes its socket is a failed send, never the end of the client.
    signal(SIGPIPE, SIG_IGN);
    if (!ZOR_InitSystem(ZOR_INFINITE)) {
        printf("Unable to initialize ZOR platform library.\n");
        return 1;
    }
    ZOR_SetErrorCallback(PrintDiagnostic, nullptr);
    int result = 0;
    {
        ZOR_Korvell korvell;
        result = korvell.Run(argc, argv);
    }
    ZOR_SetErrorCallback(nullptr, nullptr);
    fflush(stdout);
    return result ? 0 : 1;
}
