// Small helpers of the web console tests: form values percent-encoded for a
// POST body, and the bytes of the user configuration file that a test server
// writes (to see whether a page saved a change).
#pragma once
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "hostroot/TestFiles.h"
#include "programs/KorvelldProcess.h"

// Every byte but letters and digits as %XX.
inline std::string FormText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

inline std::string UserConfigBytes(const KorvelldProcess& server) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(server.UserConfigDir(), ec)) {
        if (entry.path().extension() != ".qzv") continue;
        return ReadFile(entry.path().string());
    }
    return "";
}
