// What a handler answers with: an HTML page, memory data or a file to send.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "core/ZOR_Object.h"
#include "http/ZOR_HttpData.h"
#include "http/ZOR_HttpPage.h"

constexpr int ZOR_HTTP_RESOURCE_NONE = -1;
constexpr int ZOR_HTTP_RESOURCE_PAGE = 0;
constexpr int ZOR_HTTP_RESOURCE_DATA = 1;
constexpr int ZOR_HTTP_RESOURCE_FILE = 2;

class ZOR_HttpResource : public ZOR_Object {
public:
    ZOR_HttpResource() { m_valid = 1; }

    int m_type = ZOR_HTTP_RESOURCE_NONE;
    ZOR_HttpPage m_page;
    ZOR_HttpData m_data;
    std::string m_filePath;
    int m_noCache = 0;
    // The status of the answer ("413 Content Too Large"); none: "200 OK".
    const char* m_status = nullptr;
    // An answer that must wait leaves after m_waitMs; until then its
    // connection waits without a thread. With m_noAnswer the connection is
    // closed then, unanswered.
    uint32_t m_waitMs = 0;
    int m_noAnswer = 0;
    // With m_again the request is handled once more when the wait ends, its
    // new resource given m_resume, instead of being answered.
    int m_again = 0;
    uint64_t m_resume = 0;
    // Run when its connection ends while it waits (closed to make room, gone,
    // or at a stop), so that what the handling holds for it is given up.
    std::function<void()> m_release;
};
