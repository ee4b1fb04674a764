// The file monitor's walk gate of a server started with its environment
// entry (KORVELL_WALK_GATE): Arm names the folder before which the next run
// stops, WaitHeld waits until the walk stands there, Release lets it go on.
// And the client fixture whose server has it.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include "programs/FileMonitorClient.h"
#include "waits/WaitUntil.h"

class WalkGate {
public:
    static constexpr int kHeldWaitMs = 20000;

    explicit WalkGate(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder);
        m_made = mkfifo(Fifo().c_str(), 0600) == 0;
    }
    ~WalkGate() { Release(); }
    WalkGate(const WalkGate&) = delete;
    WalkGate& operator=(const WalkGate&) = delete;

    bool Made() const { return m_made; }
    std::pair<std::string, std::string> Env() const { return {"KORVELL_WALK_GATE", m_folder}; }
    // The next run stops just before it opens this folder.
    void Arm(const std::string& folder) const { std::ofstream(m_folder + "/at") << folder << "\n"; }
    // True once the walk is held (a writer can open the FIFO only while the walk reads it).
    bool WaitHeld(int ms = kHeldWaitMs) {
        return WaitUntil([&] { return (m_writer = open(Fifo().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, ms);
    }
    void Release() {
        if (m_writer >= 0) close(m_writer);
        m_writer = -1;
    }

private:
    std::string Fifo() const { return m_folder + "/gate"; }

    std::string m_folder;
    bool m_made = false;
    int m_writer = -1;
};

// The file-monitor fixture with a server whose walk has the gate.
class WalkGateClientTest : public FileMonitorClientTest {
protected:
    void SetUp() override {
        FileMonitorClientTest::SetUp();
        ASSERT_TRUE(m_gate.Made());
        KorvelldProcess::Options options;
        options.env = {m_gate.Env()};
        ASSERT_TRUE(m_server.Start(options)) << m_server.Log();
    }

    WalkGate m_gate{m_server.File("walk-gate")};
};
