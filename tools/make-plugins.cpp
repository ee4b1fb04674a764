// Builds the default classification modules: reads each readable XML source,
// checks it, and writes the module file "<output folder>/<module name>.qzv"
// under the data key of the environment, readable by every user (a module
// holds no secret). The build runs it for the build tree, the install for the
// installed root folder.
//   make-plugins <output folder> <source.xml> ...
#include <cstdio>
#include <string>
#include "classify/ZOR_ClsModule.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_ProtectedFile.h"

namespace {
void PrintReport(tagZOR_ERROR_DESCR* descr, void*) { fprintf(stderr, "%s\n", descr->text); }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: make-plugins <output folder> <source.xml> ...\n");
        return 2;
    }
    ZOR_SetErrorCallback(&PrintReport, nullptr);
    std::string out = argv[1];
    for (int i = 2; i < argc; ++i) {
        ZOR_ClsModule module(nullptr);
        if (!module.Load(argv[i]) || !module.Validate()) {
            fprintf(stderr, "make-plugins: %s is not a valid module\n", argv[i]);
            return 1;
        }
        std::string target = out + "/" + module.GetModuleName() + ".qzv";
        if (!module.Save(target.c_str(), ZOR_ProtectedFile::kSharedMode)) {
            fprintf(stderr, "make-plugins: cannot write %s\n", target.c_str());
            return 1;
        }
    }
    return 0;
}
