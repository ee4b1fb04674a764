/*
 * Encodes header text as a row of base64 words, each cut so that no UTF-8 character is split
 * between two.
 */
#include "net/ZOR_EncodedWords.h"
#include <openssl/evp.h>
#include <vector>

namespace {
// Bytes of text in one encoded word: 4 * 45 / 3 + 12 = 72 of 75 characters.
constexpr size_t kEncodedWordBytes = 45;
}  // namespace

std::string ZOR_Base64(std::string_view data) {
    if (data.empty()) return "";
    // Four characters for every three bytes begun, plus the zero that EVP_EncodeBlock appends: 4
    // bytes need 4 * 2 + 1 = 9.
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
    return std::string(reinterpret_cast<char*>(out.data()), n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ZOR_EncodedWords(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        size_t length = std::min(text.size(), kEncodedWordBytes);
        // Steps back while the cut would fall on a continuation byte: a three-byte character
        // starting at byte 44 moves the cut from 45 to 44. Stopping at 1 ensures progress on
        // malformed text.
        while (length < text.size() && length > 1 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + ZOR_Base64(text.substr(0, length)) + "?=";
        text.remove_prefix(length);
    }
    return out;
}
