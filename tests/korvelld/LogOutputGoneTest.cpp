// A server whose log output loses its reader (the end of `korvelld -console |
// tee log` once tee ends, a closed journal stream) keeps running: the write
// fails instead of SIGPIPE ending the process, the message console notes it
// once, and the stop saves the user configuration and exits 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include "log/ZOR_DebugLog.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/KorvelldProcess.h"

namespace {

struct OutputForm {
    bool console;
    const char* name;
};

class LogOutputGoneTest : public testing::TestWithParam<OutputForm> {};

// What the reader gets until the text is there (or the deadline passes).
bool ReadUntil(int fd, const std::string& text, std::string* got) {
    return KorvelldProcess::WaitFor(
        [&] {
            char buf[4096];
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got->append(buf, static_cast<size_t>(n));
            return got->find(text) != std::string::npos;
        },
        KorvelldProcess::kStartTimeoutMs);
}

TEST_P(LogOutputGoneTest, TheServerOutlivesItsLogReaderAndSavesOnStop) {
    KorvelldProcess server;
    ASSERT_TRUE(server.Prepared());
    const std::string fifo = server.File("output.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    KorvelldProcess::Options options;
    options.console = GetParam().console;
    options.outputPath = fifo;
    options.waitReady = false;
    ASSERT_TRUE(server.Start(options));
    std::string output;
    EXPECT_TRUE(ReadUntil(reader, KorvelldProcess::kReadyLine, &output)) << output;
    close(reader);

    // Each of these logs a line or more, to the output that is gone.
    for (int i = 0; i < 3; ++i) {
        uint32_t err = 0, status = 1;
        ZOR_KorvellInterface stranger("127.0.0.1", server.ControlPort(), 1000, &err);
        ASSERT_TRUE(stranger.IsValid());
        ASSERT_TRUE(stranger.Login("testhost", "quill", "wrong", &status));
        EXPECT_EQ(status, 0u);
    }
    auto client = server.Connect();
    ASSERT_TRUE(client);
    ZOR_KvlMonitorFim monitor;
    monitor.SetName("AfterTheReader");
    ASSERT_TRUE(monitor.AddDir(server.HostRoot().c_str()));
    uint32_t id = 0;
    ASSERT_TRUE(client->AddMonitor("AfterTheReader", &monitor, &id));

    ZOR_DebugLog log(1000);
    uint32_t session = 0;
    ASSERT_TRUE(client->GetDebugLog(ZOR_INVALID_ID, ZOR_INVALID_ID, &session, &log));
    int notes = 0;
    tagZOR_ERROR_DESCR record{};
    for (uint32_t i = 0; log.GetMessageByPos(i, &record); ++i)
        notes += std::string(record.text).rfind("Log output to ", 0) == 0 && record.level == ZOR_LEVEL_WARNING;
    EXPECT_EQ(notes, 1);
    client.reset();

    // The stop saves the user configuration once more: it is written again.
    const std::string saved = server.UserConfigFile();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(std::filesystem::remove(saved));
    ASSERT_TRUE(server.Signal(SIGTERM));
    EXPECT_EQ(server.WaitExit(), 0);
    EXPECT_TRUE(std::filesystem::exists(saved));
}

INSTANTIATE_TEST_SUITE_P(ConsoleAndJournal, LogOutputGoneTest,
                         testing::Values(OutputForm{true, "Console"}, OutputForm{false, "Journal"}),
                         [](const testing::TestParamInfo<OutputForm>& info) { return std::string(info.param.name); });

}  // namespace
