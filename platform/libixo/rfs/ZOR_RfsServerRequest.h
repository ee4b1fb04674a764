// The server's record of a SEND whose data arrives in several blocks: the
// running SHA-256 of what came so far and how much is still missing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "crypto/ZOR_Digest.h"

class ZOR_RfsServerRequest : public ZOR_Object {
public:
    ZOR_RfsServerRequest(uint32_t type, const char* localName, const char* remoteName);

    int UpdateDataSignature(const void* data, uint32_t length);
    // Finishes the digest as 64 upper-case hex digits and frees the context.
    int BuildSigString(char* buf, uint32_t size);

    uint32_t GetRequestId() const { return m_requestId; }
    void SetRequestId(uint32_t id) { m_requestId = id; }
    uint32_t GetRequestType() const { return m_type; }
    void SetRequestType(uint32_t type) { m_type = type; }
    uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    const char* GetLocalName() const { return m_localName.c_str(); }
    void SetLocalName(const char* name) { m_localName = name ? name : ""; }
    const char* GetRemoteName() const { return m_remoteName.c_str(); }
    void SetRemoteName(const char* name) { m_remoteName = name ? name : ""; }
    uint64_t GetDataLength() const { return m_dataLength; }
    void SetDataLength(uint64_t length) { m_dataLength = length; }
    uint64_t GetCompletedLength() const { return m_completedLength; }
    void SetCompletedLength(uint64_t length) { m_completedLength = length; }
    void AddCompletedLength(uint64_t length) { m_completedLength += length; }

private:
    uint32_t m_requestId = 0xFFFFFFFFu;
    uint32_t m_type;
    uint32_t m_status = 10;
    std::string m_localName;
    std::string m_remoteName;
    uint64_t m_dataLength = 0;
    uint64_t m_completedLength = 0;
    std::unique_ptr<ZOR_Digest> m_digest;  // made on first use
};
