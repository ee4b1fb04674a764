// A failed learn or verify of the services, software and protocol monitors
// names its reason after "Error" in the client, as the server logs it.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

namespace {

// Default monitors, by id.
struct DefaultMonitor {
    const char* name;
    uint32_t id;
};
const DefaultMonitor kKinds[] = {{"Kernel Drivers", 1}, {"Installed Software", 5}, {"Network Protocols", 3}};

class HostMonitorFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        std::ofstream(m_server.HostRoot() + "/proc/modules") << "alpha 16384 0 - Live 0x0000000000000000\n";
        ASSERT_TRUE(m_client.Prepare());
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
    }

    // The state file of a monitor; the data folder is found by the first learn.
    std::string StatePath(uint32_t id) {
        char name[32];
        snprintf(name, sizeof name, "%06u.bin", id);
        if (!m_dataDir.empty()) return m_dataDir + "/" + name;
        for (const auto& entry : fs::recursive_directory_iterator(m_server.Root()))
            if (entry.path().filename() == name) return entry.path().string();
        return "";
    }

    void Learn(const DefaultMonitor& m) {
        KorvellCliResult learn = m_client.Run({"-learn", m.name}, "Yes\n");
        ASSERT_EQ(learn.exitCode, 0) << learn.output;
    }

    // The verify fails with the reason and the state file after "Error".
    void ExpectVerifyError(const DefaultMonitor& m, const std::string& reason) {
        KorvellCliResult verify = m_client.Run({"-verify", m.name});
        EXPECT_EQ(verify.exitCode, 1) << verify.output;
        char line[512];
        snprintf(line, sizeof line, "Verifying: %-20s  ... Error (%s - %s)", m.name, reason.c_str(),
                 StatePath(m.id).c_str());
        EXPECT_EQ(verify.MissingLine({line}), "") << verify.output;
    }

    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
    std::string m_dataDir;
};

}  // namespace

TEST_F(HostMonitorFailureTest, NeverLearnedDamagedAndAnotherMonitorsStateFileNameTheirReason) {
    // The default monitors, each learned.
    KorvellCliResult init = m_client.Run({"-init"}, "Yes\n");
    ASSERT_EQ(init.exitCode, 0) << init.output;
    m_dataDir = fs::path(StatePath(1)).parent_path().string();
    ASSERT_FALSE(m_dataDir.empty());
    for (const DefaultMonitor& m : kKinds) {
        SCOPED_TRACE(m.name);
        fs::remove(StatePath(m.id));
        ExpectVerifyError(m, "Cannot Open State File");
        Learn(m);
        std::ofstream(StatePath(m.id), std::ios::binary | std::ios::trunc) << "not a state file";
        ExpectVerifyError(m, "Cannot Read State File");
    }
    // The drivers' state in the place of the services' (both of one kind).
    Learn(kKinds[0]);
    fs::copy_file(StatePath(1), StatePath(2), fs::copy_options::overwrite_existing);
    ExpectVerifyError({"System Services", 2}, "Monitor ID Mismatch: expected 2, actual 1");
}
