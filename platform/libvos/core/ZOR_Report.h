// Diagnostics: one reporter per call site, one process-wide sink.
#pragma once
#include <cstdarg>
#include <string>
#include "core/ZOR_Types.h"

struct tagZOR_ERROR_DESCR {
    uint32_t level;
    char date[12];
    char time[12];
    char text[256];
};

using ZOR_ERROR_CALLBACK = void (*)(tagZOR_ERROR_DESCR* descr, void* user);

// A printf-like reporter bound to a source file and line.
class ZOR_Reporter {
public:
    ZOR_Reporter(const char* sourceFile, int line) : m_file(sourceFile), m_line(line) {}
    void operator()(uint32_t level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
    void VReport(uint32_t level, const char* fmt, va_list args) const;

private:
    const char* m_file;
    int m_line;
};

ZOR_Reporter ZOR_GetReportFunction(const char* sourceFile, int line);

// Installs the process's one sink; NULL removes it. Messages below
// ZOR_LEVEL_DEBUG are dropped before the sink.
void ZOR_SetErrorCallback(ZOR_ERROR_CALLBACK callback, void* user);

// A reported text without the "Class::Method: " in front that names where it
// was reported: the words a user reads.
std::string ZOR_WithoutReporter(const std::string& text);

// Prepares the base layer; 0 on failure.
int ZOR_InitSystem(uint32_t flags);

#define ZOR_REPORT ZOR_GetReportFunction(__FILE__, __LINE__)
