// What an action's trigger means at each front end, and the words each one
// uses for it. The trigger is the change count from which the action runs,
// at most 9999; 0 runs it after every job, also one without changes. The
// command port and the menus take 0 as it is. The command line and the web
// console's form take a typed 0 for "no trigger", which is 1, the default;
// a form posted with the 0 it showed keeps it, so an unchanged save changes
// nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class ZOR_KvlActionTrigger {
public:
    enum class Front { kCommandPort, kMenus, kCommandLine, kWebForm };

    static constexpr uint32_t kMax = 9999;
    static constexpr uint32_t kDefault = 1;

    // The values the front end takes, as its help writes them:
    // "0 to 9999", or "1 to 9999 (0 means 1)".
    static std::string Range(Front front);
    // A trigger a peer sent: 1, or 0 with the refusal.
    static int Check(uint32_t trigger, std::string* message);
    // A trigger typed or posted: 1 with the trigger to store, or 0 with
    // "Invalid action trigger - <text> (<the values taken>)". shown: what
    // the form showed, which a posted 0 keeps when it was 0.
    static int Read(Front front, const std::string& text, uint32_t* trigger, std::string* message,
                    std::optional<uint32_t> shown = std::nullopt);

private:
    static bool ZeroMeansDefault(Front front);
    // The values taken: "0 to 9999", or "1 to 9999" with what 0 means between before and after.
    static std::string Words(Front front, const char* before, const char* after);
    static std::string Refusal(Front front, const std::string& text);
};
