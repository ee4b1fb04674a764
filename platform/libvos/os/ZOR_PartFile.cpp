#include "os/ZOR_PartFile.h"
#include <unistd.h>
#include <cstdio>

ZOR_PartFile::ZOR_PartFile(const std::string& finalPath) : m_finalPath(finalPath), m_path(finalPath + ".part") {}

ZOR_PartFile::~ZOR_PartFile() {
    m_file.Close();
    if (!m_kept) unlink(m_path.c_str());
}

int ZOR_PartFile::Open() {
    uint32_t err = 0;
    unlink(m_path.c_str());
    return m_file.Open(m_path.c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE | ZOR_FILE_REGULAR, &err);
}

int ZOR_PartFile::Add(const char* data, size_t len) {
    m_pending.append(data, len);
    return m_pending.size() >= kFlushSize ? Flush() : 1;
}

int ZOR_PartFile::Flush() {
    uint32_t done = 0, err = 0;
    int ok = m_pending.empty() || m_file.Write(m_pending.data(), uint32_t(m_pending.size()), &done, &err);
    ok = ok && err == 0 && done == m_pending.size();
    m_pending.clear();
    return ok ? 1 : 0;
}

int ZOR_PartFile::Commit() {
    if (!Flush() || !m_file.Close()) return 0;
    if (rename(m_path.c_str(), m_finalPath.c_str()) != 0) return 0;
    m_kept = true;
    return 1;
}
