/*
 * Keeps the state of one HTTP client request and owns its body buffer. The content length has to
 * be set before InitContentBuffer, which sizes the buffer from it, and Reset prepares the object
 * for another use.
 */
#include "http/ZOR_HttpClientRequest.h"
#include <cstdlib>
#include <cstring>
#include "core/ZOR_Report.h"

ZOR_HttpClientRequest::ZOR_HttpClientRequest() { m_valid = m_ready.IsValid(); }

ZOR_HttpClientRequest::~ZOR_HttpClientRequest() { ReleaseContentBuffer(); }

void ZOR_HttpClientRequest::Reset() {
    ReleaseContentBuffer();
    m_requestId = ZOR_INVALID_ID;
    m_processStatus = ZOR_STATUS_STOPPED;
    m_progress = 0;
    m_performance = 0;
    m_replyCode = ZOR_INVALID_ID;
    m_contentLength = 0;
    m_mode = ZOR_INVALID_ID;
    m_connectMode = ZOR_HTTP_CONNECT_SYSTEM;
    m_port = 0;
    m_proxyPort = 0;
    for (std::string* text : {&m_hostName, &m_proxyName, &m_contentType, &m_contentDate, &m_httpVersion, &m_httpServer,
                              &m_lastModified, &m_resourceName, &m_localFileName})
        text->clear();
    // Only the pointer is dropped; the event itself is not touched.
    m_cancel = nullptr;
    m_hasContentLength = 0;
    m_truncated = 0;
    m_queued = 0;
    m_ready.Reset();
}

int ZOR_HttpClientRequest::InitContentBuffer() {
    // The old buffer goes first, so after a failure below the content pointer is null and not
    // stale.
    ReleaseContentBuffer();
    if (m_contentLength == 0 || m_contentLength > ZOR_HTTP_MAX_CONTENT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP content length - %lu", static_cast<unsigned long>(m_contentLength));
        return 0;
    }
    m_content = static_cast<char*>(malloc(size_t(m_contentLength) + 1));
    if (!m_content) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %lu bytes of memory",
                   static_cast<unsigned long>(m_contentLength) + 1);
        return 0;
    }
    m_content[m_contentLength] = '\0';
    return 1;
}

void ZOR_HttpClientRequest::ReleaseContentBuffer() {
    free(m_content);
    m_content = nullptr;
}

// size counts the closing NUL: with size 4, "abc" fits, while "abcd" is cut to "abc" and sets
// m_truncated, which stays set until Reset. A null text is stored as an empty one.
void ZOR_HttpClientRequest::Assign(std::string* field, const char* text, uint32_t size) {
    field->assign(text ? text : "");
    if (field->size() < size) return;
    field->resize(size - 1);
    m_truncated = 1;
}
