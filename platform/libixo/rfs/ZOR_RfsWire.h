// Little-endian fields of the file-transport wire formats.
#pragma once
#include <cstddef>
#include <cstdint>

inline void ZOR_RfsPut32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t ZOR_RfsGet32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// 64-bit values travel as the low word, then the high word.
inline void ZOR_RfsPut64(unsigned char* p, uint64_t v) {
    ZOR_RfsPut32(p, static_cast<uint32_t>(v));
    ZOR_RfsPut32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline uint64_t ZOR_RfsGet64(const unsigned char* p) {
    return static_cast<uint64_t>(ZOR_RfsGet32(p)) | static_cast<uint64_t>(ZOR_RfsGet32(p + 4)) << 32;
}

// Sum of the bytes, each unsigned, modulo 2^32.
inline uint32_t ZOR_RfsByteSum(const unsigned char* p, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i < len; ++i) sum += p[i];
    return sum;
}
