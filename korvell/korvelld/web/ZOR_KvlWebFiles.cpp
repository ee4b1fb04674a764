/*
 * Answers requests for files by path, from the web folder or the reports folder. Both serving
 * methods take the rest of the request path, reduce it to one plain name with SafeName, and let
 * ResolveInside turn folder and name into a real path. They then fill the request's resource,
 * either with a path or with the loaded bytes and their headers. A refused name, or one that does
 * not resolve to a regular file in the folder, is answered with an error box.
 */
#include "web/ZOR_KvlWebFiles.h"
#include <sys/stat.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "os/ZOR_Path.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"
#include "web/ZOR_KvlWebSrv.h"

namespace {

std::string Upper(std::string text) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, which would be
    // undefined behaviour.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Content types of the web folder's files.
const char* ContentType(const std::string& ext) {
    if (ext == "CSS") return "text/css";
    if (ext == "HTML") return "text/html; charset=utf-8";
    if (ext == "JS") return "application/javascript";
    if (ext == "PNG") return "image/png";
    if (ext == "GIF") return "image/gif";
    if (ext == "ICO") return "image/x-icon";
    return nullptr;
}

}  // namespace

std::string ZOR_KvlWebFiles::SafeName(const std::string& rest) {
    size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) return "";
    size_t end = rest.find('/', start);
    // Decoding comes after the cut at '/', so an encoded slash stays in the name and is refused
    // below: "a%2Fb" becomes "a/b" and gives "", while "//a/b" gives "a".
    std::string name = ZOR_HttpEscape::UrlDecode(rest.substr(start, end == std::string::npos ? end : end - start),
                                                 false);
    // The explicit length 4 makes the NUL part of the refused set; without it the string would end
    // before it. The test for a leading '.' covers ".." as well as hidden files.
    if (name.empty() || name[0] == '.' || name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) return "";
    return name;
}

bool ZOR_KvlWebFiles::ResolveInside(const std::string& folder, const std::string& name, std::string* path) {
    char base[PATH_MAX], full[PATH_MAX];
    if (folder.empty() || !realpath(folder.c_str(), base)) return false;
    std::string joined = std::string(base) + "/" + name;
    if (!realpath(joined.c_str(), full)) return false;
    std::string resolved = full;
    std::string prefix = std::string(base) + "/";
    struct stat st {};
    // The prefix ends in '/', so a neighbour that shares the beginning does not pass: with the
    // base "/srv/web", "/srv/web2/x" fails. A link that leads out of the folder fails too, as both
    // sides are resolved.
    if (resolved.compare(0, prefix.size(), prefix) != 0 || stat(full, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *path = resolved;
    return true;
}

int ZOR_KvlWebFiles::ServeResource(tagZOR_HTTP_WEB_DATA* wd, const std::string& rest) {
    std::string name = SafeName(rest);
    if (name.empty())
        return m_srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid HTTP Resource Name - %s",
                               ZOR_ShownName(rest).c_str());
    std::string path;
    // Shown without a session: the name only, never the server's folders.
    if (!ResolveInside(m_srv->GetProductConfig()->GetHttpdDir(), name, &path))
        return m_srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s - resource does not exist",
                               ZOR_ShownName(name).c_str());
    char extBuf[ZOR_NAME_SIZE] = {};
    ZOR_GetExtension(name.c_str(), extBuf, sizeof extBuf);
    std::string ext = Upper(extBuf);
    if (ext.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unknown HTTP resource file - %s", ZOR_ShownName(name).c_str());
        return 0;
    }
    ZOR_HttpResource* res = wd->resource;
    // A GZ file is handed on as a path; the other types are loaded into m_data here.
    if (ext == "GZ") {
        res->m_type = ZOR_HTTP_RESOURCE_FILE;
        res->m_filePath = path;
        return 1;
    }
    res->m_page.ClearPage();
    if (!res->m_data.LoadFile(path.c_str())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot load HTTP server resource file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    res->m_type = ZOR_HTTP_RESOURCE_DATA;
    if (const char* type = ContentType(ext)) res->m_data.SetContentType(type);
    // These are offered as downloads under their own name, and the name is escaped because it
    // stands inside a quoted header value.
    if (ext == "QZV" || ext == "TXT") {
        std::string disposition = "attachment; filename=\"" + ZOR_HttpEscape::QuotedFileName(name) + "\"";
        res->m_data.SetContentDisposition(disposition.c_str());
        res->m_data.SetContentType("application/octet-stream");
    }
    return 1;
}

int ZOR_KvlWebFiles::ServeReport(tagZOR_HTTP_WEB_DATA* wd, const std::string& rest) {
    std::string name = SafeName(rest);
    if (name.empty())
        return m_srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Invalid HTTP Resource Name - %s",
                               ZOR_ShownName(rest).c_str());
    std::string folder;
    {
        // The folder is copied under the lock, so the file system is searched without holding it.
        ZOR_ScopedLock lock(m_srv->UserLock());
        folder = m_srv->GetUserConfig()->GetReportsDir();
    }
    std::string path;
    if (!ResolveInside(folder, name, &path))
        return m_srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s - report does not exist",
                               ZOR_ShownName(name).c_str());
    wd->resource->m_type = ZOR_HTTP_RESOURCE_FILE;
    wd->resource->m_filePath = path;
    return 1;
}
