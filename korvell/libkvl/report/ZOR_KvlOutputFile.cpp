/*
 * Takes one new file through a single life of Create, Write and one commit or discard, after which
 * m_done makes further creates, writes and commits return 0.
 */
#include "report/ZOR_KvlOutputFile.h"
#include <cerrno>

ZOR_KvlOutputFile::ZOR_KvlOutputFile(const char* path) : m_path(path ? path : "") { m_valid = m_path.empty() ? 0 : 1; }

ZOR_KvlOutputFile::~ZOR_KvlOutputFile() { Discard(); }

int ZOR_KvlOutputFile::Create() {
    if (m_path.empty() || m_file || m_done) {
        errno = EINVAL;
        return 0;
    }
    auto file = std::make_unique<ZOR_NewFile>(m_path);
    if (!file->Create()) return 0;
    // Kept only once created, so a failed Create may be tried again.
    m_file = std::move(file);
    return 1;
}

int ZOR_KvlOutputFile::Write(const void* data, size_t len) { return m_file && !m_done ? m_file->Write(data, len) : 0; }

int ZOR_KvlOutputFile::Commit() { return Finish(true); }

int ZOR_KvlOutputFile::CommitNew() { return Finish(false); }

int ZOR_KvlOutputFile::Finish(bool replace) {
    if (m_done || !m_file) return 0;
    // Set before the rename: even a failed commit is final, and the destructor's Discard then does
    // nothing.
    m_done = true;
    return replace ? m_file->Commit() : m_file->CommitNew();
}

void ZOR_KvlOutputFile::Discard() {
    if (m_done) return;
    m_done = true;
    m_file.reset();
}
