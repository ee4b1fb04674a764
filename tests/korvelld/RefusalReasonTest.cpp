// The reason a client is told of a refused command, over the command port of
// a real korvelld on 127.0.0.1: two messages of one refusal read apart.
#include <gtest/gtest.h>
#include <string>
#include "programs/ConnectedServerTest.h"

namespace {

class RefusalReasonTest : public ConnectedServerTest {};

TEST_F(RefusalReasonTest, TwoMessagesOfOneRefusalAreKeptApart) {
    uint32_t id = 0;
    ASSERT_TRUE(client->AddPeriodicJob("Nightly", &id)) << server.NewLog();
    EXPECT_FALSE(client->AddPeriodicJob("Nightly", &id));
    const std::string reason = client->GetRefusalReason();
    EXPECT_NE(reason.find("duplicate periodic job name - Nightly; "), std::string::npos) << reason;
    EXPECT_EQ(reason.find("Nightly cannot"), std::string::npos) << reason;
}

}  // namespace
