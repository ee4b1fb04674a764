// One folder's own facts: its permission bits and the total size of the
// regular files directly in it (links and subfolders not counted).
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_Dir : public ZOR_Object {
public:
    ZOR_Dir() { m_valid = 1; }
    ~ZOR_Dir() override = default;
    ZOR_Dir(const ZOR_Dir&) = delete;
    ZOR_Dir& operator=(const ZOR_Dir&) = delete;

    // Reads the folder (never through a link); 0 with the platform's error
    // code (107 not a folder, 109 access denied, 113 not found, ...) and the
    // facts left as they were.
    int Open(const char* path, uint32_t* err);

    const char* GetPath() const { return m_path.c_str(); }
    uint64_t GetSize() const { return m_size; }
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }

private:
    std::string m_path;
    uint64_t m_size = 0;
    uint32_t m_mode = 0;
};
