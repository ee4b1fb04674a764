// One request of a transport client: its type, names, status and the number
// of bytes it puts on the wire.
#pragma once
#include <cstdint>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

// Request statuses
constexpr uint32_t ZOR_RFS_STATUS_IDLE = 10;
constexpr uint32_t ZOR_RFS_STATUS_RUNNING = 11;
constexpr uint32_t ZOR_RFS_STATUS_READY = 1;
// IDLE and RUNNING are nonzero as well, so test a status by name and not as true or false.
constexpr uint32_t ZOR_RFS_STATUS_ERROR = 0;

// The data length is a stored result: changing the type or a name leaves it as it was until
// CalcDataLength runs again.
class ZOR_RfsRequest : public ZOR_Object {
public:
    ZOR_RfsRequest(uint32_t type, uint32_t mode, const char* localName, const char* remoteName);

    // Reads the file size from disk for SEND and CPLR, so it can fail with 0; the length stored
    // before then stays.
    int CalcDataLength();
    static const char* GetRequestTypeDescr(uint32_t type);
    static const char* GetRequestStatusDescr(uint32_t status);
    // READY and ERROR both count as inactive; SetStatus can make such a request active again.
    int IsActive() const { return m_status == ZOR_RFS_STATUS_IDLE || m_status == ZOR_RFS_STATUS_RUNNING; }

    uint32_t GetRequestId() const { return m_requestId; }
    void SetRequestId(uint32_t id) { m_requestId = id; }
    uint32_t GetRequestType() const { return m_type; }
    void SetRequestType(uint32_t type) { m_type = type; }
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    // The pointer goes stale when SetLocalName replaces the text or the request is destroyed.
    const char* GetLocalName() const { return m_localName.c_str(); }
    void SetLocalName(const char* name) { m_localName = Bounded(name); }
    const char* GetRemoteName() const { return m_remoteName.c_str(); }
    void SetRemoteName(const char* name) { m_remoteName = Bounded(name); }
    double GetProcessTime() const { return m_processTime; }
    void SetProcessTime(double ms) { m_processTime = ms; }
    uint64_t GetDataLength() const { return m_dataLength; }
    void SetDataLength(uint64_t length) { m_dataLength = length; }

private:
    static std::string Bounded(const char* name);  // at most 4095 characters

    // Holds this mark until SetRequestId gives the request its real id.
    uint32_t m_requestId = 0xFFFFFFFFu;
    uint32_t m_type;
    uint32_t m_mode;
    uint32_t m_status = ZOR_RFS_STATUS_IDLE;
    std::string m_localName;
    std::string m_remoteName;
    double m_processTime = 0;
    uint64_t m_dataLength = 0;
};
