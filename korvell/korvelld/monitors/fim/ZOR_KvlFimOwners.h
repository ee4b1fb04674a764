// The owners of the files of one file-integrity run, "user:group" as the
// state file and the changes hold them, looked up once per uid and gid.
// Used on the task's thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

class ZOR_KvlFimOwners {
public:
    // "user:group"; each name "Unknown" when its id has none.
    const std::string& Text(uint32_t uid, uint32_t gid) { return Find(uid, gid).text; }
    // The same, encoded for a state line. The references stay valid until Clear.
    const std::string& Encoded(uint32_t uid, uint32_t gid) { return Find(uid, gid).encoded; }
    void Clear() { m_names.clear(); }

    // 1 when a learned owner differs from the current one. An owner learned
    // without its group (a state file written before groups were kept) is
    // compared by its user only.
    static int IsChanged(const char* learned, const std::string& current);

private:
    struct tagNAMES {
        std::string text;
        std::string encoded;
    };
    const tagNAMES& Find(uint32_t uid, uint32_t gid);

    std::unordered_map<uint64_t, tagNAMES> m_names;
};
