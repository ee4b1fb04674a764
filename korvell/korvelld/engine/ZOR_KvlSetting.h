// A whole-number setting of the host, read from its KORVELL_* environment
// variable: every setting is read here, with its range, so that a value that
// is set but wrong (not a decimal number, or out of range) is warned about
// the same way and its default is used.
#pragma once
#include <cstdint>

class ZOR_KvlSetting {
public:
    // The value of the variable in [low, high]; fallback when it is absent or empty, or wrong (warned).
    static uint64_t Number(const char* name, uint64_t low, uint64_t high, uint64_t fallback);
};
