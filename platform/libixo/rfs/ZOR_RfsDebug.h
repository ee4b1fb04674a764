// What the file-transport classes share for their diagnostics.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include "core/ZOR_Report.h"

inline void ZOR_RfsSetErr(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// Formats into 4096 bytes and reports it, only when debug is on.
inline void ZOR_RfsVDebugReport(int debug, uint32_t level, const char* fmt, va_list args) {
    if (!debug) return;
    char text[4096];
    vsnprintf(text, sizeof text, fmt, args);
    ZOR_REPORT(level, "%s", text);
}
