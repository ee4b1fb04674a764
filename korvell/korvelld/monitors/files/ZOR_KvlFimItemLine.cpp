/*
 * Turns the text lines of a state block into item records, one record for each line. A line passes
 * through a check of its record and kind numbers, then a cursor walks the remaining fields from
 * left to right, so the order of the reads is the line format itself. Names, owners, digests and
 * the like are kept as offset and length into the line, with a decoded copy beside them only where
 * the text holds a "%". A line that cannot be parsed does not stop the others: its record is left
 * without the ok mark, in some cases with a report text.
 */
#include "monitors/files/ZOR_KvlFimItemLine.h"
#include <charconv>
#include <cstdio>
#include <cstring>
#include "monitors/files/ZOR_KvlFimDigestPool.h"
#include "text/ZOR_StringStor.h"

namespace {

constexpr const char* kBlankTab = " \t";

// A set of field delimiters as a table (NUL is never one).
struct tagDELIMS {
    // Indexed through unsigned char, since a plain char above 127 may be negative and would index
    // before the table.
    bool in[256] = {};
    constexpr explicit tagDELIMS(const char* set) {
        for (; *set; ++set) in[static_cast<unsigned char>(*set)] = true;
    }
    bool Has(char c) const { return in[static_cast<unsigned char>(c)]; }
};
constexpr tagDELIMS kBlanks(kBlankTab);
constexpr tagDELIMS kDateDelims(" /");
constexpr tagDELIMS kTimeDelims(" :");

// Ends at the terminator without a length check, because NUL is in no set.
void SkipSet(const char** p, const tagDELIMS& set) {
    while (set.Has(**p)) ++*p;
}

// The next field at *p: delimiters of set skipped, the field up to the next one.
int ReadField(const char** p, const tagDELIMS& set, const char** field, size_t* len) {
    // The cursor ends on the delimiter behind the field, not past it, so the next read may use
    // another set.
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
    // from_chars leaves value alone when it finds no digits or the number overflows, so both give
    // 0.
    uint64_t value = 0;
    std::from_chars(field, field + len, value);
    return value;
}

// Fails only when no field is left; a field without digits succeeds as 0.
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

// Lines of a block parsed on the workers when there are many.
constexpr size_t kParallelLines = 64;

}  // namespace

// Reads year, month, day, hour, minute and second from text + *pos. *pos moves only on success:
// "2024/03/05 10:20:30" read from 0 leaves it at 19, where a second date can follow. After a
// failure dateTime holds the fields read so far.
int ZOR_KvlFimItemLine::ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime) {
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

// text must point into line, behind the kind number. The early returns for a missing size or
// attribute word set no report.
void ZOR_KvlFimItemLine::ParseText(const char* line, const char* text, uint32_t kind, tagKVL_FIM_LINE* item) {
    const char* who = kind == KVL_FIM_ITEM_DIR ? "ZOR_KvlFimDir::AddStateDir" : "ZOR_KvlFimDir::AddStateFile";
    // Offsets count from line, although the parsing starts at text.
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
    // The number ends at the colon: "33:ab" gives the word 33 and a facts field of length 2.
    item->attributes = static_cast<uint32_t>(ToUint64(field, len));
    // "<word>:<facts>"; a state file written before facts were kept has the word alone.
    if (const char* colon = static_cast<const char*>(memchr(field, ':', len))) {
        item->hasFacts = true;
        item->facts = fieldOf(colon + 1, len - static_cast<size_t>(colon + 1 - field));
    }
    uint32_t pos = static_cast<uint32_t>(p - text);
    if (!ParseDateTime(text, &pos, &item->creation) || !ParseDateTime(text, &pos, &item->modification)) {
        item->report = "Invalid FIM data file format";
        return;
    }
    p = text + pos;
    SkipSet(&p, kBlanks);
    // The owner is quoted because it may contain blanks, which would split it in ReadField. This
    // test also guarantees that the closing quote searched for next exists.
    if (*p != '\'' || !strchr(p + 1, '\'')) {
        item->report = std::string(who) + ": Invalid FIM data file format";
        return;
    }
    const char* end = strchr(p + 1, '\'');
    const std::string_view owner(p + 1, static_cast<size_t>(end - p - 1));
    item->owner = fieldOf(owner.data(), owner.size());
    // The owner field keeps the encoded text; whether there is an owner is decided on the decoded
    // one.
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
            // The target is taken before len is cut: "ab12@xyz" gives the target "xyz" and the
            // signature "ab12".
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
    // The name is the whole rest of the line, so blanks inside or after it belong to it.
    const std::string_view name(p);
    item->name = fieldOf(name.data(), name.size());
    if (name.find('%') != std::string_view::npos) {
        item->decodedName = ZOR_DecodeToken(std::string(name));
        item->nameDecoded = true;
    }
    // Set last, so that no early return can leave a partly filled item marked as good.
    item->ok = 1;
}

void ZOR_KvlFimItemLine::Parse(const char* line, tagKVL_FIM_LINE* item) {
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
    ParseText(line, p, static_cast<uint32_t>(kind), item);
}

void ZOR_KvlFimItemLine::ParseLines(const std::vector<const std::string*>& lines, std::vector<tagKVL_FIM_LINE>* items,
                                    ZOR_KvlFimDigestPool* workers) {
    // Sized before any parsing, so each call writes only its own element and the vector never
    // reallocates under the workers.
    items->assign(lines.size(), tagKVL_FIM_LINE{});
    auto parse = [&](size_t i) { Parse(lines[i]->c_str(), &(*items)[i]); };
    if (workers && lines.size() >= kParallelLines) workers->ParallelFor(lines.size(), parse);
    else
        for (size_t i = 0; i < lines.size(); ++i) parse(i);
}
