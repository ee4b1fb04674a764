// Entry point of the monitoring server: "-console" as the first argument runs
// it in the console, anything else as a service.
#include <csignal>
#include <cstdio>
#include <cstring>
#include "core/ZOR_Report.h"
#include "server/ZOR_RunConsole.h"
#include "server/ZOR_RunService.h"

int main(int argc, char** argv) {
    bool console = argc >= 2 && strcmp(argv[1], "-console") == 0;
    // A reader of the output or a peer that goes away is a failed write, never the end of the server.
    signal(SIGPIPE, SIG_IGN);
    if (!ZOR_InitSystem(ZOR_INFINITE)) {
        // A service's messages go to standard error, for the journal.
        if (console) printf("Unable to initialize ZOR platform library.\n");
        else fprintf(stderr, "<3>Unable to initialize ZOR platform library.\n");
        return 1;
    }
    int result = console ? ZOR_RunConsole(argc, argv) : ZOR_RunService(argc, argv);
    return result == 1 ? 0 : 1;
}
