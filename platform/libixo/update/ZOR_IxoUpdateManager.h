// Runs one package operation at a time on its own thread: the download of an
// update package over HTTP (checked against the size and SHA-256 of its
// description before it counts), its upload over FTP, and its publishing:
// upload plus registration in the product family's update list on the server.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include "core/ZOR_Sync.h"
#include "core/ZOR_ThreadObj.h"

class ZOR_ConfigObj;
class ZOR_FtpClient;
class ZOR_IxoConfig;
class ZOR_IxoConfigUser;
class ZOR_IxoUpdate;

enum : uint32_t {
    ZOR_UPDATE_GET = 0,
    ZOR_UPDATE_DOWNLOAD = 1,
    ZOR_UPDATE_UPLOAD = 2,
    ZOR_UPDATE_PUBLISH_UPDATE = 3,
    ZOR_UPDATE_PUBLISH_SETUP = 4,
};

class ZOR_IxoUpdateManager : public ZOR_ThreadObj {
public:
    ZOR_IxoUpdateManager(ZOR_IxoConfig* config, ZOR_IxoConfigUser* userConfig);
    ~ZOR_IxoUpdateManager() override;

    int GetUpdate(ZOR_IxoUpdate* package);
    int DownloadUpdate(ZOR_IxoUpdate* package);
    int UploadUpdate(ZOR_IxoUpdate* package);
    int PublishUpdate(ZOR_IxoUpdate* package);
    int PublishSetup(ZOR_IxoUpdate* package);
    int StopAll();

    ZOR_Event* GetReadyEvent() { return &m_ready; }
    double GetPerformance() const { return m_performance; }
    void SetPerformance(double kbPerSecond) { m_performance = kbPerSecond; }
    uint32_t GetProgress() const { return m_progress; }
    void SetProgress(uint32_t percent) { m_progress = percent; }
    uint32_t GetProcessMode() const { return m_mode; }
    void SetProcessMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetProcessStatus() const { return m_status; }
    void SetProcessStatus(uint32_t status) { m_status = status; }
    std::string GetStatusString() const;
    void SetStatusString(const char* text);
    // How often, with which pause (ms), and with which reply time-out each FTP operation is tried.
    void SetFtpAttempts(uint32_t count, uint32_t pauseMs, uint32_t replyTimeoutMs);

    // Steps of the thread.
    uint32_t ThreadFunc() override;
    int DoGetUpdate();
    int DoDownloadUpdate();
    int DoUploadUpdate();
    int DoPublishUpdate();
    int DoPublishSetup();
    int RegisterUpdate(ZOR_IxoUpdate* package);
    int UploadFile(const char* ftpServer, const char* ftpUser, const char* ftpPassword, const char* localFile,
                   const char* remoteDir, const char* remoteFile);
    int UploadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword, ZOR_ConfigObj* object,
                     const char* remoteDir, const char* remoteName);
    int DownloadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword, const char* remoteDir,
                       const char* remoteName, ZOR_ConfigObj* object);
    int FtpUploadFile(const char* ftpServer, const char* ftpUser, const char* ftpPassword, const char* localFile,
                      const char* remoteDir, const char* remoteFile);
    int FtpUploadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword, ZOR_ConfigObj* object,
                        const char* remoteDir, const char* remoteName);
    int FtpDownloadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword, const char* remoteDir,
                          const char* remoteName, ZOR_ConfigObj* object);

private:
    int Start(uint32_t mode, ZOR_IxoUpdate* package, const char* name);
    // Whether the downloaded file has the size and SHA-256 of the package.
    int MatchesPackage(const std::string& path);
    int Publish(uint32_t packageType);
    // Up to the attempt count, with the pause between (a stop ends them).
    template <typename Attempt>
    int Retry(Attempt attempt);
    // A client with the reply time-out, connected ("host" or "host:port")
    // and in the remote folder; the messages are the caller's.
    int OpenFtp(ZOR_FtpClient* ftp, const char* server, const char* user, const char* password, const char* dir,
                const char* connectText, const char* dirText);

    ZOR_IxoConfig* m_config;
    ZOR_IxoConfigUser* m_userConfig;
    ZOR_Event m_ready{1, 0};
    std::atomic<double> m_performance{0};
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint32_t> m_mode{ZOR_INVALID_ID};
    mutable std::mutex m_textLock;
    std::string m_statusText;
    uint32_t m_attempts = 3;
    uint32_t m_attemptPause = 1000;
    uint32_t m_ftpTimeout = 10000;
    ZOR_IxoUpdate* m_package = nullptr;
};
