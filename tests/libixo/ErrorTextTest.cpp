/*
 * Checks the text that ZOR_GetErrorDescr writes for an error code. Known codes must give their
 * fixed wording, and the other codes tried must give the code plus the current errno. The first
 * two tests read the text through Descr, while the last calls the function directly to control the
 * buffer size.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include "base/libixo.h"

namespace {
std::string Descr(uint32_t code) {
    char buf[256];
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(ZOR_GetErrorDescr(code, buf, sizeof buf), 1);
    return buf;
}
}  // namespace

TEST(ErrorText, EveryCodeOfTheTable) {
    const std::pair<uint32_t, const char*> table[] = {
        {101, "Error Accessing Source File"},
        {102, "Error Reading Source File"},
        {103, "Error Accessing Destination File"},
        {104, "Error Writing Destination File"},
        {105, "Error Reading Destination File"},
        {106, "Disk Full"},
        {107, "Path Not Found"},
        {108, "Device Does Not Exist"},
        {109, "Access Denied"},
        {110, "Network Error"},
        {111, "File In Use"},
        {112, "Invalid File Name"},
        {113, "File Not Found"},
        {114, "File Name is Too Long"},
        {115, "Error Executing Command"},
        {116, "Directory Parsing Aborted"},
        {117, "Invalid Directory Name"},
        {118, "Device is Not Ready"},
        {119, "Invalid Parameter"},
        {120, "Operation Canceled"},
        {121, "Operation Aborted"},
        {122, "File Scanning Error"},
        {123, "Directory Parsing Canceled"},
        {125, "Directory Name is Too Long"},
        {126, "Error Accessing File"},
        {127, "Directory is Not Empty"},
        {128, "File Already Exists"},
        {130, "Too Many Errors"},
        {131, "Too Many Consecutive Errors"},
        {132, "Read-Only File System"},
        {133, "End Of File"},
        {134, "No More Files"},
        {135, "Too Many Nested Folders"},
        {136, "Recursive Directory Detected"},
        {137, "Error Allocating Memory Buffer"},
        {145, "Cannot Create PDH Object"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(Descr(code), text) << code;
}

TEST(ErrorText, OtherCodesGiveCodeAndLastSystemError) {
    // Codes below, in the gaps of, and above the table: 124 lies between 123 and 125, for example.
    for (uint32_t code : {0u, 100u, 124u, 129u, 138u, 139u, 140u, 144u, 146u, 157u}) {
        // Set anew each round, since calls in between may change errno; ENOENT is 2 on Linux,
        // hence the ":2".
        errno = ENOENT;
        EXPECT_EQ(Descr(code), "ERR " + std::to_string(code) + ":2") << code;
    }
    errno = 0;
    EXPECT_EQ(Descr(157), "ERR 157:0");
}

TEST(ErrorText, CutToTheCallerBuffer) {
    // Room for four characters and the terminator, so "Disk Full" is cut to "Disk".
    char buf[5];
    EXPECT_EQ(ZOR_GetErrorDescr(106, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Disk");
    // A null buffer of size zero still counts as success.
    EXPECT_EQ(ZOR_GetErrorDescr(106, nullptr, 0), 1);
}
