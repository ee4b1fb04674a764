#include "report/ZOR_KvlOutputFile.h"
#include <unistd.h>
#include <cstdio>
#include <cinttypes>

ZOR_KvlOutputFile::ZOR_KvlOutputFile(const char* path) : m_path(path ? path : "") {
    // Unique among live outputs: the process and this object.
    char suffix[64];
    snprintf(suffix, sizeof suffix, ".%ld.%" PRIxPTR ".part", static_cast<long>(getpid()),
             reinterpret_cast<uintptr_t>(this));
    m_tempPath = m_path + suffix;
    m_valid = m_path.empty() ? 0 : 1;
}

ZOR_KvlOutputFile::~ZOR_KvlOutputFile() { Discard(); }

int ZOR_KvlOutputFile::Commit() {
    if (m_done || m_path.empty()) return 0;
    m_done = true;
    if (rename(m_tempPath.c_str(), m_path.c_str()) == 0) return 1;
    unlink(m_tempPath.c_str());
    return 0;
}

void ZOR_KvlOutputFile::Discard() {
    if (m_done) return;
    m_done = true;
    if (!m_path.empty()) unlink(m_tempPath.c_str());
}
