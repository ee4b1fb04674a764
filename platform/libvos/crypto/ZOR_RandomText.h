// Random texts for ids and keys that must not be guessed or repeat.
#pragma once
#include <cstddef>
#include <string>

// bytes random bytes from the system as lower-case hex (2 * bytes
// characters); "" when the system gives none.
std::string ZOR_RandomHex(size_t bytes);
