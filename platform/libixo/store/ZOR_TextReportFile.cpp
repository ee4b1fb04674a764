#include "store/ZOR_TextReportFile.h"
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "os/ZOR_File.h"

namespace {
int Failed(ZOR_TextReportFile::tagFAILURE what, ZOR_TextReportFile::tagFAILURE* failure) {
    if (failure) *failure = what;
    return 0;
}
}  // namespace

int ZOR_TextReportFile::Save(const std::string& path, const std::vector<std::string>& lines, tagFAILURE* failure) {
    if (failure) *failure = kNone;
    if (path.empty()) return Failed(kCreate, failure);
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failed(kCreate, failure);
    close(fd);
    ZOR_File file;
    uint32_t err = 0;
    bool written = file.Open(temp.c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE | ZOR_FILE_REGULAR, &err) != 0;
    if (!written) {
        unlink(temp.c_str());
        return Failed(kCreate, failure);
    }
    for (const std::string& line : lines) {
        if (!file.WriteString(line.c_str())) {
            written = false;
            break;
        }
    }
    written = file.Close() && written;
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return Failed(kWrite, failure);
    }
    return 1;
}
