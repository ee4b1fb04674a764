// Shared pieces of the FTP client tests: file contents, digests, and a
// progress recorder that checks the counters only grow.
#pragma once
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "ftp/ZOR_FtpProgress.h"
#include "hostroot/TestFiles.h"

namespace ftpkit {

// Repeatable, incompressible bytes.
inline std::string Content(size_t size, uint64_t seed = 1) {
    std::string data(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (int b = 0; b < 8; ++b) data[i + b] = char(x >> (8 * b));
    }
    for (; i < size; ++i) data[i] = char(i * 31 + seed);
    return data;
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string Digest(const std::string& data) {
    char text[65] = "";
    ZOR_CalcSigSHA256(reinterpret_cast<const unsigned char*>(data.data()), uint32_t(data.size()), text, sizeof text);
    return text;
}

inline std::string FileDigest(const std::string& path) { return Digest(ReadFile(path)); }

// Every update the transfer made, checked to grow.
class ProgressRecorder : public ZOR_FtpProgress {
public:
    void Update(uint64_t bytes, uint32_t percent, double rate) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (bytes < m_bytes || (percent < m_percent && bytes != 0)) m_monotonic = false;
        m_bytes = bytes;
        m_percent = percent;
        m_rate = rate;
        ++m_updates;
        if (percent > 0 && percent < 100) ++m_between;
    }
    void SetPercent(uint32_t percent) override { m_percent = percent; }
    uint64_t Bytes() const { return m_bytes; }
    uint32_t Percent() const { return m_percent; }
    uint32_t Updates() const { return m_updates; }
    uint32_t Between() const { return m_between; }  // updates strictly between 0 and 100 percent
    bool Monotonic() const { return m_monotonic; }

private:
    std::mutex m_lock;
    uint64_t m_bytes = 0;
    uint32_t m_percent = 0;
    double m_rate = 0;
    uint32_t m_updates = 0;
    uint32_t m_between = 0;
    bool m_monotonic = true;
};

}  // namespace ftpkit
