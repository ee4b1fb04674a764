/*
 * Runs one FTP transfer in the background: a start call checks the status and both names, stores
 * them with the mode, and launches a thread that moves the file through m_client. Byte count,
 * percent and rate flow back through an adapter that writes straight into atomic fields, so a
 * caller can poll them without a lock. The status decides what may happen next: a start needs
 * ZOR_STATUS_STOPPED, while a finished transfer leaves 1, 0 or 17 there, so the status has to be
 * put back, as Reset does, before the next transfer.
 */
#include "ftp/ZOR_FtpClientEx.h"
#include <cstring>
#include "core/ZOR_Report.h"

namespace {
// The worker's progress goes straight into the object's fields; the stop
// event ends the transfer between two pieces.
class ExProgress : public ZOR_FtpProgress {
public:
    ExProgress(std::atomic<uint64_t>* bytes, std::atomic<uint32_t>* percent, std::atomic<double>* rate, ZOR_Event* stop)
        : m_bytes(bytes), m_percent(percent), m_rate(rate), m_stop(stop) {}
    void Update(uint64_t bytes, uint32_t percent, double rate) override {
        *m_bytes = bytes;
        *m_percent = percent;
        *m_rate = rate;
    }
    void SetPercent(uint32_t percent) override { *m_percent = percent; }
    int IsCanceled() override { return m_stop->IsSet(); }

private:
    std::atomic<uint64_t>* m_bytes;
    std::atomic<uint32_t>* m_percent;
    std::atomic<double>* m_rate;
    ZOR_Event* m_stop;
};
}  // namespace

ZOR_FtpClientEx::ZOR_FtpClientEx() : ZOR_ThreadObj(0) {
    m_status = ZOR_STATUS_STOPPED;
    m_valid = m_valid && m_client.IsValid();
}

ZOR_FtpClientEx::~ZOR_FtpClientEx() {
    // The worker uses the client: it ends before the client goes.
    Unlock(__FILE__);
}

int ZOR_FtpClientEx::Reset() {
    m_status = ZOR_STATUS_STOPPED;
    m_progress = 0;
    m_performance = 0.0;
    m_totalBytes = 0;
    m_remoteName.clear();
    m_localPath.clear();
    return 1;
}

int ZOR_FtpClientEx::GetFile(const char* localPath, const char* remoteName) {
    return Start("GetFile", kModeDownload, localPath, remoteName);
}

int ZOR_FtpClientEx::PutFile(const char* localPath, const char* remoteName) {
    return Start("PutFile", kModeUpload, localPath, remoteName);
}

int ZOR_FtpClientEx::Start(const char* op, uint32_t mode, const char* localPath, const char* remoteName) {
    if (m_status.load() != ZOR_STATUS_STOPPED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClientEx::%s - already running", op);
        return 0;
    }
    // The limit counts bytes without the NUL: a name of 255 passes, one of 256 is refused.
    if (!localPath || !remoteName || std::strlen(localPath) > kMaxName || std::strlen(remoteName) > kMaxName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClientEx::%s - invalid file name", op);
        return 0;
    }
    // A worker that finished its last transfer may still be on its way out.
    Unlock(__FILE__);
    m_progress = 0;
    m_performance = 0.0;
    m_totalBytes = 0;
    m_mode = mode;
    m_remoteName = remoteName;
    m_localPath = localPath;
    // Set before the thread exists: a very short transfer could otherwise store its result first
    // and then have it overwritten with the running status.
    m_status = ZOR_STATUS_RUNNING;
    if (!Lock()) {
        // No worker will set a result now, so the status goes back here and another start is
        // possible without Reset.
        m_status = ZOR_STATUS_STOPPED;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClientEx::%s - cannot start working thread", op);
        return 0;
    }
    return 1;
}

int ZOR_FtpClientEx::DoGetFile() {
    ExProgress progress(&m_totalBytes, &m_progress, &m_performance, GetStopEvent());
    return m_client.GetFile(m_localPath.c_str(), m_remoteName.c_str(), &progress);
}

int ZOR_FtpClientEx::DoPutFile() {
    ExProgress progress(&m_totalBytes, &m_progress, &m_performance, GetStopEvent());
    return m_client.PutFile(m_localPath.c_str(), m_remoteName.c_str(), &progress);
}

uint32_t ZOR_FtpClientEx::ThreadFunc() {
    int ok = 0;
    uint32_t mode = m_mode.load();
    if (mode == kModeDownload) {
        ok = DoGetFile();
    } else if (mode == kModeUpload) {
        ok = DoPutFile();
    } else {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_FtpClientEx::ThreadFunc - Invalid Mode - %" PRIu32, mode);
        return 0;
    }
    // Stored before the status, so a caller that sees 1 there already reads 100 here.
    m_progress = ok ? 100 : 0;
    // Success is tested first: a stop that comes after the last piece leaves the status at 1, and
    // 17 means a failed transfer with the stop event set.
    if (ok) m_status = 1;
    else m_status = GetStopEvent()->IsSet() ? kStatusStopped : 0;
    return m_status.load();
}
