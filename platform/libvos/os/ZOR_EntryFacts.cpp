/*
 * Packs the kind, device number, owner ids and birth-time mark of a directory entry into a short
 * text, reads such a text back, and compares the result with the entry as it is now. The writer
 * and the parser share one layout, so a change to either must be made in both. The security
 * attributes come last in that text: the parser takes them from the rest after a comma, while the
 * writer stops before them.
 */
#include "os/ZOR_EntryFacts.h"
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <charconv>
#include "core/ZOR_DateTime.h"
#include "os/ZOR_SecurityXattrs.h"

namespace {

// S_IFMT strips the permission bits, so mode 0100755 gives 'f'. The letters go into the text, so
// changing one makes texts already written compare as changed.
char KindOf(uint32_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return 'f';
    case S_IFDIR: return 'd';
    case S_IFLNK: return 'l';
    case S_IFIFO: return 'p';
    case S_IFSOCK: return 's';
    case S_IFCHR: return 'c';
    case S_IFBLK: return 'b';
    default: return '?';
    }
}

// After the owner ids: the learned creation time is a birth time.
constexpr char kBirthMarker = 'b';

// A decimal number at *p of text, then *p past it.
bool ReadDecimal(std::string_view text, size_t* p, uint64_t* value) {
    const char* begin = text.data() + *p;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), *value);
    // A sign, a space or a value beyond 64 bits fails here, and *p stays where it was.
    if (ec != std::errc() || end == begin) return false;
    *p = static_cast<size_t>(end - text.data());
    return true;
}

bool Expect(std::string_view text, size_t* p, char c) {
    if (*p >= text.size() || text[*p] != c) return false;
    ++*p;
    return true;
}

}  // namespace

// ---- what the attribute word leaves out

tagZOR_ENTRY_FACTS ZOR_GetEntryFacts(const tagZOR_DIR_ENTRY& entry) {
    tagZOR_ENTRY_FACTS facts;
    facts.kind = KindOf(entry.mode);
    facts.rdev = entry.rdev;
    facts.uid = entry.uid;
    facts.gid = entry.gid;
    facts.security = entry.security;
    return facts;
}

// Returns the end of the text and writes no terminating NUL. Each number gets ten characters,
// enough for 4294967295, so p needs room for up to 46. A regular file of owner 1000.100 with a
// birth time gives "f,1000.100,b".
char* ZOR_PutEntryFacts(char* p, const tagZOR_DIR_ENTRY& entry) {
    const char kind = KindOf(entry.mode);
    *p++ = kind;
    if (ZOR_IsDeviceKind(kind)) {
        p = std::to_chars(p, p + 10, major(entry.rdev)).ptr;
        *p++ = '.';
        p = std::to_chars(p, p + 10, minor(entry.rdev)).ptr;
    }
    *p++ = ',';
    p = std::to_chars(p, p + 10, entry.uid).ptr;
    *p++ = '.';
    p = std::to_chars(p, p + 10, entry.gid).ptr;
    if (!entry.creationIsBirth) return p;
    *p++ = ',';
    *p++ = kBirthMarker;
    return p;
}

// Fills a local copy first, so *facts is untouched when 0 is returned.
int ZOR_ParseEntryFacts(std::string_view text, tagZOR_ENTRY_FACTS* facts) {
    if (!facts || text.empty()) return 0;
    tagZOR_ENTRY_FACTS f;
    f.kind = text[0];
    size_t p = 1;
    uint64_t value = 0;
    if (ZOR_IsDeviceKind(f.kind)) {
        uint64_t minorNumber = 0;
        if (!ReadDecimal(text, &p, &value) || !Expect(text, &p, '.') || !ReadDecimal(text, &p, &minorNumber)) return 0;
        f.rdev = makedev(static_cast<unsigned>(value), static_cast<unsigned>(minorNumber));
    }
    if (!Expect(text, &p, ',') || !ReadDecimal(text, &p, &value)) return 0;
    f.uid = static_cast<uint32_t>(value);
    if (!Expect(text, &p, '.') || !ReadDecimal(text, &p, &value)) return 0;
    f.gid = static_cast<uint32_t>(value);
    // The marker counts only as a whole item: "f,0.0,bcd" leaves "bcd" as the security text.
    if (p + 1 < text.size() && text[p] == ',' && text[p + 1] == kBirthMarker &&
        (p + 2 == text.size() || text[p + 2] == ',')) {
        f.creationIsBirth = true;
        p += 2;
    }
    if (p < text.size() && !Expect(text, &p, ',')) return 0;
    f.security = text.substr(p);
    *facts = f;
    return 1;
}

// Owner ids and the birth mark are not compared here.
int ZOR_IsAttributeFactsChanged(const tagZOR_ENTRY_FACTS& a, const tagZOR_ENTRY_FACTS& b) {
    if (a.kind != b.kind || a.rdev != b.rdev) return 1;
    if (a.security == b.security) return 0;
    // Item by item: each attribute present on either side.
    for (const tagZOR_ENTRY_FACTS* side : {&a, &b}) {
        std::string_view name, value;
        for (size_t at = 0; ZOR_SecurityXattrs::Next(side->security, &at, &name, &value);) {
            // Going through both sides finds an attribute that only one of them has.
            const std::string_view other = ZOR_SecurityXattrs::ValueOf(side == &a ? b.security : a.security, name);
            if (other.empty() || ZOR_SecurityXattrs::IsChanged(name, value, other)) return 1;
        }
    }
    return 0;
}

// Without learned facts, the entry's attribute is preferred when it has one.
tagZOR_DATE_TIME ZOR_GetCreationToCompare(const tagZOR_ENTRY_FACTS* learned, const tagZOR_DIR_ENTRY& entry) {
    // A learned time that was not a birth time was read as the attribute
    // when the file had one; the same source is compared.
    if ((learned && learned->creationIsBirth) || !entry.hasCreationAttribute) return entry.date.creation;
    tagZOR_DATE_TIME dt{};
    ZOR_TimeToDateTime(static_cast<time_t>(entry.creationAttribute), &dt);
    return dt;
}
