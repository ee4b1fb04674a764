/*
 * Gathers added bytes in memory and hands them to the new file in larger runs, so that small
 * pieces do not each cost a write.
 */
#include "os/ZOR_PartFile.h"

ZOR_PartFile::ZOR_PartFile(const std::string& finalPath) : m_file(finalPath) {}

int ZOR_PartFile::Open() { return m_file.Create(); }

int ZOR_PartFile::Add(const char* data, size_t len) {
    m_pending.append(data, len);
    // Tested after the append, so a run may exceed kFlushSize.
    return m_pending.size() >= kFlushSize ? Flush() : 1;
}

int ZOR_PartFile::Flush() {
    int ok = m_pending.empty() || m_file.Write(m_pending.data(), m_pending.size());
    m_pending.clear();
    return ok ? 1 : 0;
}

int ZOR_PartFile::Commit() { return Flush() && m_file.Commit() ? 1 : 0; }
