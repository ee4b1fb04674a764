// Per-user (per-service) configuration base: where the file and the data folder
// live, the platform's settings, advanced options and EXIF tag names. The
// product's subclass loads and saves the file (LoadConfigObj / SaveConfig).
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ClsCategoryLookup;
class ZOR_ClsModuleList;
class ZOR_IxoConfig;

constexpr int32_t ZOR_IXO_USER_CONFIG_FILE_TYPE = 2001;
constexpr uint32_t ZOR_MAX_ADVANCED_OPTIONS = 20;

struct tagZOR_ADVANCED_OPTION {
    char name[64];
    int defaultValue;
};

// One default plug-in: its module name and the icon the pages show for it.
struct tagZOR_PLUGIN_INFO {
    std::string name;  // at most 63 characters
    std::string icon;
};

class ZOR_IxoConfigUser : public ZOR_Object {
public:
    explicit ZOR_IxoConfigUser(ZOR_IxoConfig* productConfig);
    ~ZOR_IxoConfigUser() override;
    ZOR_IxoConfigUser(const ZOR_IxoConfigUser&) = delete;
    ZOR_IxoConfigUser& operator=(const ZOR_IxoConfigUser&) = delete;

    virtual int SaveConfig() { return 0; }
    virtual int InitDefConfig() { return 0; }
    virtual int GetDefaultAdvancedOptions(tagZOR_ADVANCED_OPTION* out, uint32_t max, uint32_t* count);

    // Fixes the folder, data folder and file; creates what is missing (a new
    // file gets InitDefConfig and SaveConfig).
    int Init(const char* suffix = nullptr);
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);

    // Loads the configuration file into obj and checks its FileType and
    // ProductType. A file that exists but cannot be loaded or is not this
    // product's user configuration is kept as "<file>.bak" (so that the defaults
    // written next lose nothing); *err gets the load error code.
    int LoadConfigObj(ZOR_ConfigObj* obj, uint32_t* err);

    // Advanced options
    int InitDefaultAdvancedOptions();
    int ValidateAdvancedOptions(uint32_t* changes);
    int GetAdvancedOption(const char* name);
    int SetAdvancedOption(const char* name, int value);
    int ToggleAdvancedOption(const char* name);
    ZOR_ConfigObj* GetAdvancedOptions() { return &m_advancedOptions; }

    // EXIF tags
    int InitDefaultExifTags();
    ZOR_ConfigObj* GetExifTags() { return &m_exifTags; }
    const char* GetExifTagDescription(uint32_t tag);

    // Classification plug-ins: the register of modules, the 14 defaults from the
    // product's root folder ("<root>/plugins/<name>.qzv") and the user's own
    // ("<user folder>/<product name>/plugins/<name>.qzv").
    // A register that could not take the defaults (their files unreadable) says
    // so in the file, and every start tries again until they are registered.
    ZOR_ClsModuleList* GetPluginList() { return m_plugins.get(); }
    int InitDefaultPlugins();
    int ValidatePlugins();
    int AreDefaultPluginsMissing() const { return m_defaultPluginsMissing; }
    int GetDefaultPlugins(std::vector<tagZOR_PLUGIN_INFO>* list);
    int AddDefaultPlugin(std::vector<tagZOR_PLUGIN_INFO>* list, const char* name, const char* icon);
    int ClearDefaultPlugins(std::vector<tagZOR_PLUGIN_INFO>* list);
    int GetUnregisteredPlugins(std::vector<std::string>* out);
    int GetCustomPlugins(const std::vector<tagZOR_PLUGIN_INFO>* defaults, std::vector<std::string>* out);
    int ReregisterCustomPlugins(const std::vector<std::string>* names);
    int RegisterPlugin(const char* name, const char* icon, int isDefault);

    // The classification modules as the category rule finds them: the plug-in
    // list unless a caller sets another. Not owned.
    ZOR_ClsCategoryLookup* GetCategoryLookup() const { return m_categoryLookup; }
    void SetCategoryLookup(ZOR_ClsCategoryLookup* lookup) { m_categoryLookup = lookup; }

    uint32_t GetProductType() const;
    ZOR_IxoConfig* GetProductConfig() const { return m_productConfig; }
    int IsSystem() const { return m_system; }

    const char* GetConfigFileName() const { return m_configFile.c_str(); }
    void SetConfigFileName(const char* path);
    int GetFirstStart() const { return m_firstStart; }
    void SetFirstStart(int value) { m_firstStart = value; }
    const char* GetSavedProductVersion() const { return m_savedVersion.c_str(); }
    void GetSavedProductVersion(const char* version);  // stores the version
    const char* GetDataDirectory() const { return m_dataDir.c_str(); }
    void SetDataDirectory(const char* dir);
    uint32_t GetMaxLogMessage() const { return m_maxLogMessage; }
    void SetMaxLogMessage(uint32_t value) { m_maxLogMessage = value; }
    uint32_t GetMaxTotalErrors() const { return m_maxTotalErrors; }
    void SetMaxTotalErrors(uint32_t value) { m_maxTotalErrors = value; }
    uint32_t GetMaxConsErrors() const { return m_maxConsErrors; }
    void SetMaxConsErrors(uint32_t value) { m_maxConsErrors = value; }
    uint32_t GetHttpConnectMode() const { return m_httpConnectMode; }
    void SetHttpConnectMode(uint32_t value) { m_httpConnectMode = value; }
    const char* GetHttpProxyServer() const { return m_httpProxyServer.c_str(); }
    void SetHttpProxyServer(const char* value);
    uint16_t GetHttpProxyPort() const { return m_httpProxyPort; }
    void SetHttpProxyPort(uint16_t value) { m_httpProxyPort = value; }
    uint16_t GetWebAccessPort() const { return m_webAccessPort; }
    void SetWebAccessPort(uint16_t value) { m_webAccessPort = value; }
    int GetUseCustomWebAccessPort() const { return m_useCustomWebAccessPort; }
    void SetUseCustomWebAccessPort(int value) { m_useCustomWebAccessPort = value; }
    // The login, SMTP, ODBC and proxy texts are stored as given, never cut: a
    // value too long is refused by the field check of the front end that sets it.
    const char* GetServerUserName() const { return m_serverUserName.c_str(); }
    void SetServerUserName(const char* value);
    // Never log or show the passwords; they live only in the enciphered file.
    const char* GetServerPassword() const { return m_serverPassword.c_str(); }
    void SetServerPassword(const char* value);
    // How often the login (user name or password) has changed in this
    // object, by a setter or a read; never stored.
    uint64_t GetLoginChanges() const { return m_loginChanges; }
    uint16_t GetServerControlPort() const { return m_serverControlPort; }
    void SetServerControlPort(uint16_t value) { m_serverControlPort = value; }
    int GetUseCustomControlPort() const { return m_useCustomControlPort; }
    void SetUseCustomControlPort(int value) { m_useCustomControlPort = value; }
    int GetEnableEmail() const { return m_enableEmail; }
    void SetEnableEmail(int value) { m_enableEmail = value; }
    const char* GetEmailServer() const { return m_emailServer.c_str(); }
    void SetEmailServer(const char* value);
    uint16_t GetEmailServerPort() const { return m_emailServerPort; }
    void SetEmailServerPort(uint16_t value) { m_emailServerPort = value; }
    const char* GetEmailAccount() const { return m_emailAccount.c_str(); }
    void SetEmailAccount(const char* value);
    const char* GetEmailPassword() const { return m_emailPassword.c_str(); }
    void SetEmailPassword(const char* value);
    const char* GetEmailAddress() const { return m_emailAddress.c_str(); }
    void SetEmailAddress(const char* value);
    uint32_t GetEmailConnectMode() const { return m_emailConnectMode; }
    void SetEmailConnectMode(uint32_t value) { m_emailConnectMode = value; }
    int GetEmailSecureConnect() const { return m_emailSecureConnect; }
    void SetEmailSecureConnect(int value) { m_emailSecureConnect = value; }
    int GetEmailLogin() const { return m_emailLogin; }
    void SetEmailLogin(int value) { m_emailLogin = value; }
    int GetEnableOdbc() const { return m_enableOdbc; }
    void SetEnableOdbc(int value) { m_enableOdbc = value; }
    const char* GetOdbcDataSource() const { return m_odbcDataSource.c_str(); }
    void SetOdbcDataSource(const char* value);
    const char* GetOdbcUser() const { return m_odbcUser.c_str(); }
    void SetOdbcUser(const char* value);
    const char* GetOdbcPassword() const { return m_odbcPassword.c_str(); }
    void SetOdbcPassword(const char* value);
    int GetSaveProcessLogs() const { return m_saveProcessLogs; }
    void SetSaveProcessLogs(int value) { m_saveProcessLogs = value; }
    const char* GetProcessLogsDirectory() const { return m_processLogsDir.c_str(); }
    void SetProcessLogsDirectory(const char* value);
    uint32_t GetMaxReportFile() const { return m_maxReportFile; }
    void SetMaxReportFile(uint32_t value) { m_maxReportFile = value; }
    uint32_t GetMaxDatabaseReport() const { return m_maxDatabaseReport; }
    void SetMaxDatabaseReport(uint32_t value) { m_maxDatabaseReport = value; }
    int GetSaveCompressedReports() const { return m_saveCompressedReports; }
    void SetSaveCompressedReports(int value) { m_saveCompressedReports = value; }

protected:
    // Whether the process runs as the user "SYSTEM" (effective uid 0).
    virtual int RunsAsSystem();

private:
    // Counts a change of the login made while it lives.
    class LoginWatch;

    int ResolveConfigDir(std::string* dir);
    static void ReportUserDirFailure(const std::string& dir);
    int ReadAdvancedOptions(ZOR_ConfigObj* obj, int* repaired);
    int ReadExifTags(ZOR_ConfigObj* obj, int* repaired);
    void KeepUnreadableFile();

    // Hooks of the classification plug-in module list (ZOR_ClsModuleList): the
    // list is written between "AdvancedOptions" and "ExifTags" and is read,
    // repaired and validated here once it exists. Until then it is empty.
    int SerializePluginList(ZOR_ConfigObj* obj);
    int DeserializePluginList(ZOR_ConfigObj* obj, int* repaired);

    ZOR_IxoConfig* m_productConfig;
    int m_system = 0;
    int m_firstStart = 1;
    std::string m_configFile;
    std::string m_savedVersion;
    std::string m_dataDir;
    uint32_t m_maxLogMessage = 500;
    uint32_t m_maxTotalErrors = 1000;
    uint32_t m_maxConsErrors = 100;
    uint32_t m_httpConnectMode = 0;
    std::string m_httpProxyServer;
    uint16_t m_httpProxyPort = 8080;
    uint16_t m_webAccessPort = 80;
    int m_useCustomWebAccessPort = 0;
    std::string m_serverUserName;
    std::string m_serverPassword;
    uint64_t m_loginChanges = 0;
    uint16_t m_serverControlPort = 0;
    int m_useCustomControlPort = 0;
    int m_enableEmail = 0;
    std::string m_emailServer;
    uint16_t m_emailServerPort = 25;
    std::string m_emailAccount;
    std::string m_emailPassword;
    std::string m_emailAddress;
    uint32_t m_emailConnectMode = 0;
    int m_emailSecureConnect = 1;
    int m_emailLogin = 1;
    int m_enableOdbc = 0;
    std::string m_odbcDataSource;
    std::string m_odbcUser;
    std::string m_odbcPassword;
    int m_saveProcessLogs = 0;
    std::string m_processLogsDir;
    uint32_t m_maxReportFile = 0xFFFFFFFFu;
    uint32_t m_maxDatabaseReport = 0xFFFFFFFFu;
    int m_saveCompressedReports = 0;
    ZOR_ConfigObj m_advancedOptions{"AdvancedOptions"};
    ZOR_ConfigObj m_exifTags{"ExifTags"};
    std::unique_ptr<ZOR_ClsModuleList> m_plugins;
    int m_defaultPluginsMissing = 0;  // the last rebuild registered no default module
    ZOR_ClsCategoryLookup* m_categoryLookup = nullptr;
};
