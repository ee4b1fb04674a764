/*
 * Shortens names by bytes while keeping UTF-8 sequences whole: the head's cut moves back and the
 * tail's forward, so the result can be shorter than maxLen but not longer.
 */
#include "text/ZOR_ShortName.h"
#include <cstring>

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Largest length <= len that does not end inside a UTF-8 sequence.
size_t HeadBoundary(const std::string& s, size_t len) {
    if (len >= s.size()) return s.size();
    while (len > 0 && IsContinuation(static_cast<unsigned char>(s[len]))) --len;
    return len;
}

// Smallest start >= from that does not begin inside a UTF-8 sequence.
size_t TailBoundary(const std::string& s, size_t from) {
    while (from < s.size() && IsContinuation(static_cast<unsigned char>(s[from]))) ++from;
    return from;
}

}  // namespace

std::string ZOR_BuildShortName(const std::string& name, uint32_t maxLen) {
    if (name.size() <= maxLen) return name;
    const std::string dots = "...";
    // With no room beyond the dots, only the head is kept.
    if (maxLen <= dots.size()) return name.substr(0, HeadBoundary(name, maxLen));
    size_t room = maxLen - dots.size();
    // For maxLen 10 the room is 7, the tail 3 and the head 4: "abcdefghijkl" becomes "abcd...jkl".
    size_t tailLen = room / 2;
    size_t headLen = HeadBoundary(name, room - tailLen);
    size_t tailStart = TailBoundary(name, name.size() - tailLen);
    return name.substr(0, headLen) + dots + name.substr(tailStart);
}

int ZOR_BuildShortName(const char* name, uint32_t maxLen, char* out, uint32_t size) {
    if (!name || !out || size == 0) return 0;
    std::string shortName = ZOR_BuildShortName(std::string(name), maxLen);
    // A buffer smaller than the short name cuts it again, from the end, leaving one byte for the
    // NUL.
    shortName.resize(HeadBoundary(shortName, size - 1));
    memcpy(out, shortName.c_str(), shortName.size() + 1);
    return 1;
}
