// Report output of the client: change lines on the console and report files.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "commands/ZOR_Korvell.h"
#include "data/KvlSampleReport.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFormats.h"
#include "report/ZOR_KvlReporter.h"

namespace fs = std::filesystem;

namespace {

// Names of the files in a folder.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Throws if the folder is missing. The order of the names is not fixed, so callers expect at
    // most one file.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

class ReportOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        // The sample changes give the saved reports known content, such as the "New File Detected"
        // text looked for in the CSV file.
        KvlFillSampleReport(&m_report);
    }

    ScopedTempDir m_dir;
    ZOR_Korvell m_korvell;
    ZOR_KvlReport m_report;
};

// An empty head matches every text, and a text shorter than the head simply does not match.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

TEST_F(ReportOutputTest, PrintsOneLinePerChange) {
    // Built by hand instead of using the sample, so the output can be compared exactly.
    ZOR_KvlReport report;
    report.AddChange(0, "M", 2, "File Contents Changed", "a", "b", "/etc/x.conf");
    report.AddChange(0, "M", 1, "A description longer than twenty", nullptr, nullptr, "/y");
    // With no description and no path the line is blank: twenty columns of padding and the
    // separating space. The two longer descriptions above are printed uncut, and the values "a"
    // and "b" do not appear.
    report.AddChange(0, "M", 1024, nullptr, nullptr, nullptr, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_korvell.PrintReportChanges(&report), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File Contents Changed /etc/x.conf\n"
              "A description longer than twenty /y\n"
              "                     \n");

    ZOR_KvlReport empty;
    testing::internal::CaptureStdout();
    // A report without changes still counts as success.
    EXPECT_EQ(m_korvell.PrintReportChanges(&empty), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ReportOutputTest, GeneratedNamesInEveryFormat) {
    struct Format {
        uint32_t format;
        const char* ext;
        // Left empty for text and CSV, where the check of the start then accepts anything and only
        // an empty file fails.
        const char* head;  // how the written file starts
    };
    for (const Format& f : std::vector<Format>{{KVL_REPORT_HTML, "html", "<"},
                                               {KVL_REPORT_TEXT, "txt", ""},
                                               {KVL_REPORT_CSV, "csv", ""},
                                               {KVL_REPORT_XML, "xml", "<?xml"},
                                               {KVL_REPORT_PDF, "pdf", "%PDF"}}) {
        SCOPED_TRACE(f.ext);
        // A folder for each format, so the count of one file below is not disturbed by the formats
        // before it.
        std::string dir = m_dir.File(f.ext);
        fs::create_directories(dir);
        ASSERT_EQ(m_korvell.SaveReportFile(&m_report, dir.c_str(), f.format), 1);
        std::vector<std::string> files = FilesIn(dir);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(StartsWith(files[0], "Korvell Report ")) << files[0];
        EXPECT_EQ(fs::path(files[0]).extension().string(), std::string(".") + f.ext);
        std::string text = ReadFile(dir + "/" + files[0]);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(StartsWith(text, f.head)) << text.substr(0, 40);
    }
}

TEST_F(ReportOutputTest, EmptyPathWritesIntoTheUserFolder) {
    std::string home = m_dir.File("home");
    fs::create_directories(home);
    // The user folder is taken from HOME, so the report lands in the temporary folder.
    ScopedEnv env("HOME", home.c_str());
    ASSERT_EQ(m_korvell.SaveReportFile(&m_report, "", KVL_REPORT_HTML), 1);
    std::vector<std::string> files = FilesIn(home);
    ASSERT_EQ(files.size(), 1u);
    // "Korvell Report 05-Apr-2013 140307.html"
    EXPECT_EQ(files[0].size(), std::string("Korvell Report 05-Apr-2013 140307.html").size()) << files[0];
    EXPECT_TRUE(StartsWith(files[0], "Korvell Report "));
}

TEST_F(ReportOutputTest, AGivenFileNameIsKeptWhateverItsExtension) {
    std::string path = m_dir.File("chosen.dat");
    ASSERT_EQ(m_korvell.SaveReportFile(&m_report, path.c_str(), KVL_REPORT_CSV), 1);
    // The whole folder is listed, so a second file or an added ".csv" would fail here.
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"chosen.dat"});
    EXPECT_NE(ReadFile(path).find("New File Detected"), std::string::npos);
}

TEST_F(ReportOutputTest, CompressedReportsGetOneGzExtension) {
    // Applies to both saves below: one with a generated name, one with a given name.
    m_korvell.GetUserConfig()->SetSaveCompressedReports(1);
    std::string dir = m_dir.File("gen");
    fs::create_directories(dir);
    ASSERT_EQ(m_korvell.SaveReportFile(&m_report, dir.c_str(), KVL_REPORT_HTML), 1);
    std::vector<std::string> files = FilesIn(dir);
    ASSERT_EQ(files.size(), 1u);
    // The size is tested first because substr would throw for a name shorter than the 8 characters
    // of ".html.gz".
    EXPECT_TRUE(files[0].size() > 8 && files[0].substr(files[0].size() - 8) == ".html.gz") << files[0];
    // The two bytes that start gzip data show that the content is compressed, not just the name
    // changed.
    EXPECT_TRUE(StartsWith(ReadFile(dir + "/" + files[0]), "\x1f\x8b"));

    // This name already ends in ".gz" and has to be used as it is, without a second extension.
    std::string given = m_dir.File("given.csv.gz");
    ASSERT_EQ(m_korvell.SaveReportFile(&m_report, given.c_str(), KVL_REPORT_CSV), 1);
    EXPECT_TRUE(fs::exists(given));
    EXPECT_FALSE(fs::exists(given + ".gz"));
    EXPECT_TRUE(StartsWith(ReadFile(given), "\x1f\x8b"));
}

TEST_F(ReportOutputTest, FormatsWithoutAFileNameAreRefused) {
    // The output types that are no format, and the first code past every row.
    uint32_t pastTheRows = 0;
    for (const tagKVL_REPORT_FORMAT& row : ZOR_KvlReportFormats::All())
        pastTheRows = std::max(pastTheRows, row.outputType + 1);
    for (uint32_t format : {KVL_REPORT_FILE, KVL_REPORT_SQL, pastTheRows}) {
        SCOPED_TRACE(format);
        // A new capture for each format, so a message from an earlier round cannot satisfy the
        // check.
        LeveledReportCapture capture;
        EXPECT_EQ(m_korvell.SaveReportFile(&m_report, m_dir.Path().c_str(), format), 0);
        EXPECT_TRUE(capture.Has("5:ZOR_Korvell::SaveReportFile: invalid report format - " + std::to_string(format)));
    }
    // The path given was this folder, so a file under any generated name would show up here.
    EXPECT_TRUE(FilesIn(m_dir.Path()).empty());
}

TEST_F(ReportOutputTest, AFailedWriteIsReported) {
    // The parent folder is never created, so the file cannot be opened, and saving has to return 0
    // without creating the path.
    std::string path = m_dir.File("no-such-folder/report.html");
    EXPECT_EQ(m_korvell.SaveReportFile(&m_report, path.c_str(), KVL_REPORT_HTML), 0);
    EXPECT_FALSE(fs::exists(path));
}
