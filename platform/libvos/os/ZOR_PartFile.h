// A download written under a new name beside its final one
// ("<name>.XXXXXX.part", os/ZOR_NewFile): removed unless Commit renamed it to
// its final name, so a failed transfer never replaces or leaves a file.
#pragma once
#include <cstddef>
#include <string>
#include "os/ZOR_NewFile.h"

class ZOR_PartFile {
public:
    static constexpr size_t kFlushSize = 64 * 1024;

    explicit ZOR_PartFile(const std::string& finalPath);
    ZOR_PartFile(const ZOR_PartFile&) = delete;
    ZOR_PartFile& operator=(const ZOR_PartFile&) = delete;

    int Open();
    // Adds bytes, written out in runs of kFlushSize.
    int Add(const char* data, size_t len);
    // Written out, closed and renamed to the final name.
    int Commit();

private:
    int Flush();

    ZOR_NewFile m_file;
    std::string m_pending;
};
