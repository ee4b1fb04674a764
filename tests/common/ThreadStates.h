// What the kernel tells of this process's threads: for tests that must know
// another thread has got to its wait before they act.
#pragma once
#include <sys/syscall.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

// The thread of this process sleeps (state S), or has ended.
inline bool ThreadAsleepOrGone(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return true;
    size_t name = stat.rfind(')');  // the state follows the thread's name
    return name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] == 'S';
}

inline pid_t CurrentThreadId() { return pid_t(syscall(SYS_gettid)); }

// Every thread of this process but the caller sleeps.
inline bool OtherThreadsAsleep() {
    const pid_t self = CurrentThreadId();
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const pid_t tid = pid_t(std::stol(task.path().filename().string()));
        if (tid != self && !ThreadAsleepOrGone(tid)) return false;
    }
    return true;
}
