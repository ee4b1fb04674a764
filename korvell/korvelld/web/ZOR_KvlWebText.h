// Small text pieces of the web pages: escaped and shortened names, row
// classes, plurals. Every outside text goes through H (HTML text and
// attributes) or X (XML) before it reaches a page or a feed.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlWebText {
public:
    static std::string H(const char* text);
    static std::string H(const std::string& text) { return H(text.c_str()); }
    static std::string X(const char* text);
    static std::string X(const std::string& text) { return X(text.c_str()); }
    // ZOR_BuildShortName into a 256-byte text.
    static std::string Short(const char* name, uint32_t maxLen);
    // Escaped short name for HTML.
    static std::string HShort(const char* name, uint32_t maxLen) { return H(Short(name, maxLen)); }
    // A name as page text: escaped as every message shows names
    // (text/ZOR_ShownName.h), then for HTML, its blanks kept visible in any
    // list and at a wrap (ZOR_HttpEscape::KeepBlanks); shortened first.
    static std::string HName(const char* name);
    static std::string HName(const std::string& name) { return HName(name.c_str()); }
    static std::string HShortName(const char* name, uint32_t maxLen) { return HName(Short(name, maxLen)); }
    // "fr" first, "lr" last, middle between; single for a list of one row.
    static const char* RowClass(uint32_t index, uint32_t count, const char* single, const char* middle = "mr");
    static const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }
    // The current date and time as the pages show it.
    static std::string Now();
};
