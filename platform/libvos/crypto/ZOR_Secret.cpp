/*
 * Compares secrets without stopping at the first difference, and wipes them from memory.
 */
#include "crypto/ZOR_Secret.h"
#include <openssl/crypto.h>
#include <cstring>

int ZOR_SecretEqual(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    size_t lenA = std::strlen(a);
    size_t lenB = std::strlen(b);
    // Compare over the longer length so that a prefix never matches early.
    size_t len = lenA > lenB ? lenA : lenB;
    // Differing lengths alone already make the result unequal; the loop still runs to the end.
    unsigned char diff = lenA != lenB;
    for (size_t i = 0; i < len; ++i) {
        unsigned char x = i < lenA ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < lenB ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

void ZOR_SecretWipe(std::string* secret) {
    if (!secret || secret->empty()) return;
    // A plain fill just before clear could be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(secret->data(), secret->size());
    secret->clear();
}
