/*
 * Works on paths in two ways: as plain text (names, parents, joins, normalizing) and through
 * system calls that test, create and delete folders or look up the program, home and temporary
 * folders. The text helpers build on each other, with trailing slashes stripped first, so "/a/b/"
 * and "/a/b" give the same name and parent. Host paths are joined to a root read from the
 * environment at each call. Failures come back as 0 or an empty string, and some functions also
 * fill an optional error code.
 */
#include "os/ZOR_Path.h"
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "core/ZOR_ErrorCodes.h"
#include "os/ZOR_File.h"

namespace {
void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// "/a/b//" becomes "/a/b", a path of slashes only becomes "/", and an empty path stays empty.
std::string StripTrailingSlashes(const std::string& path) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    return path.substr(0, end + 1);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Removes name inside the folder dirFd; folders are emptied first, links removed as links.
int DeleteAt(int dirFd, const char* name, uint32_t* err) {
    struct stat st {};
    // The entry itself is examined, so a link to a folder counts as a link and is unlinked below
    // without touching what it points to.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(dirFd, name, 0) == 0) return 1;
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    // If the folder was swapped for a link or a file since the check above, this open fails
    // instead of leading the deletion elsewhere.
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    // Once fdopendir succeeds the stream owns fd and closedir closes it; only the failure branch
    // closes it by hand.
    DirHandle dir(fdopendir(fd));
    if (!dir) {
        ::close(fd);
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
        return 0;
    }
    // The names are gathered before anything is deleted, so the folder does not change while
    // readdir walks it.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    // The first failure ends the whole deletion, and entries already removed stay removed. Each
    // level keeps its folder open during the recursion, so a very deep tree needs as many
    // descriptors.
    for (const std::string& child : names) {
        if (!DeleteAt(dirfd(dir.get()), child.c_str(), err)) return 0;
    }
    dir.reset();
    if (unlinkat(dirFd, name, AT_REMOVEDIR) == 0) return 1;
    SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS));
    return 0;
}
}  // namespace

std::string ZOR_GetFileExtension(const std::string& path) {
    // Taking the last component first keeps a dot in a folder name out: "/a.d/b" has no extension.
    // A leading dot does count, so ".profile" gives "profile".
    std::string name = ZOR_GetFileName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    return name.substr(dot + 1);
}

int ZOR_GetExtension(const char* path, char* buf, uint32_t size) {
    if (!path || !buf || size == 0) return 0;
    buf[0] = '\0';
    std::string ext = ZOR_GetFileExtension(path);
    // The terminator needs room too: "conf" takes a buffer of 5. An extension that does not fit is
    // not cut; the buffer stays empty.
    if (ext.empty() || ext.size() >= size) return 0;
    memcpy(buf, ext.c_str(), ext.size() + 1);
    return 1;
}

std::string ZOR_GetFileName(const std::string& path) {
    std::string trimmed = StripTrailingSlashes(path);
    if (trimmed == "/") return "";
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string ZOR_GetDirName(const std::string& path) {
    std::string trimmed = StripTrailingSlashes(path);
    if (trimmed == "/") return "/";
    size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos) return "";
    // Stripping again handles doubled separators: "/a//b" is cut to "/a/" and then to "/a". For
    // "/a" nothing is left before the slash, which means the root.
    std::string parent = StripTrailingSlashes(trimmed.substr(0, slash));
    return parent.empty() ? "/" : parent;
}

std::string ZOR_JoinPath(const std::string& dir, const std::string& name) {
    // Leading slashes of name are dropped, so an absolute name still lands below dir: "/x" and
    // "/etc" give "/x/etc".
    size_t start = name.find_first_not_of('/');
    std::string rest = start == std::string::npos ? "" : name.substr(start);
    if (dir.empty()) return rest;
    if (rest.empty()) return dir;
    return dir.back() == '/' ? dir + rest : dir + "/" + rest;
}

int ZOR_IsPathExists(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int ZOR_IsFileExists(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

std::string ZOR_GetExeFileName() {
    std::string buf(ZOR_PATH_SIZE, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long result without an error and adds no terminator, so a completely filled
    // buffer is treated as cut off.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string ZOR_GetProgramFolder() {
    std::string exe = ZOR_GetExeFileName();
    return exe.empty() ? "" : ZOR_GetDirName(exe);
}

int ZOR_CreateDirectoryTree(const std::string& path, uint32_t mode, uint32_t* err) {
    if (path.empty()) {
        SetError(err, ZOR_ERR_INVALID_DIR_NAME);
        return 0;
    }
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash: "/a/b" yields "/a" and then "/a/b",
        // parents before children. After the last component find returns npos, which ends the
        // loop.
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        // A prefix ending in a slash comes from a doubled or trailing separator; its folder was
        // handled one step earlier.
        if (part.empty() || part.back() == '/') continue;
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) == 0) continue;
        int e = errno;
        // A folder that is already there, or a link to one, is accepted and keeps its mode; a file
        // in the way is an error.
        if (e == EEXIST && ZOR_IsPathExists(part.c_str())) continue;
        SetError(err, e == EEXIST ? ZOR_ERR_INVALID_DIR_NAME : ZOR_ErrnoToError(e, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    return 1;
}

int ZOR_DeleteTree(const std::string& path, uint32_t* err) {
    if (path.empty()) {
        SetError(err, ZOR_ERR_INVALID_DIR_NAME);
        return 0;
    }
    return DeleteAt(AT_FDCWD, path.c_str(), err);
}

std::string ZOR_GetTempDir() {
    const char* tmp = getenv("TMPDIR");
    if (tmp && *tmp) return StripTrailingSlashes(tmp);
    return "/tmp";
}

int ZOR_MakeTempDir(const std::string& prefix, std::string& path, uint32_t* err) {
    // A slash would move the new folder out of the temporary folder's top level.
    if (prefix.find('/') != std::string::npos) {
        SetError(err, ZOR_ERR_INVALID_DIR_NAME);
        return 0;
    }
    std::string templ = ZOR_JoinPath(ZOR_GetTempDir(), prefix + "XXXXXX");
    // mkdtemp replaces the six X characters in place, so templ holds the real name afterwards;
    // path is set only on success.
    if (!mkdtemp(templ.data())) {
        SetError(err, ZOR_ErrnoToError(errno, ZOR_ERR_INVALID_DIR_NAME));
        return 0;
    }
    path = templ;
    return 1;
}

std::string ZOR_GetSysDirectory(uint32_t id) {
    switch (id) {
    case 0: return ZOR_HostPath("etc");
    case 1: return ZOR_HostPath("usr/lib");
    case 11: return ZOR_HostPath("usr/bin");
    case 12: return ZOR_HostPath("usr/sbin");
    default: return "";
    }
}

std::string ZOR_GetHostRoot() {
    const char* root = getenv("KORVELL_HOST_ROOT");
    if (!root || !*root) return "/";
    return StripTrailingSlashes(root);
}

std::string ZOR_HostPath(const std::string& rel) { return ZOR_JoinPath(ZOR_GetHostRoot(), rel); }

std::string ZOR_GetUserDir() {
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    // The strings of pw lie inside buf, so the home folder is copied into the returned string
    // before buf goes away.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir) return "";
    return pw.pw_dir;
}

std::string ZOR_NormalizePath(const std::string& path) {
    if (path.empty()) return "";
    std::string full = path;
    if (full[0] != '/') {
        std::vector<char> cwd(4096);
        if (!getcwd(cwd.data(), cwd.size())) return "";
        full = ZOR_JoinPath(cwd.data(), full);
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos) next = full.size();
        std::string part = full.substr(pos, next - pos);
        if (part == "..") {
            // ".." at the root has nothing to remove and is dropped: "/../x" gives "/x", and
            // "/a/./b/../c" gives "/a/c". This works on text only, so a link before ".." is not
            // resolved.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}
