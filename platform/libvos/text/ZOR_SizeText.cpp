/*
 * Turns a byte count into short display text by dividing by 1024 until the value is below 1024 or
 * the largest unit is reached; 1536 gives "1.50 KBytes".
 */
#include "text/ZOR_SizeText.h"
#include <cstdio>

int ZOR_FormatSize(uint64_t bytes, char* buf, uint32_t size) {
    if (!buf || !size) return 0;
    static const char* const kUnits[] = {"KBytes", "MBytes", "GBytes", "TBytes"};
    if (bytes < 1024) {
        snprintf(buf, size, "%" PRIu64 " Bytes", bytes);
        return 1;
    }
    double value = static_cast<double>(bytes) / 1024.0;
    unsigned unit = 0;
    while (value >= 1024.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    snprintf(buf, size, "%.2f %s", value, kUnits[unit]);
    return 1;
}
