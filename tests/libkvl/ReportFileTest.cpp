// Saving a report as a file: names, gzip in every format, whole replacement,
// and failures that say why and leave the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "data/KvlSampleReport.h"
#include "formats/ZOR_GZFile.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "product/ZOR_ProgressObj.h"
#include "report/ZOR_KvlReport.h"
#include "report/ZOR_KvlReportFile.h"
#include "report/ZOR_KvlReporter.h"
#include "text/ZOR_ShownName.h"
#include "waits/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// An open failure gives an empty string, so a later search for a marker fails instead of crashing.
// The loop ends on a failed read as well as on zero bytes, so a stream that breaks midway yields
// the part read so far.
std::string Gunzip(const std::string& path) {
    ZOR_GZFile gz;
    if (!gz.Open(path.c_str(), 0)) return "";
    std::string out;
    char buf[4096];
    uint32_t done = 0;
    while (gz.Read(buf, sizeof buf, &done) && done > 0) out.append(buf, done);
    return out;
}

// Save gets this as its callback for waiting on the reporter. A wait that gives up and a run that
// ends in a status other than completed both return 0.
int WaitDone(ZOR_KvlReporter* reporter) {
    if (!WaitUntil([&] { return reporter->GetProcessStatus() != ZOR_PROCESS_RUNNING; }, 60000, 10)) return 0;
    return reporter->GetProcessStatus() == ZOR_PROCESS_COMPLETED ? 1 : 0;
}

class ReportFileTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs without its
    // folder.
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        KvlFillSampleReport(&m_report);
    }

    int Save(uint32_t type, const std::string& path, int compress, std::string* error) {
        return ZOR_KvlReportFile::Save(nullptr, nullptr, &m_report, type, path, compress, WaitDone, error);
    }

    // gtest builds a new fixture for each test, so the folder starts empty and the tests can count
    // its entries.
    ScopedTempDir m_dir;
    ZOR_KvlReport m_report;
};

}  // namespace

TEST_F(ReportFileTest, CompressedFilesAreGzipInEveryFormat) {
    struct Case {
        uint32_t type;
        const char* marker;
    };
    // The markers are looked for in the unpacked data. The closing html tag also shows that the
    // report was written through to its end.
    for (const Case& c :
         {Case{KVL_REPORT_HTML, "</html>"}, Case{KVL_REPORT_TEXT, "/etc/new file.conf"},
          Case{KVL_REPORT_CSV, "/etc/new file.conf"}, Case{KVL_REPORT_XML, "<?xml"}, Case{KVL_REPORT_PDF, "%PDF"}}) {
        SCOPED_TRACE(ZOR_KvlReportFile::GetExtension(c.type));
        std::string error;
        std::string path = ZOR_KvlReportFile::BuildPath(c.type, m_dir.Path(), 1, &error);
        ASSERT_FALSE(path.empty()) << error;
        EXPECT_EQ(path.substr(path.size() - 3), ".gz");
        ASSERT_EQ(Save(c.type, path, 1, &error), 1) << error;
        EXPECT_EQ(ReadFile(path).substr(0, 2), "\x1f\x8b");
        EXPECT_NE(Gunzip(path).find(c.marker), std::string::npos);
    }
    // Five formats must give five distinct names: if two shared one, the later save would replace
    // the earlier and the count would be 4. A leftover .part file would raise it.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 5u);
}

TEST_F(ReportFileTest, AnExistingFileIsReplacedWhole) {
    std::string path = m_dir.File("report.pdf");
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before Save runs.
    std::ofstream(path) << "old";
    std::string error;
    ASSERT_EQ(Save(KVL_REPORT_PDF, path, 0, &error), 1) << error;
    EXPECT_EQ(ReadFile(path).substr(0, 4), "%PDF");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(ReportFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile) {
    std::string old = m_dir.File("old.html");
    std::ofstream(old) << "old";
    // Opening a FIFO for writing normally blocks until a reader appears, so Save has to reject it
    // by its type first.
    ASSERT_EQ(mkfifo(m_dir.File("fifo").c_str(), 0600), 0);
    fs::create_directories(m_dir.File("folder"));
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {m_dir.File("none/report.html"), "the folder " + m_dir.File("none") + " does not exist"},
        {m_dir.File("old.html/report.html"), m_dir.File("old.html") + " is not a folder"},
        {m_dir.File("fifo"), m_dir.File("fifo") + " is not a regular file"},
        {m_dir.File("folder"), m_dir.File("folder") + " is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(Save(KVL_REPORT_HTML, c.path, 0, &error), 0);
        EXPECT_EQ(error, c.reason);
    }
    // The second case used this file as a parent folder, and its content must survive that.
    EXPECT_EQ(ReadFile(old), "old");
    EXPECT_TRUE(fs::is_fifo(m_dir.File("fifo")));
    std::string error;
    // A refused format yields an empty path, and the reason carries the format's number.
    EXPECT_EQ(ZOR_KvlReportFile::BuildPath(KVL_REPORT_SQL, m_dir.Path(), 0, &error), "");
    EXPECT_EQ(error, "invalid report format - 4");
}

// The same failures in a folder whose name is hostile: each reason names it
// as messages name it, escaped, so no raw byte of it reaches a log or a menu.
TEST_F(ReportFileTest, AFailedSaveNamesItsFolderEscaped) {
    // The name mixes a space, a literal backslash followed by x41, which already looks like an
    // escape, the UTF-8 bytes of the right-to-left override U+202E, a newline and ESC.
    const std::string dir = m_dir.File("h a\\x41\xE2\x80\xAE\n\x1B");
    fs::create_directories(dir + "/folder");
    std::ofstream(dir + "/old.html") << "old";
    // Only the folder is escaped here; the plain suffixes added below need no escaping.
    const std::string shown = ZOR_ShownName(dir);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir + "/none/report.html", "the folder " + shown + "/none does not exist"},
        {dir + "/old.html/report.html", shown + "/old.html is not a folder"},
        {dir + "/folder", shown + "/folder is a folder"},
    };
    for (const Case& c : cases) {
        // The trace shows the escaped reason, not the path, which would put the raw bytes into the
        // test output.
        SCOPED_TRACE(c.reason);
        std::string error;
        EXPECT_EQ(Save(KVL_REPORT_HTML, c.path, 0, &error), 0);
        EXPECT_EQ(error, c.reason);
    }
    std::string error;
    // BuildPath checks the folder itself, so a missing one is reported before any Save.
    EXPECT_EQ(ZOR_KvlReportFile::BuildPath(KVL_REPORT_HTML, dir + "/gone", 0, &error), "");
    EXPECT_EQ(error, "the folder " + shown + "/gone does not exist");
}
