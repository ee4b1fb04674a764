// The item lines of the file-integrity state file read back: a whole line
// (record type 0, the item kind, then the item's text) or the text alone,
// into fields placed in the line; many lines of a block on the workers.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Types.h"

class ZOR_KvlFimDigestPool;

// A field of an item line: where it starts in the line, and its length.
struct tagKVL_FIM_FIELD {
    size_t at = 0;
    size_t length = 0;
};

// One item line read back, before it goes into the pool. Its texts are
// fields of the line; an owner or name that held an escape is decoded into
// its string instead.
struct tagKVL_FIM_LINE {
    int ok = 0;
    std::string report;  // the level-5 message of a failure; empty for none
    uint32_t kind = 0;
    uint32_t attributes = 0;
    uint64_t size = 0;
    tagZOR_DATE_TIME creation{};
    tagZOR_DATE_TIME modification{};
    bool hasOwner = false;  // false for an empty owner or "NA"
    bool ownerDecoded = false;
    bool nameDecoded = false;
    bool hasFacts = false;  // the attributes field carries the entry's facts after its word
    tagKVL_FIM_FIELD facts;
    tagKVL_FIM_FIELD owner;
    tagKVL_FIM_FIELD signature;
    bool hasTarget = false;  // a link's signature carries its encoded target after "@"
    tagKVL_FIM_FIELD target;
    tagKVL_FIM_FIELD name;
    std::string decodedOwner;
    std::string decodedName;

    // The texts, given the line that was parsed.
    std::string_view Owner(std::string_view line) const {
        return ownerDecoded ? std::string_view(decodedOwner) : line.substr(owner.at, owner.length);
    }
    std::string_view Signature(std::string_view line) const { return line.substr(signature.at, signature.length); }
    std::string_view Name(std::string_view line) const {
        return nameDecoded ? std::string_view(decodedName) : line.substr(name.at, name.length);
    }
};

// Item kinds of an item line
constexpr uint32_t KVL_FIM_ITEM_FILE = 0;
constexpr uint32_t KVL_FIM_ITEM_DIR = 1;
// Record types of a state line
constexpr uint32_t KVL_FIM_RECORD_ITEM = 0;
constexpr uint32_t KVL_FIM_RECORD_DIR = 1;

class ZOR_KvlFimItemLine {
public:
    // item->ok 0 with item->report the message of a failure.
    static void Parse(const char* line, tagKVL_FIM_LINE* item);
    // The rest of an item line after its two leading fields; the fields found
    // are placed relative to line.
    static void ParseText(const char* line, const char* text, uint32_t kind, tagKVL_FIM_LINE* item);
    // Parses the lines into items, on the workers when there are many.
    static void ParseLines(const std::vector<const std::string*>& lines, std::vector<tagKVL_FIM_LINE>* items,
                           ZOR_KvlFimDigestPool* workers);
    // "2013/04/05 14:03:09" at *pos; moves *pos past it.
    static int ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime);
};
