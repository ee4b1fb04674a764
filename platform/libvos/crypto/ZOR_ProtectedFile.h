// A file whose contents are enciphered and authenticated with a key text.
//
//   "KVCF" | version u16 (1) | reserved u16 (0) | nonce (12) | ciphertext | tag (16)
//
// AES-256-GCM under SHA-256 of the key text; the first 20 bytes are authenticated
// too. Writes go to a temporary file in the same folder (opened once, as
// core/ZOR_WriteFolder does, and written relative to it), are synced and renamed
// over the target, mode 0600 unless the writer gives another (a file that
// holds no secret may be readable by others). A folder on the way that is a
// link another user planted in a folder others may write is refused.
#pragma once
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_ProtectedFile {
public:
    static constexpr uint64_t kMaxFileSize = 256ull << 20;

    // 0 with err 113/109/107/101 when the file cannot be opened, 102 when it cannot
    // be read, is truncated, tampered with or under another key, 119 for a bad argument.
    static int Read(const char* path, const char* key, std::vector<char>* plain, uint32_t* err);
    // 0 with err 103/107/109 when the file cannot be created, 104/106 when it cannot be
    // written; the previous file is then left as it was.
    static int Write(const char* path, const char* key, const std::vector<char>& plain, uint32_t* err,
                     uint32_t mode = kPrivateMode);
    // The same form in memory: plain enciphered under the key text, and back.
    // Unseal gives 0 for bytes that are truncated, tampered with or under another key.
    static int Seal(const char* key, const std::vector<char>& plain, std::vector<char>* sealed);
    static int Unseal(const char* key, const std::vector<char>& sealed, std::vector<char>* plain);

    static constexpr uint32_t kPrivateMode = 0600;
    static constexpr uint32_t kSharedMode = 0644;
    // Removes the temporary files that writes of path left behind when the
    // process ended during a write ("<path>.XXXXXX", regular, ours, and not
    // locked by a write in progress); the number removed.
    static int RemoveStaleTemps(const char* path);
};
