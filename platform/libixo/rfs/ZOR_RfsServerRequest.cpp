/*
 * Hashes data that arrives in pieces: UpdateDataSignature makes the digest context on its first
 * call and feeds it, and BuildSigString ends it as hex text and drops it, so data hashed
 * afterwards starts a new digest.
 */
#include "rfs/ZOR_RfsServerRequest.h"
#include <cstdio>
#include "core/ZOR_Report.h"

ZOR_RfsServerRequest::ZOR_RfsServerRequest(uint32_t type, const char* localName, const char* remoteName)
    : m_type(type), m_localName(localName ? localName : ""), m_remoteName(remoteName ? remoteName : "") {
    m_valid = 1;
}

int ZOR_RfsServerRequest::UpdateDataSignature(const void* data, uint32_t length) {
    if (!m_digest) {
        auto digest = std::make_unique<ZOR_Digest>(ZOR_DIGEST_SHA256);
        if (!digest->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerRequest::UpdateDataSignature: cannot init signature context");
            return 0;
        }
        m_digest = std::move(digest);
    }
    return m_digest->Update(data, length);
}

int ZOR_RfsServerRequest::BuildSigString(char* buf, uint32_t size) {
    if (!m_digest) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsServerRequest::BuildSigString: signature context is not initialized");
        return 0;
    }
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    uint32_t length = m_digest->GetLength();
    int ok = m_digest->Final(raw, sizeof raw);
    // Dropped before the checks below, so a failed call also uses up the digest and a second call
    // returns 0.
    m_digest.reset();
    // Each byte takes two digits: a 32-byte digest needs 64 characters and the closing null, so
    // size must be at least 65.
    if (!ok || !buf || size < length * 2 + 1) return 0;
    for (uint32_t i = 0; i < length; ++i) snprintf(buf + i * 2, 3, "%.2X", raw[i]);
    return 1;
}
