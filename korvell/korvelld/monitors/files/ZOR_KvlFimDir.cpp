#include "monitors/files/ZOR_KvlFimDir.h"
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include "base/libixo.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "log/ZOR_ProcessLog.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "monitors/files/ZOR_KvlFimOwners.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_SubFolder.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"
#include "text/ZOR_Token.h"

namespace {

// Waits the pause on the stop event; true when it is set. Without a pause
// only tests it.
bool StopWait(ZOR_Event* stop, uint32_t ms) { return ms ? stop->Wait(ms) == ZOR_WAIT_OBJECT : stop->IsSet() != 0; }

// Files whose digests are computed together in full-speed mode.
constexpr size_t kDigestWindow = 1024;

constexpr const char* kBlankTab = " \t";

// The next blank-delimited field as a 32-bit number.
int ReadNumber(const std::string& text, size_t* pos, unsigned long* value) {
    std::string field;
    if (!ZOR_GetToken(text, pos, kBlankTab, field)) return 0;
    *value = strtoul(field.c_str(), nullptr, 10);
    return 1;
}

// A set of field delimiters as a table (NUL is never one).
struct tagDELIMS {
    bool in[256] = {};
    constexpr explicit tagDELIMS(const char* set) {
        for (; *set; ++set) in[static_cast<unsigned char>(*set)] = true;
    }
    bool Has(char c) const { return in[static_cast<unsigned char>(c)]; }
};
constexpr tagDELIMS kBlanks(kBlankTab);
constexpr tagDELIMS kDateDelims(" /");
constexpr tagDELIMS kTimeDelims(" :");

void SkipSet(const char** p, const tagDELIMS& set) {
    while (set.Has(**p)) ++*p;
}

// The next field at *p: delimiters of set skipped, the field up to the next one.
int ReadField(const char** p, const tagDELIMS& set, const char** field, size_t* len) {
    SkipSet(p, set);
    if (!**p) return 0;
    const char* start = *p;
    while (**p && !set.Has(**p)) ++*p;
    *field = start;
    *len = static_cast<size_t>(*p - start);
    return 1;
}

// Leading decimal digits of a field (0 when there are none).
uint64_t ToUint64(const char* field, size_t len) {
    uint64_t value = 0;
    std::from_chars(field, field + len, value);
    return value;
}

int ReadShort(const char** p, const tagDELIMS& set, int16_t* out) {
    const char* field = nullptr;
    size_t len = 0;
    if (!ReadField(p, set, &field, &len)) return 0;
    long value = 0;
    if (len && field[0] == '-') {
        std::from_chars(field + 1, field + len, value);
        value = -value;
    } else {
        std::from_chars(field, field + len, value);
    }
    *out = static_cast<int16_t>(value);
    return 1;
}

std::string DateText(const tagZOR_DATE_TIME* dt) {
    char text[64] = {};
    ZOR_FormatDateTimeString(dt, text, sizeof text);
    return text;
}

// Finds the learned names, asked for in learned order, in a listing (sorted
// by name): by walking both in step when the learned names are sorted the
// same way, else through an index by name.
class NameMatcher {
public:
    NameMatcher(const tagZOR_DIR_LIST& list, const tagKVL_FIM_ITEM* learned) : m_list(list) {
        for (const tagKVL_FIM_ITEM* a = learned; a && a->next; a = a->next)
            if (strcmp(a->name, a->next->name) >= 0) {
                m_sorted = false;
                break;
            }
        if (m_sorted) return;
        m_index.reserve(list.size());
        for (uint32_t i = 0; i < list.size(); ++i) m_index.emplace(list[i].name, i);
    }

    int Find(const char* name, const std::vector<char>& taken, uint32_t* pos) {
        if (m_sorted) {
            while (m_cursor < m_list.size() && m_list[m_cursor].name.compare(name) < 0) ++m_cursor;
            if (m_cursor == m_list.size() || m_list[m_cursor].name != name || taken[m_cursor]) return 0;
            *pos = m_cursor;
            return 1;
        }
        auto it = m_index.find(std::string_view(name));
        if (it == m_index.end() || taken[it->second]) return 0;
        *pos = it->second;
        return 1;
    }

private:
    const tagZOR_DIR_LIST& m_list;
    bool m_sorted = true;
    uint32_t m_cursor = 0;
    std::unordered_map<std::string_view, uint32_t> m_index;
};

}  // namespace

ZOR_KvlFimDir::ZOR_KvlFimDir() { m_valid = 1; }

ZOR_KvlFimDir::~ZOR_KvlFimDir() { m_pool.ClearAll(); }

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

char* ZOR_KvlFimDir::CopyText(std::string_view text) {
    char* copy = static_cast<char*>(m_pool.AllocBuffer(static_cast<uint32_t>(text.size() + 1)));
    if (!copy) return nullptr;
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

int ZOR_KvlFimDir::ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime) {
    if (!text || !pos || !dateTime) return 0;
    *dateTime = tagZOR_DATE_TIME{};
    const char* p = text + *pos;
    int16_t* dateFields[] = {&dateTime->date.year, &dateTime->date.month, &dateTime->date.day};
    for (int16_t* f : dateFields)
        if (!ReadShort(&p, kDateDelims, f)) return 0;
    int16_t* timeFields[] = {&dateTime->time.hour, &dateTime->time.minute, &dateTime->time.second};
    for (int16_t* f : timeFields)
        if (!ReadShort(&p, kTimeDelims, f)) return 0;
    *pos = static_cast<uint32_t>(p - text);
    return 1;
}

int ZOR_KvlFimDir::IsEqualDateTime(const tagZOR_DATE_TIME* a, const tagZOR_DATE_TIME* b) {
    return a->date.year == b->date.year && a->date.month == b->date.month && a->date.day == b->date.day &&
           a->time.hour == b->time.hour && a->time.minute == b->time.minute && a->time.second == b->time.second;
}

namespace {

// The rest of an item line after its two leading fields; the fields found
// are placed relative to line.
void ParseItemText(const char* line, const char* text, uint32_t kind, tagKVL_FIM_LINE* item) {
    const char* who = kind == KVL_FIM_ITEM_DIR ? "ZOR_KvlFimDir::AddStateDir" : "ZOR_KvlFimDir::AddStateFile";
    auto fieldOf = [line](const char* start, size_t length) {
        return tagKVL_FIM_FIELD{static_cast<size_t>(start - line), length};
    };
    item->kind = kind;
    const char* p = text;
    const char* field = nullptr;
    size_t len = 0;
    if (kind == KVL_FIM_ITEM_FILE) {
        if (!ReadField(&p, kBlanks, &field, &len)) return;
        item->size = ToUint64(field, len);
    }
    if (!ReadField(&p, kBlanks, &field, &len)) return;
    item->attributes = static_cast<uint32_t>(ToUint64(field, len));
    // "<word>:<facts>"; a state file written before facts were kept has the word alone.
    if (const char* colon = static_cast<const char*>(memchr(field, ':', len))) {
        item->hasFacts = true;
        item->facts = fieldOf(colon + 1, len - static_cast<size_t>(colon + 1 - field));
    }
    uint32_t pos = static_cast<uint32_t>(p - text);
    if (!ZOR_KvlFimDir::ParseDateTime(text, &pos, &item->creation) ||
        !ZOR_KvlFimDir::ParseDateTime(text, &pos, &item->modification)) {
        item->report = "Invalid FIM data file format";
        return;
    }
    p = text + pos;
    SkipSet(&p, kBlanks);
    if (*p != '\'' || !strchr(p + 1, '\'')) {
        item->report = std::string(who) + ": Invalid FIM data file format";
        return;
    }
    const char* end = strchr(p + 1, '\'');
    const std::string_view owner(p + 1, static_cast<size_t>(end - p - 1));
    item->owner = fieldOf(owner.data(), owner.size());
    if (owner.find('%') != std::string_view::npos) {
        item->decodedOwner = ZOR_DecodeToken(std::string(owner));
        item->ownerDecoded = true;
        item->hasOwner = !item->decodedOwner.empty() && item->decodedOwner != "NA";
    } else {
        item->hasOwner = !owner.empty() && owner != "NA";
    }
    p = end + 1;
    if (kind == KVL_FIM_ITEM_FILE) {
        if (!ReadField(&p, kBlanks, &field, &len)) {
            item->report = std::string(who) + ": Invalid FIM data file format";
            return;
        }
        // A link's target follows its digest ("NA" and digests hold no "@").
        if (const char* at = static_cast<const char*>(memchr(field, '@', len))) {
            item->hasTarget = true;
            item->target = fieldOf(at + 1, len - static_cast<size_t>(at + 1 - field));
            len = static_cast<size_t>(at - field);
        }
        item->signature = fieldOf(field, len);
    }
    SkipSet(&p, kBlanks);
    if (!*p) {
        item->report = std::string(who) + ": Invalid FIM data file format";
        return;
    }
    const std::string_view name(p);
    item->name = fieldOf(name.data(), name.size());
    if (name.find('%') != std::string_view::npos) {
        item->decodedName = ZOR_DecodeToken(std::string(name));
        item->nameDecoded = true;
    }
    item->ok = 1;
}

// A whole item line: record type 0, the item kind, then the item's text.
void ParseLine(const char* line, tagKVL_FIM_LINE* item) {
    const char* p = line;
    const char* field = nullptr;
    size_t len = 0;
    if (!ReadField(&p, kBlanks, &field, &len)) return;
    uint64_t record = ToUint64(field, len);
    if (record != KVL_FIM_RECORD_ITEM) {
        char text[128];
        snprintf(text, sizeof text, "ZOR_KvlFimDir::LoadState: object type mismatch: expected %lu, actual %lu", 0ul,
                 static_cast<unsigned long>(record));
        item->report = text;
        return;
    }
    if (!ReadField(&p, kBlanks, &field, &len)) return;
    uint64_t kind = ToUint64(field, len);
    if (kind != KVL_FIM_ITEM_DIR && kind != KVL_FIM_ITEM_FILE) {
        char text[128];
        snprintf(text, sizeof text, "ZOR_KvlFimDir::LoadState: unsupported FIM state item type %lu",
                 static_cast<unsigned long>(kind));
        item->report = text;
        return;
    }
    ParseItemText(line, p, static_cast<uint32_t>(kind), item);
}

// Lines of a block parsed on the workers when there are many.
constexpr size_t kParallelLines = 64;

}  // namespace

int ZOR_KvlFimDir::AddItem(const tagKVL_FIM_LINE& in, std::string_view text, std::string* kept, uint32_t* err) {
    if (!in.ok) {
        if (!in.report.empty()) ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", in.report.c_str());
        return 0;
    }
    const bool isDir = in.kind == KVL_FIM_ITEM_DIR;
    tagKVL_FIM_ITEM* item = NewItem(isDir ? &m_dirs : &m_files, in.kind, err);
    if (!item) return 0;
    item->attributes = in.attributes;
    item->size = in.size;
    item->creation = in.creation;
    item->modification = in.modification;
    if (!isDir) m_byteCount += in.size;
    if (kept) {
        // Each field ends where its delimiter was: the owner's closing quote,
        // the blank after the signature; the name runs to the end.
        char* line = kept->data();
        if (in.hasOwner) {
            item->owner = in.ownerDecoded ? const_cast<char*>(in.decodedOwner.c_str()) : line + in.owner.at;
            if (!in.ownerDecoded) line[in.owner.at + in.owner.length] = '\0';
        }
        if (!isDir) {
            item->signature = line + in.signature.at;
            line[in.signature.at + in.signature.length] = '\0';
        }
        if (in.hasTarget) {
            item->target = line + in.target.at;
            line[in.target.at + in.target.length] = '\0';
        }
        if (in.hasFacts) {
            item->facts = line + in.facts.at;
            line[in.facts.at + in.facts.length] = '\0';
        }
        item->name = in.nameDecoded ? const_cast<char*>(in.decodedName.c_str()) : line + in.name.at;
        return 1;
    }
    const char* who = isDir ? "ZOR_KvlFimDir::AddStateDir" : "ZOR_KvlFimDir::AddStateFile";
    const std::string_view owner = in.Owner(text);
    if (in.hasOwner && !(item->owner = CopyText(owner))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: cannot alloc user name buffer (%ld bytes)", who,
                   static_cast<long>(owner.size() + 1));
        return 0;
    }
    const std::string_view signature = in.Signature(text);
    if (!isDir && !(item->signature = CopyText(signature))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: cannot alloc sig string buffer (%ld bytes)", who,
                   static_cast<long>(signature.size() + 1));
        return 0;
    }
    if (in.hasTarget && !(item->target = CopyText(text.substr(in.target.at, in.target.length)))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: cannot alloc link target buffer (%ld bytes)", who,
                   static_cast<long>(in.target.length + 1));
        return 0;
    }
    if (in.hasFacts && !(item->facts = CopyText(text.substr(in.facts.at, in.facts.length)))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: cannot alloc attribute buffer (%ld bytes)", who,
                   static_cast<long>(in.facts.length + 1));
        return 0;
    }
    const std::string_view name = in.Name(text);
    if (!(item->name = CopyText(name))) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: cannot alloc %s name buffer (%ld bytes)", who, isDir ? "dir" : "file",
                   static_cast<long>(name.size() + 1));
        return 0;
    }
    return 1;
}

int ZOR_KvlFimDir::AddStateDir(const char* text, uint32_t* err) {
    if (!text || !m_pool.Init()) return 0;
    tagKVL_FIM_LINE item;
    ParseItemText(text, text, KVL_FIM_ITEM_DIR, &item);
    return AddItem(item, text, nullptr, err);
}

int ZOR_KvlFimDir::AddStateFile(const char* text, uint32_t* err) {
    if (!text || !m_pool.Init()) return 0;
    tagKVL_FIM_LINE item;
    ParseItemText(text, text, KVL_FIM_ITEM_FILE, &item);
    return AddItem(item, text, nullptr, err);
}

namespace {

// Parses the item lines [first, last) into items, on the workers when there are many.
void ParseItemLines(const std::vector<const std::string*>& lines, std::vector<tagKVL_FIM_LINE>* items,
                    ZOR_KvlFimDigestPool* workers) {
    items->assign(lines.size(), tagKVL_FIM_LINE{});
    auto parse = [&](size_t i) { ParseLine(lines[i]->c_str(), &(*items)[i]); };
    if (workers && lines.size() >= kParallelLines) workers->ParallelFor(lines.size(), parse);
    else
        for (size_t i = 0; i < lines.size(); ++i) parse(i);
}

}  // namespace

void ZOR_KvlFimDir::ParseItemLine(const std::string& line, tagKVL_FIM_LINE* item) {
    if (item) ParseLine(line.c_str(), item);
}

int ZOR_KvlFimDir::ReadAhead(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t monitorFlags,
                             ZOR_KvlFimDigestPool* workers) {
    m_aheadPath.clear();
    m_ahead.clear();
    m_digestSizes.clear();
    if (!file || !dirPath) return 0;
    tagKVL_FIM_READ_LINES::iterator first, last;
    if (!file->PeekBlock(dirPath, &first, &last)) return 0;
    // Lines that the reader thread has not parsed are parsed here.
    std::vector<const std::string*> unparsed;
    std::vector<size_t> at;
    m_ahead.reserve(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        if (it->parsed) {
            m_ahead.push_back(std::move(it->item));
            continue;
        }
        at.push_back(m_ahead.size());
        unparsed.push_back(&it->text);
        m_ahead.emplace_back();
    }
    std::vector<tagKVL_FIM_LINE> parsed;
    ParseItemLines(unparsed, &parsed, workers);
    for (size_t i = 0; i < at.size(); ++i) m_ahead[at[i]] = std::move(parsed[i]);
    m_aheadPath = dirPath;
    if (!(monitorFlags & KVL_CHANGE_CONTENTS)) return 1;
    // The names point into the lines, which the reader keeps in place until
    // LoadState takes them, or into m_ahead, which no longer grows.
    m_digestSizes.reserve(m_ahead.size());
    auto line = first;
    for (const tagKVL_FIM_LINE& item : m_ahead) {
        if (item.ok && item.kind == KVL_FIM_ITEM_FILE && item.size != 0)
            m_digestSizes.emplace(item.Name(line->text), item.size);
        ++line;
    }
    return 1;
}

int ZOR_KvlFimDir::WantsDigest(const tagZOR_DIR_ENTRY* entry, void* userData) {
    auto* self = static_cast<const ZOR_KvlFimDir*>(userData);
    if (!self || !entry || entry->size == 0) return 0;
    auto it = self->m_digestSizes.find(std::string_view(entry->name));
    return it != self->m_digestSizes.end() && it->second == entry->size ? 1 : 0;
}

int ZOR_KvlFimDir::LoadState(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t* err,
                             ZOR_KvlFimDigestPool* workers) {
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
    std::string path = ZOR_DecodeToken(line.substr(pos < line.size() ? pos : line.size()));
    // A folder learned before folders were stored in their normal form may
    // be written another way ("/x//a/./b/"): the same folder.
    if (path != dirPath && ZOR_KvlFieldCheck::FolderPath(path) != ZOR_KvlFieldCheck::FolderPath(dirPath)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: input directory mismatch");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Expected: %s", ZOR_ShownName(dirPath).c_str());
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Actual: %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    // The item lines, parsed together (or ahead), then taken in line order;
    // the items point into the parsed lines, which stay here.
    const bool ahead = !m_aheadPath.empty() && m_aheadPath == dirPath;
    m_digestSizes.clear();
    const size_t taken = file->TakeLines(count, &m_texts);
    const bool ended = taken < count;
    if (ahead && m_ahead.size() == m_texts.size()) {
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (!AddItem(m_ahead[i], m_texts[i], &m_texts[i], err)) return 0;
    } else {
        std::vector<const std::string*> texts;
        texts.reserve(m_texts.size());
        for (const std::string& text : m_texts) texts.push_back(&text);
        ParseItemLines(texts, &m_parsed, workers);
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (!AddItem(m_parsed[i], m_texts[i], &m_texts[i], err)) return 0;
    }
    m_aheadPath.clear();
    if (ended) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: Cannot read FIM state data for directory - %s",
                   ZOR_ShownName(dirPath).c_str());
        return 0;
    }
    return 1;
}

int ZOR_KvlFimDir::HasPermissionBits() const {
    for (const tagKVL_FIM_ITEM_LIST* list : {&m_files, &m_dirs})
        for (const tagKVL_FIM_ITEM* item = list->first; item; item = item->next)
            if (item->attributes & ZOR_ATTR_PERMISSIONS) return 1;
    return 0;
}

namespace {

// One Validate: the listing it compares with, what the monitor compares, the
// pauses, and where changes and unread files go.
struct Pass {
    ZOR_Directory* current;
    ZOR_Event* stop;
    uint32_t flags;  // the monitor's KVL_CHANGE_* bits
    uint32_t sigType;
    uint32_t itemPause;
    uint32_t blockPause;
    const ZOR_KVL_ADD_CHANGE& addChange;
    ZOR_KvlFimDigestPool* pool;  // may be null
    ZOR_ProcessLog* log;         // may be null
    bool permissionsKnown;
    ZOR_KvlFimOwners* owners;  // null: owners are not compared
    uint32_t* otherSignatures;
    size_t signatureLength;  // of the monitor's digests in hex
    std::string folder;      // the path of the object names' folder

    std::string Object(const char* name) const { return ZOR_SubFolder::Path(folder, name); }
    // Hands one change on; 0 (reported) when the report refuses it.
    int Add(uint32_t type, const char* description, const char* expected, const char* actual,
            const char* object) const {
        if (addChange(type, description, expected, actual, object)) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::Validate: cannot add change to the report");
        return 0;
    }
};

// How a step of the file comparison ends.
enum class Step { kNext, kStopped, kFailed };

// A matched item (file or folder) being compared; its object name is built
// only for a change.
struct ItemCheck {
    const Pass& pass;
    const tagKVL_FIM_ITEM& item;
    const tagZOR_DIR_ENTRY& entry;
    std::string object;

    const char* Object() {
        if (object.empty()) object = pass.Object(item.name);
        return object.c_str();
    }
    int Add(uint32_t type, const char* description, const char* expected, const char* actual) {
        return pass.Add(type, description, expected, actual, Object());
    }
    // The learned facts beyond the attribute word (read once); NULL when the state file has none.
    const tagZOR_ENTRY_FACTS* LearnedFacts() {
        if (factsRead == 0) factsRead = item.facts && ZOR_ParseEntryFacts(item.facts, &facts) ? 1 : -1;
        return factsRead > 0 ? &facts : nullptr;
    }

    int factsRead = 0;
    tagZOR_ENTRY_FACTS facts;
};

// The attribute word (without the permission bits when they were not
// learned) and, when they were learned, the kind, device number and
// security attributes.
int CompareAttributes(ItemCheck& check, const char* description) {
    const Pass& pass = check.pass;
    if (!(pass.flags & KVL_CHANGE_ATTRIBUTES)) return 1;
    const uint32_t mask = pass.permissionsKnown ? ~0u : ZOR_ATTR_FLAGS;
    const tagZOR_ENTRY_FACTS* learned = check.LearnedFacts();
    const tagZOR_ENTRY_FACTS now = ZOR_GetEntryFacts(check.entry);
    const bool changed = ((check.entry.attributes ^ check.item.attributes) & mask) != 0 ||
                         (learned && ZOR_IsAttributeFactsChanged(*learned, now));
    if (!changed) return 1;
    return check.Add(KVL_CHANGE_ATTRIBUTES, description,
                     ZOR_FormatAttributes(check.item.attributes, pass.permissionsKnown, learned).c_str(),
                     ZOR_FormatAttributes(check.entry.attributes, true, &now).c_str());
}

// By the learned owner ids; without them (older state files) by the names.
int CompareOwner(ItemCheck& check, const char* description) {
    const Pass& pass = check.pass;
    if (!(pass.flags & KVL_CHANGE_OWNER) || !pass.owners || !check.item.owner) return 1;
    const tagZOR_ENTRY_FACTS* learned = check.LearnedFacts();
    const tagZOR_DIR_ENTRY& e = check.entry;
    if (learned && !ZOR_KvlFimOwners::IsIdChanged(check.item.owner, learned->uid, learned->gid, e.uid, e.gid)) return 1;
    const std::string& owner = pass.owners->Text(e.uid, e.gid);
    if (!learned && !ZOR_KvlFimOwners::IsChanged(check.item.owner, owner)) return 1;
    return check.Add(KVL_CHANGE_OWNER, description, check.item.owner, owner.c_str());
}

// Compares the learned files with the listing's, in learned order: a window
// of learned files is matched and the digests it needs are made (together on
// the pool at full speed, else each when its file comes), then each file's
// changes are handed on. Marks the listing's files that a learned one matched.
class FileComparison {
public:
    FileComparison(const Pass& pass, tagKVL_FIM_ITEM* learned)
        : m_pass(pass),
          m_listing(*pass.current->GetFileList()),
          m_learned(learned),
          m_index(m_listing, learned),
          m_taken(m_listing.size(), 0),
          m_parallel(pass.pool && pass.itemPause == 0) {}

    Step Run() {
        for (tagKVL_FIM_ITEM* next = m_learned; next;) {
            next = MatchWindow(next);
            MakeDigests();
            for (const FileMatch& m : m_window) {
                const Step step = CompareFile(m);
                if (step != Step::kNext) return step;
            }
        }
        return Step::kNext;
    }

    // Whether a learned file matched the listing's file i.
    bool IsTaken(uint32_t i) const { return m_taken[i] != 0; }

private:
    // A learned file matched with its current entry; digest: -1 none needed,
    // -2 the listing's, else the index of one made here.
    struct FileMatch {
        tagKVL_FIM_ITEM* item;
        int found;
        uint32_t at;
        int digest;
    };

    // Matches the window of learned files that starts at next; returns the
    // file after it.
    tagKVL_FIM_ITEM* MatchWindow(tagKVL_FIM_ITEM* next) {
        m_window.clear();
        m_ownAt.clear();
        const size_t windowSize = m_parallel ? kDigestWindow : 1;
        for (; next && m_window.size() < windowSize; next = next->next) m_window.push_back(Match(next));
        return next;
    }

    // The listing's entry of a learned file, and the digest it needs: the
    // listing's, or one to make here.
    FileMatch Match(tagKVL_FIM_ITEM* item) {
        FileMatch m{item, 0, 0, -1};
        m.found = m_index.Find(item->name, m_taken, &m.at);
        if (!m.found) return m;
        m_taken[m.at] = 1;  // names are unique in a listing
        const tagZOR_DIR_ENTRY& e = m_listing[m.at];
        if ((m_pass.flags & KVL_CHANGE_CONTENTS) && e.size != 0 && e.size == item->size) {
            // A digest of another signature type is never compared with the monitor's.
            if (IsOtherSignatureType(item->signature)) {
                ++*m_pass.otherSignatures;
                return m;
            }
            const tagZOR_FILE_SIGNATURE* made = m_pass.current->GetFileSignature(m.at);
            if (made && made->state != ZOR_SIGNATURE_NONE) {
                m.digest = -2;
            } else {
                m.digest = static_cast<int>(m_ownAt.size());
                m_ownAt.push_back(m.at);
            }
        }
        return m;
    }

    // A learned digest of the length of another type's than the monitor's
    // ("NA" and anything else are compared as they are).
    bool IsOtherSignatureType(const char* signature) const {
        if (!signature) return false;
        const size_t length = strlen(signature);
        if (length == m_pass.signatureLength) return false;
        for (uint32_t type : {ZOR_DIGEST_SHA256, ZOR_DIGEST_SHA1, ZOR_DIGEST_MD5})
            if (length == 2 * static_cast<size_t>(ZOR_Digest::GetLength(type))) return true;
        return false;
    }

    // At full speed, the digests the window needs, all together.
    void MakeDigests() {
        m_own.assign(m_ownAt.size(), tagZOR_FILE_SIGNATURE{});
        if (m_parallel)
            m_pass.pool->ParallelFor(m_ownAt.size(), [&](size_t k) {
                m_pass.current->CalcFileSignature(m_listing[m_ownAt[k]], m_pass.sigType, m_pass.blockPause, m_pass.stop,
                                                  &m_own[k]);
            });
    }

    Step CompareFile(const FileMatch& m) {
        // Files not reached stay out of the "new" test, which is skipped anyway.
        if (StopWait(m_pass.stop, m_pass.itemPause)) return Step::kStopped;
        if (!m.found) return ReportMissing(*m.item) ? Step::kNext : Step::kFailed;
        ItemCheck file{m_pass, *m.item, m_listing[m.at], {}, 0, {}};
        if (m.digest != -1) {
            const Step step = CompareDigest(file, m);
            if (step != Step::kNext) return step;
        }
        const bool ok = CompareSize(file) && CompareAttributes(file, "File Attributes Changed") &&
                        CompareOwner(file, "File Ownership Changed") &&
                        CompareDate(file, KVL_CHANGE_CREATION_DATE, "File Creation Date Changed", file.item.creation,
                                    ZOR_GetCreationToCompare(file.LearnedFacts(), file.entry)) &&
                        CompareDate(file, KVL_CHANGE_MODIFICATION_DATE, "File Modification Date Changed",
                                    file.item.modification, file.entry.date.modification);
        return ok ? Step::kNext : Step::kFailed;
    }

    int ReportMissing(const tagKVL_FIM_ITEM& item) const {
        if (!(m_pass.flags & KVL_CHANGE_MISSING)) return 1;
        return m_pass.Add(KVL_CHANGE_MISSING, "File is Missing", nullptr, nullptr, m_pass.Object(item.name).c_str());
    }

    // The digest of a matched file: the listing's, one made for the window,
    // or, one file at a time, one made now.
    const tagZOR_FILE_SIGNATURE* Digest(const FileMatch& m, const tagZOR_DIR_ENTRY& e) {
        if (m.digest < 0) return m_pass.current->GetFileSignature(m.at);
        tagZOR_FILE_SIGNATURE& mine = m_own[static_cast<size_t>(m.digest)];
        if (!m_parallel) m_pass.current->CalcFileSignature(e, m_pass.sigType, m_pass.blockPause, m_pass.stop, &mine);
        return &mine;
    }

    Step CompareDigest(ItemCheck& file, const FileMatch& m) {
        const tagZOR_FILE_SIGNATURE* d = Digest(m, file.entry);
        const bool ok = d->state == ZOR_SIGNATURE_DONE;
        if (!ok && d->err == ZOR_ERR_CANCELED) return Step::kStopped;
        if (!ok) return NoteUnread(file, *d) ? Step::kNext : Step::kFailed;
        if (strcmp(file.item.signature ? file.item.signature : "", d->text.c_str()) == 0) return Step::kNext;
        const bool added = IsLinkStill(file) ? AddLinkChange(file, "File Contents Changed")
                                             : file.Add(KVL_CHANGE_CONTENTS, "File Contents Changed", nullptr, nullptr);
        return added ? Step::kNext : Step::kFailed;
    }

    // A digest that failed: a file that the learn could not read either
    // (learned "NA" at a non-zero size) is as learned; one it read is a change.
    int NoteUnread(ItemCheck& file, const tagZOR_FILE_SIGNATURE& d) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "Cannot calculate hash signature for file - %s",
                   ZOR_ShownName(file.Object()).c_str());
        if (file.item.signature && strcmp(file.item.signature, "NA") == 0) return 1;
        char text[256];
        ZOR_GetErrorDescr(d.err, text, sizeof text);
        return file.Add(KVL_CHANGE_CONTENTS, "File Cannot Be Read", nullptr, text);
    }

    // A learned link that is a link still: its contents are its target.
    static bool IsLinkStill(const ItemCheck& file) {
        return file.entry.isLink && (file.item.attributes & ZOR_ATTR_REPARSE_POINT);
    }

    // The learned target and the current one (a state file written before
    // targets were kept has no learned one).
    int AddLinkChange(ItemCheck& file, const char* description) const {
        const std::string learned = file.item.target ? ZOR_DecodeToken(file.item.target) : std::string();
        std::string now;
        m_pass.current->ReadLinkTarget(file.entry, &now);
        return file.Add(KVL_CHANGE_CONTENTS, description, learned.c_str(), now.c_str());
    }

    int CompareSize(ItemCheck& file) const {
        if (!(m_pass.flags & KVL_CHANGE_CONTENTS) || file.entry.size == file.item.size) return 1;
        if (IsLinkStill(file)) return AddLinkChange(file, "File Size and Contents Changed");
        char expected[64];
        char actual[64];
        snprintf(expected, sizeof expected, "%" PRIu64, file.item.size);
        snprintf(actual, sizeof actual, "%" PRIu64, file.entry.size);
        return file.Add(KVL_CHANGE_CONTENTS, "File Size and Contents Changed", expected, actual);
    }

    static int CompareDate(ItemCheck& file, uint32_t change, const char* description, const tagZOR_DATE_TIME& learned,
                           const tagZOR_DATE_TIME& now) {
        if (!(file.pass.flags & change) || ZOR_KvlFimDir::IsEqualDateTime(&now, &learned)) return 1;
        return file.Add(change, description, DateText(&learned).c_str(), DateText(&now).c_str());
    }

    const Pass& m_pass;
    const tagZOR_DIR_LIST& m_listing;
    tagKVL_FIM_ITEM* m_learned;
    NameMatcher m_index;
    std::vector<char> m_taken;
    const bool m_parallel;
    // The window being compared, and the digests made for it.
    std::vector<FileMatch> m_window;
    std::vector<uint32_t> m_ownAt;  // file index of each digest made here
    std::vector<tagZOR_FILE_SIGNATURE> m_own;
};

}  // namespace

int ZOR_KvlFimDir::Validate(ZOR_Directory* current, const tagKVL_FIM_VALIDATE& context) {
    ZOR_KvlMonitorFim* monitor = context.monitor;
    ZOR_Event* stop = context.stop;
    const uint32_t itemPause = context.itemPause;
    if (!current || !monitor || !stop || !context.addChange) return 0;
    const Pass pass{.current = current,
                    .stop = stop,
                    .flags = monitor->GetMonitorFlags(),
                    .sigType = monitor->GetSignatureType(),
                    .itemPause = itemPause,
                    .blockPause = context.blockPause,
                    .addChange = context.addChange,
                    .pool = context.pool,
                    .log = context.log,
                    .permissionsKnown = m_permissionsKnown,
                    .owners = m_owners,
                    .otherSignatures = &m_otherSignatures,
                    .signatureLength = 2 * static_cast<size_t>(ZOR_Digest::GetLength(monitor->GetSignatureType())),
                    .folder = current->GetFullPath()};
    const uint32_t flags = pass.flags;

    // 1. Learned subdirectories.
    tagZOR_DIR_LIST& dirs = *current->GetDirList();
    std::vector<char> dirTaken(dirs.size(), 0);
    {
        NameMatcher index(dirs, m_dirs.first);
        for (tagKVL_FIM_ITEM* item = m_dirs.first; item; item = item->next) {
            if (StopWait(stop, itemPause)) break;
            uint32_t at = 0;
            if (index.Find(item->name, dirTaken, &at)) {
                dirTaken[at] = 1;
                // A folder's permission bits, security attributes and owner; not its dates.
                ItemCheck dir{pass, *item, dirs[at], {}, 0, {}};
                if (!CompareAttributes(dir, "Directory Attributes Changed") ||
                    !CompareOwner(dir, "Directory Ownership Changed"))
                    return 0;
                continue;
            }
            if ((flags & KVL_CHANGE_MISSING) && !pass.Add(KVL_CHANGE_MISSING, "Directory is Missing", nullptr, nullptr,
                                                          pass.Object(item->name).c_str()))
                return 0;
        }
    }
    // 2. Subdirectories that are new.
    if (flags & KVL_CHANGE_NEW) {
        for (uint32_t i = 0; i < dirs.size(); ++i) {
            if (dirTaken[i]) continue;
            if (StopWait(stop, itemPause)) break;
            if (!pass.Add(KVL_CHANGE_NEW, "Unexpected Directory Detected", nullptr, nullptr,
                          pass.Object(dirs[i].name.c_str()).c_str()))
                return 0;
        }
    }
    // 3. Learned files.
    FileComparison learned(pass, m_files.first);
    const Step step = learned.Run();
    if (step == Step::kFailed) return 0;
    if (step == Step::kStopped) return 1;
    // 4. Files that are new.
    if (stop->IsSet()) return 1;
    if (flags & KVL_CHANGE_NEW) {
        tagZOR_DIR_LIST& files = *current->GetFileList();
        for (uint32_t i = 0; i < files.size(); ++i) {
            if (learned.IsTaken(i)) continue;
            if (!pass.Add(KVL_CHANGE_NEW, "Unexpected File Detected", nullptr, nullptr,
                          pass.Object(files[i].name.c_str()).c_str()))
                return 0;
        }
    }
    return 1;
}
