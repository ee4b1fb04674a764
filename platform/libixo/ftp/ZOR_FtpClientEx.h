// One FTP download or upload on a worker thread of its own. The caller
// connects, starts a transfer and polls status, progress, rate and byte count,
// which the worker fills in as it goes. Unlock (and the destructor) stops a
// running transfer. Status: 10 idle, 11 running, 1 done, 0 failed, 17 stopped.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include "core/ZOR_ThreadObj.h"
#include "ftp/ZOR_FtpClient.h"

class ZOR_FtpClientEx : public ZOR_ThreadObj {
public:
    static constexpr uint32_t kModeDownload = 0;
    static constexpr uint32_t kModeUpload = 1;
    static constexpr uint32_t kStatusStopped = 17;
    static constexpr size_t kMaxName = 255;

    ZOR_FtpClientEx();
    ~ZOR_FtpClientEx() override;

    int Connect(const char* host, const char* user, const char* password) {
        return m_client.Connect(host, user, password);
    }
    int Disconnect() { return m_client.Disconnect(); }
    // 1 once the worker runs the transfer; the result shows in the status.
    int GetFile(const char* localPath, const char* remoteName);
    int PutFile(const char* localPath, const char* remoteName);
    int Reset();

    uint32_t GetStatus() const { return m_status.load(); }
    void SetStatus(uint32_t status) { m_status = status; }
    uint32_t GetProgress() const { return m_progress.load(); }
    void SetProgress(uint32_t progress) { m_progress = progress; }
    double GetPerformance() const { return m_performance.load(); }
    void SetPerformance(double rate) { m_performance = rate; }
    uint64_t GetTotalBytes() const { return m_totalBytes.load(); }
    void SetTotalBytes(uint64_t bytes) { m_totalBytes = bytes; }
    uint32_t GetMode() const { return m_mode.load(); }
    void SetMode(uint32_t mode) { m_mode = mode; }
    ZOR_FtpClient* GetFtpClient() { return &m_client; }

    uint32_t ThreadFunc() override;

protected:
    int DoGetFile();
    int DoPutFile();

private:
    int Start(const char* op, uint32_t mode, const char* localPath, const char* remoteName);

    ZOR_FtpClient m_client;
    std::atomic<uint32_t> m_mode{kModeDownload};
    // Written by the worker while the caller reads them.
    std::atomic<uint32_t> m_progress{0};
    std::atomic<double> m_performance{0.0};
    std::atomic<uint64_t> m_totalBytes{0};
    std::string m_remoteName;
    std::string m_localPath;
};
