/*
 * Chooses the path a report is saved under, checks that the place can take it, and hands the
 * writing to a reporter. BuildPath turns a setting into a path; Save passes the path through
 * CheckTarget before it creates a ZOR_KvlReporter, and the caller's waiter then decides whether
 * the export completed. The functions share no state, so everything passes through arguments and
 * return values. BuildPath and Save put the reason for a failure in the error string, which may be
 * null, while CheckTarget returns the reason itself.
 */
#include "report/ZOR_KvlReportFile.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_SafeFolder.h"
#include "os/ZOR_Path.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr const char* kReportFilePrefix = "Korvell Report";
constexpr uint32_t kMaxNameTries = 100;

std::string Upper(std::string text) {
    // toupper takes a value in the unsigned char range or EOF; a plain char above 127 may be
    // negative, hence the inner cast.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// "<dir>/<stem><suffix><extension>" with " (n)" as suffix when the plain name is taken.
std::string FreeFileName(const std::string& dir, const std::string& stem, const std::string& extension) {
    // The first try has no number, so the second file of the same second is "Korvell Report
    // 25-Dec-2026 165138 (2).html" and the last try ends in " (100)".
    for (uint32_t n = 1; n <= kMaxNameTries; ++n) {
        std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
        std::string path = ZOR_JoinPath(dir, stem + suffix + extension);
        struct stat st {};
        // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
        if (lstat(path.c_str(), &st) != 0) return path;
    }
    return "";
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

const char* ZOR_KvlReportFile::GetExtension(uint32_t outputType) {
    const tagKVL_REPORT_FORMAT* format = ZOR_KvlReportFormats::FindByOutputType(outputType);
    return format ? format->extension : nullptr;
}

std::string ZOR_KvlReportFile::Stamp() {
    char stamp[64] = {};
    ZOR_GetDateTimeStringEx(stamp, sizeof stamp, "-", "");
    return stamp;
}

std::string ZOR_KvlReportFile::BuildPath(uint32_t outputType, const std::string& value, int compress,
                                         std::string* error, const std::string& stamp) {
    const char* extension = GetExtension(outputType);
    if (!extension) {
        SetError(error, "invalid report format - " + std::to_string(static_cast<long>(outputType)));
        return "";
    }
    std::string gz = compress ? ".gz" : "";
    std::string dir;
    if (value.empty()) {
        dir = ZOR_GetUserDir();
        if (dir.empty()) {
            SetError(error, "cannot get user directory");
            return "";
        }
    } else if (NamesFolder(value) || IsGoneFolder(value)) {
        // Both tests above let through a folder that is not there: a value ending in "/" and a
        // gone folder. They must end here, or a generated name would be put under a missing
        // folder.
        if (!ZOR_IsPathExists(value.c_str())) {
            SetError(error, "the folder " + ZOR_ShownName(value) + " does not exist");
            return "";
        }
        dir = value;
    } else {
        std::string path = ZOR_NormalizePath(value);
        if (path.empty()) {
            SetError(error, "invalid file name - " + ZOR_ShownName(value));
            return "";
        }
        // The case of the extension does not matter: with compression "day.html" becomes
        // "day.html.gz", while "day.html.GZ" stays as it is.
        if (compress && Upper(ZOR_GetFileExtension(path)) != "GZ") path += gz;
        return path;
    }
    std::string stem = std::string(kReportFilePrefix) + " " + (stamp.empty() ? Stamp() : stamp);
    // The extension and ".gz" go in as one piece so that the number lands before both, as in "
    // (2).csv.gz".
    std::string path = FreeFileName(ZOR_NormalizePath(dir), stem, std::string(".") + extension + gz);
    if (path.empty()) SetError(error, "no free report file name in - " + ZOR_ShownName(dir));
    return path;
}

int ZOR_KvlReportFile::NamesFolder(const std::string& value) {
    if (value.empty()) return 0;
    return value.back() == '/' || ZOR_IsPathExists(value.c_str()) ? 1 : 0;
}

// A name without an extension that is not there is a folder set up and
// removed since (or never made), not a report file to write each run.
bool ZOR_KvlReportFile::IsGoneFolder(const std::string& value) {
    // A missing "/data/reports" counts as a gone folder, a missing "/data/day.html" as a file
    // name. A dangling link is found by lstat and so is not gone.
    struct stat st {};
    return lstat(value.c_str(), &st) != 0 && ZOR_GetFileExtension(ZOR_GetFileName(value)).empty();
}

std::string ZOR_KvlReportFile::MissingFolder(const std::string& value) {
    if (value.empty()) return "";
    // For a file name the folder is its parent: "/data/out/day.csv" is judged by "/data/out".
    std::string folder = NamesFolder(value) ? value : ZOR_GetDirName(ZOR_NormalizePath(value));
    return ZOR_IsPathExists(folder.c_str()) ? "" : folder;
}

std::string ZOR_KvlReportFile::CheckTarget(const std::string& path) {
    // The size must stay below ZOR_PATH_SIZE, which leaves room for the ending null in a buffer of
    // that size.
    if (path.empty() || path.size() >= ZOR_PATH_SIZE) return "the file name is empty or too long";
    std::string dir = ZOR_GetDirName(path);
    struct stat st {};
    // stat follows links, so a folder reached through one passes here; the ZOR_SafeFolder checks
    // at the end judge the links.
    if (stat(dir.c_str(), &st) != 0) return "the folder " + ZOR_ShownName(dir) + " does not exist";
    if (!S_ISDIR(st.st_mode)) return ZOR_ShownName(dir) + " is not a folder";
    // Creating or renaming an entry in a folder takes both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write to the folder " + ZOR_ShownName(dir) + ": " + strerror(errno);
    // The report replaces a file by rename; a link there is never written through.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::string shown = ZOR_ShownName(path);
        if (S_ISLNK(st.st_mode)) return shown + " is a symbolic link";
        return S_ISDIR(st.st_mode) ? shown + " is a folder" : shown + " is not a regular file";
    }
    // Root writes only where no other user can put a link or a folder of their own.
    if (geteuid() == 0) return ZOR_SafeFolder::RootOnlyProblem(dir);
    return ZOR_SafeFolder::LinkProblem(dir);
}

int ZOR_KvlReportFile::Save(ZOR_IxoConfig* productConfig, ZOR_IxoConfigUser* userConfig, ZOR_KvlReport* report,
                            uint32_t outputType, const std::string& path, int compress, const Waiter& wait,
                            std::string* error) {
    // The target is checked before the reporter exists, so a refused path starts no export.
    std::string problem = CheckTarget(path);
    if (!problem.empty()) {
        SetError(error, problem);
        return 0;
    }
    ZOR_KvlReporter reporter(productConfig, userConfig);
    if (!reporter.IsValid()) {
        SetError(error, "cannot create the report writer");
        return 0;
    }
    reporter.SetCompress(compress);
    reporter.SetManageReports(1);
    // The waiter runs only after a successful start and must hold a callable, since calling an
    // empty std::function throws. It must not keep the pointer it gets, because the reporter is a
    // local of this call.
    if (!reporter.StartExport(report, outputType, path.c_str()) || !wait(&reporter)) {
        std::string reason = reporter.GetFailureReason();
        SetError(error, "the report could not be written to " + ZOR_ShownName(path) +
                            (reason.empty() ? "" : " (" + reason + ")"));
        return 0;
    }
    return 1;
}
