/*
 * Copies a part's bytes and cuts its header texts to kTextMax characters.
 */
#include "http/ZOR_HttpPart.h"
#include <cstring>
#include <new>
#include "core/ZOR_Report.h"

int ZOR_HttpPart::SetData(const char* src, uint32_t len) {
    m_data.clear();
    m_length = 0;
    if (len == 0 || !src) return 1;
    try {
        m_data.assign(src, src + len);
        m_data.push_back('\0');
    } catch (const std::bad_alloc&) {
        // push_back can throw after assign succeeded; clearing keeps GetData NULL while the length
        // is still 0.
        m_data.clear();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory for HTTP part", static_cast<long>(len) + 1);
        return 0;
    }
    m_length = len;
    return 1;
}

std::string ZOR_HttpPart::Cut(const char* text) {
    std::string value = text ? text : "";
    if (value.size() > kTextMax) value.resize(kTextMax);
    return value;
}
