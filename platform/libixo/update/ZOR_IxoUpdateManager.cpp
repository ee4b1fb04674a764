/*
 * Runs one package operation at a time: a download over HTTP, an upload over FTP, or a publication
 * that uploads a package and then registers it. The public methods go through Start, which refuses
 * a second operation, stores mode and package and calls Lock; ThreadFunc picks the work by mode
 * and leaves the outcome in the status, the progress and the ready event. The package is borrowed
 * and, when publishing, also written, so it must outlive the operation. Each FTP step opens its
 * own connection and is repeated by Retry.
 */
#include "update/ZOR_IxoUpdateManager.h"
#include <strings.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "ftp/ZOR_FtpClient.h"
#include "ftp/ZOR_FtpProgress.h"
#include "httpclient/ZOR_HttpClient.h"
#include "settings/ZOR_IxoConfig.h"
#include "settings/ZOR_IxoConfigUser.h"
#include "text/ZOR_ShownName.h"
#include "update/ZOR_IxoUpdate.h"

namespace {

// Pause in milliseconds between two progress readings of a running download.
constexpr uint32_t kDownloadPollMs = 200;

// The manager's progress and rate while an FTP transfer runs; a stop of the
// manager ends the transfer.
class ManagerProgress : public ZOR_FtpProgress {
public:
    // Borrows the manager. That is enough because FtpUploadFile creates this object on its stack,
    // inside a call on that same manager.
    ManagerProgress(ZOR_IxoUpdateManager* manager) : m_manager(manager) {}
    void Update(uint64_t, uint32_t percent, double rate) override {
        m_manager->SetProgress(percent);
        m_manager->SetPerformance(rate);
    }
    void SetPercent(uint32_t percent) override { m_manager->SetProgress(percent); }
    int IsCanceled() override { return m_manager->GetStopEvent()->IsSet(); }

private:
    ZOR_IxoUpdateManager* m_manager;
};

// "host", "host:port" or "[v6]:port" into the client's host and port.
std::string FtpHost(const char* server, uint16_t* port) {
    // A text that does not parse as host and port is returned whole with the default port, so
    // there is no error result: "host:2121" gives "host" and 2121, while "host:0" and "host:70000"
    // stay as they are.
    std::string text = server ? server : "";
    *port = ZOR_FtpClient::kDefaultPort;
    // The last colon is the candidate for the port, since an IPv6 host contains colons itself.
    size_t colon = text.rfind(':');
    bool bracketed = !text.empty() && text[0] == '[';
    // Several colons without brackets mean a bare IPv6 host, whose last group must not be taken
    // for a port: "a::1" is returned unchanged.
    if (colon == std::string::npos || (!bracketed && text.find(':') != colon)) return text;
    // In the bracketed form the colon has to follow the closing bracket directly. In "[a::1]" the
    // last colon lies inside, so there is no port and the text goes back with its brackets.
    if (bracketed && (colon == 0 || text[colon - 1] != ']')) return text;
    std::string digits = text.substr(colon + 1);
    // strtoul alone would accept blanks, signs and trailing letters, hence the separate test for
    // digits. A number too long for it comes back as the largest value and fails the limit of
    // 65535.
    unsigned long number = strtoul(digits.c_str(), nullptr, 10);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || number == 0 || number > 65535)
        return text;
    *port = static_cast<uint16_t>(number);
    std::string host = text.substr(0, colon);
    // Takes off the first and last character, so "[a::1]:2121" yields the host "a::1".
    return bracketed ? host.substr(1, host.size() - 2) : host;
}

}  // namespace

ZOR_IxoUpdateManager::ZOR_IxoUpdateManager(ZOR_IxoConfig* config, ZOR_IxoConfigUser* userConfig)
    : m_config(config), m_userConfig(userConfig) {
    // Both events are needed, so the manager is invalid if either could not be created.
    m_valid = m_ready.IsValid() && m_stop.IsValid();
}

ZOR_IxoUpdateManager::~ZOR_IxoUpdateManager() {
    // Ends a running operation while the members it works with still exist.
    if (IsRunning()) Unlock(__FILE__);
}

// Returns a copy made under the lock, so a caller never reads a text that the running operation is
// replacing.
std::string ZOR_IxoUpdateManager::GetStatusString() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_statusText;
}

void ZOR_IxoUpdateManager::SetStatusString(const char* text) {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_statusText = text ? text : "";
    if (m_statusText.size() >= ZOR_NAME_SIZE) m_statusText.resize(ZOR_NAME_SIZE - 1);
}

// count is the number of tries, not of repeats: 3 means up to three tries with two pauses between
// them. With 0 an FTP step fails without being tried.
void ZOR_IxoUpdateManager::SetFtpAttempts(uint32_t count, uint32_t pauseMs, uint32_t replyTimeoutMs) {
    m_attempts = count;
    m_attemptPause = pauseMs;
    m_ftpTimeout = replyTimeoutMs;
}

// A result of 1 means that the operation was started, not that it succeeded. name is the calling
// method's name and serves only the error messages.
int ZOR_IxoUpdateManager::Start(uint32_t mode, ZOR_IxoUpdate* package, const char* name) {
    if (m_status != ZOR_STATUS_STOPPED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoUpdateManager::%s: already running", name);
        return 0;
    }
    if (!package) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoUpdateManager::%s: no update package", name);
        return 0;
    }
    m_performance = 0;
    m_progress = 0;
    SetStatusString("Connecting To the Update Server ...");
    // Mode, package and the running status are stored before Lock, because ThreadFunc reads the
    // first two and overwrites the status at its end. Set afterwards, the running mark could
    // replace a result that is already there.
    m_mode = mode;
    m_package = package;
    m_status = ZOR_STATUS_RUNNING;
    // Clears the signal of an earlier operation, which would otherwise pass for the completion of
    // this one.
    m_ready.Reset();
    if (Lock()) return 1;
    m_status = 0;
    return 0;
}

int ZOR_IxoUpdateManager::GetUpdate(ZOR_IxoUpdate* package) { return Start(ZOR_UPDATE_GET, package, "GetUpdate"); }
int ZOR_IxoUpdateManager::DownloadUpdate(ZOR_IxoUpdate* package) {
    return Start(ZOR_UPDATE_DOWNLOAD, package, "DownloadUpdate");
}
int ZOR_IxoUpdateManager::UploadUpdate(ZOR_IxoUpdate* package) {
    return Start(ZOR_UPDATE_UPLOAD, package, "UploadUpdate");
}
int ZOR_IxoUpdateManager::PublishUpdate(ZOR_IxoUpdate* package) {
    return Start(ZOR_UPDATE_PUBLISH_UPDATE, package, "PublishUpdate");
}
int ZOR_IxoUpdateManager::PublishSetup(ZOR_IxoUpdate* package) {
    return Start(ZOR_UPDATE_PUBLISH_SETUP, package, "PublishSetup");
}

int ZOR_IxoUpdateManager::StopAll() {
    if (m_status == ZOR_STATUS_STOPPED) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoUpdateManager::StopAll: not running");
        return 0;
    }
    Unlock(__FILE__);
    return 1;
}

uint32_t ZOR_IxoUpdateManager::ThreadFunc() {
    int ok = 0;
    switch (m_mode) {
    case ZOR_UPDATE_GET: ok = DoGetUpdate(); break;
    case ZOR_UPDATE_DOWNLOAD: ok = DoDownloadUpdate(); break;
    case ZOR_UPDATE_UPLOAD: ok = DoUploadUpdate(); break;
    case ZOR_UPDATE_PUBLISH_UPDATE: ok = DoPublishUpdate(); break;
    case ZOR_UPDATE_PUBLISH_SETUP: ok = DoPublishSetup(); break;
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoUpdateManager::ThreadFunc: invalid process mode - %lu",
                   static_cast<unsigned long>(m_mode.load()));
        break;
    }
    m_progress = ok ? 100 : 0;
    m_status = ok ? 1 : 0;
    // Set after status and progress have their final values, so whoever waits for it finds both in
    // place. After a failure it stays unset, so a caller also has to watch the status.
    if (ok) m_ready.Set();
    return 0;
}

int ZOR_IxoUpdateManager::DoGetUpdate() {
    SetStatusString("Successfully Completed");
    return 1;
}

// Compares the file with the size and digest in the package description. The size comes first
// because it is cheap and spares hashing the whole file when it differs already.
int ZOR_IxoUpdateManager::MatchesPackage(const std::string& path) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    char digest[ZOR_NAME_SIZE] = "";
    uint32_t err = 0;
    // ec is tested before the size, since file_size returns the largest value on an error. The
    // digests are compared without regard to case, as hex digits may be written either way.
    if (ec || size != m_package->GetFileSize() ||
        !ZOR_CalcFileSigSHA256(path.c_str(), 0, GetStopEvent(), &err, digest, sizeof digest) ||
        strcasecmp(digest, m_package->GetSHA256()) != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Downloaded update package does not match its description - %s",
                   ZOR_ShownName(m_package->GetLocalFileName()).c_str());
        return 0;
    }
    return 1;
}

// Works in a fixed order: refuse an incomplete description, fetch into a side file, verify it,
// rename it. From the polling loop on, each failing exit removes the side file, and the target
// stays as it was.
int ZOR_IxoUpdateManager::DoDownloadUpdate() {
    SetStatusString("Downloading Update Package ...");
    const std::string target = m_package->GetLocalFileName();
    // Checked before any traffic, because MatchesPackage would have nothing to compare with. A
    // SHA-256 digest is 32 bytes, so 64 hex digits.
    if (target.empty() || m_package->GetFileSize() == 0 || strlen(m_package->GetSHA256()) != 64) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "The update package description names no local file, size or SHA-256");
        SetStatusString("Update Package Verification Failed");
        return 0;
    }
    // Downloaded beside the target, checked, and only then renamed to it.
    const std::string download = target + ".download";
    auto client = std::make_unique<ZOR_HttpClient>();
    // Without a user configuration the system's connection mode is used and no proxy is given.
    uint32_t connectMode = m_userConfig ? m_userConfig->GetHttpConnectMode() : ZOR_HTTP_CONNECT_SYSTEM;
    const char* proxy = m_userConfig ? m_userConfig->GetHttpProxyServer() : "";
    uint16_t proxyPort = m_userConfig ? m_userConfig->GetHttpProxyPort() : 0;
    uint32_t id = ZOR_INVALID_ID;
    ZOR_HttpClientRequest* request = nullptr;
    // The order matters: the client has to be started before it takes a request, and id means
    // something only after DownloadResource has succeeded.
    if (!client->StartProcess(1) ||
        !client->DownloadResource(connectMode, m_package->GetServerName(), m_package->GetPortNumber(), proxy, proxyPort,
                                  m_package->GetUrl(), download.c_str(), &id) ||
        !client->GetRequest(id, &request)) {
        SetStatusString("Unable To Connect To the Update Server");
        return 0;
    }
    while (!request->GetReadyEvent()->IsSet()) {
        // Serves as the pause and as the test for a stop: ZOR_WAIT_OBJECT means that the operation
        // is to end, any other result leads to the next progress reading.
        if (Wait(kDownloadPollMs) == ZOR_WAIT_OBJECT) {
            // The client is stopped before the unlink, so that it is not still writing the file
            // being removed.
            client->StopAll();
            unlink(download.c_str());
            m_progress = 0;
            SetStatusString("Operation Canceled");
            return 0;
        }
        m_progress = request->GetProgress();
        m_performance = request->GetPerformance();
    }
    // The ready event says only that the request has ended, so success is judged here: finished
    // status, reply code 200 and a content length other than 0. The values are read before
    // StopAll, while the client is still running the request.
    bool done = request->GetProcessStatus() == 1 && request->GetReplyCode() == 200 && request->GetContentLength() != 0;
    client->StopAll();
    if (!done) {
        unlink(download.c_str());
        SetStatusString("Unable To Connect To the Update Server");
        return 0;
    }
    if (!MatchesPackage(download)) {
        unlink(download.c_str());
        SetStatusString("Update Package Verification Failed");
        return 0;
    }
    // Both names lie in the same folder, so the rename replaces an existing target in one step,
    // and a reader finds either the former file or the verified one.
    if (rename(download.c_str(), target.c_str()) != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot rename the downloaded update package to %s", target.c_str());
        unlink(download.c_str());
        SetStatusString("Update Package Verification Failed");
        return 0;
    }
    SetStatusString("Successfully Completed");
    return 1;
}

// Uploads and nothing more: unlike Publish it neither computes a digest nor touches the update
// list. The local file, remote folder and remote name must have been set on the package before.
int ZOR_IxoUpdateManager::DoUploadUpdate() {
    SetStatusString("Uploading update package ...");
    if (!UploadFile(m_package->GetFtpServer(), m_package->GetFtpUser(), m_package->GetFtpPassword(),
                    m_package->GetLocalFileName(), m_package->GetRemoteDir(), m_package->GetRemoteFileName())) {
        SetStatusString("Unable to upload update package to the FTP server");
        return 0;
    }
    SetStatusString("Successfully Completed");
    return 1;
}

// Publish only asks whether the kind equals ZOR_PACKAGE_SETUP, so the 2 selects the update
// wording.
int ZOR_IxoUpdateManager::DoPublishUpdate() { return Publish(2); }
int ZOR_IxoUpdateManager::DoPublishSetup() { return Publish(ZOR_PACKAGE_SETUP); }

// kind chooses just the status texts; whether a setup gets its own description file depends on the
// package's type in RegisterUpdate. The upload comes first, so a package that could not be
// uploaded is not registered.
int ZOR_IxoUpdateManager::Publish(uint32_t kind) {
    const bool setup = kind == ZOR_PACKAGE_SETUP;
    SetStatusString(setup ? "Uploading setup package ..." : "Uploading update package ...");
    if (!UploadFile(m_package->GetFtpServer(), m_package->GetFtpUser(), m_package->GetFtpPassword(),
                    m_package->GetLocalFileName(), m_package->GetRemoteDir(), m_package->GetRemoteFileName())) {
        SetStatusString(setup ? "Unable to upload setup package to the FTP server"
                              : "Unable to upload update package to the FTP server");
        return 0;
    }
    // The description carries the digest and the size that downloads are checked against.
    char digest[ZOR_NAME_SIZE] = "";
    uint32_t err = 0;
    std::error_code ec;
    // Size and digest are taken from the local file that was uploaded, not from what the package
    // held before.
    uint64_t size = std::filesystem::file_size(m_package->GetLocalFileName(), ec);
    if (ec || !ZOR_CalcFileSigSHA256(m_package->GetLocalFileName(), 0, nullptr, &err, digest, sizeof digest)) {
        SetStatusString("Unable calc file signature");
        return 0;
    }
    // Changes the caller's package. Both values have to be in place before RegisterUpdate, which
    // serializes them into the list.
    m_package->SetSHA256(digest);
    m_package->SetFileSize(size);
    if (!RegisterUpdate(m_package)) {
        SetStatusString(setup ? "Unable to register setup" : "Unable to register update");
        return 0;
    }
    SetStatusString("Successfully Completed");
    return 1;
}

// Downloads the whole update list, replaces one entry and uploads the list again. Entries are
// nested by product name and then by version text, so each version of a product has one entry.
int ZOR_IxoUpdateManager::RegisterUpdate(ZOR_IxoUpdate* package) {
    char listName[ZOR_NAME_SIZE];
    // The list's name comes from the family of the manager's configured product, while the entries
    // inside go by the package's own product type.
    snprintf(listName, sizeof listName, "%s.qzv",
             ZOR_GetProductFamily(m_config ? m_config->GetProductType() : ZOR_PRODUCT_INVALID));
    const char* server = package->GetFtpServer();
    const char* user = package->GetFtpUser();
    const char* password = package->GetFtpPassword();
    const char* dir = package->GetRemoteDir();
    ZOR_ConfigObj list("UpdateList");
    // A list that cannot be fetched ends the registration, so it is not overwritten with one that
    // holds nothing but the new entry.
    if (!DownloadConfig(server, user, password, dir, listName, &list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get updates list file - %s", ZOR_ShownName(listName).c_str());
        return 0;
    }
    const char* productName = ZOR_GetProductName(package->GetProductType());
    ZOR_ConfigObj* product = nullptr;
    // An existing product object is reused and a new one added only when the lookup fails; the
    // version object below is handled the same way.
    if (!list.GetField(productName, &product) && !(product = list.AddConfigObj(productName))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot add version object");
        return 0;
    }
    ZOR_ConfigObj* version = nullptr;
    if (!product->GetField(package->GetVersion(), &version) &&
        !(version = product->AddConfigObj(package->GetVersion()))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot add update object");
        return 0;
    }
    // Emptied first, so that publishing the same version again leaves no field of the former entry
    // behind.
    version->Clear();
    package->Serialize(version);
    if (!UploadConfig(server, user, password, &list, dir, listName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot upload update list file - %s", ZOR_ShownName(listName).c_str());
        return 0;
    }
    // An update is finished once the list is uploaded. A setup is also written as a file of its
    // own, named after the product's short name and holding only this description.
    if (package->GetPackageType() != ZOR_PACKAGE_SETUP) return 1;
    ZOR_ConfigObj update("Update");
    if (!package->Serialize(&update)) {
        SetStatusString("Error publishing setup package ...");
        return 0;
    }
    SetStatusString("Publishing Setup Package ...");
    char updateName[ZOR_NAME_SIZE];
    snprintf(updateName, sizeof updateName, "%s.qzv", ZOR_GetProductSName(package->GetProductType()));
    // The list is already uploaded at this point. After a failure here, publishing again simply
    // replaces the entry of the same version.
    if (!UploadConfig(server, user, password, &update, dir, updateName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot upload update file - %s", ZOR_ShownName(updateName).c_str());
        return 0;
    }
    return 1;
}

// Calls attempt until it returns non-zero. Pauses lie only between tries, none after the last:
// three tries with a pause of 1000 ms wait 2000 ms in all when each one fails. A stop during a
// pause gives up at once.
template <typename Attempt>
int ZOR_IxoUpdateManager::Retry(Attempt attempt) {
    for (uint32_t i = 0; i < m_attempts; ++i) {
        if (attempt()) return 1;
        if (i + 1 < m_attempts && Wait(m_attemptPause) == ZOR_WAIT_OBJECT) return 0;
    }
    return 0;
}

int ZOR_IxoUpdateManager::UploadFile(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                     const char* localFile, const char* remoteDir, const char* remoteFile) {
    // Each try runs the whole step, connection included, so a broken connection is not carried
    // into the next one. Capturing by reference works because Retry has finished calling before
    // this method returns.
    return Retry([&] { return FtpUploadFile(ftpServer, ftpUser, ftpPassword, localFile, remoteDir, remoteFile); });
}

int ZOR_IxoUpdateManager::UploadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                       ZOR_ConfigObj* object, const char* remoteDir, const char* remoteName) {
    return Retry([&] { return FtpUploadConfig(ftpServer, ftpUser, ftpPassword, object, remoteDir, remoteName); });
}

int ZOR_IxoUpdateManager::DownloadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                         const char* remoteDir, const char* remoteName, ZOR_ConfigObj* object) {
    return Retry([&] { return FtpDownloadConfig(ftpServer, ftpUser, ftpPassword, remoteDir, remoteName, object); });
}

// On 0 nothing is left connected and the caller can just return; on 1 the caller has to call
// Disconnect. The two texts are what gets logged for a failed connection and a failed change of
// folder.
int ZOR_IxoUpdateManager::OpenFtp(ZOR_FtpClient* ftp, const char* server, const char* user, const char* password,
                                  const char* dir, const char* connectText, const char* dirText) {
    uint16_t port = ZOR_FtpClient::kDefaultPort;
    std::string host = FtpHost(server, &port);
    // Timeout and port are set before Connect, so that they already apply to it.
    ftp->SetReplyTimeout(m_ftpTimeout);
    ftp->SetPort(port);
    if (!ftp->Connect(host.c_str(), user, password)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", connectText);
        return 0;
    }
    // A null or empty folder is skipped, which leaves the session in the folder the server starts
    // it in.
    if (dir && *dir && !ftp->SetRemoteDir(dir)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", dirText);
        ftp->Disconnect();
        return 0;
    }
    return 1;
}

int ZOR_IxoUpdateManager::FtpUploadFile(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                        const char* localFile, const char* remoteDir, const char* remoteFile) {
    ZOR_FtpClient ftp;
    if (!OpenFtp(&ftp, ftpServer, ftpUser, ftpPassword, remoteDir, "Unable to connect to the FTP server.",
                 "Unable to set remote directory."))
        return 0;
    ManagerProgress progress(this);
    // The result is kept instead of returned at once, because the connection has to be closed
    // after a failure too.
    int ok = ftp.PutFile(localFile, remoteFile, &progress);
    if (!ok) ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to upload file.");
    ftp.Disconnect();
    return ok;
}

int ZOR_IxoUpdateManager::FtpUploadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                          ZOR_ConfigObj* object, const char* remoteDir, const char* remoteName) {
    ZOR_FtpClient ftp;
    if (!OpenFtp(&ftp, ftpServer, ftpUser, ftpPassword, remoteDir, "Unable to connect to the FTP server",
                 "Unable to set remote directory"))
        return 0;
    // ZOR_GetDck() has to be the same value here and in FtpDownloadConfig, or a list written by
    // one could not be read by the other. No progress object is passed, so the manager's progress
    // is not updated from this transfer.
    int ok = ftp.PutConfig(remoteName, ZOR_GetDck(), object);
    if (!ok) ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to upload config object.");
    ftp.Disconnect();
    return ok;
}

int ZOR_IxoUpdateManager::FtpDownloadConfig(const char* ftpServer, const char* ftpUser, const char* ftpPassword,
                                            const char* remoteDir, const char* remoteName, ZOR_ConfigObj* object) {
    ZOR_FtpClient ftp;
    if (!OpenFtp(&ftp, ftpServer, ftpUser, ftpPassword, remoteDir, "Unable to connect to the FTP server.",
                 "Unable to set remote directory."))
        return 0;
    // Fills the caller's object in place; its content counts only when the result is non-zero.
    int ok = ftp.GetConfig(remoteName, ZOR_GetDck(), object);
    if (!ok) ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot download config object.");
    ftp.Disconnect();
    return ok;
}
