/*
 * Runs a table of command lines through ZOR_DashOptions and checks the result code and the fields
 * left in the caller's ZOR_ConfigObj. A word with a leading dash opens a key, and the words after
 * it are joined with blanks into that key's value. Parsing stops at a word that has no key or
 * would make a value too long, and what was stored before that stays.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "config/ZOR_DashOptions.h"

namespace {

// The fields as "name=value;" in their order.
std::string Fields(ZOR_ConfigObj& obj) {
    // A missing name prints as nothing, since building a std::string from a null pointer is
    // undefined.
    std::string out;
    for (ZOR_Field* f = obj.GetFieldList()->GetHead(); f; f = f->next)
        out += std::string(f->GetName() ? f->GetName() : "") + "=" + f->GetValue() + ";";
    return out;
}

// One command line with the result code and the field text it must give.
struct Case {
    const char* title;
    std::vector<std::string> words;  // after the program name
    ZOR_DashOptions::Result result;
    std::string fields;
};

}  // namespace

// Command lines of the client and of the server.
TEST(DashOptions, ReadsFlagsValuesAndRepeatedOptions) {
    // Exactly the longest value accepted; a further "y" would add a blank and a letter, so it is
    // refused and the first word stays.
    const std::string atLimit(ZOR_DashOptions::kMaxValue, 'x');
    const Case cases[] = {
        {"no words", {}, ZOR_DashOptions::kParsed, ""},
        {"a flag", {"-console"}, ZOR_DashOptions::kParsed, "console=;"},
        {"words joined by one blank", {"-verify", "Web", "Root"}, ZOR_DashOptions::kParsed, "verify=Web Root;"},
        {"a key without value before the next key",
         {"-monitors", "-host", "-port", "9140"},
         ZOR_DashOptions::kParsed,
         "monitors=;host=;port=9140;"},
        {"a repeated option goes on after its earlier words",
         {"-console", "-conf_name", "two", "words", "-control_port", "9200", "-conf_name", "more"},
         ZOR_DashOptions::kParsed,
         "console=;conf_name=two words more;control_port=9200;"},
        {"a double dash is the key \"-\"", {"--", "x"}, ZOR_DashOptions::kParsed, "-=x;"},
        {"keys keep their case", {"-VERIFY"}, ZOR_DashOptions::kParsed, "VERIFY=;"},
        {"a bare word before any key", {"learn"}, ZOR_DashOptions::kBareWord, ""},
        {"a bare word before a key", {"word", "-console"}, ZOR_DashOptions::kBareWord, ""},
        {"a value at the limit", {"-conf_name", atLimit}, ZOR_DashOptions::kParsed, "conf_name=" + atLimit + ";"},
        {"a value past the limit", {"-verify", atLimit, "y"}, ZOR_DashOptions::kTooLong, "verify=" + atLimit + ";"},
    };
    for (const Case& c : cases) {
        // Adds the row's title to a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.title);
        // The first entry stands for the program name, which Parse skips. The pointers refer to
        // strings owned by the table, so they stay valid throughout the call.
        std::vector<char*> argv = {const_cast<char*>("program")};
        for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
        ZOR_ConfigObj params("Params");
        ZOR_DashOptions options(&params);
        EXPECT_EQ(options.Parse(static_cast<int>(argv.size()), argv.data()), c.result);
        EXPECT_EQ(Fields(params), c.fields);
        // The key is asked for only after this result, and "verify" fits just the one such row, so
        // another too-long case needs the same key or a new column.
        if (c.result == ZOR_DashOptions::kTooLong) {
            EXPECT_EQ(options.TooLongKey(), "verify");
        }
    }
}
