// Reading the host's own files (under the host root) as text.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Types.h"

// Largest file the readers take (bigger ones are refused).
constexpr size_t ZOR_HOST_FILE_MAX = 64u << 20;

// Whole contents of a regular file (links followed); 0 when it is missing,
// not a regular file, unreadable or too big.
int ZOR_ReadTextFile(const std::string& path, std::string* out);
// The lines of a text, without their line ends.
std::vector<std::string> ZOR_SplitLines(const std::string& text);
// Blank- and TAB-separated words of a line.
std::vector<std::string> ZOR_SplitWords(const std::string& line);
std::string ZOR_TrimText(const std::string& text);

// Follows a host path that is a symbolic link, hop by hop, reading every
// target below the host root (an absolute target is taken as a host path).
// *target receives the host path (without the root) of what the links end
// at; 0 when a link is broken or there are more than 16 hops.
int ZOR_ResolveHostLink(const std::string& hostRoot, const std::string& hostPath, std::string* target);
