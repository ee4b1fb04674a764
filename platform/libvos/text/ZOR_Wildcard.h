// File-name wildcard match: '*' any run of characters, '?' one character,
// everything else itself (exact bytes). Linear in time, no recursion.
#pragma once

int ZOR_MatchFileName(const char* name, const char* pattern);
