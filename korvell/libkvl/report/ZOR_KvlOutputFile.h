// An output written under a temporary name beside its final path: Create makes
// the temporary file (never through a link, never over a file that is there),
// the writer writes it, Commit renames it into place; without a commit the
// temporary file is deleted. A stopped or failed export therefore never leaves
// a file that passes for complete.
#pragma once
#include <string>
#include "core/ZOR_Object.h"

class ZOR_KvlOutputFile : public ZOR_Object {
public:
    explicit ZOR_KvlOutputFile(const char* path);
    ~ZOR_KvlOutputFile() override;
    ZOR_KvlOutputFile(const ZOR_KvlOutputFile&) = delete;
    ZOR_KvlOutputFile& operator=(const ZOR_KvlOutputFile&) = delete;

    const char* GetPath() const { return m_path.c_str(); }
    const char* GetTempPath() const { return m_tempPath.c_str(); }
    // Creates the empty temporary file with O_EXCL|O_NOFOLLOW; 0 with errno set on failure.
    int Create();
    int Commit();    // rename to the final path; 0 on failure (the temporary file is gone)
    void Discard();  // delete the temporary file

private:
    std::string m_path;
    std::string m_tempPath;
    bool m_created = false;
    bool m_done = false;
};
