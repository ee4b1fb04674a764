/*
 * Keeps one user's settings, or the system's when run as root: it finds their folder, creates a
 * default file, and checks, repairs and saves what is loaded. Init comes first, as it sets the
 * file and data paths that the later steps use; it writes a new file but does not read an existing
 * one. LoadConfigObj then fills a ZOR_ConfigObj from disk and Deserialize moves it into the
 * members, repairing options and EXIF tags and saving again when something changed. The product
 * configuration supplies the product type and the root folder, and changes of the server login are
 * counted in m_loginChanges.
 */
#include "settings/ZOR_IxoConfigUser.h"
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include "base/libixo.h"
#include "classify/ZOR_ClsModuleList.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_Secret.h"
#include "os/ZOR_KeepAside.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr size_t kNameMax = ZOR_NAME_SIZE - 1;
constexpr size_t kPathMax = ZOR_PATH_SIZE - 1;
// The login, SMTP, ODBC and proxy fields are kept as given: the check of every front
// end refuses one that is too long, so a login is never cut into another.
constexpr size_t kAsGiven = std::string::npos;

std::string Cut(const char* text, size_t max = kNameMax) {
    std::string out = text ? text : "";
    if (out.size() > max) out.resize(max);
    return out;
}

std::string AsGiven(const char* text) { return text ? text : ""; }

// An absent key leaves the member alone. With kAsGiven as max the size test in Cut can never be
// true, so the text stays whole.
void ReadText(ZOR_ConfigObj* obj, const char* key, std::string* member, size_t max = kNameMax) {
    std::string value;
    if (obj->GetField(key, &value)) *member = Cut(value.c_str(), max);
}

// lstat does not follow links, so a link whose target is gone still counts as existing and Init
// does not put a default file over it.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) { return ZOR_IsPathExists(path.c_str()) != 0; }

// Creates the folder and its missing parents, private to the user.
bool MakeDirectories(const std::string& path) { return ZOR_CreateDirectoryTree(path, 0700) != 0; }

// Gives null both for a missing field and for one that is not an object itself, so callers treat a
// field of the wrong kind like an absent one.
ZOR_ConfigObj* FindChild(ZOR_ConfigObj* obj, const char* name) {
    ZOR_Field* field = nullptr;
    if (!obj->GetFieldByName(name, &field) || !field) return nullptr;
    return dynamic_cast<ZOR_ConfigObj*>(field);
}

struct ExifTag {
    const char* name;
    int32_t tag;
};

// The numbers are the tag ids of the EXIF standard in decimal: 36867 is 0x9003, the original date
// and time. The names are the field names in the stored list, and GetExifTagDescription returns
// them.
const ExifTag kExifTags[] = {
    {"Image Width", 40962},
    {"Image Height", 40963},
    {"Date Time Saved", 306},
    {"Date Time Original", 36867},
    {"Date Time Digitized", 36868},
    {"Exposure Time", 33434},
    {"Exposure Bias", 37380},
    {"Exposure Program", 34850},
    {"Exposure Mode", 41986},
    {"F-Number", 33437},
    {"Max Aperture Value", 37381},
    {"Metering Mode", 37383},
    {"Flash", 37385},
    {"Light Source", 37384},
    {"Focal Length", 37386},
    {"Focal Length 35mm", 41989},
    {"Color Space", 40961},
    {"White Balance", 41987},
    {"Scene Type", 41729},
    {"Scene Capture Type", 41990},
    {"Contrast", 41992},
    {"Saturation", 41993},
    {"Sharpness", 41994},
    {"Gain Control", 41991},
    {"Digital Zoom Ratio", 41988},
    {"Subject Distance", 41996},
    {"Camera Vendor", 271},
    {"Camera Model", 272},
    {"EXIF Version", 36864},
    {"Software", 305},
    {"Orientation", 274},
    {"X Resolution", 282},
    {"Y Resolution", 283},
    {"Resolution Units", 296},
    {"Compression", 259},
    {"User Comment", 37510},
};

}  // namespace

// Counts a change of the server login over a scope. The constructor copies user name and password,
// and the destructor compares the copies with the members, so each way out of the scope is
// covered. However many assignments lie between, the count rises by one at most, and not at all
// when the old values are set again.
class ZOR_IxoConfigUser::LoginWatch {
public:
    explicit LoginWatch(ZOR_IxoConfigUser* config)
        : m_config(config), m_user(config->m_serverUserName), m_password(config->m_serverPassword) {}
    ~LoginWatch() {
        if (m_user != m_config->m_serverUserName || m_password != m_config->m_serverPassword)
            ++m_config->m_loginChanges;
        // The copy holds the old password, so it is wiped before its memory is released.
        ZOR_SecretWipe(&m_password);
    }
    // A copied watch would compare a second time and count the same change twice.
    LoginWatch(const LoginWatch&) = delete;
    LoginWatch& operator=(const LoginWatch&) = delete;

private:
    ZOR_IxoConfigUser* m_config;
    std::string m_user;
    std::string m_password;
};

ZOR_IxoConfigUser::ZOR_IxoConfigUser(ZOR_IxoConfig* productConfig)
    : m_productConfig(productConfig), m_plugins(std::make_unique<ZOR_ClsModuleList>()) {
    // Borrowed from m_plugins, so it is valid only as long as m_plugins holds this same list.
    m_categoryLookup = m_plugins.get();
    m_valid = 1;
}

// Defined here because destroying m_plugins needs the complete type ZOR_ClsModuleList.
ZOR_IxoConfigUser::~ZOR_IxoConfigUser() = default;

// Supplies no options and returns 0. InitDefaultAdvancedOptions and ValidateAdvancedOptions then
// stop before they change anything, so stored options stay as loaded.
int ZOR_IxoConfigUser::GetDefaultAdvancedOptions(tagZOR_ADVANCED_OPTION*, uint32_t, uint32_t* count) {
    if (count) *count = 0;
    return 0;
}

// The effective user decides, so a program that runs with root's rights through set-user-ID uses
// the system folder too.
int ZOR_IxoConfigUser::RunsAsSystem() { return geteuid() == 0; }

// A user without a home folder (a system account's "/nonexistent") gets told where the folder comes from.
void ZOR_IxoConfigUser::ReportUserDirFailure(const std::string& dir) {
    // The system's own reason, for the first folder of the path that cannot be made.
    std::error_code error;
    // Tried once more only to learn the reason. The overload with an error code does not throw,
    // and should this attempt succeed, a general text takes the place of the reason.
    std::filesystem::create_directories(dir, error);
    std::string reason = error ? error.message() : "cannot be created";
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot create directory - %s (%s)", dir.c_str(),
               reason.c_str());
    ZOR_REPORT(ZOR_LEVEL_ERROR,
               "The user configuration of a user other than root lies in $XDG_CONFIG_HOME, else in ~/.config: "
               "this user needs a writable home folder, or XDG_CONFIG_HOME naming a writable folder.");
}

// Without a product configuration the type is ZOR_INVALID_ID; Init refuses to go on in that case.
uint32_t ZOR_IxoConfigUser::GetProductType() const {
    return m_productConfig ? m_productConfig->GetProductType() : ZOR_INVALID_ID;
}

// The user's application-configuration folder and the product's folder in it.
int ZOR_IxoConfigUser::ResolveConfigDir(std::string* dir) {
    std::string base;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // Only an absolute path is accepted. With XDG_CONFIG_HOME=conf and HOME=/home/u the relative
    // value is skipped and the base becomes /home/u/.config; the password database is asked when
    // neither variable will do.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else if (home && home[0] == '/') {
        base = std::string(home) + "/.config";
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buf(16384);
        // getpwuid_r also returns 0 when the user has no entry, and only found tells the
        // difference. The strings of pw lie in buf, so base must copy the folder before buf goes
        // out of scope.
        if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir ||
            pw.pw_dir[0] != '/') {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot get user app-config directory");
            return 0;
        }
        base = std::string(pw.pw_dir) + "/.config";
    }
    *dir = ZOR_JoinPath(base, ZOR_GetProductName(GetProductType()));
    return 1;
}

// Chooses the folder, creates what is missing and writes a default file for a first start. Root
// uses the config folder below the product root, others their own configuration folder.
// m_firstStart is set to 1 here and gets the stored value only when Deserialize reads the file.
int ZOR_IxoConfigUser::Init(const char* suffix) {
    m_system = 0;
    m_firstStart = 1;
    if (!m_productConfig) return 0;
    // The suffix becomes part of the file name, and a '/' in it would lead to another folder.
    if (suffix && strchr(suffix, '/')) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Invalid configuration suffix - %s", suffix);
        return 0;
    }

    std::string dir;
    if (RunsAsSystem()) {
        m_system = 1;
        if (!*m_productConfig->GetRootDir()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Product root folder is not set");
            return 0;
        }
        dir = ZOR_JoinPath(m_productConfig->GetRootDir(), "config");
    } else if (!ResolveConfigDir(&dir)) {
        return 0;
    }

    bool isNew = false;
    if (!IsDirectory(dir)) {
        if (!MakeDirectories(dir)) {
            if (m_system)
                ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot create product config directory - %s",
                           dir.c_str());
            else ReportUserDirFailure(dir);
            return 0;
        }
        isNew = true;
    }

    m_dataDir = Cut(ZOR_JoinPath(dir, "data").c_str(), kPathMax);
    // For a short name abc, the suffix -2 gives abc-2.qzv and a null suffix gives abc.qzv, so
    // configurations with different suffixes share one folder and one data folder.
    std::string fileName = std::string(ZOR_GetProductSName(GetProductType())) + (suffix ? suffix : "") + ".qzv";
    m_configFile = Cut(ZOR_JoinPath(dir, fileName).c_str(), kPathMax);

    // InitDefConfig runs after both paths are set and fills the members only for a missing file;
    // an existing one is left for the caller to load.
    if (!Exists(m_configFile)) {
        if (!InitDefConfig()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot init default user configuration.");
            return 0;
        }
        isNew = true;
    }
    if (!IsDirectory(m_dataDir) && !MakeDirectories(m_dataDir)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot create data directory - %s", m_dataDir.c_str());
        return 0;
    }
    // Saved last, once the folders exist. A file that was already there is not rewritten.
    if (isNew && !SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Init: Cannot init default config file - %s",
                   ZOR_ShownName(m_configFile).c_str());
        return 0;
    }
    return 1;
}

// A failure is only reported, because the load has failed by then and its result does not change.
void ZOR_IxoConfigUser::KeepUnreadableFile() {
    std::string backup = ZOR_KeepAside(m_configFile);
    if (backup.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::LoadConfigObj: Cannot keep unreadable file as %s.bak",
                   ZOR_ShownName(m_configFile).c_str());
        return;
    }
    ZOR_REPORT(ZOR_LEVEL_WARNING, "ZOR_IxoConfigUser::LoadConfigObj: unreadable user configuration kept as %s",
               backup.c_str());
}

// Returns 1 only for a file that can be read and belongs to this product; the members are not
// touched. A null obj or an empty path gives 0 with *err at 0, while the later failures set a
// code.
int ZOR_IxoConfigUser::LoadConfigObj(ZOR_ConfigObj* obj, uint32_t* err) {
    uint32_t code = 0;
    if (err) *err = 0;
    if (!obj || m_configFile.empty()) return 0;
    // Asked before Load, so that a missing file is not reported as one that could not be kept.
    bool exists = Exists(m_configFile);
    if (!obj->Load(m_configFile.c_str(), ZOR_GetDck(), &code)) {
        // Load may fail without giving a code; 113 then makes sure that *err is not 0.
        if (err) *err = code ? code : 113;
        if (exists) KeepUnreadableFile();
        return 0;
    }
    // A missing field leaves these start values, so the comparison below works on 0 and
    // ZOR_INVALID_ID. The file of another product is refused and kept aside like a damaged one.
    uint32_t fileType = 0, productType = ZOR_INVALID_ID;
    obj->GetField("FileType", &fileType);
    obj->GetField("ProductType", &productType);
    if (fileType != uint32_t(ZOR_IXO_USER_CONFIG_FILE_TYPE) || productType != GetProductType()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::LoadConfigObj: Product configuration file is invalid.");
        if (err) *err = 119;
        KeepUnreadableFile();
        return 0;
    }
    return 1;
}

// Writes the version of the running program, not m_savedVersion, which is why the next load no
// longer sees an old version. On a return of 0, obj already holds part of the fields and should
// not be saved.
int ZOR_IxoConfigUser::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("FileType", ZOR_IXO_USER_CONFIG_FILE_TYPE);
    obj->AddField("ProductType", GetProductType());
    obj->AddField("Platform", ZOR_IXO_PLATFORM);
    obj->AddField("Version", ZOR_IXO_VERSION);
    obj->AddField("FirstStart", int32_t(m_firstStart));
    obj->AddField("HttpConnectMode", m_httpConnectMode);
    obj->AddField("HttpProxyServer", m_httpProxyServer);
    obj->AddField("HttpProxyPort", m_httpProxyPort);
    obj->AddField("WebAccessPort", m_webAccessPort);
    obj->AddField("UseCustomWebAccessPort", int32_t(m_useCustomWebAccessPort));
    obj->AddField("MaxTotalErrors", m_maxTotalErrors);
    obj->AddField("MaxConsErrors", m_maxConsErrors);
    obj->AddField("SaveProcessLogs", int32_t(m_saveProcessLogs));
    obj->AddField("ProcessLogsDirectory", m_processLogsDir);
    obj->AddField("EnableEmail", int32_t(m_enableEmail));
    obj->AddField("EmailServer", m_emailServer);
    obj->AddField("EmailServerPort", m_emailServerPort);
    obj->AddField("EmailAccount", m_emailAccount);
    obj->AddField("EmailPassword", m_emailPassword);
    obj->AddField("EmailAddress", m_emailAddress);
    obj->AddField("EmailConnectMode", m_emailConnectMode);
    obj->AddField("EmailSecureConnect", int32_t(m_emailSecureConnect));
    obj->AddField("EmailLogin", int32_t(m_emailLogin));
    obj->AddField("EnableOdbc", int32_t(m_enableOdbc));
    obj->AddField("OdbcDataSource", m_odbcDataSource);
    obj->AddField("OdbcUser", m_odbcUser);
    obj->AddField("OdbcPassword", m_odbcPassword);
    obj->AddField("MaxDatabaseReport", m_maxDatabaseReport);
    obj->AddField("MaxReportFile", m_maxReportFile);
    obj->AddField("SaveCompressedReports", int32_t(m_saveCompressedReports));
    obj->AddField("ServerUserName", m_serverUserName);
    obj->AddField("ServerPassword", m_serverPassword);
    obj->AddField("ServerControlPort", m_serverControlPort);
    obj->AddField("UseCustomControlPort", int32_t(m_useCustomControlPort));

    // obj gets a duplicate, so the member list stays separate from the object being saved. The
    // EXIF tags below are handled the same way.
    ZOR_ConfigObj* options = m_advancedOptions.Duplicate();
    if (!options) return 0;
    obj->AddField(options);
    if (!SerializePluginList(obj)) return 0;
    // Written only when set; Deserialize reads an absent field as 0, which clears the mark.
    if (m_defaultPluginsMissing) obj->AddField("DefaultPluginsMissing", int32_t(1));
    ZOR_ConfigObj* tags = m_exifTags.Duplicate();
    if (!tags) return 0;
    obj->AddField(tags);
    return 1;
}

// Checks the type again, as obj need not come from LoadConfigObj, and stores nothing before that
// check has passed. After it the members change one by one, so a later failure, such as in the
// plugin list, leaves the new values in place.
int ZOR_IxoConfigUser::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    // Covers the whole method: a file that changes both user name and password counts as one
    // change, added when the method returns.
    LoginWatch watch(this);
    uint32_t fileType = 0, productType = ZOR_INVALID_ID;
    obj->GetField("FileType", &fileType);
    obj->GetField("ProductType", &productType);
    if (fileType != uint32_t(ZOR_IXO_USER_CONFIG_FILE_TYPE) || productType != GetProductType()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Deserialize: Product configuration file is invalid.");
        return 0;
    }

    ReadText(obj, "Version", &m_savedVersion);
    obj->GetField("FirstStart", &m_firstStart);
    obj->GetField("HttpConnectMode", &m_httpConnectMode);
    ReadText(obj, "HttpProxyServer", &m_httpProxyServer, kAsGiven);
    obj->GetField("HttpProxyPort", &m_httpProxyPort);
    obj->GetField("WebAccessPort", &m_webAccessPort);
    obj->GetField("UseCustomWebAccessPort", &m_useCustomWebAccessPort);
    obj->GetField("MaxTotalErrors", &m_maxTotalErrors);
    obj->GetField("MaxConsErrors", &m_maxConsErrors);
    obj->GetField("SaveProcessLogs", &m_saveProcessLogs);
    ReadText(obj, "ProcessLogsDirectory", &m_processLogsDir, kPathMax);
    obj->GetField("EnableEmail", &m_enableEmail);
    ReadText(obj, "EmailServer", &m_emailServer, kAsGiven);
    obj->GetField("EmailServerPort", &m_emailServerPort);
    ReadText(obj, "EmailAccount", &m_emailAccount, kAsGiven);
    ReadText(obj, "EmailPassword", &m_emailPassword, kAsGiven);
    ReadText(obj, "EmailAddress", &m_emailAddress, kAsGiven);
    obj->GetField("EmailConnectMode", &m_emailConnectMode);
    obj->GetField("EmailSecureConnect", &m_emailSecureConnect);
    obj->GetField("EmailLogin", &m_emailLogin);
    obj->GetField("EnableOdbc", &m_enableOdbc);
    ReadText(obj, "OdbcDataSource", &m_odbcDataSource, kAsGiven);
    ReadText(obj, "OdbcUser", &m_odbcUser, kAsGiven);
    ReadText(obj, "OdbcPassword", &m_odbcPassword, kAsGiven);
    obj->GetField("MaxDatabaseReport", &m_maxDatabaseReport);
    obj->GetField("MaxReportFile", &m_maxReportFile);
    obj->GetField("SaveCompressedReports", &m_saveCompressedReports);
    ReadText(obj, "ServerUserName", &m_serverUserName, kAsGiven);
    ReadText(obj, "ServerPassword", &m_serverPassword, kAsGiven);
    obj->GetField("ServerControlPort", &m_serverControlPort);
    obj->GetField("UseCustomControlPort", &m_useCustomControlPort);

    int repaired = 0;
    int defaultsWereMissing = 0;
    obj->GetField("DefaultPluginsMissing", &defaultsWereMissing);
    m_defaultPluginsMissing = defaultsWereMissing;
    // The result is not used, because a failure here should not reject the file; repaired alone
    // tells whether a save is due.
    ReadAdvancedOptions(obj, &repaired);
    if (!DeserializePluginList(obj, &repaired)) return 0;
    ReadExifTags(obj, &repaired);

    int save = repaired;
    // A file from another version, or one saved while default plugins were missing, has its
    // plugins validated again. The save then stores 1.7.18 as Version, so the next load by the
    // same program skips this step unless the plugins are still marked missing.
    if (m_savedVersion != ZOR_IXO_VERSION || defaultsWereMissing) {
        ValidatePlugins();
        save = 1;
    }
    if (save && !SaveConfig()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::Deserialize: Cannot init default config file - %s",
                   ZOR_ShownName(m_configFile).c_str());
        return 0;
    }
    return 1;
}

// A missing list, or one that cannot be copied, is replaced by the defaults. The validation runs
// in either case and sets repaired only when it added or removed an option.
int ZOR_IxoConfigUser::ReadAdvancedOptions(ZOR_ConfigObj* obj, int* repaired) {
    ZOR_ConfigObj* child = FindChild(obj, "AdvancedOptions");
    if (!child || !m_advancedOptions.CopyFields(child)) {
        InitDefaultAdvancedOptions();
        *repaired = 1;
    }
    uint32_t changes = 0;
    int ok = ValidateAdvancedOptions(&changes);
    if (changes) *repaired = 1;
    return ok;
}

int ZOR_IxoConfigUser::ReadExifTags(ZOR_ConfigObj* obj, int* repaired) {
    ZOR_ConfigObj* child = FindChild(obj, "ExifTags");
    // An empty list counts as missing. A list with at least one tag is taken as it is and not
    // merged with kExifTags, so a tag added to the table does not reach users who already have a
    // stored list.
    if (!child || !m_exifTags.CopyFields(child) || !m_exifTags.GetFieldCount()) {
        InitDefaultExifTags();
        *repaired = 1;
    }
    return 1;
}

// ---- advanced options

int ZOR_IxoConfigUser::InitDefaultAdvancedOptions() {
    tagZOR_ADVANCED_OPTION defaults[ZOR_MAX_ADVANCED_OPTIONS] = {};
    uint32_t count = 0;
    // Fetched before Clear, so that the present options survive when there are no defaults.
    if (!GetDefaultAdvancedOptions(defaults, ZOR_MAX_ADVANCED_OPTIONS, &count)) return 0;
    if (count > ZOR_MAX_ADVANCED_OPTIONS) count = ZOR_MAX_ADVANCED_OPTIONS;
    m_advancedOptions.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        // Ends the name inside its array, even if it was filled to the last character.
        defaults[i].name[sizeof defaults[i].name - 1] = '\0';
        if (!m_advancedOptions.AddField(defaults[i].name, int32_t(defaults[i].defaultValue))) {
            ZOR_REPORT(ZOR_LEVEL_ERROR,
                       "ZOR_IxoConfigUser::InitDefaultAdvancedOptions: Cannot add advanced option - %s",
                       ZOR_ShownName(defaults[i].name).c_str());
            return 0;
        }
    }
    return 1;
}

// Makes the stored names match the defaults and keeps the values of options that stay. With
// defaults A and B and stored B and X, A is added, the count of 3 differs from 2, X is deleted,
// and *changes is 2.
int ZOR_IxoConfigUser::ValidateAdvancedOptions(uint32_t* changes) {
    uint32_t changed = 0;
    if (changes) *changes = 0;
    tagZOR_ADVANCED_OPTION defaults[ZOR_MAX_ADVANCED_OPTIONS] = {};
    uint32_t count = 0;
    if (!GetDefaultAdvancedOptions(defaults, ZOR_MAX_ADVANCED_OPTIONS, &count)) return 0;
    if (count > ZOR_MAX_ADVANCED_OPTIONS) count = ZOR_MAX_ADVANCED_OPTIONS;
    for (uint32_t i = 0; i < count; ++i) {
        defaults[i].name[sizeof defaults[i].name - 1] = '\0';
        if (m_advancedOptions.IsFieldExists(defaults[i].name)) continue;
        if (!m_advancedOptions.AddField(defaults[i].name, int32_t(defaults[i].defaultValue))) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_IxoConfigUser::ValidateAdvancedOptions: Cannot add advanced option - %s",
                       ZOR_ShownName(defaults[i].name).c_str());
            return 0;
        }
        ++changed;
    }
    // Each default is present by now, so with distinct names an equal count means that no foreign
    // option is left and the search can be skipped.
    if (m_advancedOptions.GetFieldCount() != count) {
        auto isDefault = [&](const char* name) {
            for (uint32_t i = 0; i < count; ++i)
                if (name && strcmp(defaults[i].name, name) == 0) return true;
            return false;
        };
        for (ZOR_Field* f = m_advancedOptions.GetFieldList()->GetHead(); f;) {
            // Read before the deletion, since f must not be used after it.
            ZOR_Field* next = f->next;
            if (!isDefault(f->GetName())) {
                m_advancedOptions.GetFieldList()->DeleteListItem(f);
                ++changed;
            }
            f = next;
        }
    }
    if (changes) *changes = changed;
    return 1;
}

// Reduces the stored number to 0 or 1. An unknown option and a text that does not start with a
// number both give 0, so the result does not tell them from an option switched off.
int ZOR_IxoConfigUser::GetAdvancedOption(const char* name) {
    if (!name || !*name) return 0;
    ZOR_Field* f = nullptr;
    if (!m_advancedOptions.GetFieldByName(name, &f) || !f) return 0;
    return strtol(f->GetValue(), nullptr, 10) != 0 ? 1 : 0;
}

// Changes known options only and returns 0 for others instead of adding them. The number is stored
// as given: after 5, GetAdvancedOption returns 1. The change stays in memory until a save.
int ZOR_IxoConfigUser::SetAdvancedOption(const char* name, int value) {
    if (!name || !*name) return 0;
    ZOR_Field* f = nullptr;
    if (!m_advancedOptions.GetFieldByName(name, &f) || !f) return 0;
    f->SetValue(std::to_string(value).c_str());
    return 1;
}

// Any non-zero value turns into 0 and 0 into 1, so an option set to 5 comes back as 1 after two
// calls.
int ZOR_IxoConfigUser::ToggleAdvancedOption(const char* name) {
    if (!name || !*name) return 0;
    ZOR_Field* f = nullptr;
    if (!m_advancedOptions.GetFieldByName(name, &f) || !f) return 0;
    long current = strtol(f->GetValue(), nullptr, 10);
    f->SetValue(current ? "0" : "1");
    return 1;
}

// ---- EXIF tags

int ZOR_IxoConfigUser::InitDefaultExifTags() {
    m_exifTags.Clear();
    for (const ExifTag& t : kExifTags) m_exifTags.AddField(t.name, t.tag);
    return 1;
}

// Searches the stored list rather than kExifTags, so names from the user's file are the ones
// shown. If a tag occurs twice, the first wins. Do not keep the pointer across a change of
// m_exifTags, as it comes from a field of that list.
const char* ZOR_IxoConfigUser::GetExifTagDescription(uint32_t tag) {
    for (ZOR_Field* f = m_exifTags.GetFieldList()->GetHead(); f; f = f->next) {
        if (uint32_t(strtoul(f->GetValue(), nullptr, 10)) == tag && f->GetName()) return f->GetName();
    }
    return "Unknown";
}

// ---- plain setters

void ZOR_IxoConfigUser::SetConfigFileName(const char* path) { m_configFile = Cut(path, kPathMax); }
// A setter despite its name. Deserialize compares this value with the program's version, but
// Serialize does not write it.
void ZOR_IxoConfigUser::GetSavedProductVersion(const char* version) { m_savedVersion = Cut(version); }
void ZOR_IxoConfigUser::SetDataDirectory(const char* dir) { m_dataDir = Cut(dir, kPathMax); }
void ZOR_IxoConfigUser::SetHttpProxyServer(const char* value) { m_httpProxyServer = AsGiven(value); }
void ZOR_IxoConfigUser::SetServerUserName(const char* value) {
    // The watch must exist before the assignment, or it would copy the new value and see no
    // change.
    LoginWatch watch(this);
    m_serverUserName = AsGiven(value);
}
void ZOR_IxoConfigUser::SetServerPassword(const char* value) {
    LoginWatch watch(this);
    m_serverPassword = AsGiven(value);
}
void ZOR_IxoConfigUser::SetEmailServer(const char* value) { m_emailServer = AsGiven(value); }
void ZOR_IxoConfigUser::SetEmailAccount(const char* value) { m_emailAccount = AsGiven(value); }
void ZOR_IxoConfigUser::SetEmailPassword(const char* value) { m_emailPassword = AsGiven(value); }
void ZOR_IxoConfigUser::SetEmailAddress(const char* value) { m_emailAddress = AsGiven(value); }
void ZOR_IxoConfigUser::SetOdbcDataSource(const char* value) { m_odbcDataSource = AsGiven(value); }
void ZOR_IxoConfigUser::SetOdbcUser(const char* value) { m_odbcUser = AsGiven(value); }
void ZOR_IxoConfigUser::SetOdbcPassword(const char* value) { m_odbcPassword = AsGiven(value); }
// A path is cut to the path limit, unlike the login and server fields above, which stay whole.
void ZOR_IxoConfigUser::SetProcessLogsDirectory(const char* value) { m_processLogsDir = Cut(value, kPathMax); }
