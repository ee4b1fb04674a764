/*
 * Turns one directory block of the state file into two linked lists of learned items, which
 * Validate hands to ZOR_KvlFimDirCompare. ReadAhead may first parse the block while the reader
 * still holds it and fill the size table that WantsDigest consults; LoadState then takes the lines
 * over and builds the items, parsing only if nothing usable was prepared. Loaded items point into
 * m_texts and into the decoded texts of m_ahead or m_parsed, so these must stay unchanged while
 * the items are in use. Items added singly by AddStateDir or AddStateFile have their texts copied
 * into the pool instead.
 */
#include "monitors/files/ZOR_KvlFimDir.h"
#include <cstdlib>
#include <cstring>
#include <string_view>
#include "checks/ZOR_KvlFieldCheck.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "monitors/files/ZOR_KvlFimDirCompare.h"
#include "monitors/files/ZOR_KvlFimItemLine.h"
#include "monitors/files/ZOR_KvlFimStateReader.h"
#include "os/ZOR_FileFacts.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"
#include "text/ZOR_Token.h"

namespace {

constexpr const char* kBlankTab = " \t";

// The next blank-delimited field as a 32-bit number.
int ReadNumber(const std::string& text, size_t* pos, unsigned long* value) {
    // Success means that a field was there, not that it was a number: strtoul gives 0 for a field
    // without leading digits.
    std::string field;
    if (!ZOR_GetToken(text, pos, kBlankTab, field)) return 0;
    *value = strtoul(field.c_str(), nullptr, 10);
    return 1;
}

}  // namespace

ZOR_KvlFimDir::ZOR_KvlFimDir() { m_valid = 1; }

// Items are built inside pool blocks and are not destroyed one by one; their memory goes with the
// pool.
ZOR_KvlFimDir::~ZOR_KvlFimDir() { m_pool.ClearAll(); }

tagKVL_FIM_ITEM* ZOR_KvlFimDir::NewItem(tagKVL_FIM_ITEM_LIST* list, uint32_t kind, uint32_t* err) {
    void* block = m_pool.AllocBuffer(sizeof(tagKVL_FIM_ITEM));
    if (!block) {
        if (err) *err = ZOR_ERR_ALLOC;
        return nullptr;
    }
    // The empty braces null every pointer, so an owner, target or facts text that the line lacks
    // stays NULL without further code.
    tagKVL_FIM_ITEM* item = new (block) tagKVL_FIM_ITEM{};
    item->kind = kind;
    // Appending at the tail keeps the items in line order. The item is linked before its texts are
    // set, so the lists are complete only when AddItem returns 1.
    if (list->last) list->last->next = item;
    else list->first = item;
    list->last = item;
    ++list->count;
    return item;
}

char* ZOR_KvlFimDir::CopyText(std::string_view text) {
    // A view has no terminator of its own, so one byte is added for it: "abc" takes 4 bytes.
    char* copy = static_cast<char*>(m_pool.AllocBuffer(static_cast<uint32_t>(text.size() + 1)));
    if (!copy) return nullptr;
    memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

int ZOR_KvlFimDir::AddItem(const tagKVL_FIM_LINE& in, std::string_view text, std::string* kept, uint32_t* err) {
    // A line that failed without a report text is refused silently; the caller sees only the 0.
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
    // In this mode nothing is copied. Offsets into the line stay good while terminators are
    // written, but a decoded text belongs to the parsed line itself, so the vector holding that
    // line must not grow or be refilled afterwards.
    if (kept) {
        // Each field ends where its delimiter was: the owner's closing quote,
        // the blank after the signature; the name runs to the end.
        char* line = kept->data();
        // An owner at 5 with length 4 gets its terminator at 9, over the delimiter. A decoded
        // owner already ends by itself, so the line is left alone.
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
    // From here the text belongs to the caller and may vanish after the call, so each field is
    // copied. The messages bear the name of the public method for that kind of item.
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
    // The parsed line is a local that ends with this call, which is why AddItem gets no kept text
    // and copies the fields.
    tagKVL_FIM_LINE item;
    ZOR_KvlFimItemLine::ParseText(text, text, KVL_FIM_ITEM_DIR, &item);
    return AddItem(item, text, nullptr, err);
}

int ZOR_KvlFimDir::AddStateFile(const char* text, uint32_t* err) {
    if (!text || !m_pool.Init()) return 0;
    tagKVL_FIM_LINE item;
    ZOR_KvlFimItemLine::ParseText(text, text, KVL_FIM_ITEM_FILE, &item);
    return AddItem(item, text, nullptr, err);
}

int ZOR_KvlFimDir::ReadAhead(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t monitorFlags,
                             ZOR_KvlFimDigestPool* workers) {
    // Cleared before any check, so that a return of 0 leaves no earlier block for LoadState to
    // mistake for this one.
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
    ZOR_KvlFimItemLine::ParseLines(unparsed, &parsed, workers);
    for (size_t i = 0; i < at.size(); ++i) m_ahead[at[i]] = std::move(parsed[i]);
    // Set only after every place in m_ahead is filled, as LoadState takes a matching path to mean
    // that the lines are ready.
    m_aheadPath = dirPath;
    if (!(monitorFlags & KVL_CHANGE_CONTENTS)) return 1;
    // The names point into the lines, which the reader keeps in place until
    // LoadState takes them, or into m_ahead, which no longer grows.
    m_digestSizes.reserve(m_ahead.size());
    // Walks the reader's lines in step with m_ahead; it must advance for skipped items too, or
    // later names would be read from the wrong line.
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
    // Empty files are left out here as they are in ReadAhead.
    if (!self || !entry || entry->size == 0) return 0;
    auto it = self->m_digestSizes.find(std::string_view(entry->name));
    // A file learned with 120 bytes is digested if it still has 120; with 121 the answer is 0, as
    // it is for a name that was not learned.
    return it != self->m_digestSizes.end() && it->second == entry->size ? 1 : 0;
}

int ZOR_KvlFimDir::LoadState(ZOR_KvlFimStateReader* file, const char* dirPath, uint32_t* err,
                             ZOR_KvlFimDigestPool* workers) {
    if (!file || !dirPath) return 0;
    if (!m_pool.Init()) return 0;
    // The block's first line holds the record type, the number of item lines and the encoded path,
    // which runs to the end of the line.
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
    // The keys are views into lines that the reader is about to give up, so the table must be
    // emptied before TakeLines. From here WantsDigest answers 0.
    m_digestSizes.clear();
    const size_t taken = file->TakeLines(count, &m_texts);
    const bool ended = taken < count;
    // The prepared lines are used only if their number equals the lines taken; otherwise the texts
    // are parsed afresh, so an item is never paired with another line's offsets.
    if (ahead && m_ahead.size() == m_texts.size()) {
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (!AddItem(m_ahead[i], m_texts[i], &m_texts[i], err)) return 0;
    } else {
        // These pointers hold because m_texts is not resized between here and the end of the
        // parse.
        std::vector<const std::string*> texts;
        texts.reserve(m_texts.size());
        for (const std::string& text : m_texts) texts.push_back(&text);
        ZOR_KvlFimItemLine::ParseLines(texts, &m_parsed, workers);
        for (size_t i = 0; i < m_texts.size(); ++i)
            if (!AddItem(m_parsed[i], m_texts[i], &m_texts[i], err)) return 0;
    }
    // Only the path is cleared, which keeps the block from being taken twice. m_ahead has to stay,
    // since items may point to its decoded names and owners.
    m_aheadPath.clear();
    // With 5 lines announced and 3 found, those 3 have been added by now, but the load still
    // fails.
    if (ended) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlFimDir::LoadState: Cannot read FIM state data for directory - %s",
                   ZOR_ShownName(dirPath).c_str());
        return 0;
    }
    return 1;
}

// Stops at the first item that has any of the bits, so only a block without them is walked to its
// end.
int ZOR_KvlFimDir::HasPermissionBits() const {
    for (const tagKVL_FIM_ITEM_LIST* list : {&m_files, &m_dirs})
        for (const tagKVL_FIM_ITEM* item = list->first; item; item = item->next)
            if (item->attributes & ZOR_ATTR_PERMISSIONS) return 1;
    return 0;
}

int ZOR_KvlFimDir::Validate(ZOR_Directory* current, const tagKVL_FIM_VALIDATE& context) {
    // The comparison gets the list heads, which are null for an empty block, and the address of
    // m_otherSignatures, so GetOtherSignatureCount has its answer after Run.
    ZOR_KvlFimDirCompare compare(m_dirs.first, m_files.first, m_permissionsKnown, m_owners, &m_otherSignatures);
    return compare.Run(current, context);
}
