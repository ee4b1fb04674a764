// Hex text of a digest, held inline (no heap): room for the longest digest
// ZOR_Digest makes. A text longer than that is refused: the text is left
// empty and the call says false, so a cut digest is never taken for a whole one.
#pragma once
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include "crypto/ZOR_Digest.h"

class ZOR_DigestText {
public:
    static constexpr size_t kCapacity = 2 * ZOR_DIGEST_MAX_LENGTH;

    const char* c_str() const { return m_text; }
    const char* data() const { return m_text; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_size = 0;
        m_text[0] = '\0';
    }

    bool assign(const char* text, size_t len) {
        char* to = overwrite(len);
        if (!to) return false;
        if (len) memcpy(to, text, len);
        return true;
    }
    // Makes the text len characters long (NUL-terminated) for the caller to
    // write; nullptr, and the text empty, when len does not fit.
    char* overwrite(size_t len) {
        if (len > kCapacity) {
            clear();
            return nullptr;
        }
        m_size = static_cast<unsigned char>(len);
        m_text[len] = '\0';
        return m_text;
    }

    ZOR_DigestText& operator=(std::string_view text) {
        assign(text.data(), text.size());
        return *this;
    }
    ZOR_DigestText& operator=(const char* text) {
        if (!text) clear();
        else assign(text, strnlen(text, kCapacity + 1));
        return *this;
    }

    operator std::string_view() const { return {m_text, m_size}; }

    friend bool operator==(const ZOR_DigestText& a, const ZOR_DigestText& b) {
        return std::string_view(a) == std::string_view(b);
    }
    friend bool operator==(const ZOR_DigestText& a, std::string_view b) { return std::string_view(a) == b; }
    friend bool operator==(const ZOR_DigestText& a, const std::string& b) { return std::string_view(a) == b; }
    friend bool operator==(const ZOR_DigestText& a, const char* b) { return b ? std::string_view(a) == b : a.empty(); }
    friend std::ostream& operator<<(std::ostream& os, const ZOR_DigestText& t) { return os << std::string_view(t); }

private:
    char m_text[kCapacity + 1]{};
    unsigned char m_size = 0;
};
static_assert(ZOR_DigestText::kCapacity < 256, "the length is kept in one byte");
