// Whether a file may be written in a folder without another user leading the
// write elsewhere. Both rules walk the folder's path from the root, one part
// at a time, as the kernel resolves it, each part opened relative to the
// folder before it and never through a link unless the rule lets it, and name
// the part that stands in the way.
//  - Links (every writer): a symbolic link on the way that another user owns,
//    in a folder that others may write, is refused, whatever the host's
//    protected_symlinks setting: whoever may write that folder may have
//    planted it. A link of the writer's own or of the folder's owner is followed.
//  - RootOnly (a root process that writes where only root may): no link on
//    the way at all, every folder root's own, one that others may write only
//    when it is sticky (as /tmp), and the last folder root's alone.
#pragma once
#include <string>

class ZOR_SafeFolder {
public:
    // "" when nothing stands in the way; else the reason.
    static std::string LinkProblem(const std::string& dir);
    static std::string RootOnlyProblem(const std::string& dir);
    // The folder opened by the link rule: its descriptor, which names the
    // folder that was checked whatever later happens to its path; -1 with
    // errno (EACCES and *problem when the rule refuses a part).
    static int OpenByLinkRule(const std::string& dir, std::string* problem);

private:
    static int Walk(const std::string& dir, bool rootOnly, std::string* problem);
};
