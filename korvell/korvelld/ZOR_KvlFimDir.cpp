/*
 * Compares the learned state of one directory with its current listing and hands the differences
 * to a callback. LoadState reads a header record and its item records; AddStateDir and
 * AddStateFile turn these into pool-owned items in m_dirs and m_files. Validate matches the items
 * by name against the lists of a ZOR_Directory: a learned item without a match is missing, a
 * listed entry left unclaimed is new. ValidateFiles also compares digest, size, attributes and
 * dates of matched files, as the monitor's flags ask. LoadState must have succeeded first, since a
 * failed load can leave a half-filled item in a list.
 */
#include "ZOR_KvlFimDir.h"
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include "ZOR_Directory.h"
#include "ZOR_ErrorCodes.h"
#include "ZOR_KvlFimDigestPool.h"
#include "ZOR_KvlFimStateReader.h"
#include "ZOR_KvlMonitorFim.h"
#include "ZOR_KvlTypes.h"
#include "ZOR_ProcessLog.h"
#include "ZOR_Report.h"
#include "ZOR_ShortName.h"
#include "ZOR_StringStor.h"
#include "ZOR_Sync.h"
#include "ZOR_Token.h"
#include "libixo.h"

namespace {

// Files whose digests are computed together in full-speed mode.
constexpr size_t kDigestWindow = 1024;

const char* const kBlankTab = " \t";

// The next blank-delimited field as a 32-bit number.
int ReadNumber(const std::string& text, size_t* pos, unsigned long* value) {
    std::string field;
    if (!ZOR_GetToken(text, pos, kBlankTab, field)) return 0;
    *value = strtoul(field.c_str(), nullptr, 10);
    // Only a missing field fails. strtoul gives 0 for text that does not start with a number, and
    // that still counts as read.
    return 1;
}

// The test for the end of the text must come first: strchr also finds the terminating zero of
// chars, so without it the loop would run past the end.
void SkipChars(const char* text, uint32_t* pos, const char* chars) {
    while (text[*pos] && strchr(chars, text[*pos])) ++*pos;
}

// "'<owner>'" at *pos: the text between the two quotes.
int ReadQuoted(const char* text, uint32_t* pos, std::string* out) {
    // With 'bob' starting at position 5, out becomes bob and *pos becomes 10, just after the
    // closing quote. On failure both are left as they were.
    if (text[*pos] != '\'') return 0;
    const char* start = text + *pos + 1;
    const char* end = strchr(start, '\'');
    if (!end) return 0;
    out->assign(start, static_cast<size_t>(end - start));
    *pos = static_cast<uint32_t>(end + 1 - text);
    return 1;
}

// The directory's path with one trailing "/" removed, as object names start.
std::string ObjectBase(ZOR_Directory* dir) {
    // Callers add "/" and a name, so "/etc/" must become "/etc", and the root "/" becomes an empty
    // string that still gives "/name".
    std::string base = dir->GetFullPath();
    if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
    return base;
}

std::string DateText(const tagZOR_DATE_TIME* dt) {
    char text[64] = {};
    ZOR_FormatDateTimeString(dt, text, sizeof text);
    return text;
}

using NameIndex = std::unordered_map<std::string_view, uint32_t>;

// The keys are views into the names of the list, so the list must outlive the index and must not
// change while it is used. If a name occurs twice, emplace keeps the first position.
NameIndex IndexByName(const tagZOR_DIR_LIST& list) {
    NameIndex index;
    index.reserve(list.size());
    for (uint32_t i = 0; i < list.size(); ++i) index.emplace(list[i].name, i);
    return index;
}

// An entry can be claimed once: when the state holds the same name twice, the second item finds it
// taken and counts as missing. The caller sets the taken mark, and *pos is written only on
// success.
int Find(const NameIndex& index, const char* name, const std::vector<char>& taken, uint32_t* pos) {
    auto it = index.find(std::string_view(name));
    if (it == index.end() || taken[it->second]) return 0;
    *pos = it->second;
    return 1;
}

}  // namespace

ZOR_KvlFimDir::ZOR_KvlFimDir() { m_valid = 1; }

// Items and their texts live in the pool and go with it. No destructor is run for an item, so its
// type must not come to own memory of its own, such as a std::string.
ZOR_KvlFimDir::~ZOR_KvlFimDir() { m_pool.ClearAll(); }

// Appends at the tail, so a list keeps the order of the state file. The item is linked before its
// fields are read, which is why a caller that fails later leaves it in the list without a name.
tagKVL_FIM_ITEM* ZOR_KvlFimDir::NewItem(tagKVL_FIM_ITEM_LIST* list, uint32_t kind, uint32_t* err) {
    void* block = m_pool.AllocBuffer(sizeof(tagKVL_FIM_ITEM));
    if (!block) {
        if (err) *err = ZOR_ERR_ALLOC;
        return nullptr;
    }
    tagKVL_FIM_ITEM* item = new (block) tagKVL_FIM_ITEM{};
    item->kind = kind;
    if (list->last) list->last->next = item;
    else list->first = item;
    list->last = item;
    ++list->count;
    return item;
}

// Copies the terminating zero too, hence size + 1. The result belongs to the pool and must not be
// freed singly; null means that the pool gave no memory.
char* ZOR_KvlFimDir::CopyText(const std::string& text) {
    char* copy = static_cast<char*>(m_pool.AllocBuffer(static_cast<uint32_t>(text.size() + 1)));
    if (!copy) return nullptr;
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Reads year, month and day, then hour, minute and second, and moves *pos past what it took, so
// two calls in a row read the creation and the modification date. For the time, 14:05:07 gives 14,
// 5 and 7, since atol reads leading zeros as decimal. If a field is missing it returns 0, with the
// earlier fields already stored.
int ZOR_KvlFimDir::ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime) {
    if (!text || !pos || !dateTime) return 0;
    *dateTime = tagZOR_DATE_TIME{};
    char field[256];
    int16_t* dateFields[] = {&dateTime->date.year, &dateTime->date.month, &dateTime->date.day};
    for (int16_t* f : dateFields) {
        if (!ZOR_GetToken(text, pos, " /", field, sizeof field)) return 0;
        *f = static_cast<int16_t>(atol(field));
    }
    int16_t* timeFields[] = {&dateTime->time.hour, &dateTime->time.minute, &dateTime->time.second};
    for (int16_t* f : timeFields) {
        if (!ZOR_GetToken(text, pos, " :", field, sizeof field)) return 0;
        *f = static_cast<int16_t>(atol(field));
    }
    return 1;
}

// Compares down to the second, which is the finest unit that ParseDateTime reads from the state.
int ZOR_KvlFimDir::IsEqualDateTime(const tagZOR_DATE_TIME* a, const tagZOR_DATE_TIME* b) {
    return a->date.year == b->date.year && a->date.month == b->date.month && a->date.day == b->date.day &&
           a->time.hour == b->time.hour && a->time.minute == b->time.minute && a->time.second == b->time.second;
}

// Takes exactly one directory from the reader: the header gives the record type, the number of
// items and the path, and that many item lines follow. *err is written only when an item cannot be
// allocated; for other failures the return value 0 is the only sign to the caller.
int ZOR_KvlFimDir::LoadState(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t* err) {
    if (!file || !dirPath) return 0;
    if (!m_pool.Init()) return 0;
    std::string line;
    if (!file->GetNextString(line)) return 0;
    size_t pos = 0;
    unsigned long value = 0;
    if (!ReadNumber(line, &pos, &value)) return 0;
    if (value != KVL_FIM_RECORD_DIR) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: object type mismatch: expected %lu, actual %lu", 1ul,
                   value);
        return 0;
    }
    unsigned long count = 0;
    if (!ReadNumber(line, &pos, &count)) return 0;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // The path is the whole rest of the line, so it may hold blanks. substr throws when it starts
    // past the end, so the position is capped at the line's size, which gives an empty path and
    // then the mismatch below.
    std::string path = ZOR_DecodeToken(line.substr(pos < line.size() ? pos : line.size()));
    // An exact comparison: a trailing "/" on one side only is already a mismatch.
    if (path != dirPath) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: input directory mismatch");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Expected: %s", dirPath);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Actual: %s", path.c_str());
        return 0;
    }
    // The header's count alone ends the loop, so after a full load the reader stands behind this
    // directory's last item. A count of 0 is valid and leaves both lists empty.
    for (unsigned long i = 0; i < count; ++i) {
        if (!file->GetNextString(line)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: Cannot read FIM state data for directory - %s",
                       dirPath);
            return 0;
        }
        pos = 0;
        if (!ReadNumber(line, &pos, &value)) return 0;
        if (value != KVL_FIM_RECORD_ITEM) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: object type mismatch: expected %lu, actual %lu",
                       0ul, value);
            return 0;
        }
        unsigned long kind = 0;
        if (!ReadNumber(line, &pos, &kind)) return 0;
        // Points into the buffer of line, so it is good only until the next GetNextString; the Add
        // methods copy what they keep.
        const char* rest = line.c_str() + pos;
        int added = 0;
        if (kind == KVL_FIM_ITEM_DIR) added = AddStateDir(rest, err);
        else if (kind == KVL_FIM_ITEM_FILE) added = AddStateFile(rest, err);
        else {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: unsupported FIM state item type %lu", kind);
            return 0;
        }
        if (!added) return 0;
    }
    return 1;
}

// Reads attributes, two dates, the quoted owner and the name, in this order.
int ZOR_KvlFimDir::AddStateDir(const char* text, uint32_t* err) {
    if (!text) return 0;
    tagKVL_FIM_ITEM* item = NewItem(&m_dirs, KVL_FIM_ITEM_DIR, err);
    if (!item) return 0;
    std::string line = text;
    size_t fieldPos = 0;
    unsigned long attributes = 0;
    if (!ReadNumber(line, &fieldPos, &attributes)) return 0;
    item->attributes = static_cast<uint32_t>(attributes);
    // line and text hold the same characters, so an offset found in one is valid in the other. The
    // number comes from the string and the rest is parsed from the plain text.
    uint32_t pos = static_cast<uint32_t>(fieldPos);
    if (!ParseDateTime(text, &pos, &item->creation) || !ParseDateTime(text, &pos, &item->modification)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid FIM data file format");
        return 0;
    }
    SkipChars(text, &pos, kBlankTab);
    std::string owner;
    if (!ReadQuoted(text, &pos, &owner)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateDir: Invalid FIM data file format");
        return 0;
    }
    owner = ZOR_DecodeToken(owner);
    // An empty owner or "NA" allocates nothing and leaves item->owner as NewItem set it.
    if (!owner.empty() && owner != "NA") {
        item->owner = CopyText(owner);
        if (!item->owner) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateDir: cannot alloc user name buffer (%ld bytes)",
                       static_cast<long>(owner.size() + 1));
            return 0;
        }
    }
    SkipChars(text, &pos, kBlankTab);
    if (!text[pos]) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateDir: Invalid FIM data file format");
        return 0;
    }
    // The name comes last and takes the rest of the line, so blanks in it need no quotes.
    std::string name = ZOR_DecodeToken(text + pos);
    item->name = CopyText(name);
    if (!item->name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateDir: cannot alloc dir name buffer (%ld bytes)",
                   static_cast<long>(name.size() + 1));
        return 0;
    }
    return 1;
}

// Differs from AddStateDir in two fields: the size comes before the attributes, and the signature
// stands between owner and name.
int ZOR_KvlFimDir::AddStateFile(const char* text, uint32_t* err) {
    if (!text) return 0;
    tagKVL_FIM_ITEM* item = NewItem(&m_files, KVL_FIM_ITEM_FILE, err);
    if (!item) return 0;
    std::string line = text;
    size_t fieldPos = 0;
    std::string field;
    if (!ZOR_GetToken(line, &fieldPos, kBlankTab, field)) return 0;
    // Read with strtoull instead of ReadNumber because the size is kept as 64 bits. Each size is
    // also added to m_byteCount, the running total over the learned files.
    item->size = strtoull(field.c_str(), nullptr, 10);
    m_byteCount += item->size;
    unsigned long attributes = 0;
    if (!ReadNumber(line, &fieldPos, &attributes)) return 0;
    item->attributes = static_cast<uint32_t>(attributes);
    uint32_t pos = static_cast<uint32_t>(fieldPos);
    if (!ParseDateTime(text, &pos, &item->creation) || !ParseDateTime(text, &pos, &item->modification)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid FIM data file format");
        return 0;
    }
    SkipChars(text, &pos, kBlankTab);
    std::string owner;
    if (!ReadQuoted(text, &pos, &owner)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: Invalid FIM data file format");
        return 0;
    }
    owner = ZOR_DecodeToken(owner);
    if (!owner.empty() && owner != "NA") {
        item->owner = CopyText(owner);
        if (!item->owner) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: cannot alloc user name buffer (%ld bytes)",
                       static_cast<long>(owner.size() + 1));
            return 0;
        }
    }
    // Goes back to the offset in line, since the signature is taken as a blank-delimited token
    // from the string. It is stored as it stands, without decoding, and ValidateFiles later
    // compares it character by character.
    fieldPos = pos;
    std::string signature;
    if (!ZOR_GetToken(line, &fieldPos, kBlankTab, signature)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: Invalid FIM data file format");
        return 0;
    }
    item->signature = CopyText(signature);
    if (!item->signature) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: cannot alloc sig string buffer (%ld bytes)",
                   static_cast<long>(signature.size() + 1));
        return 0;
    }
    pos = static_cast<uint32_t>(fieldPos);
    SkipChars(text, &pos, kBlankTab);
    if (!text[pos]) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: Invalid FIM data file format");
        return 0;
    }
    std::string name = ZOR_DecodeToken(text + pos);
    item->name = CopyText(name);
    if (!item->name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::AddStateFile: cannot alloc file name buffer (%ld bytes)",
                   static_cast<long>(name.size() + 1));
        return 0;
    }
    return 1;
}

// Returns 0 when a needed argument is absent or the callback refuses a change. A stop is no
// failure: it returns 1 with the changes found so far.
int ZOR_KvlFimDir::Validate(ZOR_Directory* current, ZOR_KvlMonitorFim* monitor, ZOR_Event* stop,
                            uint32_t itemPause, uint32_t blockPause, const ZOR_KVL_ADD_CHANGE& addChange,
                            uint32_t* err, ZOR_KvlFimDigestPool* pool, ZOR_ProcessLog* log) {
    (void)err;
    if (!current || !monitor || !stop || !addChange) return 0;
    const uint32_t flags = monitor->GetMonitorFlags();
    const std::string base = ObjectBase(current);
    auto add = [&](uint32_t type, const char* description, const char* expected, const char* actual,
                   const char* name) {
        std::string object = base + "/" + name;
        if (addChange(type, description, expected, actual, object.c_str())) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::Validate: cannot add change to the report");
        return 0;
    };

    // 1. Learned subdirectories.
    tagZOR_DIR_LIST& dirs = *current->GetDirList();
    // One mark per listed entry, set when a learned item claims it. What is still 0 after the
    // learned items are through is new, so the learned pass must come first.
    std::vector<char> dirTaken(dirs.size(), 0);
    {
        NameIndex index = IndexByName(dirs);
        for (tagKVL_FIM_ITEM* item = m_dirs.first; item; item = item->next) {
            if (stop->Wait(itemPause) == ZOR_WAIT_OBJECT) break;
            uint32_t at = 0;
            if (Find(index, item->name, dirTaken, &at)) {
                // Set whatever the flags say, since the next step needs the marks even when
                // missing entries are not reported.
                dirTaken[at] = 1;
                continue;
            }
            if ((flags & KVL_CHANGE_MISSING) && !add(KVL_CHANGE_MISSING, "Directory is Missing", nullptr, nullptr,
                                                     item->name))
                return 0;
        }
    }
    // 2. Subdirectories that are new.
    if (flags & KVL_CHANGE_NEW) {
        for (uint32_t i = 0; i < dirs.size(); ++i) {
            if (dirTaken[i]) continue;
            // The wait comes before the report. If the stop event ended the first step early and
            // is still set, this loop ends here before it calls a directory new that was merely
            // not reached.
            if (stop->Wait(itemPause) == ZOR_WAIT_OBJECT) break;
            if (!add(KVL_CHANGE_NEW, "Unexpected Directory Detected", nullptr, nullptr, dirs[i].name.c_str()))
                return 0;
        }
    }
    // 3. Learned files.
    tagZOR_DIR_LIST& files = *current->GetFileList();
    std::vector<char> fileTaken(files.size(), 0);
    int stopped = 0;
    int ok = ValidateFiles(current, monitor, stop, itemPause, blockPause, addChange, pool, log, &fileTaken,
                           &stopped);
    if (!ok) return 0;
    // After a stop the marks in fileTaken are incomplete, and going on would report files that
    // were learned as unexpected.
    if (stopped) return 1;
    // 4. Files that are new.
    if (stop->IsSet()) return 1;
    if (flags & KVL_CHANGE_NEW) {
        for (uint32_t i = 0; i < files.size(); ++i) {
            if (fileTaken[i]) continue;
            if (!add(KVL_CHANGE_NEW, "Unexpected File Detected", nullptr, nullptr, files[i].name.c_str())) return 0;
        }
    }
    return 1;
}

// Works in rounds: match a window of learned files, compute the digests it needs, then report in
// the learned order. *stopped tells an early end by the stop event apart from a full pass, as both
// return 1.
int ZOR_KvlFimDir::ValidateFiles(ZOR_Directory* current, ZOR_KvlMonitorFim* monitor, ZOR_Event* stop,
                                 uint32_t itemPause, uint32_t blockPause, const ZOR_KVL_ADD_CHANGE& addChange,
                                 ZOR_KvlFimDigestPool* pool, ZOR_ProcessLog* log, std::vector<char>* taken,
                                 int* stopped) {
    const uint32_t flags = monitor->GetMonitorFlags();
    const uint32_t sigType = monitor->GetSignatureType();
    const std::string base = ObjectBase(current);
    tagZOR_DIR_LIST& files = *current->GetFileList();
    NameIndex index = IndexByName(files);
    // An item pause asks for slow, even work, so the pool is used only when there is none.
    const bool parallel = pool && itemPause == 0;

    struct Match {
        tagKVL_FIM_ITEM* item;
        int found;
        uint32_t at;
        // An index and not a pointer, because batch may move its entries as it grows.
        int digest;  // index into the batch, -1 when none is needed
    };
    std::vector<Match> window;
    std::vector<tagKVL_FIM_DIGEST> batch;
    char expected[64];
    char actual[64];

    tagKVL_FIM_ITEM* next = m_files.first;
    while (next) {
        // Match a window of learned files and gather the digests it needs.
        window.clear();
        batch.clear();
        // A window of 1 makes the slow mode handle each file fully before the next, so the item
        // pause falls between the files. With the pool, 2500 learned files make windows of 1024,
        // 1024 and 452.
        const size_t windowSize = parallel ? kDigestWindow : 1;
        for (; next && window.size() < windowSize; next = next->next) {
            Match m{next, 0, 0, -1};
            m.found = Find(index, next->name, *taken, &m.at);
            if (m.found) {
                (*taken)[m.at] = 1;  // names are unique in a listing
                const tagZOR_DIR_ENTRY& e = files[m.at];
                // A digest is needed only when the sizes agree and are not 0. Learned 100 and now
                // 100 needs one; learned 100 and now 120 is a change already, reported by the size
                // test further down; 0 and 0 leaves nothing to compare.
                if ((flags & KVL_CHANGE_CONTENTS) && e.size != 0 && e.size == next->size) {
                    m.digest = static_cast<int>(batch.size());
                    tagKVL_FIM_DIGEST d;
                    d.path = base + "/" + e.name;
                    d.size = e.size;
                    d.isLink = e.isLink;
                    d.isRegular = e.type == ZOR_ENTRY_FILE;
                    batch.push_back(std::move(d));
                }
            }
            window.push_back(m);
        }
        // Fills the results in place, so the indexes kept in the window stay right although the
        // pool starts with the largest file. An empty batch returns at once.
        if (parallel) pool->Run(batch, sigType, blockPause, stop);

        for (size_t w = 0; w < window.size(); ++w) {
            Match& m = window[w];
            if (stop->Wait(itemPause) == ZOR_WAIT_OBJECT) {
                // Files not reached stay out of the "new" test, which is skipped anyway.
                *stopped = 1;
                return 1;
            }
            std::string object = base + "/" + m.item->name;
            if (!m.found) {
                if ((flags & KVL_CHANGE_MISSING) &&
                    !addChange(KVL_CHANGE_MISSING, "File is Missing", nullptr, nullptr, object.c_str())) {
                    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::Validate: cannot add change to the report");
                    return 0;
                }
                continue;
            }
            const tagZOR_DIR_ENTRY& e = files[m.at];
            auto add = [&](uint32_t type, const char* description, const char* exp, const char* act) {
                if (addChange(type, description, exp, act, object.c_str())) return 1;
                ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::Validate: cannot add change to the report");
                return 0;
            };
            if (m.digest >= 0) {
                tagKVL_FIM_DIGEST& d = batch[static_cast<size_t>(m.digest)];
                if (!parallel) ZOR_KvlFimDigestPool::Compute(&d, sigType, blockPause, stop);
                // A digest cut short by the stop says nothing about the file, so it must not be
                // reported as changed contents.
                if (!d.ok && d.err == ZOR_ERR_CANCELED) {
                    *stopped = 1;
                    return 1;
                }
                // "NA" takes the place of a signature that cannot be computed. A file learned as
                // "NA" that still cannot be read is unchanged, while one learned with a real
                // signature is reported as changed.
                const char* now = d.ok ? d.signature.c_str() : "NA";
                if (!d.ok) {
                    ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot calculate hash signature for file - %s", d.path.c_str());
                    if (log) {
                        char text[256];
                        ZOR_GetErrorDescr(d.err, text, sizeof text);
                        // The description is passed as an argument to "%s", so a percent sign in
                        // it is not read as a format.
                        log->AddError(0, ZOR_BuildShortName(d.path, 246).c_str(), "%s", text);
                    }
                }
                if (strcmp(m.item->signature ? m.item->signature : "", now) != 0 &&
                    !add(KVL_CHANGE_CONTENTS, "File Contents Changed", nullptr, nullptr))
                    return 0;
            }
            if ((flags & KVL_CHANGE_CONTENTS) && e.size != m.item->size) {
                // The learned value is the expected one. The largest 64-bit number has 20 digits
                // and fits the 64 characters. Both buffers are filled again for the next change,
                // so the callback must take what it needs before it returns.
                snprintf(expected, sizeof expected, "%" PRIu64, m.item->size);
                snprintf(actual, sizeof actual, "%" PRIu64, e.size);
                if (!add(KVL_CHANGE_CONTENTS, "File Size and Contents Changed", expected, actual)) return 0;
            }
            if ((flags & KVL_CHANGE_ATTRIBUTES) && e.attributes != m.item->attributes) {
                snprintf(expected, sizeof expected, "%lu", static_cast<unsigned long>(m.item->attributes));
                snprintf(actual, sizeof actual, "%lu", static_cast<unsigned long>(e.attributes));
                if (!add(KVL_CHANGE_ATTRIBUTES, "File Attributes Changed", expected, actual)) return 0;
            }
            // The tests from here on do not exclude each other: one file can give a change for its
            // size, its attributes and each of its dates.
            if ((flags & KVL_CHANGE_CREATION_DATE) && !IsEqualDateTime(&e.date.creation, &m.item->creation)) {
                // The strings made by DateText live until the whole call has ended, so their c_str
                // pointers are valid inside the callback.
                if (!add(KVL_CHANGE_CREATION_DATE, "File Creation Date Changed", DateText(&m.item->creation).c_str(),
                         DateText(&e.date.creation).c_str()))
                    return 0;
            }
            if ((flags & KVL_CHANGE_MODIFICATION_DATE) &&
                !IsEqualDateTime(&e.date.modification, &m.item->modification)) {
                if (!add(KVL_CHANGE_MODIFICATION_DATE, "File Modification Date Changed",
                         DateText(&m.item->modification).c_str(), DateText(&e.date.modification).c_str()))
                    return 0;
            }
        }
    }
    return 1;
}
