/*
 * Settles the login password and then the SMTP password in the parsed options. ResolveOne picks
 * the source for each, calling ReadFile when that is a file, and stores the text as the option's
 * own field, so code that reads the option later need not know where it came from. A source that
 * is refused prints one line and leaves that option's field as it was.
 */
#include "commands/ZOR_KorvellSecretOptions.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_FdGuard.h"
#include "text/ZOR_ShownName.h"

int ZOR_KorvellSecretOptions::Resolve(ZOR_ConfigObj* params) const {
    return ResolveOne(params, "password", "password_file", "KORVELL_PASSWORD") &&
           ResolveOne(params, "smtp_password", "smtp_password_file", "KORVELL_SMTP_PASSWORD");
}

int ZOR_KorvellSecretOptions::ResolveOne(ZOR_ConfigObj* params, const char* option, const char* fileOption,
                                         const char* variable) const {
    std::string given;
    // An option given with an empty value counts as not given, so the file or the variable can
    // still supply the password.
    bool hasOption = params->GetField(option, &given) && !given.empty();
    std::string value;
    // Once the file option is present the variable is not looked at, even when the file cannot be
    // read.
    if (params->IsFieldExists(fileOption)) {
        if (hasOption) {
            printf("Give either -%s or -%s, not both.\n", option, fileOption);
            return 0;
        }
        std::string path;
        if (!params->GetField(fileOption, &path) || path.empty()) {
            printf("The file name of -%s is missing.\n", fileOption);
            return 0;
        }
        if (!ReadFile(path, fileOption, &value)) return 0;
    } else {
        const char* text = getenv(variable);
        // Having nothing to take from the variable is no error: the option stays as it is, and a
        // missing password is left to later code.
        if (hasOption || !text || !*text) return 1;
        value = text;
        if (value.size() > m_maxText) {
            printf("The password in %s is longer than %zu bytes.\n", variable, m_maxText);
            return 0;
        }
    }
    params->DeleteField(option);
    return params->AddField(option, value);
}

int ZOR_KorvellSecretOptions::ReadFile(const std::string& path, const char* fileOption, std::string* value) const {
    // Only a regular file (a link to one is followed): a FIFO or device is
    // refused, never waited on; a pipe's password comes by the variable.
    ZOR_FdGuard fd(open(ZOR_ShownName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        printf("Cannot read the file of -%s - %s: %s\n", fileOption, ZOR_ShownName(path).c_str(), strerror(errno));
        return 0;
    }
    struct stat st {};
    // The check is made on the open descriptor, so it holds for the very file that is read below.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("The file of -%s is not a regular file - %s\n", fileOption, ZOR_ShownName(path).c_str());
        return 0;
    }
    if (st.st_mode & (S_IRGRP | S_IROTH))
        fprintf(stderr, "Warning: other users may read the file of -%s - %s (mode %04o): chmod 600 it.\n", fileOption,
                ZOR_ShownName(path).c_str(), unsigned(st.st_mode & 07777));
    std::string text;
    char buf[512];
    while (text.size() <= kMaxFileBytes) {
        ssize_t got = read(fd.Get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            printf("Cannot read the file of -%s - %s: %s\n", fileOption, ZOR_ShownName(path).c_str(), strerror(errno));
            return 0;
        }
        if (got == 0) break;
        text.append(buf, size_t(got));
    }
    // The order matters: "abc\r\n" loses the newline, then the carriage return, and gives "abc".
    // Only one break goes, so "abc\n\n" keeps a newline in the password.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) {
        printf("The file of -%s is empty - %s\n", fileOption, ZOR_ShownName(path).c_str());
        return 0;
    }
    if (text.size() > m_maxText) {
        printf("The password in the file of -%s is longer than %zu bytes.\n", fileOption, m_maxText);
        return 0;
    }
    *value = text;
    return 1;
}
