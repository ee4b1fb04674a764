// What the kernel tells of a server's sockets: a server holds a connection
// from the moment it accepted it (one still in the listen queue is in no
// process), so a test can wait until it has taken all it was sent.
#pragma once
#include <sys/types.h>
#include <filesystem>
#include <set>
#include <string>

// The sockets the process holds, as their links read ("socket:[inode]").
inline std::set<std::string> SocketsOf(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        std::string link = std::filesystem::read_symlink(fd.path(), linkError).string();
        if (link.rfind("socket:", 0) == 0) sockets.insert(link);
    }
    return sockets;
}

// The sockets the process holds that it did not hold in before: the
// connections it accepted since, when it opens no other.
inline size_t NewSockets(pid_t pid, const std::set<std::string>& before) {
    size_t count = 0;
    for (const std::string& socket : SocketsOf(pid)) count += before.count(socket) == 0;
    return count;
}
