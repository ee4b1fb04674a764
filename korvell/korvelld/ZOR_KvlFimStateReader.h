// Reads the lines of a file-integrity state file with one line of look-ahead,
// so that the verify walk can tell whether the next block is the one of the
// directory it visits.
#pragma once
#include <string>
#include "ZOR_Types.h"

class ZOR_StringStor;

class ZOR_KvlFimStateReader {
public:
    explicit ZOR_KvlFimStateReader(ZOR_StringStor* file) : m_file(file) {}

    // The next line; 0 at the end of the file.
    int GetNextString(std::string& line);
    // The next line without consuming it; NULL at the end of the file.
    const std::string* PeekString();

    // The path of the next directory line, or 0 when the next line is none.
    int PeekDirectoryPath(std::string* path);
    // Drops the blocks of dirPath and of every directory below it that come next.
    int SkipBlocks(const std::string& dirPath);

private:
    ZOR_StringStor* m_file;
    std::string m_next;
    bool m_hasNext = false;
};
