// Compiles a pattern into PCRE2 code plus a match context that carries the limits, and matches
// subjects against the pair. Match only reads both and writes to a block of its own thread, so
// matches can run in parallel; Compile and Free replace the pair and must not overlap a Match.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/ZOR_RegEx.h"
#include <pcre2.h>
#include <memory>

namespace {

std::string ErrorText(int code) {
    PCRE2_UCHAR text[256];
    // A negative result means an unknown code or a message cut by the buffer; the number is given
    // instead.
    if (pcre2_get_error_message(code, text, sizeof text) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One match block per thread (room for 15 pairs: more than any rule reads).
pcre2_match_data* ThreadMatchData() {
    thread_local std::unique_ptr<pcre2_match_data, MatchDataFree> t_data(pcre2_match_data_create(15, nullptr));
    return t_data.get();
}

}  // namespace

ZOR_RegEx::~ZOR_RegEx() { Free(); }

// PCRE2's free functions ignore null, so this also works before any Compile and when repeated.
void ZOR_RegEx::Free() {
    pcre2_code_free(static_cast<pcre2_code*>(m_code));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(m_context));
    m_code = nullptr;
    m_context = nullptr;
}

int ZOR_RegEx::Compile(const char* pattern, std::string* errorText) {
    // A failed Compile therefore leaves no old pattern behind, and Match returns -1.
    Free();
    if (!pattern) return 0;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &code,
                                         &offset, nullptr);
    if (!compiled) {
        if (errorText) *errorText = ErrorText(code) + " at offset " + std::to_string(offset);
        return 0;
    }
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (!context) {
        pcre2_code_free(compiled);
        if (errorText) *errorText = "out of memory";
        return 0;
    }
    pcre2_set_match_limit(context, ZOR_REGEX_MATCH_LIMIT);
    pcre2_set_depth_limit(context, ZOR_REGEX_DEPTH_LIMIT);
    m_code = compiled;
    m_context = context;
    return 1;
}

int ZOR_RegEx::Match(const char* subject, size_t length, std::string* errorText) const {
    if (!m_code || !subject) {
        if (errorText) *errorText = "expression not compiled";
        return -1;
    }
    pcre2_match_data* data = ThreadMatchData();
    if (!data) {
        if (errorText) *errorText = "out of memory";
        return -1;
    }
    int rc = pcre2_match(static_cast<const pcre2_code*>(m_code), reinterpret_cast<PCRE2_SPTR>(subject), length, 0, 0,
                         data, static_cast<pcre2_match_context*>(m_context));
    // 0 is also a match: it says that the pattern has more groups than the 15 pairs can hold.
    if (rc >= 0) return 1;
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (errorText) *errorText = ErrorText(rc);
    return -1;
}
