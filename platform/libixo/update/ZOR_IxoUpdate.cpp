/*
 * Describes one product package and converts the description to and from a configuration object,
 * which is also how it is saved, loaded and copied. The Build methods derive file names, folders
 * and URLs from the product, the package type and the publisher's XML element, and store them
 * through the setters. They share PackageFileName, so the local file, the remote file and the URL
 * agree on one name. Local and remote paths and the FTP account are not part of the configuration
 * object, so they have to be set again after a load or a clone.
 */
#include "update/ZOR_IxoUpdate.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

// A missing element and a missing value both come out as an empty text, so callers have one case
// to test.
std::string Value(ZOR_XmlElement* element, const char* path) {
    const char* value = element ? element->GetPathValue(path) : nullptr;
    return value ? value : "";
}

// This word goes into the file name, while KindFolder names the folder in the URL and on the FTP
// server.
const char* KindWord(uint32_t packageType) { return packageType == ZOR_PACKAGE_SETUP ? "setup" : "update"; }
const char* KindFolder(uint32_t packageType) { return packageType == ZOR_PACKAGE_SETUP ? "setups" : "updates"; }

}  // namespace

// size counts a terminating zero, so with 256 a text of 256 characters is cut to 255. It must not
// be 0, since size - 1 would wrap around.
void ZOR_IxoUpdate::Assign(std::string* field, const char* text, uint32_t size) {
    field->assign(text ? text : "");
    if (field->size() >= size) field->resize(size - 1);
}

// The number is computed from the text as stored, after the cut, so the two agree.
void ZOR_IxoUpdate::SetVersion(const char* text) {
    Assign(&m_version, text, ZOR_NAME_SIZE);
    m_absVersion = ZOR_GetAbsVersion(m_version.c_str());
}

int ZOR_IxoUpdate::Init(ZOR_XmlElement* publisher) {
    SetPlatformName("IXO");
    SetVersion(ZOR_IXO_VERSION);
    tagZOR_DATE today{};
    ZOR_GetCurrentDate(&today);
    char date[32];
    // Day first, padded to a fixed width: day 5 of month 3 starts with "05/03/".
    snprintf(date, sizeof date, "%.2d/%.2d/%.4d", today.day, today.month, today.year);
    SetDate(date);
    if (!publisher) return 1;
    // A value the element lacks clears the field instead of keeping the old one.
    SetFtpServer(Value(publisher, "FTP_SERVER.NAME").c_str());
    SetFtpUser(Value(publisher, "FTP_SERVER.USER").c_str());
    SetFtpPassword(Value(publisher, "FTP_SERVER.PASSWORD").c_str());
    return 1;
}

// The keys must match those in Deserialize. The numeric version is left out, because it is derived
// from the text again on reading.
int ZOR_IxoUpdate::Serialize(ZOR_ConfigObj* object) {
    if (!object) return 0;
    object->AddField("PackageType", m_packageType);
    object->AddField("PlatformName", m_platformName);
    object->AddField("ProductName", m_productName);
    object->AddField("ProductType", m_productType);
    object->AddField("Version", m_version);
    object->AddField("Date", m_date);
    object->AddField("Server", m_serverName);
    object->AddField("PortNumber", m_portNumber);
    object->AddField("Url", m_url);
    object->AddField("ReleaseNotesUrl", m_releaseNotesUrl);
    object->AddField("SHA256", m_sha256);
    object->AddField("FileSize", m_fileSize);
    return 1;
}

// A text key that is missing leaves its field as it was, and the result is still 1, so reading
// into a used object can mix old and new values.
int ZOR_IxoUpdate::Deserialize(ZOR_ConfigObj* object) {
    if (!object) return 0;
    char text[ZOR_NAME_SIZE];
    // All text keys share one buffer, which works because each setter copies it before the next
    // read. Texts are looked up with room for ZOR_NAME_SIZE characters including the zero.
    auto read = [&](const char* key, void (ZOR_IxoUpdate::*setter)(const char*)) {
        if (object->GetField(key, text, sizeof text)) (this->*setter)(text);
    };
    object->GetField("PackageType", &m_packageType);
    read("PlatformName", &ZOR_IxoUpdate::SetPlatformName);
    read("ProductName", &ZOR_IxoUpdate::SetProductName);
    object->GetField("ProductType", &m_productType);
    read("Version", &ZOR_IxoUpdate::SetVersion);
    read("Date", &ZOR_IxoUpdate::SetDate);
    read("Server", &ZOR_IxoUpdate::SetServerName);
    object->GetField("PortNumber", &m_portNumber);
    read("Url", &ZOR_IxoUpdate::SetUrl);
    read("ReleaseNotesUrl", &ZOR_IxoUpdate::SetReleaseNotesUrl);
    read("SHA256", &ZOR_IxoUpdate::SetSHA256);
    object->GetField("FileSize", &m_fileSize);
    // Covers an object without a Version text: SetVersion has not run then, and the number is
    // brought in line with the version already held.
    m_absVersion = ZOR_GetAbsVersion(m_version.c_str());
    return 1;
}

int ZOR_IxoUpdate::Load(const char* path) {
    ZOR_ConfigObj object("QuorCfg");
    uint32_t err = 0;
    // The path is tested first, so a null one goes straight to the error. Root name and
    // ZOR_GetDck() must be the same here as in Save.
    if (!path || !object.Load(path, ZOR_GetDck(), &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load update package description - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    return Deserialize(&object);
}

int ZOR_IxoUpdate::Save(const char* path) {
    ZOR_ConfigObj object("QuorCfg");
    if (!path || !Serialize(&object) || !object.Save(path, ZOR_GetDck())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot save update package description - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    return 1;
}

// Copies by way of a temporary configuration object, so exactly the serialized fields travel. A
// field added to Serialize and Deserialize is cloned without further work.
int ZOR_IxoUpdate::SetContent(ZOR_IxoUpdate* source) {
    if (!source) return 0;
    ZOR_ConfigObj object("Update");
    return source->Serialize(&object) && Deserialize(&object);
}

// The caller owns the copy. Null comes back when the allocation or the copying fails; deleting a
// null pointer does nothing.
ZOR_IxoUpdate* ZOR_IxoUpdate::Clone() {
    auto* copy = new (std::nothrow) ZOR_IxoUpdate();
    if (copy && copy->SetContent(this)) return copy;
    delete copy;
    return nullptr;
}

int ZOR_IxoUpdate::GetSetupsOutputDir(char* buf, uint32_t size, uint32_t* length) {
    const char* setting = getenv("KORVELL_SETUPS_DIR");
    std::string dir = setting && *setting ? setting : ZOR_GetUserDir() + "/setups";
    // The comparison leaves room for the terminating zero: a folder of 10 characters needs a
    // buffer of 11. The length handed back does not count that zero.
    if (!buf || dir.size() >= size) return 0;
    memcpy(buf, dir.c_str(), dir.size() + 1);
    if (length) *length = static_cast<uint32_t>(dir.size());
    return 1;
}

std::string ZOR_IxoUpdate::PackageFileName(uint32_t productType, uint32_t packageType) {
    char name[ZOR_PATH_SIZE];
    // The version in the name is the built-in ZOR_IXO_VERSION, not m_version, so SetVersion does
    // not change file names.
    snprintf(name, sizeof name, "%s_%s_v%s%s.exe", ZOR_GetProductSName(productType), KindWord(packageType),
             ZOR_IXO_VERSION, "");
    return name;
}

std::string ZOR_IxoUpdate::WebBase(ZOR_XmlElement* publisher) {
    std::string url = "http://" + Value(publisher, "WEB_SERVER.NAME") + "/";
    std::string dir = Value(publisher, "WEB_SERVER.DIR");
    if (!dir.empty()) url += dir + "/";
    return url;
}

int ZOR_IxoUpdate::BuildLocalFileName(ZOR_XmlElement*, uint32_t productType, uint32_t packageType) {
    char dir[ZOR_PATH_SIZE] = "";
    uint32_t length = 0;
    GetSetupsOutputDir(dir, sizeof dir, &length);
    SetLocalFileName((std::string(dir) + "/" + PackageFileName(productType, packageType)).c_str());
    return 1;
}

int ZOR_IxoUpdate::BuildRemoteFileName(ZOR_XmlElement*, uint32_t productType, uint32_t packageType) {
    SetRemoteFileName(PackageFileName(productType, packageType).c_str());
    return 1;
}

int ZOR_IxoUpdate::BuildPackageUrl(ZOR_XmlElement* publisher, uint32_t productType, uint32_t packageType) {
    // The folder word is the one BuildRemoteDir ends with, so the place uploaded to and the place
    // downloaded from correspond.
    SetUrl((WebBase(publisher) + KindFolder(packageType) + "/" + PackageFileName(productType, packageType)).c_str());
    return 1;
}

// A slash is put only between parts that are set: root "a" and directory "b" give "a/b/updates"
// for an update, and with neither set the result is plain "updates".
int ZOR_IxoUpdate::BuildRemoteDir(ZOR_XmlElement* publisher, uint32_t packageType) {
    std::string dir = Value(publisher, "FTP_SERVER.ROOT");
    std::string sub = Value(publisher, "FTP_SERVER.DIR");
    if (!sub.empty()) dir += (dir.empty() ? "" : "/") + sub;
    dir += (dir.empty() ? "" : "/") + std::string(KindFolder(packageType));
    SetRemoteDir(dir.c_str());
    return 1;
}

int ZOR_IxoUpdate::BuildReleaseNotesUrl(ZOR_XmlElement* publisher) {
    SetReleaseNotesUrl((WebBase(publisher) + "release_notes.html").c_str());
    return 1;
}
