/*
 * Stores one scan input, turning null strings into empty ones and shortening the parameter.
 */
#include "scan/ZOR_FileScanTask.h"

ZOR_FileScanTask::ZOR_FileScanTask(const char* path, const char* parameter)
    : m_path(path ? path : ""), m_parameter(parameter ? parameter : "") {
    if (m_parameter.size() >= ZOR_NAME_SIZE) m_parameter.resize(ZOR_NAME_SIZE - 1);
    m_valid = 1;
}
