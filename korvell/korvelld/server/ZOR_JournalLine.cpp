#include "server/ZOR_JournalLine.h"
#include <unistd.h>
#include <cstring>

namespace {

const char* Priority(uint32_t level) {
    if (level >= ZOR_LEVEL_ERROR) return "<3>";
    if (level == ZOR_LEVEL_WARNING) return "<4>";
    if (level == ZOR_LEVEL_INFO) return "<6>";
    return "<7>";
}

}  // namespace

std::string ZOR_JournalLine(const tagZOR_ERROR_DESCR& record) {
    std::string line = Priority(record.level);
    size_t len = strnlen(record.text, sizeof record.text);
    for (size_t i = 0; i < len; ++i) {
        char c = record.text[i];
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

void ZOR_WriteJournalLine(int fd, const tagZOR_ERROR_DESCR& record) {
    std::string line = ZOR_JournalLine(record);
    ssize_t done = write(fd, line.data(), line.size());
    (void)done;
}
