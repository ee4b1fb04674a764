/*
 * Fills a buffer from getrandom, looping because a call may give fewer bytes than asked, and then
 * writes it as hex; asking for zero bytes gives an empty text too.
 */
#include "crypto/ZOR_RandomText.h"
#include <sys/random.h>
#include <cerrno>
#include <vector>

std::string ZOR_RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    size_t have = 0;
    while (have < raw.size()) {
        ssize_t n = getrandom(raw.data() + have, raw.size() - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        have += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * raw.size());
    for (unsigned char b : raw) {
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}
