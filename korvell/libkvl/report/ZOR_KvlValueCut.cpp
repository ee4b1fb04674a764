/*
 * Shortens two values around the first byte where they differ. Shorten finds that position once
 * and passes it to Cut for each value.
 */
#include "report/ZOR_KvlValueCut.h"
#include "text/ZOR_Utf8.h"

namespace {

// Bytes kept before the first difference, so that it reads in its context.
constexpr size_t kContext = 32;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void ZOR_KvlValueCut::Shorten(std::string* expected, std::string* actual, size_t maxBytes) {
    if (expected->size() <= maxBytes && actual->size() <= maxBytes) return;
    size_t differAt = 0;
    while (differAt < expected->size() && differAt < actual->size() && (*expected)[differAt] == (*actual)[differAt])
        ++differAt;
    *expected = Cut(*expected, differAt, maxBytes);
    *actual = Cut(*actual, differAt, maxBytes);
}

std::string ZOR_KvlValueCut::Cut(const std::string& value, size_t differAt, size_t maxBytes) {
    if (value.size() <= maxBytes) return value;
    // Moves back to the first byte of a UTF-8 character, so that the kept part does not begin
    // inside one.
    size_t start = differAt > kContext ? differAt - kContext : 0;
    while (start > 0 && start < value.size() && IsContinuation(value[start])) --start;
    const std::string head = start ? Mark(start) : "";
    // Sized for the whole value, so the real mark, whose number is never larger, cannot need more
    // room.
    const size_t tailMark = Mark(value.size()).size();
    if (head.size() + tailMark >= maxBytes) return ZOR_Utf8Cut(value, maxBytes);
    const std::string rest = value.substr(start);
    if (head.size() + rest.size() <= maxBytes) return head + rest;
    // With maxBytes 100, 200 ASCII bytes and a difference at 150, start is 118, the two marks are
    // counted as 20 bytes each and 60 bytes are kept.
    const std::string kept = ZOR_Utf8Cut(rest, maxBytes - head.size() - tailMark);
    return head + kept + Mark(rest.size() - kept.size());
}

std::string ZOR_KvlValueCut::Mark(size_t leftOut) { return "[" + std::to_string(leftOut) + " bytes left out]"; }
