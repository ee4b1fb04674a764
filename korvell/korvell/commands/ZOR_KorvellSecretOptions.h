// Passwords that a script gives by a file or the environment instead of the
// command line, where every local user reads them (/proc/PID/cmdline):
// -password_file and KORVELL_PASSWORD stand for -password, -smtp_password_file
// and KORVELL_SMTP_PASSWORD for -smtp_password. The option itself comes
// first, then its file, then the variable; the value found goes into the
// parsed options under the option's own name.
#pragma once
#include <cstddef>
#include <string>

class ZOR_ConfigObj;

class ZOR_KorvellSecretOptions {
public:
    // A password file is a regular file (a link to one is followed) that
    // holds the password and at most one line break after it; no more than
    // this is read of it. One that others may read is taken with a warning.
    static constexpr size_t kMaxFileBytes = 4096;

    explicit ZOR_KorvellSecretOptions(size_t maxText) : m_maxText(maxText) {}

    // 1 when every password source given could be read; else 0 after one line.
    int Resolve(ZOR_ConfigObj* params) const;

private:
    int ResolveOne(ZOR_ConfigObj* params, const char* option, const char* fileOption, const char* variable) const;
    int ReadFile(const std::string& path, const char* fileOption, std::string* value) const;

    size_t m_maxText;
};
