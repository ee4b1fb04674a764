// The file-integrity change tests: test files in a private folder of their
// own, a file-integrity monitor over it, learn, one kind of change, and the
// verify report must list exactly the changes made, in file order; a second
// learn and verify must come out clean.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_File.h"
#include "os/ZOR_Path.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "selftest/ZOR_KvlTest.h"

namespace {

using ulong = unsigned long;

// The monitor is added under this name, and the jobs in RunFimTest find it again by the same name.
constexpr const char* kFimMonitorName = "FIM Test Monitor";
constexpr const char* kFolderPrefix = "korvell.";
constexpr uint32_t kBufferSize = 40960;
// Differs from the fill of the test files, which is their index (0 to 9 in the rows below), so a
// rewrite at the same size still changes the contents.
constexpr uint32_t kChangedFill = 0xFF;
// Longer than the one-second resolution of the time stamps, so a date taken after the pause falls
// on a later second.
constexpr int kDatePauseMs = 3000;
// Creates or empties the file ("open mode 20"), or writes it from its first byte ("mode 18").
constexpr uint32_t kOpenEmptied = ZOR_FILE_WRITE | ZOR_FILE_CREATE | ZOR_FILE_REGULAR;
// Carries no create flag, unlike kOpenEmptied: the file must be there already and is overwritten
// in place.
constexpr uint32_t kOpenFromStart = ZOR_FILE_WRITE | ZOR_FILE_REGULAR;

// The numbered test methods below pick their rows by position, 0 to 8, so a row that is moved or
// inserted changes what those methods test. A new row belongs at the end, with a method of its
// own.
const tagKVL_TEST_FIM_ROW kFimRows[] = {
    {10, 4096, 10, 4096, KVL_CHANGE_CONTENTS, "File Contents Changed", "Modify files without changing the file size."},
    {10, 4096, 10, 8192, KVL_CHANGE_CONTENTS, "File Size and Contents Changed", "Modify files and change file size."},
    {10, 0, 10, 4096, KVL_CHANGE_CONTENTS, "File Size and Contents Changed",
     "Create zero-length files and modify files."},
    {10, 4096, 10, 0, KVL_CHANGE_CONTENTS, "File Size and Contents Changed", "Modify files to zero-length files."},
    {10, 4096, 10, 4096, KVL_CHANGE_ATTRIBUTES, "File Attributes Changed", "Modify file attributes."},
    {10, 4096, 10, 4096, KVL_CHANGE_CREATION_DATE, "File Creation Date Changed", "Modify file creation date."},
    {10, 4096, 10, 4096, KVL_CHANGE_MODIFICATION_DATE, "File Modification Date Changed",
     "Modify file modification date."},
    {10, 4096, 0, 0, KVL_CHANGE_MISSING, "File is Missing", "Delete files."},
    {5, 4096, 10, 4096, KVL_CHANGE_NEW, "Unexpected File Detected", "Create new files."},
};

std::string TestFilePath(const std::string& folder, uint32_t index) {
    // The index is padded to four digits, so names sort in index order: index 7 gives
    // korvell_test_file_0007.inf. RunFimTest builds its expected paths through this same function,
    // so created and expected names cannot drift apart.
    char name[64];
    snprintf(name, sizeof name, "korvell_test_file_%.4lu.%s", static_cast<ulong>(index), "inf");
    return ZOR_JoinPath(folder, name);
}

// Writes size bytes of fill to an open file, in pieces of the buffer's size.
int WriteFill(ZOR_File* file, uint32_t size, uint32_t fill, const char* path) {
    // The buffer holds one repeated byte, the low eight bits of fill, so any part of it is as good
    // as another and a short write needs no offset into it.
    std::vector<unsigned char> buffer(kBufferSize, static_cast<unsigned char>(fill & 0xFF));
    uint32_t left = size;
    while (left > 0) {
        // A size of 100000 would go out as 40960, 40960 and 18080 bytes; the sizes in the rows fit
        // in one piece. Size 0 skips the loop and counts as success.
        uint32_t piece = left < kBufferSize ? left : kBufferSize;
        uint32_t done = 0;
        uint32_t err = 0;
        // A write that reports success but moves no bytes is a failure too, since left would never
        // shrink and the loop would not end.
        if (!file->Write(buffer.data(), piece, &done, &err) || done == 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot write test file - %s", path);
            return 0;
        }
        left -= done;
    }
    return 1;
}

// Puts a copy of the file (contents, mode and times) in its place: a file
// born now, for a file system that keeps birth times, which nobody can set.
int RenewFile(const char* path) {
    struct stat st {};
    // Taken before anything is written, as the mode and modification time of the old file are put
    // on the copy further down.
    if (lstat(path, &st) != 0) return 0;
    // The copy lies beside the original, in the same folder, because rename cannot move a file
    // across file systems.
    const std::string fresh = std::string(path) + ".new";
    ZOR_File in, out;
    uint32_t err = 0;
    if (!in.Open(path, ZOR_FILE_READ | ZOR_FILE_REGULAR, &err) || !out.Open(fresh.c_str(), kOpenEmptied, &err))
        return 0;
    std::vector<unsigned char> buffer(kBufferSize);
    for (;;) {
        uint32_t done = 0, written = 0;
        if (!in.Read(buffer.data(), kBufferSize, &done, &err)) return 0;
        // A successful read of no bytes marks the end of the file.
        if (done == 0) break;
        if (!out.Write(buffer.data(), done, &written, &err) || written != done) return 0;
    }
    // Closed before the time is set, so that no later write through this handle can move the
    // modification time again.
    out.Close();
    // The rename comes last: the path keeps the old file until the copy has its mode and time, and
    // then changes over in one step. The modification time is carried over in whole seconds.
    return chmod(fresh.c_str(), st.st_mode & 07777) == 0 &&
           ZOR_SetFileModificationTime(fresh.c_str(), st.st_mtim.tv_sec, &err) && rename(fresh.c_str(), path) == 0;
}

// The same calendar day with the current time of day.
time_t WithTimeOfDayNow(time_t when) {
    struct tm day {};
    struct tm now {};
    time_t current = ZOR_GetTime();
    // If either time cannot be split into its parts, the plain current time serves instead.
    if (!localtime_r(&when, &day) || !localtime_r(&current, &now)) return current;
    // For example, a date of 3 March 08:15:00 handled at 14:30:20 becomes 3 March 14:30:20.
    day.tm_hour = now.tm_hour;
    day.tm_min = now.tm_min;
    day.tm_sec = now.tm_sec;
    // Lets mktime work out whether daylight saving holds at the new time, as it may differ from
    // the flag of the old time.
    day.tm_isdst = -1;
    return mktime(&day);
}

// The attribute word of each file as a report writes it; "" for a file that cannot be read.
std::vector<std::string> AttributeTexts(const ZOR_KvlTestFiles& files) {
    std::vector<std::string> texts;
    for (const tagKVL_TEST_FILE& file : files) {
        tagZOR_DIR_ENTRY info{};
        uint32_t err = 0;
        // A file that cannot be read still gets an entry, so text k stays with file k, which
        // CheckAttributeValues depends on.
        texts.push_back(ZOR_GetFileInfo(file.Path.c_str(), 0xFFFFFFFFu, &info, &err)
                            ? ZOR_FormatAttributes(info.attributes)
                            : std::string());
    }
    return texts;
}

// Each attribute change holds the learned and the current attributes as people read them.
int CheckAttributeValues(ZOR_KvlReport* report, const std::vector<std::string>& learned,
                         const std::vector<std::string>& current) {
    // Pairs change k with file k, so the change list must be in file order. The loop ends at the
    // shorter of the two and does not compare counts; RunFimTest therefore runs CheckReportChanges
    // first. In the messages, "expected" is the value read from the disk and "actual" the one in
    // the report.
    size_t k = 0;
    for (tagKVL_CHANGE* change = report->GetChangeList()->first; change && k < learned.size();
         change = change->next, ++k) {
        // A missing value in the report is compared as an empty text.
        const char* expected = change->ExpectedValue ? change->ExpectedValue : "";
        const char* actual = change->ActualValue ? change->ActualValue : "";
        if (learned[k] != expected) {
            printf("FIM test change expected value mismatch: expected '%s', actual '%s'\n", learned[k].c_str(),
                   expected);
            return 0;
        }
        if (current[k] != actual) {
            printf("FIM test change actual value mismatch: expected '%s', actual '%s'\n", current[k].c_str(), actual);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int ZOR_KvlTest::TestFileIntegrityMonitor1(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[0]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor2(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[1]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor3(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[2]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor4(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[3]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor5(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[4]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor6(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[5]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor7(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[6]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor8(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[7]);
}
int ZOR_KvlTest::TestFileIntegrityMonitor9(ZOR_KorvellInterface* c, tagKVL_TEST_INFO* i) {
    return RunFimRow(c, i, kFimRows[8]);
}

// Sets up the files and the monitor, learns them and proves that state clean before changing
// anything, so a change reported later comes from the change step. After the report has been
// checked, a second learn must take the changed state as the new baseline, which the last
// verification confirms.
int ZOR_KvlTest::RunFimTest(ZOR_KorvellInterface* connection, uint32_t count1, uint32_t size1, uint32_t count2,
                            uint32_t size2, uint32_t changeType, const char* description) {
    const bool newFiles = changeType == KVL_CHANGE_NEW;
    // For new files, the expected changes start after the learned ones: with count1 5 and count2
    // 10 they are files 5 to 9. For the other kinds they are files 0 to count1 - 1.
    const uint32_t first = newFiles ? count1 : 0;
    if (!connection->DeleteAllMonitors()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot delete monitors");
        return 0;
    }
    ZOR_KvlTestFiles files;
    std::string folder;
    uint32_t monitorId = 0;
    if (!CreateTestFiles(count1, size1, &files, &folder) ||
        !CreateFimMonitor(connection, kFimMonitorName, folder.c_str(), &monitorId))
        return 0;
    if (!RunMonitorJob(connection, kFimMonitorName, kModeLearn, nullptr) ||
        !VerifyUnchanged(connection, kFimMonitorName, "FIM"))
        return 0;
    const bool attributes = changeType == KVL_CHANGE_ATTRIBUTES;
    // Must be read before the files are changed, since afterwards the learned attributes can no
    // longer be had from the disk.
    const std::vector<std::string> learnedAttributes = attributes ? AttributeTexts(files) : std::vector<std::string>();
    if (newFiles) {
        // The list holds one entry per file created so far, so its size is the first free index;
        // count2 is the end index, not the number of files to add.
        if (!CreateNewTestFiles(folder, static_cast<uint32_t>(files.size()), count2, size2, &files)) return 0;
    } else if (!ChangeTestFiles(folder, files, changeType, size2)) {
        return 0;
    }
    ZOR_KvlReport report;
    if (!RunMonitorJob(connection, kFimMonitorName, kModeVerify, &report)) return 0;
    ZOR_KvlTestChanges expected;
    const uint32_t end = newFiles ? count2 : count1;
    // Built in index order, the order in which the report is expected to list the changes.
    for (uint32_t index = first; index < end; ++index)
        expected.push_back({changeType, description, TestFilePath(folder, index)});
    if (!CheckReportChanges(&report, "FIM", KVL_MONITOR_FIM, expected)) return 0;
    // Reads the files a second time, now after the change, to get the current side of each
    // attribute pair.
    if (attributes && !CheckAttributeValues(&report, learnedAttributes, AttributeTexts(files))) return 0;
    return RunMonitorJob(connection, kFimMonitorName, kModeLearn, nullptr) &&
           VerifyUnchanged(connection, kFimMonitorName, "FIM");
}

// Clears away what an earlier test left, then makes a new folder with files 0 to count - 1. The
// folder is handed to the caller at the end, when all files are written; m_fimFolder knows it
// sooner, for the cleanup.
int ZOR_KvlTest::CreateTestFiles(uint32_t count, uint32_t size, ZOR_KvlTestFiles* files, std::string* folder) {
    std::string temp = ZOR_GetTempDir();
    if (temp.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get temp directory");
        return 0;
    }
    if (!ZOR_IsPathExists(temp.c_str()) && !ZOR_CreateDirectoryTree(temp, 0700)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create temp directory - %s", temp.c_str());
        return 0;
    }
    uint32_t err = 0;
    // Must come before m_fimFolder is overwritten below, or the earlier folder and its files could
    // no longer be found for removal.
    if (!RemoveTestFolder(&err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) deleting test directory - %s", static_cast<ulong>(err),
                   m_fimFolder.c_str());
        return 0;
    }
    // A fresh private folder for every test: nothing of anyone else's is in it.
    std::string made;
    if (!ZOR_MakeTempDir(kFolderPrefix, made, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create test directory - %s",
                   ZOR_JoinPath(temp, std::string(kFolderPrefix) + "XXXXXX").c_str());
        return 0;
    }
    // Remembered before the first file is made, so that RemoveTestFolder can find the folder even
    // if creating the files fails.
    m_fimFolder = made;
    files->clear();
    if (!CreateNewTestFiles(made, 0, count, size, files)) return 0;
    *folder = made;
    return 1;
}

// Makes the files first to end - 1; equal bounds make none. The list of the caller gets a file
// once it is fully written, while m_fimFiles, which serves the cleanup, gets it beforehand.
int ZOR_KvlTest::CreateNewTestFiles(const std::string& folder, uint32_t first, uint32_t end, uint32_t size,
                                    ZOR_KvlTestFiles* files) {
    for (uint32_t index = first; index < end; ++index) {
        std::string path = TestFilePath(folder, index);
        // Listed before it is written, so that a half-made file is removed too.
        m_fimFiles.push_back({index, path});
        // The index is also the fill byte, so the files differ in contents: file 7 consists of
        // bytes 0x07.
        if (!CreateTestFile(path.c_str(), size, index)) return 0;
        files->push_back({index, path});
    }
    return 1;
}

// Opening creates or empties the file, so size 0 leaves an empty file without a write.
int ZOR_KvlTest::CreateTestFile(const char* path, uint32_t size, uint32_t fill) {
    ZOR_File file;
    uint32_t err = 0;
    if (!file.Open(path, kOpenEmptied, &err)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create test file - %s", path);
        return 0;
    }
    return WriteFill(&file, size, fill, path);
}

int ZOR_KvlTest::ChangeTestFiles(const std::string& /*folder*/, const ZOR_KvlTestFiles& files, uint32_t changeType,
                                 uint32_t size) {
    // Time stamps have a resolution of a second: a date set at once could equal the learned one.
    if ((changeType == KVL_CHANGE_CREATION_DATE || changeType == KVL_CHANGE_MODIFICATION_DATE) &&
        m_stop.Wait(kDatePauseMs))
        return 0;
    // Stops at the first failure; the files before it stay changed.
    for (const tagKVL_TEST_FILE& file : files)
        if (!ChangeTestFile(file.Path.c_str(), changeType, size, kChangedFill)) return 0;
    return 1;
}

// Makes one kind of change to one file and tries to leave its other learned properties alone, so
// that the report shows a single change per file. The size and fill count for a contents change
// and are ignored by the other kinds.
int ZOR_KvlTest::ChangeTestFile(const char* path, uint32_t changeType, uint32_t size, uint32_t fill) {
    uint32_t err = 0;
    time_t when = 0;
    switch (changeType) {
    case KVL_CHANGE_CONTENTS: {
        // Writing moves the modification time whenever a second has passed;
        // it is put back, so that only the contents (and size) differ.
        if (!ZOR_GetFileModificationTime(path, &when, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get file modification time from - %s", path);
            return 0;
        }
        ZOR_File file;
        // WriteFill writes nothing for size 0, so the emptying has to come from the open mode. For
        // other sizes the file is overwritten from its start and grows if needed: 8192 bytes over
        // 4096 replace the old half and add a new one.
        if (!file.Open(path, size != 0 ? kOpenFromStart : kOpenEmptied, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create test file - %s", path);
            return 0;
        }
        if (!WriteFill(&file, size, fill, path)) return 0;
        // Closed before the time is put back, as a write still to come from this handle would move
        // it again.
        file.Close();
        if (!ZOR_SetFileModificationTime(path, when, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) setting file modification time for - %s", static_cast<ulong>(err),
                       path);
            return 0;
        }
        return 1;
    }
    case KVL_CHANGE_ATTRIBUTES:
        if (ZOR_SetFileAttributes(path, ZOR_ATTR_READONLY, &err)) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) setting file attributes for file - %s", static_cast<ulong>(err), path);
        return 0;
    case KVL_CHANGE_CREATION_DATE: {
        tagZOR_DIR_ENTRY info{};
        // A real birth time cannot be set, so the file is replaced by a copy born now. Where the
        // creation time is not a birth time, the code below sets it directly.
        if (ZOR_GetFileInfo(path, 0xFFFFFFFFu, &info, &err) && info.creationIsBirth) {
            if (RenewFile(path)) return 1;
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot make test file anew - %s", path);
            return 0;
        }
        if (!ZOR_GetFileCreationTime(path, &when, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get file creation time from - %s", path);
            return 0;
        }
        // Keeps the day and takes the current time of day; the pause in ChangeTestFiles makes that
        // later than the learned second.
        if (ZOR_SetFileCreationTime(path, WithTimeOfDayNow(when), &err)) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) setting file creation time for - %s", static_cast<ulong>(err), path);
        return 0;
    }
    case KVL_CHANGE_MODIFICATION_DATE:
        if (!ZOR_GetFileModificationTime(path, &when, &err)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get file modification time from - %s", path);
            return 0;
        }
        if (ZOR_SetFileModificationTime(path, WithTimeOfDayNow(when), &err)) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) setting file modification time for - %s", static_cast<ulong>(err),
                   path);
        return 0;
    case KVL_CHANGE_MISSING:
        // A file that is already gone is an error here, unlike in RemoveTestFolder, because the
        // test has to delete it itself.
        if (unlink(path) == 0) return 1;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Error (%lu) deleting test file - %s",
                   static_cast<ulong>(ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS)), path);
        return 0;
    // Other kinds leave the file as it is and succeed; new files are made by CreateNewTestFiles
    // instead.
    default: return 1;
    }
}

// Builds the monitor locally with the folder as its one added directory, then sends it to the
// server, which hands back the id.
int ZOR_KvlTest::CreateFimMonitor(ZOR_KorvellInterface* connection, const char* name, const char* folder,
                                  uint32_t* monitorId) {
    ZOR_KvlMonitorFim monitor;
    if (!monitor.IsValid()) return 0;
    monitor.SetName(name);
    if (!monitor.AddDir(folder)) return 0;
    if (!connection->AddMonitor(name, &monitor, monitorId)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot add FIM monitor.");
        return 0;
    }
    return 1;
}

int ZOR_KvlTest::RemoveTestFolder(uint32_t* err) {
    // No folder remembered means nothing to remove, so the call can be made before the first test
    // or twice in a row.
    if (m_fimFolder.empty()) return 1;
    // Only what the tests made: their files by name (a link in a file's
    // place is removed, never followed), then the folder if it is empty.
    for (const tagKVL_TEST_FILE& file : m_fimFiles) {
        // A file already gone is fine: the deletion test removes its files itself, and a call
        // repeated after a failure meets files it removed the first time.
        if (unlink(file.Path.c_str()) == 0 || errno == ENOENT) continue;
        *err = ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS);
        return 0;
    }
    // Emptied after the whole loop has passed, so a failure in it keeps the full list for another
    // try.
    m_fimFiles.clear();
    // rmdir refuses a folder that still holds something; the call then fails and the folder stays
    // remembered.
    if (rmdir(m_fimFolder.c_str()) != 0 && errno != ENOENT) {
        *err = ZOR_ErrnoToError(errno, ZOR_ERR_FILE_ACCESS);
        return 0;
    }
    m_fimFolder.clear();
    return 1;
}
