// A real korvelld with one kernel module on its host root and the default
// monitors added and learned by the client's -init: the start of the tests
// that drive jobs and tasks through the command port.
#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

class InitializedServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        std::ofstream(server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0000000000000000\n";
        ASSERT_TRUE(client.Prepare());
        ASSERT_TRUE(server.Start()) << server.Log();
        ASSERT_EQ(client.Run({"-init"}, "Yes\n").exitCode, 0);
    }

    KorvelldProcess server;
    KorvellClientSandbox client{&server};
};
