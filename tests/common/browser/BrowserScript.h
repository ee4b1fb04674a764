// Runs one browser scenario of tests/web (a node script on Playwright and the
// Debian chromium) with the given environment; its exit code and output.
#pragma once
#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Builds one shell command line out of the variables, the node program and the script path, runs
// it through popen and gathers what it prints. The exit code stays -1 when the shell cannot be
// started or does not exit normally.
struct BrowserScriptResult {
    int exitCode = -1;
    std::string output;
};

inline BrowserScriptResult RunBrowserScript(const std::string& script,
                                            const std::vector<std::pair<std::string, std::string>>& env) {
    std::string command;
    auto quote = [](const std::string& text) {
        std::string out = "'";
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    command += "NODE_PATH=" + quote(std::string(KORVELL_WEB_TESTS_DIR) + "/node_modules");
    // Only the value is quoted; the name must already be a valid shell variable name.
    for (const auto& [name, value] : env) command += " " + name + "=" + quote(value);
    command += " " + quote(KORVELL_NODE) + " " + quote(std::string(KORVELL_SOURCE_DIR) + "/tests/web/" + script) +
               " 2>&1";
    BrowserScriptResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
