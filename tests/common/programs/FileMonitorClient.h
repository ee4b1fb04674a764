// A korvelld -console whose host root is a prepared tree, and the korvell
// client beside it: the fixture of tests of what the file monitor reports.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"
#include "waits/WaitUntil.h"

class FileMonitorClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_TRUE(m_server.Prepared());
        ASSERT_TRUE(m_client.Prepare({{"KORVELL_HOST_ROOT", m_server.HostRoot()}}));
        fs::create_directories(m_server.File("reports"));
    }

    std::string Host(const std::string& rel) const { return m_server.HostRoot() + "/" + rel; }

    // One client command; the output must hold the expected lines in order.
    KorvellCliResult Run(std::vector<std::string> args, const std::vector<std::string>& expected = {},
                         const std::string& input = "", int exitCode = 0) {
        KorvellCliResult result = m_client.Run(args, input);
        EXPECT_EQ(result.exitCode, exitCode) << result.output;
        EXPECT_EQ(result.MissingLine(expected), "") << result.output;
        return result;
    }

    // The text report that the server's report action wrote last, once there
    // is one that holds the text.
    std::string LastTextReport(const std::string& holding = "") {
        namespace fs = std::filesystem;
        std::string text;
        WaitUntil(
            [&] {
                std::string newest;
                for (const auto& entry : fs::directory_iterator(m_server.File("reports")))
                    if (entry.path().extension() == ".txt" && entry.path().string() > newest)
                        newest = entry.path().string();
                text = newest.empty() ? std::string() : ReadFile(newest);
                return !newest.empty() && text.find(holding) != std::string::npos;
            },
            5000, 50);
        return text;
    }

public:
    // A change line of the client's list of changes.
    static std::string ChangeLine(const std::string& description, const std::string& object) {
        char line[1024];
        snprintf(line, sizeof line, "%-20s %s", description.c_str(), object.c_str());
        return line;
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

protected:
    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};
