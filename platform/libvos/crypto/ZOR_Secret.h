// Handling of passwords and other secrets.
#pragma once
#include <string>

// 1 when both texts are equal. The time taken does not depend on where they
// differ (it depends only on their lengths). NULL counts as "".
int ZOR_SecretEqual(const char* a, const char* b);
// Clears the text's bytes before it is emptied.
void ZOR_SecretWipe(std::string* secret);
