// A gzip-compressed output or input file (zlib).
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_GZFile : public ZOR_Object {
public:
    ZOR_GZFile() { m_valid = 1; }
    ~ZOR_GZFile() override;
    ZOR_GZFile(const ZOR_GZFile&) = delete;
    ZOR_GZFile& operator=(const ZOR_GZFile&) = delete;

    int Open(const char* path, int forWriting, uint32_t* err = nullptr);
    int Write(const void* buf, uint32_t len);
    int WriteString(const char* text);  // text and a line end
    int Read(void* buf, uint32_t len, uint32_t* done);
    int Close();  // 0 when the final flush fails
    int IsOpen() const { return m_gz != nullptr; }

private:
    void* m_gz = nullptr;
    std::string m_path;
};
