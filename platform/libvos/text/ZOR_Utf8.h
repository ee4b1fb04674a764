// UTF-8 helpers for texts that go into documents: sequence checks, cuts on
// character boundaries, and repair of invalid bytes.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

// Length of the valid UTF-8 sequence that starts at text[pos], 0 when it is not valid.
size_t ZOR_Utf8SequenceLength(const std::string& text, size_t pos);
// The longest prefix of at most maxBytes bytes that does not end inside a sequence.
std::string ZOR_Utf8Cut(const std::string& text, size_t maxBytes);
// Every byte that is not part of a valid sequence becomes U+FFFD.
std::string ZOR_Utf8Repair(const std::string& text);

constexpr const char* ZOR_UTF8_REPLACEMENT = "\xEF\xBF\xBD";

// Walks text by character into a new text (reserve bytes ahead): every byte
// that is not part of a valid sequence becomes U+FFFD; each valid sequence
// goes to emit(out, pos, len), which appends what stands for it.
template <typename Emit>
std::string ZOR_Utf8Map(const std::string& text, size_t reserve, Emit emit) {
    std::string out;
    out.reserve(reserve);
    for (size_t i = 0; i < text.size();) {
        size_t len = ZOR_Utf8SequenceLength(text, i);
        if (len == 0) {
            out += ZOR_UTF8_REPLACEMENT;
            ++i;
            continue;
        }
        emit(out, i, len);
        i += len;
    }
    return out;
}
