/*
 * Loads, holds and saves the settings of one installed product. Init must come first, or
 * SetConfigFileName, because LoadConfig and SaveConfig work on the path it sets. Loading and
 * saving pass through a ZOR_ConfigObj that Deserialize reads and Serialize fills. LoadConfig also
 * leaves a mark in m_keepOnSave, by which the next SaveConfig knows to keep a damaged file aside
 * before it writes a new one.
 */
#include "settings/ZOR_IxoConfig.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "os/ZOR_KeepAside.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr size_t kTextMax = 255;

// Null becomes an empty string, and a longer text is cut without a report: 300 bytes are stored as
// the first 255.
std::string Cut(const char* text, size_t max = kTextMax) {
    std::string out = text ? text : "";
    if (out.size() > max) out.resize(max);
    return out;
}

// A key that is absent leaves the member as it was, so defaults and earlier values survive a file
// without that field.
void ReadText(ZOR_ConfigObj* obj, const char* key, std::string* member) {
    std::string value;
    if (obj->GetField(key, &value)) *member = Cut(value.c_str());
}

bool IsPlainName(const char* name) {
    if (!name || !*name) return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return strchr(name, '/') == nullptr;
}

}  // namespace

ZOR_IxoConfig::ZOR_IxoConfig(uint32_t productType) : m_productType(productType) { m_valid = 1; }

// m_configFile is set only at the end, so a failed Init leaves the former path in place, or an
// empty one that LoadConfig refuses.
int ZOR_IxoConfig::Init(const char* name) {
    std::string folder = ZOR_GetProgramFolder();
    if (folder.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfig::Init: Cannot get executable file name");
        return 0;
    }
    if (!IsPlainName(name)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfig::Init: Invalid configuration name - %s",
                   ZOR_ShownName(name).c_str());
        return 0;
    }
    if (!ZOR_IsPathExists(folder.c_str())) return 0;
    m_configFile = ZOR_JoinPath(folder, std::string(name) + ".qzv");
    return 1;
}

int ZOR_IxoConfig::LoadConfig() {
    if (m_configFile.empty()) return 0;
    ZOR_ConfigObj obj("IxoCfg");
    uint32_t err = 0;
    struct stat st {};
    bool exists = lstat(m_configFile.c_str(), &st) == 0;
    if (!obj.Load(m_configFile.c_str(), ZOR_GetDck(), &err)) {
        // Only a file whose contents are unreadable is kept aside by the next save;
        // a missing or forbidden file is left alone.
        m_keepOnSave = exists && err == ZOR_ERR_SOURCE_READ;
        char reason[256];
        ZOR_GetErrorDescr(err, reason, sizeof reason);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load product configuration file - %s (%s)",
                   ZOR_ShownName(m_configFile).c_str(), reason);
        return 0;
    }
    // The object was read but is not a product configuration. Deserialize makes its checks before
    // it stores anything, so the members are unchanged, and the file is marked to be kept if it
    // was there.
    if (!Deserialize(&obj)) {
        m_keepOnSave = exists;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load product configuration file - %s (invalid contents)",
                   ZOR_ShownName(m_configFile).c_str());
        return 0;
    }
    m_keepOnSave = false;
    return 1;
}

int ZOR_IxoConfig::SaveObject(const char* objName, const char* path) {
    if (!path || !*path) return 0;
    ZOR_ConfigObj obj(objName);
    if (!Serialize(&obj)) return 0;
    // It holds no secret: whoever may run the programs reads it.
    uint32_t err = 0;
    return obj.Save(path, ZOR_GetDck(), &err, ZOR_ProtectedFile::kSharedMode);
}

int ZOR_IxoConfig::SaveConfig() {
    if (m_keepOnSave) {
        // The file on disk could not be loaded: keep it rather than overwrite it.
        uint32_t err = 0;
        std::string backup = ZOR_KeepAside(m_configFile, &err);
        // ENOENT means that the file has gone since the load, so there is nothing to keep and the
        // save goes on. With another error the save is refused and the mark stays, so the next
        // save tries again.
        if (backup.empty() && err != ENOENT) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfig::SaveConfig: Cannot keep unreadable file as %s.bak",
                       ZOR_ShownName(m_configFile).c_str());
            return 0;
        }
        if (!backup.empty())
            ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_IxoConfig::SaveConfig: unreadable product configuration kept as %s",
                       backup.c_str());
        // Cleared before writing, or a second save would set aside the good file that this one
        // writes.
        m_keepOnSave = false;
    }
    return SaveObject("IxoCfg", m_configFile.c_str());
}

int ZOR_IxoConfig::SaveAs(const char* path) { return SaveObject("QuorCfg", path); }

// Version is that of the running program, not m_version, so a save brings an older file up to
// date. The plugins folder and the command mode are not stored.
int ZOR_IxoConfig::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("FileType", ZOR_IXO_CONFIG_FILE_TYPE);
    obj->AddField("ProductType", m_productType);
    obj->AddField("Platform", ZOR_IXO_PLATFORM);
    obj->AddField("Version", ZOR_IXO_VERSION);
    obj->AddField("RootDir", m_rootDir);
    obj->AddField("HttpdDir", m_httpdDir);
    obj->AddField("WebServerName", m_webServerName);
    obj->AddField("WebDirectory", m_webDirectory);
    obj->AddField("WebPortNumber", m_webPortNumber);
    obj->AddField("OnlineHelpUrl", m_onlineHelpUrl);
    obj->AddField("ReleaseNotesUrl", m_releaseNotesUrl);
    obj->AddField("ProductPageUrl", m_productPageUrl);
    obj->AddField("ControlPort", m_controlPort);
    obj->AddField("WebAccessPort", m_webAccessPort);
    return 1;
}

int ZOR_IxoConfig::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    uint32_t fileType = 0;
    // fileType starts at 0, so a missing field fails the comparison with 2000 as well.
    if (!obj->GetField("FileType", &fileType) || fileType != uint32_t(ZOR_IXO_CONFIG_FILE_TYPE)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfig::Deserialize: Product configuration file is invalid.");
        return 0;
    }
    uint32_t productType = 0;
    if (!obj->GetField("ProductType", &productType)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfig::Deserialize: Product configuration file is invalid");
        return 0;
    }
    m_productType = productType;
    ReadText(obj, "Version", &m_version);
    ReadText(obj, "RootDir", &m_rootDir);
    ReadText(obj, "HttpdDir", &m_httpdDir);
    ReadText(obj, "WebServerName", &m_webServerName);
    ReadText(obj, "WebDirectory", &m_webDirectory);
    obj->GetField("WebPortNumber", &m_webPortNumber);
    ReadText(obj, "OnlineHelpUrl", &m_onlineHelpUrl);
    ReadText(obj, "ReleaseNotesUrl", &m_releaseNotesUrl);
    ReadText(obj, "ProductPageUrl", &m_productPageUrl);
    obj->GetField("ControlPort", &m_controlPort);
    obj->GetField("WebAccessPort", &m_webAccessPort);
    // Derived from the root folder just read instead of being stored. A later SetRootDir does not
    // move it; SetPluginsDir does.
    m_pluginsDir = Cut(ZOR_JoinPath(m_rootDir, "plugins").c_str());
    return 1;
}

// Takes a whole path and skips the name check of Init; the limit here is the path size, not the
// 255 of the other texts.
void ZOR_IxoConfig::SetConfigFileName(const char* path) { m_configFile = Cut(path, ZOR_PATH_SIZE - 1); }
// Despite its name this overload is a setter. It changes the value in memory only, as Serialize
// writes ZOR_IXO_VERSION.
void ZOR_IxoConfig::GetSavedProductVersion(const char* version) { m_version = Cut(version); }
void ZOR_IxoConfig::SetRootDir(const char* dir) { m_rootDir = Cut(dir); }
// With the root /opt/k and port 9140 the result is /opt/k/run/control-9140.sock. The port is a
// parameter, so a caller may ask for another one than m_controlPort.
std::string ZOR_IxoConfig::GetControlSocketPath(uint16_t port) const {
    if (m_rootDir.empty()) return "";
    return ZOR_JoinPath(ZOR_JoinPath(m_rootDir, "run"), "control-" + std::to_string(port) + ".sock");
}
void ZOR_IxoConfig::SetHttpdDir(const char* dir) { m_httpdDir = Cut(dir); }
void ZOR_IxoConfig::SetPluginsDir(const char* dir) { m_pluginsDir = Cut(dir); }
void ZOR_IxoConfig::SetWebServerName(const char* name) { m_webServerName = Cut(name); }
void ZOR_IxoConfig::SetWebDirectory(const char* dir) { m_webDirectory = Cut(dir); }
void ZOR_IxoConfig::SetOnlineHelpUrl(const char* url) { m_onlineHelpUrl = Cut(url); }
void ZOR_IxoConfig::SetReleaseNotesUrl(const char* url) { m_releaseNotesUrl = Cut(url); }
void ZOR_IxoConfig::SetProductPageUrl(const char* url) { m_productPageUrl = Cut(url); }
