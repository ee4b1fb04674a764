// Header text beyond printable ASCII as RFC 2047 encoded words
// ("=?UTF-8?B?...?="), each at most 75 characters and cut before a whole
// UTF-8 character, separated by blanks; and the base64 they are made of.
#pragma once
#include <string>
#include <string_view>

std::string ZOR_EncodedWords(std::string_view text);
std::string ZOR_Base64(std::string_view data);
