// Writes the server's systemd unit for an installed tree: the unit text of
// dist/korvelld.service with the command of the installed program, each word
// quoted and escaped as systemd reads it (the text the service installer writes).
//   make-service-unit <output file> <program> [argument ...]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "service/ZOR_ServiceInstall.h"

int main(int argc, char** argv) {
    if (argc < 3 || !*argv[1]) {
        fprintf(stderr, "usage: make-service-unit <output file> <program> [argument ...]\n");
        return 2;
    }
    std::vector<std::string> command(argv + 2, argv + argc);
    std::string unit = ZOR_ServiceUnitText(ZOR_GetServiceName(ZOR_PRODUCT_KORVELL_SERVER), command);
    if (unit.empty()) {
        fprintf(stderr, "make-service-unit: systemd cannot run %s\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << unit;
    out.close();
    if (!out) {
        fprintf(stderr, "make-service-unit: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
