// The progress line on a terminal of its own and on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <string>
#include "console/ZOR_KorvellProgressLine.h"
#include "core/ZOR_FdGuard.h"

namespace {

// Everything written to the other end so far (output processing off, so bytes are as written).
std::string ReadAll(int fd) {
    std::string text;
    char buf[512];
    pollfd ready{fd, POLLIN, 0};
    // Stops after 200 ms without new bytes, as a terminal that stays open gives no end of file. On
    // a pipe whose writer is closed, poll returns at once and read gives 0, which ends the loop.
    while (poll(&ready, 1, 200) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

TEST(ProgressLine, RewritesItsLineInPlaceWithinTheWidthAndClearsIt) {
    ZOR_FdGuard leader(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(leader.Get(), 0);
    ASSERT_EQ(grantpt(leader.Get()), 0);
    ASSERT_EQ(unlockpt(leader.Get()), 0);
    ZOR_FdGuard follower(open(ptsname(leader.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(follower.Get(), 0);
    struct termios mode {};
    ASSERT_EQ(tcgetattr(follower.Get(), &mode), 0);
    mode.c_oflag &= ~OPOST;
    ASSERT_EQ(tcsetattr(follower.Get(), TCSANOW, &mode), 0);
    struct winsize size {};
    size.ws_row = 24;
    // With 12 columns the long text is cut to "Learning: a", 11 characters, which leaves the last
    // column free.
    size.ws_col = 12;
    ASSERT_EQ(ioctl(leader.Get(), TIOCSWINSZ, &size), 0);
    {
        ZOR_KorvellProgressLine line(follower.Get());
        ASSERT_TRUE(line.IsOn());
        line.Show("3 Files");
        line.Show("3 Files");  // the same text is not written again
        line.Show("Learning: a tree of files");
        // Each text starts with a carriage return and ends with ESC [K, which erases what a longer
        // earlier text left behind. Reading here also drains the terminal, so the next check sees
        // only new bytes.
        EXPECT_EQ(ReadAll(leader.Get()), "\r3 Files\x1b[K\rLearning: a\x1b[K");
        line.Clear();
        EXPECT_EQ(ReadAll(leader.Get()), "\r\x1b[K");
        // Left uncleared on purpose: the end of the block must clear it.
        line.Show("4 Files");
    }
    EXPECT_EQ(ReadAll(leader.Get()), "\r4 Files\x1b[K\r\x1b[K") << "cleared when it goes";
}

TEST(ProgressLine, ShowsNothingWhereItsOutputIsNoTerminal) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ZOR_FdGuard reader(ends[0]);
    ZOR_FdGuard writer(ends[1]);
    {
        ZOR_KorvellProgressLine line(writer.Get());
        EXPECT_FALSE(line.IsOn());
        line.Show("3 Files");
        line.Clear();
    }
    // With the only write end closed, ReadAll meets the end of the pipe at once.
    writer.Reset();
    EXPECT_EQ(ReadAll(reader.Get()), "");
}
