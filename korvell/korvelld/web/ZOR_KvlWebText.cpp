/*
 * Makes names and outside text fit for a page or feed; H, X and Short take a null pointer as empty
 * text.
 */
#include "web/ZOR_KvlWebText.h"
#include "core/ZOR_DateTime.h"
#include "http/ZOR_HttpEscape.h"
#include "text/ZOR_ShortName.h"
#include "text/ZOR_ShownName.h"

std::string ZOR_KvlWebText::H(const char* text) { return ZOR_HttpEscape::Html(text ? text : ""); }

std::string ZOR_KvlWebText::HName(const char* name) { return ZOR_HttpEscape::KeepBlanks(H(ZOR_ShownName(name))); }

std::string ZOR_KvlWebText::X(const char* text) { return ZOR_HttpEscape::Xml(text ? text : ""); }

std::string ZOR_KvlWebText::Short(const char* name, uint32_t maxLen) {
    char out[ZOR_NAME_SIZE] = {};
    if (!ZOR_BuildShortName(name ? name : "", maxLen, out, sizeof out)) return "";
    return out;
}

// Three rows give "fr", middle, "lr". A list of one row gives single, or "fr" when single is null,
// because the first-row test comes before the last-row test.
const char* ZOR_KvlWebText::RowClass(uint32_t index, uint32_t count, const char* single, const char* middle) {
    if (count == 1 && single) return single;
    if (index == 0) return "fr";
    if (index + 1 == count) return "lr";
    return middle;
}

std::string ZOR_KvlWebText::Now() {
    char now[ZOR_NAME_SIZE] = {};
    ZOR_GetDateTimeStringEx(now, sizeof now, "-", ":");
    return now;
}
