// Lines and keys of the client's console, read from a pipe in place of the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include "console/ZOR_KorvellConsole.h"

namespace {

// Standard input of this process is the read end of a pipe while the object lives.
class PipedStdin {
public:
    PipedStdin() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_saved = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        m_writer = fds[1];
    }
    ~PipedStdin() {
        CloseWriter();
        if (m_saved >= 0) {
            dup2(m_saved, STDIN_FILENO);
            close(m_saved);
        }
    }
    PipedStdin(const PipedStdin&) = delete;
    PipedStdin& operator=(const PipedStdin&) = delete;

    bool Ok() const { return m_writer >= 0 && m_saved >= 0; }
    void Write(const std::string& text) { ASSERT_EQ(write(m_writer, text.data(), text.size()), ssize_t(text.size())); }
    void CloseWriter() {
        if (m_writer >= 0) close(m_writer);
        m_writer = -1;
    }

private:
    int m_writer = -1;
    int m_saved = -1;
};

// Standard input of this process is the follower end of a new pseudo-terminal.
class TerminalStdin {
public:
    TerminalStdin() {
        m_leader = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_leader < 0 || grantpt(m_leader) != 0 || unlockpt(m_leader) != 0) return;
        int follower = open(ptsname(m_leader), O_RDWR | O_NOCTTY);
        if (follower < 0) return;
        m_saved = dup(STDIN_FILENO);
        dup2(follower, STDIN_FILENO);
        close(follower);
    }
    ~TerminalStdin() {
        if (m_saved >= 0) {
            dup2(m_saved, STDIN_FILENO);
            close(m_saved);
        }
        if (m_leader >= 0) close(m_leader);
    }
    TerminalStdin(const TerminalStdin&) = delete;
    TerminalStdin& operator=(const TerminalStdin&) = delete;

    bool Ok() const { return m_leader >= 0 && m_saved >= 0; }
    void Type(const std::string& text) { ASSERT_EQ(write(m_leader, text.data(), text.size()), ssize_t(text.size())); }
    static tcflag_t LocalFlags() {
        struct termios t {};
        tcgetattr(STDIN_FILENO, &t);
        return t.c_lflag;
    }

private:
    int m_leader = -1;
    int m_saved = -1;
};

// Polls until a key comes or about a second has gone.
int WaitKey(ZOR_KorvellConsole::KeyScope* keys, int* key) {
    for (int i = 0; i < 100; ++i) {
        if (keys->PollKey(key)) return 1;
        poll(nullptr, 0, 10);
    }
    return 0;
}

}  // namespace

TEST(ConsoleTest, ReadsLinesOneByOne) {
    PipedStdin in;
    ASSERT_TRUE(in.Ok());
    in.Write("yes\r\nsecond\n" + std::string(300, 'x') + "\nlast");
    in.CloseWriter();
    std::string line;
    ASSERT_EQ(ZOR_KorvellConsole::ReadLine(&line, 255), 1);
    EXPECT_EQ(line, "yes");
    ASSERT_EQ(ZOR_KorvellConsole::ReadLine(&line, 255), 1);
    EXPECT_EQ(line, "second");
    // A long line is cut just past the limit, so that it never equals a short answer.
    ASSERT_EQ(ZOR_KorvellConsole::ReadLine(&line, 255), 1);
    EXPECT_EQ(line, std::string(256, 'x'));
    ASSERT_EQ(ZOR_KorvellConsole::ReadLine(&line, 255), 1);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(ZOR_KorvellConsole::ReadLine(&line, 255), 0);
    EXPECT_EQ(line, "");
}

// A wait fed from a pipe or /dev/null (cron, scripts) must not cancel itself:
// keys, and the end of input as ESC, come only from a terminal.
TEST(ConsoleTest, AWaitReadsNoKeysFromAPipe) {
    PipedStdin in;
    ASSERT_TRUE(in.Ok());
    ZOR_KorvellConsole::KeyScope keys;
    int key = -1;
    in.Write("a\x1b");
    EXPECT_EQ(keys.PollKey(&key), 0);
    in.CloseWriter();
    EXPECT_EQ(keys.PollKey(&key), 0);
    EXPECT_EQ(key, -1);
}

TEST(ConsoleTest, TerminalKeysComeWithoutEnterAndTheModeIsRestored) {
    TerminalStdin terminal;
    ASSERT_TRUE(terminal.Ok());
    ASSERT_NE(TerminalStdin::LocalFlags() & ICANON, 0u);
    {
        ZOR_KorvellConsole::KeyScope keys;
        EXPECT_EQ(TerminalStdin::LocalFlags() & (ICANON | ECHO), 0u);
        int key = 0;
        terminal.Type("k");
        ASSERT_EQ(WaitKey(&keys, &key), 1);
        EXPECT_EQ(key, 'k');
        terminal.Type("\x1b");
        ASSERT_EQ(WaitKey(&keys, &key), 1);
        EXPECT_EQ(key, ZOR_KorvellConsole::kEsc);
    }
    EXPECT_NE(TerminalStdin::LocalFlags() & ICANON, 0u);
    EXPECT_NE(TerminalStdin::LocalFlags() & ECHO, 0u);
}

// Arrow and function keys send ESC and more bytes at once: they are one key of
// their own, so that they never cancel a wait or leave a menu.
TEST(ConsoleTest, EscapeSequencesAreNotEsc) {
    TerminalStdin terminal;
    ASSERT_TRUE(terminal.Ok());
    ZOR_KorvellConsole::KeyScope keys;
    for (const char* sequence : {"\x1b[A", "\x1b[1;5C", "\x1bOP", "\x1b[15~", "\x1bx"}) {
        SCOPED_TRACE(sequence + 1);
        int key = 0;
        terminal.Type(sequence);
        ASSERT_EQ(WaitKey(&keys, &key), 1);
        EXPECT_EQ(key, ZOR_KorvellConsole::kSequence);
    }
    int key = 0;
    terminal.Type("\x1b");
    ASSERT_EQ(keys.ReadKey(&key, 100), 1);
    EXPECT_EQ(key, ZOR_KorvellConsole::kEsc);
    terminal.Type("7");
    ASSERT_EQ(keys.ReadKey(&key, 100), 1);
    EXPECT_EQ(key, '7');
    int none = -5;
    EXPECT_EQ(keys.PollKey(&none), 0);
}

TEST(ConsoleTest, KeysTypedAsLines) {
    PipedStdin in;
    ASSERT_TRUE(in.Ok());
    in.Write("3\n\nesc\n\x1b\nab\n");
    in.CloseWriter();
    const int expected[] = {'3',
                            '\n',
                            ZOR_KorvellConsole::kEsc,
                            ZOR_KorvellConsole::kEsc,
                            ZOR_KorvellConsole::kSequence,
                            ZOR_KorvellConsole::kEsc,
                            ZOR_KorvellConsole::kEsc};
    for (int want : expected) {
        int key = 0;
        ASSERT_EQ(ZOR_KorvellConsole::ReadLineKey(&key), 1);
        EXPECT_EQ(key, want);
    }
}
