// The progress of learn and verify: at a terminal a line on standard error,
// rewritten in place while a task runs or waits for the task ahead, and
// cleared before the task's own line; piped or redirected, the output is the
// task's lines alone. The learn of the big tree is held by the walk gate, so
// that it runs while the test looks.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "hostroot/TestFiles.h"
#include "programs/PtySession.h"
#include "programs/WalkGate.h"
#include "text/ZOR_ShownName.h"

namespace {

// A no-break space: shown as its escape, never as a blank.
const std::string kBig = "Big\xC2\xA0Tree";
const std::string kEraseLine = "\x1b[K";

class TaskProgressTest : public WalkGateClientTest {
protected:
    void SetUp() override {
        WalkGateClientTest::SetUp();
        WriteFile(Host("big/a.so"), "first");
        WriteFile(Host("big/held/b.so"), "second");
        WriteFile(Host("small/c.so"), "third");
        Run({"-add_monitor", kBig, "-type", "FIM", "-dir", Host("big")}, {"0 - FIM monitor added."});
        Run({"-add_monitor", "Small", "-type", "FIM", "-dir", Host("small")}, {"1 - FIM monitor added."});
        Run({"-learn", "Small"}, {"Learning: Small*"}, "Yes\n");
    }

    // The head of a task's line, as the client writes it.
    static std::string Head(const std::string& label, const std::string& name) {
        char head[512];
        snprintf(head, sizeof head, "%s: %-20s  ... ", label.c_str(), ZOR_ShownName(name).c_str());
        return head;
    }

    std::vector<std::string> Args(std::vector<std::string> args) const {
        args.insert(args.end(), {"-port", std::to_string(m_server.ControlPort())});
        return args;
    }

    // Starts the learn of the big tree at a terminal and answers its question.
    void StartLearn(PtySession* pty, const std::string& stdoutFile = "") {
        ASSERT_TRUE(pty->Start(m_client.Program(), Args({"-learn", kBig}), m_client.Environment(), stdoutFile));
        if (stdoutFile.empty()) {
            ASSERT_TRUE(pty->Expect("(Yes/No)?")) << pty->Output();
        }
        ASSERT_TRUE(pty->Type("Yes\n"));
    }
};

}  // namespace

TEST_F(TaskProgressTest, AtATerminalTheLineShowsTheCountsAndTheTaskAheadAndIsClearedBeforeTheResult) {
    m_gate.Arm(Host("big/held"));
    PtySession learn;
    StartLearn(&learn);
    ASSERT_TRUE(m_gate.WaitHeld()) << learn.Output();
    // Held before its second folder: the first and its file are counted.
    EXPECT_TRUE(learn.Expect(Head("Learning", kBig) + "1 Dir, 1 File, 5 Bytes" + kEraseLine)) << learn.Output();

    PtySession verify;
    ASSERT_TRUE(verify.Start(m_client.Program(), Args({"-verify", "Small"}), m_client.Environment()));
    EXPECT_TRUE(verify.Expect(Head("Verifying", "Small") + "waiting for Learning " + ZOR_ShownName(kBig) + kEraseLine))
        << verify.Output();
    m_gate.Release();

    EXPECT_TRUE(learn.Expect(kEraseLine + Head("Learning", kBig) + "Ok ( 2 Dirs, 2 Files, 11 Bytes )\n"))
        << learn.Output();
    EXPECT_EQ(learn.WaitExit(), 0) << learn.Output();
    EXPECT_TRUE(verify.Expect(kEraseLine + Head("Verifying", "Small") + "Ok ( 1 Dir, 1 File, 5 Bytes )\n"))
        << verify.Output();
    EXPECT_TRUE(verify.Expect("No Changes Detected")) << verify.Output();
    EXPECT_EQ(verify.WaitExit(), 0) << verify.Output();
}

TEST_F(TaskProgressTest, PipedOrRedirectedOutputHoldsTheTaskLinesAlone) {
    const std::string line = Head("Learning", kBig) + "Ok ( 2 Dirs, 2 Files, 11 Bytes )\n";
    // Standard output to a file, standard error at the terminal: the
    // progress shows there, and the file gets what a pipe gets.
    const std::string file = m_server.File("learn-output");
    m_gate.Arm(Host("big/held"));
    PtySession learn;
    StartLearn(&learn, file);
    ASSERT_TRUE(m_gate.WaitHeld()) << learn.Output();
    EXPECT_TRUE(learn.Expect(Head("Learning", kBig) + "1 Dir, 1 File, 5 Bytes")) << learn.Output();
    m_gate.Release();
    EXPECT_EQ(learn.WaitExit(), 0) << learn.Output();
    const std::string redirected = ReadFile(file);

    m_gate.Arm(Host("big/held"));
    KorvellCliResult piped;
    std::thread command([&] { piped = m_client.Run({"-learn", kBig}, "Yes\n"); });
    EXPECT_TRUE(m_gate.WaitHeld());
    m_gate.Release();
    command.join();
    EXPECT_EQ(piped.exitCode, 0) << piped.output;

    const std::string& pipedOutput = piped.output;
    for (const std::string* output : {&redirected, &pipedOutput}) {
        EXPECT_EQ(output->find_first_of("\r\x1b"), std::string::npos) << *output;
        ASSERT_GE(output->size(), line.size()) << *output;
        EXPECT_EQ(output->substr(output->size() - line.size()), line) << *output;
    }
    EXPECT_EQ(redirected, piped.output);
}
