/*
 * Reads, writes, checks and copies the header of a classification module in two forms: fields of a
 * ZOR_ConfigObj and XML elements. Both readers end in ComputeVersions, which turns the two version
 * texts into numbers, and both can refuse a module that needs a newer toolkit. SetContent copies a
 * header by writing it to a temporary config object and reading it back, so a field missing from
 * Serialize is not copied either. The name tables used for reading XML and the name functions used
 * for writing it must stay in step.
 */
#include "classify/ZOR_ClsModuleInfo.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "xml/ZOR_XmlExporter.h"
#include "xml/ZOR_XmlImporter.h"

namespace {

// The entry with the null name ends the table. The numbers must match GetPlatformName, which
// writes the names that ImportXml looks up here.
const tagZOR_XML_ENUM kPlatforms[] = {{0, "ALL"}, {1, "WINDOWS"}, {2, "UNIX"}, {0, nullptr}};
// Same pairing with GetModeName: AUTO-USER is 2 here, in that function and in
// ZOR_CLS_MODE_AUTO_USER.
const tagZOR_XML_ENUM kModes[] = {{0, "MANUAL"}, {1, "AUTO-EXTENSION"}, {2, "AUTO-USER"}, {0, nullptr}};

// A module name becomes a file name: no separators, dots alone, control bytes.
bool IsValidFileName(const std::string& name) {
    // A name of ZOR_NAME_SIZE bytes is already too long, since Copy keeps at most one byte less.
    if (name.empty() || name == "." || name == ".." || name.size() >= ZOR_NAME_SIZE) return false;
    // Read as unsigned, bytes from 0x80 up are not taken for control bytes, so UTF-8 names pass.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace

ZOR_ClsModuleInfo::ZOR_ClsModuleInfo() { m_valid = 1; }

// Null gives an empty field and longer text is cut to size - 1 bytes: with size 4, "abcde" has 5
// >= 4 bytes and becomes "abc". Size must be at least 1, or size - 1 wraps round.
void ZOR_ClsModuleInfo::Copy(std::string* field, const char* value, uint32_t size) {
    *field = value ? value : "";
    if (field->size() >= size) field->resize(size - 1);
}

const char* ZOR_ClsModuleInfo::GetPlatformName(uint32_t platform) {
    return platform == 1 ? "WINDOWS" : platform == 2 ? "UNIX" : "ALL";
}

const char* ZOR_ClsModuleInfo::GetModeName(uint32_t mode) {
    return mode == 1 ? "AUTO-EXTENSION" : mode == 2 ? "AUTO-USER" : "MANUAL";
}

uint32_t ZOR_ClsModuleInfo::GetAbsVersion(const char* version) { return ZOR_GetAbsVersion(version); }

// Must run after either version text changes. The text setters do not call it, so after
// SetModuleVersion the number is the old one until this runs or SetAbsModuleVersion is called.
void ZOR_ClsModuleInfo::ComputeVersions() {
    m_absModuleVersion = GetAbsVersion(m_version.c_str());
    m_absToolVersion = GetAbsVersion(m_toolVersion.c_str());
}

// Compares the text itself, not m_absToolVersion, so the readers can call it before
// ComputeVersions. An equal version passes: a module asking for 1.7.18 loads on toolkit 1.7.18.
int ZOR_ClsModuleInfo::CheckToolVersion() const {
    if (GetAbsVersion(m_toolVersion.c_str()) <= GetAbsVersion(ZOR_CLS_TOOL_VERSION)) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to load plugin '%s'", m_name.c_str());
    ZOR_REPORT(ZOR_LEVEL_ERROR, "QuorTk Version %s or newer required.", m_toolVersion.c_str());
    return 0;
}

// The status, the module id and the two computed version numbers are not written. A header read
// back, or copied by SetContent, keeps whatever the target object had for them.
int ZOR_ClsModuleInfo::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Name", m_name);
    obj->AddField("Version", m_version);
    // The toolkit version goes out under two keys; Deserialize takes "Quor" first and looks at
    // "QuorVersion" only when that is absent.
    obj->AddField("Quor", m_toolVersion);
    obj->AddField("QuorVersion", m_toolVersion);
    obj->AddField("Date", m_date);
    obj->AddField("Time", m_time);
    obj->AddField("File", m_fileName);
    obj->AddField("MinVersionType", m_minVersionType);
    obj->AddField("MatchCount", m_matchCount);
    obj->AddField("Protected", static_cast<int32_t>(m_protected));
    obj->AddField("Author", m_author);
    obj->AddField("Platform", m_platform);
    obj->AddField("Mode", m_mode);
    obj->AddField("IconName", m_icon);
    return 1;
}

// A field missing from obj leaves the member as it was, so a fresh object keeps its defaults. The
// version check comes after the reading: on a refusal the other members have already been
// replaced.
int ZOR_ClsModuleInfo::Deserialize(ZOR_ConfigObj* obj, int checkVersion) {
    if (!obj) return 0;
    std::string text;
    auto readText = [&](const char* key, std::string* field, uint32_t size = ZOR_NAME_SIZE) {
        if (obj->GetField(key, &text)) Copy(field, text.c_str(), size);
    };
    readText("Name", &m_name);
    readText("Version", &m_version);
    if (obj->GetField("Quor", &text) || obj->GetField("QuorVersion", &text)) Copy(&m_toolVersion, text.c_str());
    readText("Date", &m_date);
    readText("Time", &m_time);
    readText("File", &m_fileName, ZOR_PATH_SIZE);
    obj->GetField("MinVersionType", &m_minVersionType);
    obj->GetField("MatchCount", &m_matchCount);
    int32_t prot = m_protected;
    if (obj->GetField("Protected", &prot)) m_protected = prot;
    readText("Author", &m_author);
    readText("IconName", &m_icon);
    obj->GetField("Platform", &m_platform);
    obj->GetField("Mode", &m_mode);
    if (checkVersion && !CheckToolVersion()) return 0;
    ComputeVersions();
    return 1;
}

// The version check is off, so a header can be copied even when its module needs a newer toolkit
// than this one.
int ZOR_ClsModuleInfo::SetContent(ZOR_ClsModuleInfo* src) {
    if (!src) return 0;
    ZOR_ConfigObj tmp("ModuleInfo");
    return src->Serialize(&tmp) && Deserialize(&tmp, 0);
}

// Stops at the first failure, so one call reports one problem. The name must serve as a file name
// because ZOR_ClsModuleList::ImportModule builds the target path from it.
int ZOR_ClsModuleInfo::Validate() {
    if (m_name.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Module name is missing");
        return 0;
    }
    if (!IsValidFileName(m_name)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - plugin name contains invalid characters.", m_name.c_str());
        return 0;
    }
    if (m_version.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Module version is missing");
        return 0;
    }
    if (m_toolVersion.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Quor version is missing");
        return 0;
    }
    return 1;
}

// NAME, VERSION and QUORTK are required and a PLATFORM that cannot be read refuses the module; the
// other elements fall back to defaults. A failure part way leaves the members read so far changed.
int ZOR_ClsModuleInfo::ImportXml(ZOR_XmlElement* elem) {
    ZOR_XmlImporter in;
    char buf[ZOR_PATH_SIZE];
    m_date.clear();
    m_time.clear();
    if (!in.GetStringProperty(elem, "NAME", nullptr, buf, ZOR_NAME_SIZE)) return 0;
    m_name = buf;
    if (!in.GetStringValue(elem, "VERSION", nullptr, buf, ZOR_NAME_SIZE)) return 0;
    m_version = buf;
    if (!in.GetStringValue(elem, "QUORTK", nullptr, buf, ZOR_NAME_SIZE)) return 0;
    m_toolVersion = buf;
    if (!CheckToolVersion()) return 0;
    char now[32] = {};
    // A module without a date or time gets those of the import; ExportXml writes neither.
    ZOR_GetDateString(now, sizeof now);
    in.GetStringValue(elem, "DATE", now, buf, ZOR_NAME_SIZE);
    m_date = buf;
    ZOR_GetTimeString(now, sizeof now);
    in.GetStringValue(elem, "TIME", now, buf, ZOR_NAME_SIZE);
    m_time = buf;
    in.GetStringValue(elem, "FILE", "", buf, ZOR_PATH_SIZE);
    m_fileName = buf;
    // The defaults 1 here and 0 for MVT are the values ExportXml leaves out, so an omitted element
    // reads back unchanged.
    in.GetNumValue(elem, "MATCH", 1u, &m_matchCount);
    in.GetNumValue(elem, "MVT", 0u, &m_minVersionType);
    in.GetBoolValue(elem, "PROTECTED", 1, &m_protected);
    in.GetStringValue(elem, "AUTHOR", "Quorvane", buf, ZOR_NAME_SIZE);
    m_author = buf;
    // Modules for every platform, for the one this product began on and for this one load here.
    if (!in.GetEnumValue(elem, "PLATFORM", kPlatforms, 0u, &m_platform)) return 0;
    in.GetEnumValue(elem, "MODE", kModes, 0u, &m_mode);
    ComputeVersions();
    return 1;
}

// Writes child elements only. The name is not among them: ImportXml expects it as a property of
// the enclosing element, which the caller must write.
int ZOR_ClsModuleInfo::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter, uint32_t form) {
    // The exporter escapes every text argument.
    exporter->AddString(indent, "<version>%s</version>", m_version.c_str());
    exporter->AddString(indent, "<quortk>%s</quortk>", m_toolVersion.c_str());
    exporter->AddString(indent, "<protected>%s</protected>", m_protected ? "yes" : "no");
    if (m_platform != 0) exporter->AddString(indent, "<platform>%s</platform>", GetPlatformName(m_platform));
    if (!m_author.empty()) exporter->AddString(indent, "<author>%s</author>", m_author.c_str());
    if (m_matchCount > 1) exporter->AddString(indent, "<match>%u</match>", m_matchCount);
    if (m_minVersionType != 0) exporter->AddString(indent, "<mvt>%u</mvt>", m_minVersionType);
    // Form 0 writes no mode, forms 1 and 2 the real one and any other form MANUAL: with m_mode 1,
    // form 2 gives AUTO-EXTENSION and form 3 gives MANUAL. Only form 1 adds the file path.
    if (form != 0) exporter->AddString(indent, "<mode>%s</mode>", GetModeName(form == 1 || form == 2 ? m_mode : 0));
    if (form == 1 && !m_fileName.empty()) exporter->AddString(indent, "<file>%s</file>", m_fileName.c_str());
    return 1;
}
