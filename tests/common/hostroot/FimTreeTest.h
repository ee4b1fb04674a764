// A test of file-integrity runs on a tree of its own: the monitor of a
// FimTaskRunner watches "<temporary folder>/tree", its state file is in
// "<temporary folder>/data".
#pragma once
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "harnesses/FimTaskRunner.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_StringStor.h"

class FimTreeTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        root = dir.File("tree");
        ASSERT_TRUE(ZOR_CreateDirectoryTree(root, 0755));
        runner.monitor.AddDir(root.c_str());
    }

    std::string At(const std::string& rel) const { return root + "/" + rel; }
    // A file of the tree, with the folders it needs.
    void Make(const std::string& rel, const std::string& data = "x") {
        ZOR_CreateDirectoryTree(ZOR_GetDirName(At(rel)), 0755);
        std::ofstream(At(rel), std::ios::binary | std::ios::trunc) << data;
    }
    std::string StatePath() const { return dir.File("data") + "/000007.bin"; }

    ScopedTempDir dir;
    std::string root;
    FimTaskRunner runner{dir.File("data")};
};

// The lines of a state file, as the monitor's record reader gives them.
inline std::vector<std::string> ReadStateLines(const std::string& path) {
    ZOR_StringStor file;
    std::vector<std::string> lines;
    if (!file.Open(path.c_str())) return lines;
    std::string line;
    while (file.GetNextString(line)) lines.push_back(line);
    return lines;
}
