// What a change made while the file monitor walks a tree does to its results,
// through the real programs: the server's walk is held by its gate
// (KORVELL_WALK_GATE) just before it opens a folder, the test changes the
// tree, then lets the walk go on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "programs/WalkGate.h"

namespace fs = std::filesystem;

namespace {

class FileMonitorWalkTest : public WalkGateClientTest {
protected:
    void SetUp() override {
        WalkGateClientTest::SetUp();
        fs::create_directories(m_tree);
        Run({"-add_monitor", "Web", "-type", "FIM", "-dir", m_tree}, {"0 - FIM monitor added."});
    }

    std::string At(const std::string& rel) const { return m_tree + "/" + rel; }

    // Runs the client command while the walk is held before it opens the
    // folder at; change runs during the hold. The command's output.
    KorvellCliResult RunHeld(const std::vector<std::string>& args, const std::string& at,
                             const std::function<void()>& change, const std::string& input = "") {
        m_gate.Arm(at);
        KorvellCliResult result;
        std::thread command([&] { result = m_client.Run(args, input); });
        const bool held = m_gate.WaitHeld();
        EXPECT_TRUE(held) << "the walk was not held before " << at;
        if (held) {
            change();
            m_gate.Release();
        }
        command.join();
        EXPECT_EQ(0, result.exitCode) << result.output;
        return result;
    }

    void Learn() { Run({"-learn", "Web"}, {"Learning: Web*"}, "Yes\n"); }

    // The attacker's binary in place of the learned one (a new file, renamed over it).
    void ReplaceTarget() {
        WriteFile(At("a/x/target.so.new"), "the attacker's binary");
        fs::rename(At("a/x/target.so.new"), At("a/x/target.so"));
    }

    std::string m_tree = Host("srv/www");
    std::string m_elsewhere = Host("elsewhere");
};

}  // namespace

// A folder renamed away and put back by a link (or by another folder holding
// hard links of the learned files) between its parent's listing and its
// opening is never read through: the verify reads the folder its parent
// listed, or names the folder that is no longer it.
TEST_F(FileMonitorWalkTest, AFolderSwappedDuringTheVerifyIsNeverReadThrough) {
    struct Case {
        const char* name;
        const char* heldAt;  // relative to the tree
        bool byLink;         // else by the other folder itself
        std::string reported;
    };
    const Case cases[] = {
        {"parent swapped for a link", "a/x", true, ChangeLine("File Size and Contents Changed", At("a/x/target.so"))},
        {"folder swapped for another", "a", false, ChangeLine("Directory Cannot Be Read", At("a"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_tree);
        fs::remove_all(m_elsewhere);
        WriteFile(At("a/x/target.so"), "learned");
        WriteFile(At("top.so"), "top");
        Learn();
        // The copies elsewhere are the learned files themselves.
        fs::create_directories(m_elsewhere + "/a/x");
        ASSERT_EQ(0, link(At("a/x/target.so").c_str(), (m_elsewhere + "/a/x/target.so").c_str()));
        ReplaceTarget();
        const KorvellCliResult result = RunHeld({"-verify", "Web"}, At(c.heldAt), [&] {
            fs::rename(At("a"), At("a.moved"));
            if (c.byLink) fs::create_directory_symlink(m_elsewhere + "/a", At("a"));
            else fs::rename(m_elsewhere + "/a", At("a"));
        });
        EXPECT_TRUE(result.Contains(c.reported)) << c.reported << "\n" << result.output;
        EXPECT_FALSE(result.Contains("No Changes Detected")) << result.output;
    }
}

// The same swap during the learn: what the learn reads is the folder its
// parent listed, so the tree put back verifies clean.
TEST_F(FileMonitorWalkTest, AFolderSwappedDuringTheLearnIsNeverReadThrough) {
    WriteFile(At("a/x/target.so"), "the real one");
    WriteFile(m_elsewhere + "/a/x/target.so", "a decoy");
    RunHeld(
        {"-learn", "Web"}, At("a/x"),
        [&] {
            fs::rename(At("a"), At("a.moved"));
            fs::create_directory_symlink(m_elsewhere + "/a", At("a"));
        },
        "Yes\n");
    fs::remove(At("a"));
    fs::rename(At("a.moved"), At("a"));
    Run({"-verify", "Web"}, {"No Changes Detected"});
    ReplaceTarget();
    Run({"-verify", "Web"}, {ChangeLine("File Size and Contents Changed", At("a/x/target.so"))});
}

// A folder that vanishes for a moment after its parent was listed is named
// by the learn; every later verify compares what it holds with nothing.
TEST_F(FileMonitorWalkTest, AFolderThatVanishedDuringTheLearnIsVerifiedAsUnlearned) {
    WriteFile(At("b/kept.so"), "kept");
    WriteFile(At("b/deeper/lib.so"), "lib");
    WriteFile(At("top.so"), "top");
    const KorvellCliResult learn = RunHeld(
        {"-learn", "Web"}, At("b"), [&] { fs::rename(At("b"), At("b.away")); }, "Yes\n");
    EXPECT_TRUE(learn.Contains("; ended with errors, the first: Directory Changed While Read - " + At("b")))
        << learn.output;
    fs::rename(At("b.away"), At("b"));
    WriteFile(At("b/deeper/planted"), "setuid binary");
    ASSERT_EQ(0, chmod(At("b/deeper/planted").c_str(), 04755));
    for (int i = 0; i < 2; ++i) {
        const KorvellCliResult verify = Run({"-verify", "Web"});
        for (const std::string& line : {ChangeLine("Unexpected File Detected", At("b/kept.so")),
                                        ChangeLine("Unexpected Directory Detected", At("b/deeper")),
                                        ChangeLine("Unexpected File Detected", At("b/deeper/planted"))})
            EXPECT_TRUE(verify.Contains(line)) << line << "\n" << verify.output;
    }
}

// A link's contents are its target: a retargeted link shows the old and the new one.
TEST_F(FileMonitorWalkTest, ARetargetedLinkShowsBothTargets) {
    fs::create_directories(m_tree);
    fs::create_symlink("/opt/app/v1.0/bin", At("current.so"));
    fs::create_symlink("/srv/a1", At("same-length.so"));
    Run({"-add_action", "-type", "REPORT-TEXT", "-value", m_server.File("reports")});
    Learn();
    fs::remove(At("current.so"));
    fs::create_symlink("/opt/app/v2/bin", At("current.so"));
    fs::remove(At("same-length.so"));
    fs::create_symlink("/srv/b2", At("same-length.so"));
    Run({"-verify", "Web"}, {ChangeLine("File Size and Contents Changed", At("current.so")),
                             ChangeLine("File Contents Changed", At("same-length.so"))});
    const std::string report = LastTextReport("/srv/b2");
    for (const std::string& values :
         {std::string("REF: /opt/app/v1.0/bin\tVAL: /opt/app/v2/bin"), std::string("REF: /srv/a1\tVAL: /srv/b2")})
        EXPECT_NE(report.find(values), std::string::npos) << values << "\n" << report;
}
