// What the kernel tells of a server's connections: a server holds a
// connection from the moment it accepted it (one still in the listen queue
// is in no process), so a test can wait until it has them all.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// The established connections to the local TCP port that the process has accepted.
inline size_t AcceptedConnections(pid_t pid, uint16_t port) {
    std::set<std::string> inodes;
    for (const char* name : {"tcp", "tcp6"}) {
        std::ifstream table("/proc/" + std::to_string(pid) + "/net/" + name);
        std::string line;
        std::getline(table, line);  // the header
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (state != "01" || colon == std::string::npos) continue;  // 01: established
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert("socket:[" + inode + "]");
        }
    }
    size_t count = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        count += inodes.count(std::filesystem::read_symlink(fd.path(), linkError).string());
    }
    return count;
}
