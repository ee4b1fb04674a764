// A data answer: a block of bytes with its content type and disposition
// (XML documents, files loaded whole).
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_StringList;

class ZOR_HttpData : public ZOR_Object {
public:
    static constexpr uint64_t kMaxFileSize = 64u << 20;  // files loaded whole

    ZOR_HttpData() { m_valid = 1; }

    const void* GetDataBuffer() const { return m_buffer.data(); }
    uint32_t GetDataLength() const { return static_cast<uint32_t>(m_buffer.size()); }
    const char* GetContentType() const { return m_contentType.c_str(); }
    void SetContentType(const char* text);
    const char* GetContentDisposition() const { return m_disposition.c_str(); }
    void SetContentDisposition(const char* text);

    // The whole regular file becomes the data (empty and oversized files are refused).
    int LoadFile(const char* path);
    // The pieces of the list one after the other become the data.
    int SetData(ZOR_StringList* list);
    int SetData(const std::string& text);

private:
    std::vector<char> m_buffer;
    std::string m_contentType;
    std::string m_disposition = "inline";
};
