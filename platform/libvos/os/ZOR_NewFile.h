// A file written under a new name beside its target, then renamed into place:
// Create opens the target's folder once (core/ZOR_WriteFolder) and makes
// "<target>.XXXXXX<suffix>" (six random letters or digits) in it with
// O_CREAT|O_EXCL|O_NOFOLLOW, so it is never a file or link that was there;
// Commit syncs it and renames it over the target in that same folder. A link
// at the target is then replaced, never followed; a folder on the way that is
// a link another user planted in a folder others may write is refused
// (core/ZOR_SafeFolder), and a path swapped after that check leads nowhere. A
// regular file that is replaced passes on no more permission than it had: the
// new file takes the mode asked for, less what the old one denied. Without a
// commit the new file is removed.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <string>
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_WriteFolder.h"

class ZOR_NewFile {
public:
    explicit ZOR_NewFile(std::string target, std::string suffix = ".part");
    ~ZOR_NewFile();
    ZOR_NewFile(const ZOR_NewFile&) = delete;
    ZOR_NewFile& operator=(const ZOR_NewFile&) = delete;

    // mode as open applies it (less the umask); 0 with errno on failure
    // (EACCES with GetRefusal for a folder that leads elsewhere).
    int Create(mode_t mode = 0666);
    // Why Create refused the folder ("" otherwise).
    const std::string& GetRefusal() const { return m_folder.GetRefusal(); }
    int Fd() const { return m_fd.Get(); }
    // The new file's path through the open folder, for a writer that opens it by name.
    const std::string& GetTempPath() const { return m_path; }
    const std::string& GetTarget() const { return m_target; }
    // All of the bytes; 0 with errno on failure.
    int Write(const void* data, size_t len);
    // Closes the descriptor (without a sync), for a writer that opens the
    // new file by its name; 0 with errno when the close fails.
    int CloseFd();
    // Synced (while the descriptor is open), closed and renamed over the
    // target, the folder synced; 0 with errno on failure (the new file is gone).
    int Commit();
    // The same, but never over a target that is there: 0 with errno EEXIST then.
    int CommitNew();

private:
    int Finish(bool replace);
    // The new file's mode less what the file it replaces denied.
    bool NarrowMode();

    std::string m_target;
    std::string m_suffix;
    ZOR_WriteFolder m_folder;
    std::string m_name;      // the target's name in the folder
    std::string m_tempName;  // the new file's
    std::string m_path;
    ZOR_FdGuard m_fd;
    mode_t m_keepMask = 0777;  // the permission bits of the file it replaces
    bool m_done = false;
};
