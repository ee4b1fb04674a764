// Digests of files: a regular file by its contents, read a block at a time
// with a stop event tested between blocks; a link by its target text (never
// followed). Each thread reads through a reader of its own, whose digest
// context and block buffer serve all the files it digests.
#pragma once
#include <fcntl.h>
#include <memory>
#include "core/ZOR_Types.h"
#include "crypto/ZOR_Digest.h"
#include "crypto/ZOR_DigestText.h"

class ZOR_Event;

// Digest of one file.
enum : uint32_t {
    ZOR_SIGNATURE_NONE = 0,    // not asked for
    ZOR_SIGNATURE_DONE = 1,    // text holds the digest
    ZOR_SIGNATURE_FAILED = 2,  // err tells why (120: the stop event was set)
};
struct tagZOR_FILE_SIGNATURE {
    ZOR_DigestText text;  // upper-case hex
    uint32_t err = 0;
    uint32_t state = ZOR_SIGNATURE_NONE;
};

constexpr uint64_t ZOR_SIZE_UNKNOWN = ~uint64_t(0);

class ZOR_FileDigest {
public:
    // How a file to digest is opened: never through a link, never waiting.
    static constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

    // The reader of the calling thread.
    static ZOR_FileDigest& OfThread();

    // Digest (type: ZOR_DIGEST_*) of an open file, read to its end or, when
    // its size is known, to that size; after each block the stop event is
    // tested, or waited on for blockPause ms (120 when set).
    int ReadOpen(int fd, uint32_t type, uint32_t blockPause, ZOR_Event* stop, tagZOR_FILE_SIGNATURE* out,
                 uint64_t knownSize = ZOR_SIZE_UNKNOWN);
    // The same of a regular file opened by name (relative to dirFd, never
    // through a link); anything else fails with 126.
    int ReadFile(int dirFd, const char* name, uint32_t type, uint32_t blockPause, ZOR_Event* stop,
                 tagZOR_FILE_SIGNATURE* out);
    // Digest of a link's target text (size: the link's size, a hint).
    int ReadLink(int dirFd, const char* name, uint64_t size, uint32_t type, tagZOR_FILE_SIGNATURE* out);

    // Marks out failed with code; returns 0.
    static int Fail(tagZOR_FILE_SIGNATURE* out, uint32_t code);

private:
    ZOR_FileDigest() = default;
    int Finish(tagZOR_FILE_SIGNATURE* out);

    ZOR_Digest m_digest{ZOR_DIGEST_SHA256};
    std::unique_ptr<unsigned char[]> m_block;  // made at the first file read
};
