/*
 * Sends reports through the error callback and checks the level and formatted text it receives.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"

namespace {
void Collect(tagZOR_ERROR_DESCR* d, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(d->level) + ":" + d->text);
}
}  // namespace

TEST(Report, SinkReceivesFormattedMessages) {
    std::vector<std::string> got;
    ZOR_SetErrorCallback(Collect, &got);
    ZOR_REPORT(5, "ZOR_X::Y: value %d", 42);
    // Must run before got goes out of scope, as the sink holds its address.
    ZOR_SetErrorCallback(nullptr, nullptr);
    ZOR_REPORT(5, "dropped");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "5:ZOR_X::Y: value 42");
}
