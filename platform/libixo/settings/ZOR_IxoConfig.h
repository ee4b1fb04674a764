// Product configuration of one installed product: "<program folder>/<name>.qzv",
// a configuration object "IxoCfg" with FileType 2000.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

constexpr int32_t ZOR_IXO_CONFIG_FILE_TYPE = 2000;
constexpr const char* ZOR_IXO_PLATFORM = "IXO";
constexpr const char* ZOR_IXO_VERSION = "1.7.18";

class ZOR_IxoConfig : public ZOR_Object {
public:
    explicit ZOR_IxoConfig(uint32_t productType);
    ~ZOR_IxoConfig() override = default;
    ZOR_IxoConfig(const ZOR_IxoConfig&) = delete;
    ZOR_IxoConfig& operator=(const ZOR_IxoConfig&) = delete;

    // The file becomes "<program folder>/<name>.qzv". A name that is empty or
    // holds a path separator or is "." or ".." is refused.
    int Init(const char* name);
    // 0 when the file is missing, unreadable or invalid. A file that exists but
    // cannot be loaded is kept as "<file>.bak" by the next SaveConfig.
    int LoadConfig();
    int SaveConfig();
    int SaveAs(const char* path);  // object "QuorCfg"
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);

    uint32_t GetProductType() const { return m_productType; }
    void SetProductType(uint32_t type) { m_productType = type; }
    const char* GetConfigFileName() const { return m_configFile.c_str(); }
    void SetConfigFileName(const char* path);
    const char* GetSavedProductVersion() const { return m_version.c_str(); }
    void GetSavedProductVersion(const char* version);  // stores the version
    const char* GetRootDir() const { return m_rootDir.c_str(); }
    void SetRootDir(const char* dir);
    // The command server's local socket for that control port:
    // "<root>/run/control-<port>.sock" ("" without a root folder).
    std::string GetControlSocketPath(uint16_t port) const;
    const char* GetHttpdDir() const { return m_httpdDir.c_str(); }
    void SetHttpdDir(const char* dir);
    const char* GetPluginsDir() const { return m_pluginsDir.c_str(); }
    void SetPluginsDir(const char* dir);
    const char* GetWebServerName() const { return m_webServerName.c_str(); }
    void SetWebServerName(const char* name);
    const char* GetWebDirectory() const { return m_webDirectory.c_str(); }
    void SetWebDirectory(const char* dir);
    uint16_t GetWebPortNumber() const { return m_webPortNumber; }
    void SetWebPortNumber(uint16_t port) { m_webPortNumber = port; }
    const char* GetOnlineHelpUrl() const { return m_onlineHelpUrl.c_str(); }
    void SetOnlineHelpUrl(const char* url);
    const char* GetReleaseNotesUrl() const { return m_releaseNotesUrl.c_str(); }
    void SetReleaseNotesUrl(const char* url);
    const char* GetProductPageUrl() const { return m_productPageUrl.c_str(); }
    void SetProductPageUrl(const char* url);
    uint16_t GetControlPort() const { return m_controlPort; }
    void SetControlPort(uint16_t port) { m_controlPort = port; }
    uint16_t GetWebAccessPort() const { return m_webAccessPort; }
    void SetWebAccessPort(uint16_t port) { m_webAccessPort = port; }
    int GetCommandMode() const { return m_commandMode; }
    void SetCommandMode(int mode) { m_commandMode = mode; }

private:
    int SaveObject(const char* objName, const char* path);

    uint32_t m_productType;
    int m_commandMode = 0;
    std::string m_configFile;
    std::string m_version;
    std::string m_rootDir;
    std::string m_httpdDir;
    std::string m_pluginsDir;
    std::string m_webServerName;
    std::string m_webDirectory;
    uint16_t m_webPortNumber = 0;
    std::string m_onlineHelpUrl;
    std::string m_releaseNotesUrl;
    std::string m_productPageUrl;
    uint16_t m_controlPort = 9140;
    uint16_t m_webAccessPort = 80;
    bool m_keepOnSave = false;  // the file on disk could not be loaded: keep it before overwriting
};
