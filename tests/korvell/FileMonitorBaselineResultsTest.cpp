// What the client tells of a file monitor whose baseline cannot be trusted
// whole: a state file cut before its last folder's block, and a tree that
// holds a path too long to open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>
#include "programs/FileMonitorClient.h"

namespace fs = std::filesystem;

namespace {

class FileMonitorBaselineResultsTest : public FileMonitorClientTest {
protected:
    // The monitor's state file: the one state file under the server's folders.
    std::string StateFile() {
        for (const auto& entry : fs::recursive_directory_iterator(m_server.File("")))
            if (entry.path().extension() == ".bin" && entry.path().parent_path().filename() == "data")
                return entry.path().string();
        return "";
    }
};

TEST_F(FileMonitorBaselineResultsTest, AStateFileCutBeforeItsLastBlockFailsTheVerifyAndNamesIt) {
    const std::string tree = Host("srv/www");
    WriteFile(tree + "/a/one.so", "one");
    WriteFile(tree + "/z/last.so", "last");
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    Run({"-add_monitor", "Web", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    Run({"-learn", "Web"}, {"Learning: Web*"}, "Yes\n");
    const std::string state = StateFile();
    ASSERT_FALSE(state.empty());
    std::string text = ReadFile(state);
    size_t last = text.rfind("\n1 ");
    ASSERT_NE(last, std::string::npos) << text;
    WriteFile(state, text.substr(0, last + 1));
    WriteFile(tree + "/z/last.so", "changed");

    KorvellCliResult result = m_client.Run({"-verify", "Web"});
    EXPECT_TRUE(result.Contains("State File is Damaged - " + state)) << result.output;
    EXPECT_FALSE(result.Contains("No Changes Detected")) << result.output;
}

TEST_F(FileMonitorBaselineResultsTest, APathTooLongToOpenIsNamedAndTheRestIsLearnedAndVerified) {
    const std::string tree = Host("srv/www");
    WriteFile(tree + "/top.so", "top");
    fs::create_directories(tree + "/deep");
    int fd = open((tree + "/deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'n');
    size_t length = tree.size() + 5;
    while (length < 4200) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE((fd = sub), 0);
        length += name.size() + 1;
    }
    close(fd);
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    Run({"-add_monitor", "Web", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    KorvellCliResult learn = Run({"-learn", "Web"}, {"Learning: Web*"}, "Yes\n");
    EXPECT_TRUE(learn.Contains("ended with errors, the first: Directory Name is Too Long")) << learn.output;
    WriteFile(tree + "/top.so", "TOP");
    KorvellCliResult verify = Run({"-verify", "Web"}, {"Verifying: Web*"});
    EXPECT_TRUE(verify.Contains(ChangeLine("File Contents Changed", tree + "/top.so"))) << verify.output;
    // Removed by descriptors: its paths are too long for a removal by path.
    EXPECT_TRUE(ZOR_DeleteTree(tree + "/deep"));
}

}  // namespace
