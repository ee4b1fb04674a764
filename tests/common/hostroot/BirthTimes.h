// Birth times as the file system keeps them: no file owner can set one, so a
// test that needs another creation time makes the file anew.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include "waits/WaitUntil.h"

// The birth time of path (links not followed); 0 where the file system gives none.
inline time_t BirthTimeOf(const std::string& path) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return static_cast<time_t>(sx.stx_btime.tv_sec);
}

// Puts a new file with the same contents, mode and times in place of the file
// at path, born in a later second than it: its new birth time, or 0 when the
// file system gives none (or it could not be made).
inline time_t RenewBirthTime(const std::string& path) {
    const time_t born = BirthTimeOf(path);
    struct stat st {};
    if (!born || lstat(path.c_str(), &st) != 0) return 0;
    if (!WaitUntil([born] { return time(nullptr) > born; }, 3000, 20)) return 0;
    std::string data;
    {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string fresh = path + ".renewed";
    std::ofstream(fresh, std::ios::binary | std::ios::trunc) << data;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (chmod(fresh.c_str(), st.st_mode & 07777) != 0 || utimensat(AT_FDCWD, fresh.c_str(), times, 0) != 0 ||
        rename(fresh.c_str(), path.c_str()) != 0)
        return 0;
    return BirthTimeOf(path);
}
