/*
 * Matches character by character and, on a mismatch, goes back only to the last '*', letting it
 * take one more character.
 */
#include "text/ZOR_Wildcard.h"

int ZOR_MatchFileName(const char* name, const char* pattern) {
    if (!name || !pattern) return 0;
    const char* star = nullptr;  // last '*' seen in the pattern
    const char* resume = name;   // where the name goes on after it
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            // For "abbc" and "a*bc" the second b fails against c, so the star takes the first b
            // and "bc" is tried again.
            pattern = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}
