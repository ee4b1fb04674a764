// The password checks a korvelld counted, read from the debug lines of its
// log ("Login brake: N password checks in M ms"): their sum, the time they
// were counted over and the number of lines.
#pragma once
#include <cstdint>
#include <regex>
#include <string>

struct BrakeChecks {
    uint64_t count = 0;
    uint64_t ms = 0;
    uint64_t lines = 0;

    static BrakeChecks FromLog(const std::string& log) {
        BrakeChecks checks;
        std::regex line("Login brake: ([0-9]+) password checks in ([0-9]+) ms");
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
            checks.count += std::stoull((*it)[1]);
            checks.ms += std::stoull((*it)[2]);
            ++checks.lines;
        }
        return checks;
    }
    // At most ten a second, with a burst of two after a pause.
    bool WithinRate() const { return count <= ms / 100 + 2 * lines; }
};
