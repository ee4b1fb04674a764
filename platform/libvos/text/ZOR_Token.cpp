/*
 * Cuts a text into tokens over repeated calls: the caller keeps *pos and passes it back each time.
 * The blank and single-character forms build a separator set and hand over to the set form. A run
 * of separators counts as one, so "a,,b" yields "a" and "b" with no empty token between.
 */
#include "text/ZOR_Token.h"
#include <cstring>

namespace {
constexpr const char* kBlanks = " \t";

// strchr also finds the terminating NUL; without the first test the skip loop would run past the
// end of the text.
bool IsSep(char c, const char* seps) { return c != '\0' && std::strchr(seps, c) != nullptr; }
}  // namespace

int ZOR_GetToken(const char* text, uint32_t* pos, const char* seps, char* out, uint32_t size) {
    if (!text || !pos || !out || size == 0) return 0;
    out[0] = '\0';
    if (!seps) seps = "";
    uint32_t i = *pos;
    while (IsSep(text[i], seps)) ++i;
    if (text[i] == '\0') {
        *pos = i;
        return 0;
    }
    uint32_t n = 0;
    // Goes on to the token's end even when out is full, so the next call does not return the
    // cut-off rest as a token.
    for (; text[i] != '\0' && !IsSep(text[i], seps); ++i)
        if (n + 1 < size) out[n++] = text[i];
    out[n] = '\0';
    *pos = i;
    return 1;
}

int ZOR_GetToken(const char* text, uint32_t* pos, char* out, uint32_t size) {
    return ZOR_GetToken(text, pos, kBlanks, out, size);
}

int ZOR_GetToken(const char* text, uint32_t* pos, char sep, char* out, uint32_t size) {
    const char seps[2] = {sep, '\0'};
    return ZOR_GetToken(text, pos, seps, out, size);
}

int ZOR_GetToken(const std::string& text, size_t* pos, const char* seps, std::string& out) {
    out.clear();
    if (!pos) return 0;
    if (!seps) seps = "";
    const size_t start = text.find_first_not_of(seps, *pos);
    if (start == std::string::npos) {
        *pos = text.size();
        return 0;
    }
    size_t end = text.find_first_of(seps, start);
    if (end == std::string::npos) end = text.size();
    out.assign(text, start, end - start);
    *pos = end;
    return 1;
}

int ZOR_GetToken(const std::string& text, size_t* pos, char sep, std::string& out) {
    const char seps[2] = {sep, '\0'};
    return ZOR_GetToken(text, pos, seps, out);
}
