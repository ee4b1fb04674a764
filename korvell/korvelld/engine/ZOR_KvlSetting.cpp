/*
 * Reads one numeric environment variable and falls back to the caller's default when the text
 * cannot be used.
 */
#include "engine/ZOR_KvlSetting.h"
#include <cerrno>
#include <cstdlib>
#include "core/ZOR_Report.h"
#include "text/ZOR_ShownName.h"

uint64_t ZOR_KvlSetting::Number(const char* name, uint64_t low, uint64_t high, uint64_t fallback) {
    const char* text = getenv(name);
    if (!text || !*text) return fallback;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    // The first-character test is needed because strtoull skips blanks and accepts a sign: "-1"
    // would otherwise wrap to a huge value.
    if (*text < '0' || *text > '9' || errno || *end || value < low || value > high) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "%s=%s is not a number from %llu to %llu, the default is used",
                   ZOR_ShownName(name).c_str(), text, static_cast<unsigned long long>(low),
                   static_cast<unsigned long long>(high));
        return fallback;
    }
    return value;
}
