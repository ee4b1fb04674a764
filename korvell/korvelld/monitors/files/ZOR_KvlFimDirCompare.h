// The comparison of a directory's learned state with its current listing:
// learned subdirectories and files, matched by name, each change handed on
// in learned order, then what is new. Digests that the listing made are
// used; with a pool, the others of a run of files are computed in parallel.
#pragma once
#include "core/ZOR_Types.h"
#include "monitors/files/ZOR_KvlFimDir.h"

class ZOR_Directory;
class ZOR_KvlFimOwners;

class ZOR_KvlFimDirCompare {
public:
    // The learned lists; files of another signature type than the monitor's
    // are counted into *otherSignatures.
    ZOR_KvlFimDirCompare(tagKVL_FIM_ITEM* dirs, tagKVL_FIM_ITEM* files, bool permissionsKnown, ZOR_KvlFimOwners* owners,
                         uint32_t* otherSignatures)
        : m_dirs(dirs),
          m_files(files),
          m_permissionsKnown(permissionsKnown),
          m_owners(owners),
          m_otherSignatures(otherSignatures) {}

    // 0 when a change could not be handed on; 1 when done or stopped.
    int Run(ZOR_Directory* current, const tagKVL_FIM_VALIDATE& context);

private:
    tagKVL_FIM_ITEM* m_dirs;
    tagKVL_FIM_ITEM* m_files;
    bool m_permissionsKnown;
    ZOR_KvlFimOwners* m_owners;
    uint32_t* m_otherSignatures;
};
