// The characters above U+007F that show nothing or look like a blank, as
// ranges of code points sorted and apart: the table is made from the Unicode
// data by tools/make-hidden-ranges.py (ZOR_HiddenRanges.cpp).
#pragma once
#include <cstddef>

struct tagZOR_CODE_RANGE {
    char32_t first, last;
};

// The Unicode version of the data the table was made from ("15.0.0").
extern const char* const kZOR_HiddenUnicodeVersion;
extern const tagZOR_CODE_RANGE kZOR_HiddenRanges[];
extern const size_t kZOR_HiddenRangeCount;
