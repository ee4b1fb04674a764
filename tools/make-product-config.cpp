// Writes the default product configuration of the server product (type 200)
// with the given root and web folders:
// make-product-config <output file> <root folder> [web folder]
#include <cstdio>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

void PrintReport(tagZOR_ERROR_DESCR* descr, void*) { fprintf(stderr, "%s\n", descr->text); }

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 3 && argc != 4) || !*argv[1] || !*argv[2]) {
        fprintf(stderr, "usage: make-product-config <output file> <root folder> [web folder]\n");
        return 2;
    }
    if (!ZOR_InitSystem(ZOR_INFINITE)) {
        fprintf(stderr, "Unable to initialize ZOR platform library.\n");
        return 1;
    }
    ZOR_SetErrorCallback(PrintReport, nullptr);
    ZOR_IxoConfig config(ZOR_PRODUCT_KORVELL_SERVER);
    config.SetConfigFileName(argv[1]);
    config.SetRootDir(argv[2]);
    if (argc == 4) config.SetHttpdDir(argv[3]);
    if (!config.SaveConfig()) {
        fprintf(stderr, "Cannot write product configuration - %s\n", argv[1]);
        return 1;
    }
    return 0;
}
