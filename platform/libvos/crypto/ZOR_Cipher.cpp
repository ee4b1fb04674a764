/*
 * Each call builds its result in a second vector and swaps it in after success, so a failure
 * leaves the caller's bytes unchanged.
 */
#include "crypto/ZOR_Cipher.h"
#include "crypto/ZOR_ProtectedFile.h"

int ZOR_Cb(const char* key, std::vector<char>* buffer) {
    if (!buffer) return 0;
    std::vector<char> sealed;
    if (!ZOR_ProtectedFile::Seal(key, *buffer, &sealed)) return 0;
    buffer->swap(sealed);
    return 1;
}

int ZOR_Db(const char* key, std::vector<char>* buffer) {
    if (!buffer) return 0;
    std::vector<char> plain;
    if (!ZOR_ProtectedFile::Unseal(key, *buffer, &plain)) return 0;
    buffer->swap(plain);
    return 1;
}
