// One input of a file scan: a directory with its file filter, or the single
// files of the scan (all of them in one task keyed "FILES_TASK").
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_FileScanTask : public ZOR_Object {
public:
    ZOR_FileScanTask(const char* path, const char* parameter);

    const char* GetPath() const { return m_path.c_str(); }
    const char* GetParameter() const { return m_parameter.c_str(); }
    std::vector<std::string>& GetFileList() { return m_files; }
    uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    uint32_t GetStatusCode() const { return m_statusCode; }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }

private:
    std::string m_path;       // empty for the single-files task
    std::string m_parameter;  // at most 255 characters
    std::vector<std::string> m_files;
    uint32_t m_status = ZOR_STATUS_STOPPED;
    uint32_t m_statusCode = 1;
};
