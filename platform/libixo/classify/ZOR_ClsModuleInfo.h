// The header of a classification module: name, versions, author, platform,
// mode, icon and the file it came from. The module list keeps one per
// registered module.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_XmlElement;
class ZOR_XmlExporter;

// Classification modes
constexpr uint32_t ZOR_CLS_MODE_MANUAL = 0;
// These values are stored in module files and are matched by kModes and GetModeName, so
// renumbering them changes the meaning of saved modules.
constexpr uint32_t ZOR_CLS_MODE_AUTO_EXTENSION = 1;
constexpr uint32_t ZOR_CLS_MODE_AUTO_USER = 2;
// The toolkit version this platform provides to modules.
constexpr const char* ZOR_CLS_TOOL_VERSION = "1.7.18";

// Works alone as a list entry and as a base of ZOR_ClsModule. Text members are changed through
// Copy or the readers, which bound their length.
class ZOR_ClsModuleInfo : public ZOR_Object {
public:
    ZOR_ClsModuleInfo();

    // An unknown number gives "ALL", and GetModeName likewise gives "MANUAL"; neither returns
    // null.
    static const char* GetPlatformName(uint32_t platform);
    static const char* GetModeName(uint32_t mode);
    // "a.b.c" as one comparable number.
    static uint32_t GetAbsVersion(const char* version);

    int Serialize(ZOR_ConfigObj* obj);
    // With checkVersion 0 a header that needs a newer toolkit is still read; the module list uses
    // this to keep such modules registered.
    int Deserialize(ZOR_ConfigObj* obj, int checkVersion);
    int SetContent(ZOR_ClsModuleInfo* src);
    // ZOR_ClsModule overrides this with its own check. ZOR_ClsModuleList::ImportModule names this
    // base version explicitly to test the header alone.
    virtual int Validate();
    int ImportXml(ZOR_XmlElement* elem);
    int ExportXml(uint32_t indent, ZOR_XmlExporter* exporter, uint32_t form);

    uint32_t GetModuleId() const { return m_moduleId; }
    // Set by the module list when it appends an entry; an object outside a list keeps 0, which is
    // also the id of the first entry.
    void SetModuleId(uint32_t id) { m_moduleId = id; }
    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    uint32_t GetPlatform() const { return m_platform; }
    void SetPlatform(uint32_t platform) { m_platform = platform; }
    uint32_t GetMatchCount() const { return m_matchCount; }
    void SetMatchCount(uint32_t n) { m_matchCount = n; }
    uint32_t GetMinVersionType() const { return m_minVersionType; }
    void SetMinVersionType(uint32_t n) { m_minVersionType = n; }
    uint32_t GetAbsModuleVersion() const { return m_absModuleVersion; }
    // Overwritten by the next ComputeVersions, which derives the number from the version text
    // again.
    void SetAbsModuleVersion(uint32_t v) { m_absModuleVersion = v; }
    uint32_t GetAbsQuorVersion() const { return m_absToolVersion; }
    void SetAbsQuorVersion(uint32_t v) { m_absToolVersion = v; }
    int IsProtected() const { return m_protected; }
    void SetProtected(int on) { m_protected = on; }
    const char* GetModuleName() const { return m_name.c_str(); }
    // Like the other text setters, takes null as empty and cuts the text to ZOR_NAME_SIZE - 1
    // bytes.
    void SetModuleName(const char* s) { Copy(&m_name, s); }
    const char* GetModuleVersion() const { return m_version.c_str(); }
    void SetModuleVersion(const char* s) { Copy(&m_version, s); }
    const char* GetQuorVersion() const { return m_toolVersion.c_str(); }
    void SetQuorVersion(const char* s) { Copy(&m_toolVersion, s); }
    const char* GetModuleDate() const { return m_date.c_str(); }
    void SetModuleDate(const char* s) { Copy(&m_date, s); }
    const char* GetModuleTime() const { return m_time.c_str(); }
    void SetModuleTime(const char* s) { Copy(&m_time, s); }
    const char* GetModuleStatus() const { return m_status.c_str(); }
    void SetModuleStatus(const char* s) { Copy(&m_status, s); }
    const char* GetModuleAuthor() const { return m_author.c_str(); }
    void SetModuleAuthor(const char* s) { Copy(&m_author, s); }
    const char* GetIconName() const { return m_icon.c_str(); }
    void SetIconName(const char* s) { Copy(&m_icon, s); }
    const char* GetFileName() const { return m_fileName.c_str(); }
    // A path gets the larger limit ZOR_PATH_SIZE; the default one could cut it short.
    void SetFileName(const char* s) { Copy(&m_fileName, s, ZOR_PATH_SIZE); }

protected:
    // Tests m_toolVersion, so that member must be filled first.
    int CheckToolVersion() const;  // reported; 0 when the module needs a newer toolkit
    void ComputeVersions();

private:
    static void Copy(std::string* field, const char* value, uint32_t size = ZOR_NAME_SIZE);

    uint32_t m_minVersionType = 0;
    uint32_t m_matchCount = 1;
    uint32_t m_absModuleVersion = 0;
    uint32_t m_absToolVersion = 0;
    uint32_t m_platform = 0;
    std::string m_name;
    std::string m_version;
    // The default equals this platform's version, so a header that names no toolkit version passes
    // CheckToolVersion.
    std::string m_toolVersion = ZOR_CLS_TOOL_VERSION;
    std::string m_date;
    std::string m_time;
    // Kept in memory only: neither Serialize nor ExportXml writes it, so a reloaded header starts
    // as "Unknown" again.
    std::string m_status = "Unknown";
    std::string m_author = "Quorvane";
    std::string m_icon = "plugin_16px.png";
    std::string m_fileName;
    int m_protected = 1;
    uint32_t m_mode = ZOR_CLS_MODE_MANUAL;
    uint32_t m_moduleId = 0;
};
