// The base layer's buffer cipher: ZOR_Cb enciphers a buffer in place under a
// key text, ZOR_Db reverses it with the same key. The enciphered form is that
// of ZOR_ProtectedFile (authenticated, so it grows by a header and a tag).
#pragma once
#include <vector>

// 1, or 0 when the buffer is too large or the cipher fails.
int ZOR_Cb(const char* key, std::vector<char>* buffer);
// 1, or 0 when the bytes are truncated, tampered with or under another key.
int ZOR_Db(const char* key, std::vector<char>* buffer);
