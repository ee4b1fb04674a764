// A command line of dash options read into a configuration object: "-name"
// starts an option (a flag, with an empty value, until words follow), the
// words after it make its value, joined by one blank, and an option given
// again takes its further words after the earlier ones. A word before the
// first option is no command line.
#pragma once
#include <cstddef>
#include <string>

class ZOR_ConfigObj;

class ZOR_DashOptions {
public:
    static constexpr size_t kMaxValue = 1023;  // joined value of one option

    enum Result {
        kParsed,
        kBareWord,  // a word before the first option
        kTooLong,   // the value of TooLongKey() passed kMaxValue
        kFailed,    // the object took no field ("Internal error 1123." is printed)
    };

    explicit ZOR_DashOptions(ZOR_ConfigObj* params) : m_params(params) {}

    // Adds the options of argv[1..argc-1] to the object; no words is no option.
    Result Parse(int argc, char** argv);
    const std::string& TooLongKey() const { return m_tooLongKey; }

private:
    ZOR_ConfigObj* m_params;
    std::string m_tooLongKey;
};
