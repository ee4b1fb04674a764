// A learned and a current value shortened for a column of at most maxBytes
// each, so that the part where they differ stays: a value that fits stays
// whole; a longer one keeps its bytes from a little before the first
// difference on, as many as fit, and each part it leaves out reads
// "[N bytes left out]".
#pragma once
#include <cstddef>
#include <string>

class ZOR_KvlValueCut {
public:
    static void Shorten(std::string* expected, std::string* actual, size_t maxBytes);

private:
    static std::string Cut(const std::string& value, size_t differAt, size_t maxBytes);
    static std::string Mark(size_t leftOut);
};
