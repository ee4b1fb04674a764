// One product package, an update or a full setup: what a client needs to
// find and check it, and what a publisher needs to put it on the update
// server. Stored as a configuration object (a package file: root "QuorCfg").
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_XmlElement;

constexpr uint32_t ZOR_PACKAGE_SETUP = 1;  // any other type is an update package

class ZOR_IxoUpdate : public ZOR_Object {
public:
    ZOR_IxoUpdate() { m_valid = 1; }

    // Platform, version and today's date; the FTP account from the publisher
    // element when one is given. 1.
    int Init(ZOR_XmlElement* publisher);
    int Serialize(ZOR_ConfigObj* object);
    int Deserialize(ZOR_ConfigObj* object);
    int Load(const char* path);
    int Save(const char* path);
    int SetContent(ZOR_IxoUpdate* source);
    ZOR_IxoUpdate* Clone();

    // The folder where packages are produced: KORVELL_SETUPS_DIR, else
    // "setups" in the user's home folder. 0 when it does not fit the buffer.
    int GetSetupsOutputDir(char* buf, uint32_t size, uint32_t* length);
    int BuildLocalFileName(ZOR_XmlElement* publisher, uint32_t productType, uint32_t packageType);
    int BuildRemoteFileName(ZOR_XmlElement* publisher, uint32_t productType, uint32_t packageType);
    int BuildPackageUrl(ZOR_XmlElement* publisher, uint32_t productType, uint32_t packageType);
    int BuildRemoteDir(ZOR_XmlElement* publisher, uint32_t packageType);
    int BuildReleaseNotesUrl(ZOR_XmlElement* publisher);

    uint32_t GetPackageType() const { return m_packageType; }
    void SetPackageType(uint32_t type) { m_packageType = type; }
    uint32_t GetProductType() const { return m_productType; }
    void SetProductType(uint32_t type) { m_productType = type; }
    uint32_t GetAbsVersion() const { return m_absVersion; }
    void SetAbsVersion(uint32_t version) { m_absVersion = version; }
    uint16_t GetPortNumber() const { return m_portNumber; }
    void SetPortNumber(uint16_t port) { m_portNumber = port; }
    uint64_t GetFileSize() const { return m_fileSize; }
    void SetFileSize(uint64_t size) { m_fileSize = size; }

    // Texts are cut to 255 characters (the three path fields to 4095).
    const char* GetPlatformName() const { return m_platformName.c_str(); }
    void SetPlatformName(const char* text) { Assign(&m_platformName, text, ZOR_NAME_SIZE); }
    const char* GetProductName() const { return m_productName.c_str(); }
    void SetProductName(const char* text) { Assign(&m_productName, text, ZOR_NAME_SIZE); }
    const char* GetVersion() const { return m_version.c_str(); }
    void SetVersion(const char* text);
    const char* GetDate() const { return m_date.c_str(); }
    void SetDate(const char* text) { Assign(&m_date, text, ZOR_NAME_SIZE); }
    const char* GetServerName() const { return m_serverName.c_str(); }
    void SetServerName(const char* text) { Assign(&m_serverName, text, ZOR_NAME_SIZE); }
    const char* GetUrl() const { return m_url.c_str(); }
    void SetUrl(const char* text) { Assign(&m_url, text, ZOR_NAME_SIZE); }
    const char* GetReleaseNotesUrl() const { return m_releaseNotesUrl.c_str(); }
    void SetReleaseNotesUrl(const char* text) { Assign(&m_releaseNotesUrl, text, ZOR_NAME_SIZE); }
    const char* GetSHA256() const { return m_sha256.c_str(); }
    void SetSHA256(const char* text) { Assign(&m_sha256, text, ZOR_NAME_SIZE); }
    const char* GetLocalFileName() const { return m_localFileName.c_str(); }
    void SetLocalFileName(const char* text) { Assign(&m_localFileName, text, ZOR_PATH_SIZE); }
    const char* GetRemoteFileName() const { return m_remoteFileName.c_str(); }
    void SetRemoteFileName(const char* text) { Assign(&m_remoteFileName, text, ZOR_PATH_SIZE); }
    const char* GetRemoteDir() const { return m_remoteDir.c_str(); }
    void SetRemoteDir(const char* text) { Assign(&m_remoteDir, text, ZOR_PATH_SIZE); }
    const char* GetFtpServer() const { return m_ftpServer.c_str(); }
    void SetFtpServer(const char* text) { Assign(&m_ftpServer, text, ZOR_NAME_SIZE); }
    const char* GetFtpUser() const { return m_ftpUser.c_str(); }
    void SetFtpUser(const char* text) { Assign(&m_ftpUser, text, ZOR_NAME_SIZE); }
    const char* GetFtpPassword() const { return m_ftpPassword.c_str(); }
    void SetFtpPassword(const char* text) { Assign(&m_ftpPassword, text, ZOR_NAME_SIZE); }

private:
    static void Assign(std::string* field, const char* text, uint32_t size);
    // "<short name>_<setup|update>_v<version>.exe"
    static std::string PackageFileName(uint32_t productType, uint32_t packageType);
    // "http://<WEB_SERVER.NAME>/" and "<WEB_SERVER.DIR>/" when it is set.
    static std::string WebBase(ZOR_XmlElement* publisher);

    uint32_t m_packageType = ZOR_INVALID_ID;
    std::string m_platformName;
    std::string m_productName;
    uint32_t m_productType = ZOR_INVALID_ID;
    std::string m_version;
    uint32_t m_absVersion = 0;
    std::string m_date;
    std::string m_serverName;
    uint16_t m_portNumber = 0;
    std::string m_url;
    std::string m_releaseNotesUrl;
    std::string m_sha256;
    uint64_t m_fileSize = 0;
    std::string m_localFileName;
    std::string m_remoteFileName;
    std::string m_remoteDir;
    std::string m_ftpServer;
    std::string m_ftpUser;
    std::string m_ftpPassword;
};
