// The learned file sizes of the blocks of a file-integrity state file, read
// on a stream of its own in walk order, so that the walk ahead of a verify
// knows which files of a directory keep their learned size and are to be
// digested while their facts are read.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "text/ZOR_StringStor.h"

struct tagZOR_DIR_ENTRY;

class ZOR_KvlFimLearnedSizes {
public:
    // Sorted by file name.
    using tagSIZES = std::vector<std::pair<std::string, uint64_t>>;

    // Opens the state file; without it every lookup finds nothing.
    explicit ZOR_KvlFimLearnedSizes(const char* stateFilePath);
    ZOR_KvlFimLearnedSizes(const ZOR_KvlFimLearnedSizes&) = delete;
    ZOR_KvlFimLearnedSizes& operator=(const ZOR_KvlFimLearnedSizes&) = delete;

    // Moves to the block of an input directory (later in the file).
    void Seek(const std::string& root);
    // The sizes of path's block, when the next blocks below root in walk
    // order hold it; NULL otherwise. Paths are asked for in walk order.
    std::shared_ptr<const tagSIZES> Find(const std::string& root, const std::string& path);

    // Digest callback of a listing (userData: a tagSIZES): 1 for a file of
    // non-zero size that kept its learned size.
    static int SizeKept(const tagZOR_DIR_ENTRY* entry, void* userData);

private:
    // The next directory line, kept until its block is taken or skipped; 0 at the end.
    int PeekBlock();
    void SkipBlock();

    ZOR_StringStor m_file;
    bool m_open = false;
    bool m_peeked = false;
    std::string m_line;
    std::string m_path;  // of the peeked block
    unsigned long m_count = 0;
};
