// An output written under a new name beside its final path (os/ZOR_NewFile):
// Create makes the new file (never through a link, never over a file that
// is there, in the final path's folder opened once), the writer writes it
// (Write, or by GetTempPath, which reaches it through that open folder),
// Commit renames it into place; without a commit the new file is deleted. A
// stopped or failed export therefore never leaves a file that passes for
// complete.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "os/ZOR_NewFile.h"

class ZOR_KvlOutputFile : public ZOR_Object {
public:
    explicit ZOR_KvlOutputFile(const char* path);
    ~ZOR_KvlOutputFile() override;
    ZOR_KvlOutputFile(const ZOR_KvlOutputFile&) = delete;
    ZOR_KvlOutputFile& operator=(const ZOR_KvlOutputFile&) = delete;

    const char* GetPath() const { return m_path.c_str(); }
    const char* GetTempPath() const { return m_file ? m_file->GetTempPath().c_str() : ""; }
    // Creates the empty new file; 0 with errno set on failure.
    int Create();
    // All of the bytes to the new file; 0 with errno on failure.
    int Write(const void* data, size_t len);
    int Commit();     // rename to the final path; 0 on failure (the new file is gone)
    int CommitNew();  // the same, but 0 with errno EEXIST when a file has the final path
    void Discard();   // delete the new file

private:
    int Finish(bool replace);

    std::string m_path;
    std::unique_ptr<ZOR_NewFile> m_file;
    bool m_done = false;
};
