// The file attributes of the attribute rule as the rule pages show them: the
// bit, the word of the value field and the text of the checkbox.
#pragma once
#include <cstdint>

struct tagZOR_HTTP_RULE_ATTRIBUTE {
    uint32_t bit;
    const char* word;
    const char* text;
};

inline constexpr tagZOR_HTTP_RULE_ATTRIBUTE ZOR_HTTP_RULE_ATTRIBUTES[] = {
    {32, "ARCHIVE", "Archive"},          {2048, "COMPRESSED", "Compressed"},
    {16384, "ENCRYPTED", "Encrypted"},   {2, "HIDDEN", "Hidden"},
    {128, "NORMAL", "Normal"},           {4096, "OFFLINE", "Offline"},
    {1, "READONLY", "Read-Only"},        {1024, "REPARSE-POINT", "Reparse-Point"},
    {512, "SPARSE-FILE", "Sparse-File"}, {4, "SYSTEM", "System"},
    {256, "TEMPORARY", "Temporary"},
};
