// Learned state of one directory (its block of the file-integrity state file)
// and its comparison with the directory's current listing.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_MemPool1.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "monitors/files/ZOR_KvlFimItemLine.h"

class ZOR_Directory;
class ZOR_Event;
class ZOR_KvlFimDigestPool;
class ZOR_KvlFimOwners;
class ZOR_KvlFimStateReader;
class ZOR_KvlMonitorFim;
class ZOR_ProcessLog;
struct tagZOR_DIR_ENTRY;

// One learned subdirectory or file; texts live in the item pool.
struct tagKVL_FIM_ITEM {
    char* name;
    char* owner;      // NULL when the line's owner was empty or "NA"
    char* signature;  // files: the learned digest text, "NA" included; subdirectories: NULL
    char* facts;      // what the attribute word leaves out (ZOR_FileFacts.h); NULL when not learned
    char* target;     // links: the learned target, encoded; NULL when not learned
    uint32_t kind;
    uint32_t attributes;
    uint64_t size;
    tagZOR_DATE_TIME creation;
    tagZOR_DATE_TIME modification;
    tagKVL_FIM_ITEM* next;
};

struct tagKVL_FIM_ITEM_LIST {
    tagKVL_FIM_ITEM* first;
    tagKVL_FIM_ITEM* last;
    uint32_t count;
};

// Adds one change (change type, description, expected, actual, object name);
// the monitor's type and name are the receiver's. 0 when the report refuses it.
using ZOR_KVL_ADD_CHANGE = std::function<int(uint32_t changeType, const char* description, const char* expectedValue,
                                             const char* actualValue, const char* objectName)>;

// What the comparison of a directory works with, the same for each
// directory of a verify: the monitor's flags and signature type, the run's
// stop event and pauses, where the changes go, the digest workers (none:
// one file at a time) and the process log (none: nothing logged).
struct tagKVL_FIM_VALIDATE {
    ZOR_KvlMonitorFim* monitor = nullptr;
    ZOR_Event* stop = nullptr;
    uint32_t itemPause = 0;
    uint32_t blockPause = 0;
    ZOR_KVL_ADD_CHANGE addChange;
    ZOR_KvlFimDigestPool* pool = nullptr;
    ZOR_ProcessLog* log = nullptr;
};

class ZOR_KvlFimDir : public ZOR_Object {
public:
    ZOR_KvlFimDir();
    ~ZOR_KvlFimDir() override;
    ZOR_KvlFimDir(const ZOR_KvlFimDir&) = delete;
    ZOR_KvlFimDir& operator=(const ZOR_KvlFimDir&) = delete;

    // Reads the next directory block of the state file, which must belong to
    // dirPath; the item lines of a large block are parsed on the workers.
    int LoadState(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t* err,
                  ZOR_KvlFimDigestPool* workers = nullptr);
    // Parses the block of dirPath ahead, when it is the next one, without
    // consuming or reporting anything; LoadState then takes it, and
    // WantsDigest tells which current files Validate will digest. 0 when the
    // next block is another one.
    int ReadAhead(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t monitorFlags,
                  ZOR_KvlFimDigestPool* workers = nullptr);
    // Digest callback of a listing (userData: this object after ReadAhead):
    // 1 for a file that Validate compares by digest.
    static int WantsDigest(const tagZOR_DIR_ENTRY* entry, void* userData);
    size_t GetDigestCount() const { return m_digestSizes.size(); }
    // Parse the rest of one item line (after its two leading fields) into a new item.
    int AddStateDir(const char* text, uint32_t* err);
    int AddStateFile(const char* text, uint32_t* err);

    // Compares with the current listing of the same directory and hands each
    // change to addChange (ZOR_KvlFimDirCompare). Digests that the listing
    // made are used; with a pool, the others of a run of files are computed
    // in parallel, and the changes still come in learned order. A digest that
    // fails (other than by the stop event) is "File Cannot Be Read", unless
    // the learn could not read the file either.
    int Validate(ZOR_Directory* current, const tagKVL_FIM_VALIDATE& context);

    tagKVL_FIM_ITEM_LIST* GetFileList() { return &m_files; }
    tagKVL_FIM_ITEM_LIST* GetDirList() { return &m_dirs; }
    uint64_t GetByteCount() const { return m_byteCount; }
    // 1 when a learned item of the block carries permission bits (a state
    // file written before they were learned has none).
    int HasPermissionBits() const;
    // Validate compares the permission bits only when they are known.
    void SetPermissionsKnown(bool known) { m_permissionsKnown = known; }
    // The current owners' names, for the ownership comparison (none: owners
    // are not compared).
    void SetOwners(ZOR_KvlFimOwners* owners) { m_owners = owners; }
    // Files whose learned digest is of another signature type than the
    // monitor's: they are not compared by digest.
    uint32_t GetOtherSignatureCount() const { return m_otherSignatures; }

private:
    // Takes one parsed item line into the pool (or reports why it failed).
    // text: what was parsed. With kept (text itself, kept by this object)
    // the item points into it, its fields ended in place, and into the
    // decoded texts of item, which must outlive this object too; without,
    // the texts are copied into the pool.
    int AddItem(const tagKVL_FIM_LINE& item, std::string_view text, std::string* kept, uint32_t* err);
    tagKVL_FIM_ITEM* NewItem(tagKVL_FIM_ITEM_LIST* list, uint32_t kind, uint32_t* err);
    char* CopyText(std::string_view text);

    tagKVL_FIM_ITEM_LIST m_files{};
    tagKVL_FIM_ITEM_LIST m_dirs{};
    ZOR_MemPool1 m_pool;
    uint64_t m_byteCount = 0;
    uint32_t m_otherSignatures = 0;
    bool m_permissionsKnown = true;
    ZOR_KvlFimOwners* m_owners = nullptr;

    // The block parsed by ReadAhead, and the learned size of each file name
    // that a digest will be compared with.
    std::string m_aheadPath;
    std::vector<tagKVL_FIM_LINE> m_ahead;
    std::unordered_map<std::string_view, uint64_t> m_digestSizes;
    // The lines of the loaded block, which its items point into.
    std::vector<std::string> m_texts;
    std::vector<tagKVL_FIM_LINE> m_parsed;
};
