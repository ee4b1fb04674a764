// One part of a multipart form body: its data and the texts of its header.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_HttpPart : public ZOR_Object {
public:
    static constexpr size_t kTextMax = 255;

    ZOR_HttpPart() { m_valid = 1; }

    // NULL when the part holds no data; else len bytes followed by a NUL.
    const char* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint32_t GetDataLength() const { return m_length; }
    // Copies len bytes; a length of 0 leaves the part without data.
    int SetData(const char* src, uint32_t len);

    const char* GetContentType() const { return m_contentType.c_str(); }
    void SetContentType(const char* text) { m_contentType = Cut(text); }
    const char* GetContentDisposition() const { return m_disposition.c_str(); }
    void SetContentDisposition(const char* text) { m_disposition = Cut(text); }
    const char* GetContentName() const { return m_name.c_str(); }
    void SetContentName(const char* text) { m_name = Cut(text); }
    const char* GetContentFileName() const { return m_fileName.c_str(); }
    void SetContentFileName(const char* text) { m_fileName = Cut(text); }

private:
    static std::string Cut(const char* text);

    std::vector<char> m_data;
    uint32_t m_length = 0;
    std::string m_contentType;
    std::string m_disposition;
    std::string m_name;
    std::string m_fileName;
};
