/*
 * Resolves a folder's path one part at a time and stops at the first part that breaks the chosen
 * rule. The public calls all go through Walk, which keeps the parts still to visit on a stack,
 * together with a descriptor of the folder reached so far, its stat data and its path as text for
 * messages. A followed link puts the parts of its target on that stack, so they are judged like
 * the rest. Under the link rule a part that is missing or is no folder gives -1 and errno without
 * a problem text.
 */
#include "core/ZOR_SafeFolder.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>
#include "core/ZOR_FdGuard.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's bound on links followed

// Write permission for the group counts too: 0775 is true here, 0755 false.
bool OthersWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The parts of a path, the first last (to be taken from the back).
void PushParts(const std::string& path, std::vector<std::string>* todo) {
    std::vector<std::string> parts;
    // Empty parts are dropped: "/a//b" gives a and b, which go on the stack as b, a.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // Added on top of what is left: with c still to do, a link to a/b makes the stack c, b, a, and
    // a comes next.
    todo->insert(todo->end(), parts.rbegin(), parts.rend());
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A part opened as it is: a link stays a link (O_PATH without following).
int OpenPart(int at, const char* name) { return openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC); }

std::string Parent(const std::string& folder) {
    size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Reads errno, so it must run before another call can change it; Refuse sets errno only after this
// text is built.
std::string CannotCheck(const std::string& folder) {
    return "cannot check the folder " + folder + ": " + strerror(errno);
}

// A folder on a root-only way: root's own, and written by others only when sticky, unless it is the last.
std::string RootOnlyFolder(const std::string& folder, const struct stat& st, bool last) {
    if (st.st_uid != 0) return "the folder " + folder + " is owned by another user";
    // A folder with mode 1777 passes on the way, since the sticky bit keeps users from renaming or
    // removing entries of others, but it is refused as the last one.
    if (OthersWrite(st) && (last || !(st.st_mode & S_ISVTX)))
        return "the folder " + folder + " may be written by other users";
    return "";
}

// The problem found, with the descriptor given up; -1 with errno.
int Refuse(std::string* problem, std::string why, int error) {
    *problem = std::move(why);
    errno = error;
    return -1;
}

}  // namespace

// A missing part also gives "", so an empty answer does not prove that the folder exists.
std::string ZOR_SafeFolder::LinkProblem(const std::string& dir) {
    std::string problem;
    ZOR_FdGuard fd(Walk(dir, false, &problem));
    return problem;
}

std::string ZOR_SafeFolder::RootOnlyProblem(const std::string& dir) {
    std::string problem;
    ZOR_FdGuard fd(Walk(dir, true, &problem));
    return problem;
}

int ZOR_SafeFolder::OpenByLinkRule(const std::string& dir, std::string* problem) {
    std::string why;
    // Walk writes through the pointer without testing it, so a null one is replaced by a local
    // text.
    if (!problem) problem = &why;
    problem->clear();
    ZOR_FdGuard walked(Walk(dir, false, problem));
    if (walked.Get() < 0) return -1;
    // A descriptor that also syncs and lists; the walked one where the folder may not be read.
    int fd = openat(walked.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : walked.Release();
}

int ZOR_SafeFolder::Walk(const std::string& dir, bool rootOnly, std::string* problem) {
    std::string path = dir;
    if (path.empty() || path[0] != '/') {
        if (rootOnly) return Refuse(problem, "the folder " + dir + " is not an absolute path", EACCES);
        char cwd[4096] = {};
        if (!getcwd(cwd, sizeof cwd)) return Refuse(problem, CannotCheck("."), EACCES);
        // The folders above the current one are walked as well, so a relative path is checked from
        // the root down. An empty dir becomes the current folder.
        path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> todo;
    PushParts(path, &todo);
    std::string at = "/";
    ZOR_FdGuard here(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat hereStat {};
    if (here.Get() < 0 || fstat(here.Get(), &hereStat) != 0) return Refuse(problem, CannotCheck(at), EACCES);
    if (rootOnly) {
        // The loop sees only the parts below the root, so the root is judged here; for "/" the
        // stack is empty and it counts as the last folder.
        std::string found = RootOnlyFolder(at, hereStat, todo.empty());
        if (!found.empty()) return Refuse(problem, found, EACCES);
    }
    int links = 0;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            here.Reset(openat(here.Get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // The text in at holds no link names, so cutting its last part names the folder that
            // the kernel's ".." reaches.
            at = Parent(at);
            if (here.Get() < 0 || fstat(here.Get(), &hereStat) != 0) return Refuse(problem, CannotCheck(at), EACCES);
            continue;
        }
        std::string next = Join(at, part);
        ZOR_FdGuard item(OpenPart(here.Get(), part.c_str()));
        struct stat st {};
        // A part that is missing leads nowhere: the write fails by itself.
        if (item.Get() < 0 || fstat(item.Get(), &st) != 0) {
            if (rootOnly) return Refuse(problem, CannotCheck(next), EACCES);
            return -1;
        }
        if (S_ISLNK(st.st_mode)) {
            if (rootOnly) return Refuse(problem, "the folder " + next + " is a symbolic link", EACCES);
            // hereStat is the folder that holds the link. In a root-owned folder of mode 1777, a
            // writer with uid 1000 follows links of uid 0 and 1000, but not one of uid 1001.
            if (OthersWrite(hereStat) && st.st_uid != geteuid() && st.st_uid != hereStat.st_uid)
                return Refuse(problem,
                              "the folder " + next + " is a symbolic link of another user in a folder others may write",
                              EACCES);
            // The 41st link is refused, which also ends a circle of links.
            if (++links > kMaxLinks) return Refuse(problem, "too many symbolic links on the way to " + dir, ELOOP);
            // The target of the very link that was judged, not of one put in its place since.
            std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
            ssize_t n = readlinkat(item.Get(), "", target.data(), target.size());
            // A full buffer means that the target may be cut off. For a target of 6 characters the
            // buffer has 7, and n is 6.
            if (n < 0 || size_t(n) >= target.size()) return Refuse(problem, CannotCheck(next), EACCES);
            std::string to(target.data(), size_t(n));
            PushParts(to, &todo);
            // An absolute target starts again at the root. For a relative one here and at stay as
            // they are, since it counts from the folder that holds the link.
            if (!to.empty() && to[0] == '/') {
                at.assign(1, '/');
                here.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (here.Get() < 0 || fstat(here.Get(), &hereStat) != 0)
                    return Refuse(problem, CannotCheck(at), EACCES);
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (rootOnly) return Refuse(problem, next + " is not a folder", EACCES);
            errno = ENOTDIR;
            return -1;
        }
        if (rootOnly) {
            std::string found = RootOnlyFolder(next, st, todo.empty());
            if (!found.empty()) return Refuse(problem, found, EACCES);
        }
        // These three change together: the next part is opened from here, and a link found there
        // is judged by hereStat.
        at = next;
        here.Reset(item.Release());
        hereStat = st;
    }
    return here.Release();
}
