// Where an FTP transfer puts its progress (bytes so far, percent done, rate in
// kilobytes per second), and how its owner asks it to stop.
#pragma once
#include <cstdint>

class ZOR_FtpProgress {
public:
    virtual ~ZOR_FtpProgress() = default;
    virtual void Update(uint64_t bytes, uint32_t percent, double rate) = 0;
    virtual void SetPercent(uint32_t percent) = 0;
    virtual int IsCanceled() { return 0; }
};

// The caller's three plain variables (each may be NULL).
class ZOR_FtpProgressVars : public ZOR_FtpProgress {
public:
    ZOR_FtpProgressVars(uint64_t* bytes, uint32_t* percent, double* rate)
        : m_bytes(bytes), m_percent(percent), m_rate(rate) {}
    void Update(uint64_t bytes, uint32_t percent, double rate) override {
        if (m_bytes) *m_bytes = bytes;
        if (m_percent) *m_percent = percent;
        if (m_rate) *m_rate = rate;
    }
    void SetPercent(uint32_t percent) override {
        if (m_percent) *m_percent = percent;
    }

private:
    uint64_t* m_bytes;
    uint32_t* m_percent;
    double* m_rate;
};
