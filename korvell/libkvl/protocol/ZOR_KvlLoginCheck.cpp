#include "protocol/ZOR_KvlLoginCheck.h"
#include "crypto/ZOR_Secret.h"

bool ZOR_KvlLoginCheck::Matches(const char* user, const char* password, const char* storedUser,
                                const char* storedPassword) {
    // Both compared whatever the other gave, so the time taken tells nothing about either.
    int userOk = ZOR_SecretEqual(user, storedUser);
    int passwordOk = ZOR_SecretEqual(password, storedPassword);
    return (userOk & passwordOk) == 1 && storedPassword && *storedPassword;
}
