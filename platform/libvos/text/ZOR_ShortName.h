// Display forms of long names: the head and the tail of the name around "...".
#pragma once
#include <string>
#include "core/ZOR_Types.h"

// Copies name into out (size bytes), shortened to at most maxLen bytes when it is
// longer: head + "..." + tail, never splitting a UTF-8 sequence. 0 for a NULL
// name or output.
int ZOR_BuildShortName(const char* name, uint32_t maxLen, char* out, uint32_t size);
std::string ZOR_BuildShortName(const std::string& name, uint32_t maxLen);
