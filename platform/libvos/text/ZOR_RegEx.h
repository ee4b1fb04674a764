// A compiled regular expression (PCRE2, 8-bit). Matching is bounded by a match
// limit and a backtracking-depth limit, so that a hostile pattern cannot hang
// a scan: a limit hit is an error, not a match. A compiled expression may be
// matched from several threads at once.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

constexpr uint32_t ZOR_REGEX_MATCH_LIMIT = 1000000;
constexpr uint32_t ZOR_REGEX_DEPTH_LIMIT = 10000;

class ZOR_RegEx : public ZOR_Object {
public:
    ZOR_RegEx() { m_valid = 1; }
    ~ZOR_RegEx() override;
    ZOR_RegEx(const ZOR_RegEx&) = delete;
    ZOR_RegEx& operator=(const ZOR_RegEx&) = delete;

    // No options; 0 with the compiler's message in errorText on failure.
    int Compile(const char* pattern, std::string* errorText);
    void Free();

    // Anywhere in the subject: 1 match, 0 no match, -1 error (limits included)
    // with the library's text in errorText.
    int Match(const char* subject, size_t length, std::string* errorText) const;

private:
    void* m_code = nullptr;     // pcre2_code_8
    void* m_context = nullptr;  // pcre2_match_context_8
};
