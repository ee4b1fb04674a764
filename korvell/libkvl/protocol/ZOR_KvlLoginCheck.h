// The one comparison of a login with the server's own, for the command port,
// the local socket and the web console: both texts compared in full, in
// constant time, and a stored empty password never matches (a file that lost
// its password must not open every port to anyone). NULL counts as "".
#pragma once

class ZOR_KvlLoginCheck {
public:
    static bool Matches(const char* user, const char* password, const char* storedUser, const char* storedPassword);
};
