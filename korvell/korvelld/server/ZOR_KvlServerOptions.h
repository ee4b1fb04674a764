// The options of the server's command line, one row each, and the check of a
// parsed command line against them: every key is one of the rows, a flag
// takes no value, the others need one, a port is a decimal number 1..65535.
#pragma once
#include <cstdint>
#include <string>

class ZOR_ConfigObj;

class ZOR_KvlServerOptions {
public:
    enum Kind { kFlag, kText, kPort };
    struct Option {
        const char* name;
        Kind kind;
    };
    static constexpr Option kOptions[] = {
        {"console", kFlag},
        {"conf_name", kText},
        {"control_port", kPort},
        {"web_access_port", kPort},
    };
    static constexpr const char* kUsage =
        "Usage: korvelld [-console] [-conf_name name] [-control_port port] [-web_access_port port]";

    // 1 when every option of params fits its row; else 0 with the refusal in *message.
    static int Check(ZOR_ConfigObj* params, std::string* message);
    // The port of a decimal text 1..65535; 0 for anything else.
    static uint16_t ParsePort(const char* text);
};
