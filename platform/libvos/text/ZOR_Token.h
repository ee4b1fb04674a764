// Token reader over a text. Each form skips leading separators from *pos, copies
// the token up to the next separator (cut to the buffer), leaves *pos on the
// character behind the token and returns 1; 0 when no token is left.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

// Blank form: tokens separated by blanks and TABs.
int ZOR_GetToken(const char* text, uint32_t* pos, char* out, uint32_t size);
// Character form: tokens separated by sep.
int ZOR_GetToken(const char* text, uint32_t* pos, char sep, char* out, uint32_t size);
// Set form: tokens separated by any character of seps.
int ZOR_GetToken(const char* text, uint32_t* pos, const char* seps, char* out, uint32_t size);
int ZOR_GetToken(const std::string& text, size_t* pos, const char* seps, std::string& out);
int ZOR_GetToken(const std::string& text, size_t* pos, char sep, std::string& out);
