/*
 * Collects text pieces in order and joins them on demand. The add calls end in Append, which alone
 * grows the list and m_total, so that sum stays equal to the lengths of the stored pieces. Both
 * copy calls rely on it to size their output.
 */
#include "text/ZOR_StringList.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr const char* kLineEnd = "\r\n";
}  // namespace

int ZOR_StringList::Append(std::string piece) {
    try {
        m_items.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Read from the stored item, because piece has been moved from. A failed push returns earlier
    // and leaves the total alone.
    m_total += m_items.back().size();
    return 1;
}

int ZOR_StringList::AddString(const char* text) {
    if (!text) return 0;
    return AddString(std::string(text));
}

int ZOR_StringList::AddString(const std::string& text) { return Append(text + kLineEnd); }

int ZOR_StringList::AddFormatString(const char* fmt, ...) {
    if (!fmt) return 0;
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring call uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return 0;
    }
    std::string text(size_t(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    text.resize(size_t(n));
    return AddString(text);
}

int ZOR_StringList::AddStringEx(const char* text) {
    if (!text) return 0;
    return Append(std::string(text));
}

int ZOR_StringList::AddStringEx(const std::string& text) { return Append(text); }

const char* ZOR_StringList::GetString(uint32_t index) const {
    if (index >= m_items.size()) return nullptr;
    return m_items[index].c_str();
}

std::string ZOR_StringList::CopyStrings() const {
    std::string all;
    all.reserve(size_t(m_total));
    for (const std::string& s : m_items) all += s;
    return all;
}

uint64_t ZOR_StringList::CopyStrings(char* buf, uint64_t size) const {
    // An equal size is too small as well: 5 bytes of text need 6 for the NUL.
    if (!buf || size <= m_total) return 0;
    char* p = buf;
    for (const std::string& s : m_items) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    *p = '\0';
    return m_total;
}

int ZOR_StringList::Clear() {
    m_items.clear();
    m_total = 0;
    return 1;
}
