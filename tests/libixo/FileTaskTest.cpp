// The file-task record: initial values, reset, extension and error texts.
#include <gtest/gtest.h>
#include <string>
#include "scan/ZOR_FileTask.h"

// Checks the record by itself, with no scan running: values go in through the setters and come
// back through the getters. Each test builds its own task, so no state passes from one test to the
// next. The cases cover the starting state, what Reset clears and keeps, how a path yields its
// extension, how long texts are cut, and how a file's owner is looked up.
TEST(FileTask, NewTaskHoldsTheInitialValues) {
    ZOR_FileTask task(1);
    EXPECT_TRUE(task.IsValid());
    EXPECT_EQ(task.GetStatus(), 10u);
    EXPECT_EQ(task.GetStatusCode(), 1u);
    EXPECT_EQ(task.GetActionId(), 0xFFFFFFFFu);
    EXPECT_EQ(task.GetId(), 0xFFFFFFFFu);
    EXPECT_EQ(task.GetWorkerId(), 0xFFFFFFFFu);
    EXPECT_EQ(task.GetWorkerTaskId(), 0xFFFFFFFFu);
    EXPECT_EQ(task.GetSessionId(), 0xFFFFFFFFu);
    EXPECT_STREQ(task.GetTaskDescr(), "SCAN");
    task.SetTaskType(5);
    EXPECT_STREQ(task.GetTaskDescr(), "ERR");
}

TEST(FileTask, ResetKeepsTheIds) {
    ZOR_FileTask task(2);
    task.SetId(7);
    task.SetSessionId(9);
    task.SetFileName("a.txt");
    task.SetActionId(3);
    // The argument becomes the new task type, so 2 turns into 1. File name and action id go back
    // to their initial values.
    task.Reset(1);
    EXPECT_EQ(task.GetId(), 7u);
    EXPECT_EQ(task.GetSessionId(), 9u);
    EXPECT_STREQ(task.GetFileName(), "");
    EXPECT_EQ(task.GetActionId(), 0xFFFFFFFFu);
    EXPECT_EQ(task.GetTaskType(), 1u);
}

TEST(FileTask, ExtensionAndCompressedFlag) {
    struct Case {
        const char* path;
        const char* ext;
        int compressed;
    } cases[] = {
        {"/data/backup.tar.gz", "GZ", 1},
        {"/data/README", "", 0},
        {"/data.d/file", "", 0},
        {"/data/photo.Jpg", "JPG", 0},
    };
    // The extension follows the last dot of the last path part, in upper case: backup.tar.gz gives
    // GZ, but the dot in /data.d/file belongs to a folder and gives none. Having no extension
    // still returns 1.
    for (const Case& c : cases) {
        ZOR_FileTask task(1);
        task.SetFullName(c.path);
        EXPECT_EQ(task.ExtractFileExtension(), 1);
        task.CheckCompressedFile();
        EXPECT_STREQ(task.GetFileExt(), c.ext) << c.path;
        EXPECT_EQ(task.IsCompressedFile(), c.compressed) << c.path;
    }
}

TEST(FileTask, TextsAreCutAndEmptyFormatsIgnored) {
    ZOR_FileTask task(1);
    task.SetErrorDescription("code %d", 5);
    const char* empty = "";
    // An empty format that is not a literal, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    task.SetErrorDescription(empty);
#pragma GCC diagnostic pop
    task.SetErrorDescription(nullptr);
    EXPECT_STREQ(task.GetErrorDescription(), "code 5");
    std::string longName(1000, 'n');
    task.SetFileName(longName.c_str());
    EXPECT_EQ(std::string(task.GetFileName()).size(), 255u);
    unsigned char sig[300] = {1, 2, 3};
    task.SetSignature(sig, 300);
    EXPECT_EQ(task.GetSigLength(), 256u);
}

TEST(FileTask, OwnerOfAFile) {
    ZOR_FileTask task(1);
    task.SetFullName("/");
    EXPECT_EQ(task.UpdateUserName(), 1);
    EXPECT_STREQ(task.GetUserNameA(), "root");
    task.SetFullName("/no/such/file");
    // A failed lookup also clears the name found before, so "root" does not linger.
    EXPECT_EQ(task.UpdateUserName(), 0);
    EXPECT_STREQ(task.GetUserNameA(), "");
}
