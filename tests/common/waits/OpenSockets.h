// What the kernel tells of a server's sockets: a server holds a connection
// from the moment it accepted it (one still in the listen queue is in no
// process), so a test can wait until it has taken all it was sent.
#pragma once
#include <sys/types.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

// The bytes that came to the process's TCP sockets and are not read yet
// (the receive queues of /proc/net/tcp and tcp6).
inline size_t UnreadBytes(pid_t pid) {
    const std::set<std::string> sockets = SocketsOf(pid);
    size_t unread = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
                continue;
            if (sockets.count("socket:[" + inode + "]") == 0) continue;
            size_t colon = queues.find(':');
            if (colon != std::string::npos) unread += std::stoul(queues.substr(colon + 1), nullptr, 16);
        }
    }
    return unread;
}
