// Token reader over a text.
#pragma once
#include <string>
#include "ZOR_Types.h"

// Copies into out the next token of text from *pos, skipping leading separators
// (any character of seps); *pos moves behind the token. 0 when no token is left.
int ZOR_GetToken(const char* text, uint32_t* pos, const char* seps, char* out, uint32_t size);
int ZOR_GetToken(const std::string& text, size_t* pos, const char* seps, std::string& out);
