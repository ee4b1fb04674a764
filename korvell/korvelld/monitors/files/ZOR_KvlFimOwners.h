// The owners of the files of one file-integrity run, "user:group" as the
// state file and the changes hold them, looked up once per uid and gid.
// Used on the task's thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

class ZOR_KvlFimOwners {
public:
    // "user:group"; each name "#<id>" when its id has none.
    const std::string& Text(uint32_t uid, uint32_t gid) { return Find(uid, gid).text; }
    // The same, encoded for a state line. The references stay valid until Clear.
    const std::string& Encoded(uint32_t uid, uint32_t gid) { return Find(uid, gid).encoded; }
    void Clear() { m_names.clear(); }

    // 1 when a learned owner differs from the current one, by their names
    // (state files written before the ids were kept). An owner learned
    // without its group (before groups were kept) is compared by its user
    // only, and a learned "Unknown" (before nameless ids were written as
    // numbers) matches any id without a name.
    static int IsChanged(const char* learned, const std::string& current);
    // The same by the learned ids; learned: the owner text learned with them.
    static int IsIdChanged(const char* learned, uint32_t learnedUid, uint32_t learnedGid, uint32_t uid, uint32_t gid);

private:
    struct tagNAMES {
        std::string text;
        std::string encoded;
    };
    const tagNAMES& Find(uint32_t uid, uint32_t gid);

    std::unordered_map<uint64_t, tagNAMES> m_names;
};
