/*
 * Sets up and clears a command object: its validity is that of its done event, and Reset leaves
 * the client id and list flags alone.
 */
#include "engine/ZOR_KvlTaskCmd.h"

ZOR_KvlTaskCmd::ZOR_KvlTaskCmd(uint32_t clientId) : m_clientId(clientId) { m_valid = m_done.IsValid(); }

void ZOR_KvlTaskCmd::Reset() {
    m_opcode = ZOR_INVALID_ID;
    m_status.store(10);
    m_jobId = ZOR_INVALID_ID;
    m_taskId = ZOR_INVALID_ID;
    m_monitorId = ZOR_INVALID_ID;
    m_monitorType = ZOR_INVALID_ID;
    m_mode = ZOR_INVALID_ID;
    m_report = nullptr;
    m_first = kWholeReport;
    m_entryCount = 0;
    m_reason.clear();
}
