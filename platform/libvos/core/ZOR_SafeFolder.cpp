#include "core/ZOR_SafeFolder.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's bound on links followed

bool OthersWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The parts of a path, the first last (to be taken from the back).
void PushParts(const std::string& path, std::vector<std::string>* todo) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    todo->insert(todo->end(), parts.rbegin(), parts.rend());
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& folder) {
    size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string CannotCheck(const std::string& folder) {
    return "cannot check the folder " + folder + ": " + strerror(errno);
}

// A folder on a root-only way: root's own, and written by others only when sticky, unless it is the last.
std::string RootOnlyFolder(const std::string& folder, const struct stat& st, bool last) {
    if (st.st_uid != 0) return "the folder " + folder + " is owned by another user";
    if (OthersWrite(st) && (last || !(st.st_mode & S_ISVTX)))
        return "the folder " + folder + " may be written by other users";
    return "";
}

}  // namespace

std::string ZOR_SafeFolder::LinkProblem(const std::string& dir) { return Walk(dir, false); }

std::string ZOR_SafeFolder::RootOnlyProblem(const std::string& dir) { return Walk(dir, true); }

std::string ZOR_SafeFolder::Walk(const std::string& dir, bool rootOnly) {
    std::string path = dir;
    if (path.empty() || path[0] != '/') {
        if (rootOnly) return "the folder " + dir + " is not an absolute path";
        char cwd[4096] = {};
        if (!getcwd(cwd, sizeof cwd)) return CannotCheck(".");
        path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> todo;
    PushParts(path, &todo);
    std::string at = "/";
    struct stat here {};
    if (lstat(at.c_str(), &here) != 0) return CannotCheck(at);
    if (rootOnly) {
        std::string problem = RootOnlyFolder(at, here, todo.empty());
        if (!problem.empty()) return problem;
    }
    int links = 0;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            at = Parent(at);
            if (lstat(at.c_str(), &here) != 0) return CannotCheck(at);
            continue;
        }
        std::string next = Join(at, part);
        struct stat st {};
        // A part that is missing or no folder leads nowhere: the write fails by itself.
        if (lstat(next.c_str(), &st) != 0) return rootOnly ? CannotCheck(next) : "";
        if (S_ISLNK(st.st_mode)) {
            if (rootOnly) return "the folder " + next + " is a symbolic link";
            if (OthersWrite(here) && st.st_uid != geteuid() && st.st_uid != here.st_uid)
                return "the folder " + next + " is a symbolic link of another user in a folder others may write";
            if (++links > kMaxLinks) return "too many symbolic links on the way to " + dir;
            std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
            ssize_t n = readlink(next.c_str(), target.data(), target.size());
            if (n < 0 || size_t(n) >= target.size()) return CannotCheck(next);
            std::string to(target.data(), size_t(n));
            PushParts(to, &todo);
            if (!to.empty() && to[0] == '/') {
                at.assign(1, '/');
                if (lstat(at.c_str(), &here) != 0) return CannotCheck(at);
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return rootOnly ? next + " is not a folder" : "";
        if (rootOnly) {
            std::string problem = RootOnlyFolder(next, st, todo.empty());
            if (!problem.empty()) return problem;
        }
        at = next;
        here = st;
    }
    return "";
}
