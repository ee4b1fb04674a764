/*
 * Works out how many bytes a request will put on the wire and turns type and status codes into
 * short texts for reports. Names are cut to a fixed size when they are stored, so the length sums
 * work on the shortened names.
 */
#include "rfs/ZOR_RfsRequest.h"
#include <sys/stat.h>
#include <cinttypes>
#include "core/ZOR_Report.h"
#include "rfs/ZOR_RfsBuffer.h"

namespace {
constexpr uint64_t kBlockAndTerminators = 42;  // block header and the two name terminators
}

ZOR_RfsRequest::ZOR_RfsRequest(uint32_t type, uint32_t mode, const char* localName, const char* remoteName)
    : m_type(type), m_mode(mode), m_localName(Bounded(localName)), m_remoteName(Bounded(remoteName)) {
    m_valid = 1;
}

std::string ZOR_RfsRequest::Bounded(const char* name) {
    // A null name becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    std::string text = name ? name : "";
    // Leaves room for the terminating NUL: a name of 4096 characters is cut to 4095.
    if (text.size() >= ZOR_PATH_SIZE) text.resize(ZOR_PATH_SIZE - 1);
    return text;
}

int ZOR_RfsRequest::CalcDataLength() {
    // Names of 5 and 7 characters give 5 + 7 + 42 = 54 bytes; a SEND of a 1000-byte file then
    // counts 1054.
    uint64_t names = m_localName.size() + m_remoteName.size() + kBlockAndTerminators;
    switch (m_type) {
    case ZOR_RFS_REQUEST_PING:
    case ZOR_RFS_REQUEST_CPRL: m_dataLength = names; return 1;
    case ZOR_RFS_REQUEST_SEND:
    case ZOR_RFS_REQUEST_CPLR: {
        struct stat st {};
        if (stat(m_localName.c_str(), &st) != 0) return 0;
        m_dataLength = static_cast<uint64_t>(st.st_size) + names;
        return 1;
    }
    // Leaves out the local name but still counts both terminators.
    case ZOR_RFS_REQUEST_DELF: m_dataLength = m_remoteName.size() + kBlockAndTerminators; return 1;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_RfsRequest::CalcDataLength: invalid request type - %" PRIu32, m_type);
        return 0;
    }
}

const char* ZOR_RfsRequest::GetRequestTypeDescr(uint32_t type) {
    switch (type) {
    case ZOR_RFS_REQUEST_PING: return "PING";
    case ZOR_RFS_REQUEST_SEND: return "SEND";
    case ZOR_RFS_REQUEST_CPLR: return "CPLR";
    case ZOR_RFS_REQUEST_CPRL: return "CPRL";
    case ZOR_RFS_REQUEST_DELF: return "DELF";
    default: return "INV";
    }
}

const char* ZOR_RfsRequest::GetRequestStatusDescr(uint32_t status) {
    switch (status) {
    case ZOR_RFS_STATUS_IDLE: return "IDLE";
    case ZOR_RFS_STATUS_RUNNING: return "RUNNING";
    case ZOR_RFS_STATUS_READY: return "READY";
    case ZOR_RFS_STATUS_ERROR: return "ERROR";
    default: return "INV";
    }
}
