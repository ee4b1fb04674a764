// Entry point of the monitoring server: "-console" as the first argument runs
// it in the console, anything else as a service.
#include <cstdio>
#include <cstring>
#include "ZOR_Report.h"
#include "ZOR_RunConsole.h"
#include "ZOR_RunService.h"

int main(int argc, char** argv) {
    if (!ZOR_InitSystem(ZOR_INFINITE)) {
        printf("Unable to initialize ZOR platform library.\n");
        return 1;
    }
    int result = argc >= 2 && strcmp(argv[1], "-console") == 0 ? ZOR_RunConsole(argc, argv)
                                                                : ZOR_RunService(argc, argv);
    return result == 1 ? 0 : 1;
}
