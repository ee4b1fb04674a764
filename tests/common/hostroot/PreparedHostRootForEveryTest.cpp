// Every test program reads the host below a host root of its own, empty until
// a test prepares it: no test reads the registry store, system folders or
// package database of the machine it runs on by chance. A test that means the
// live host says so (ScopedEnv("KORVELL_HOST_ROOT", nullptr)); one with a
// prepared root of its own sets that one for its scope.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <memory>
#include "hostroot/PreparedHostRoot.h"

namespace {

class PreparedHostRootForEveryTest : public ::testing::Environment {
public:
    void SetUp() override {
        m_root = std::make_unique<PreparedHostRoot>();
        ASSERT_TRUE(m_root->Ok());
        // Children that a test runs as another user read it too.
        ASSERT_EQ(chmod(m_root->Path().c_str(), 0755), 0);
    }
    void TearDown() override { m_root.reset(); }

private:
    std::unique_ptr<PreparedHostRoot> m_root;
};

[[maybe_unused]] const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new PreparedHostRootForEveryTest);

}  // namespace
