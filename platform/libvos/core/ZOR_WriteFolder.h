// The folder of a file written for a user, opened once by the link rule of
// core/ZOR_SafeFolder: every entry is then made, renamed and removed relative
// to that open folder, so a path swapped after the check (a folder exchanged
// for a link) never leads a write elsewhere.
#pragma once
#include <sys/types.h>
#include <string>
#include <vector>
#include "core/ZOR_FdGuard.h"

class ZOR_WriteFolder {
public:
    ZOR_WriteFolder() = default;
    ZOR_WriteFolder(const ZOR_WriteFolder&) = delete;
    ZOR_WriteFolder& operator=(const ZOR_WriteFolder&) = delete;

    // The folder and the last part of path ("" for a path that names no file in a folder).
    static std::string FolderOf(const std::string& path);
    static std::string NameOf(const std::string& path);

    // Opens the folder of the file path; 0 with errno (EACCES with
    // GetRefusal when the link rule refuses a part, EINVAL for a path that
    // names no file).
    int OpenFor(const std::string& path);
    int Fd() const { return m_fd.Get(); }
    const std::string& GetRefusal() const { return m_refusal; }
    // A path of the entry name of the open folder that reaches it through
    // the descriptor, for a writer that opens a file by its name.
    std::string EntryPath(const std::string& name) const;

    // Creates "<prefix>.XXXXXX<suffix>" (six random letters or digits), never
    // a name that is there nor through a link; the descriptor (write only)
    // and *name, or -1 with errno.
    int CreateTemp(const std::string& prefix, const std::string& suffix, mode_t mode, std::string* name) const;
    // Renames from to to in the folder, over to or (replace false) never
    // over a name that is there (EEXIST then); errno as rename's.
    bool Move(const std::string& from, const std::string& to, bool replace) const;
    bool Remove(const std::string& name) const;
    // The names of the folder's entries (without "." and ".."); false when it cannot be read.
    bool List(std::vector<std::string>* names) const;
    void Sync() const;

private:
    ZOR_FdGuard m_fd;
    std::string m_refusal;
};
