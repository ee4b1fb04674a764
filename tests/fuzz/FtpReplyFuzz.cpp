// libFuzzer target: the FTP reply reader on arbitrary bytes from a server,
// fed in pieces whose sizes the input's first byte chooses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "ftp/ZOR_FtpReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = size_t(data[0] % 64) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    ZOR_FtpReplyReader reader;
    for (size_t at = 0; at < length; at += piece) {
        reader.Feed(bytes + at, length - at < piece ? length - at : piece);
        for (;;) {
            uint32_t code = 0;
            std::string text;
            ZOR_FtpReplyReader::Result result = reader.Take(&code, &text);
            if (result == ZOR_FtpReplyReader::kInvalid) {
                reader.Clear();
                break;
            }
            if (result != ZOR_FtpReplyReader::kReady) break;
            // A reply starts with its three digits and ends with a line end.
            if (code > 999 || text.size() < 4 || text.back() != '\n' ||
                std::to_string(code + 1000).substr(1) != text.substr(0, 3) ||
                text.size() > ZOR_FtpReplyReader::kMaxLineLength * ZOR_FtpReplyReader::kMaxLines)
                std::abort();
        }
    }
    return 0;
}
