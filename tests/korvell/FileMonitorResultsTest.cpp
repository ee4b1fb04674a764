// What the file monitor reports, through the real programs: a korvelld
// -console whose host root is a prepared tree, and the korvell client.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>
#include "browser/WebConsole.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "programs/FileMonitorClient.h"

namespace fs = std::filesystem;

namespace {

// Each test here prepares files under the host root, starts the server, adds or initialises a
// monitor, learns a baseline, changes the tree and compares what the verify prints. The tree has
// to be complete before the learn, since later differences are measured against that state. The
// fixture adds nothing of its own; the server, the client and helpers such as Run, Host and
// ChangeLine come from its base class. Where the client's one line per change is too coarse, the
// tests also read the text report, the server log or a web page.
class FileMonitorResultsTest : public FileMonitorClientTest {};

}  // namespace

// The expected totals follow from the files written first: 4 bytes for hostname, 3 for libc, 3 for
// pam_unix and 10 for the tool give 20 bytes in 4 files. Changing the text of a file here means
// changing that line too.
TEST_F(FileMonitorResultsTest, SystemFilesWatchTheSystemFoldersOfTheHostRoot) {
    WriteFile(Host("etc/hostname"), "box\n");
    WriteFile(Host("usr/lib/x86_64-linux-gnu/libc.so.6"), "elf");
    WriteFile(Host("usr/lib/security/pam_unix.so"), "pam");
    WriteFile(Host("usr/bin/tool"), "#!/bin/sh\n");
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    // etc, usr/lib and its two folders, usr/bin, usr/sbin
    Run({"-init"}, {"Learning: System Files          ... Ok ( 6 Dirs, 4 Files, 20 Bytes )"}, "Yes\n");
    Run({"-verify", "System", "Files"}, {"No Changes Detected"});

    WriteFile(Host("usr/lib/x86_64-linux-gnu/libc.so.6"), "elf, patched");
    fs::remove(Host("usr/lib/security/pam_unix.so"));
    // The new file sits four folders below usr/lib, yet the expected line names usr/lib/modules,
    // the topmost folder that the baseline does not have.
    WriteFile(Host("usr/lib/modules/6.1.0/extra/rootkit.ko"), "module");
    KorvellCliResult result = Run({"-verify", "System", "Files"});
    for (const std::string& line :
         {ChangeLine("File Size and Contents Changed", Host("usr/lib/x86_64-linux-gnu/libc.so.6")),
          ChangeLine("File is Missing", Host("usr/lib/security/pam_unix.so")),
          ChangeLine("Unexpected Directory Detected", Host("usr/lib/modules"))})
        EXPECT_TRUE(result.Contains(line)) << line << "\n" << result.output;
}

TEST_F(FileMonitorResultsTest, OwnerGroupAndModeChangesReadAsPeopleWriteThem) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it gives files to other owners";
    const std::string tree = Host("srv/www");
    // The three files begin alike, so each later change touches one property of one file and its
    // report line can be told from the others.
    for (const char* name : {"owner.sh", "group.sh", "mode.so"}) {
        WriteFile(tree + "/" + name, "#!/bin/sh\n");
        ASSERT_EQ(chmod((tree + "/" + name).c_str(), 0744), 0);
    }
    // Set before the learn, so that 0644 is the reference value the report must show beside 04755.
    ASSERT_EQ(chmod((tree + "/mode.so").c_str(), 0644), 0);
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    Run({"-add_monitor", "Web", "Root", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    Run({"-add_action", "-type", "REPORT-TEXT", "-value", m_server.File("reports")});
    Run({"-learn", "Web", "Root"}, {"Learning: Web Root*"}, "Yes\n");

    // An id of -1 leaves that half of the ownership as it is. This is why the report shows
    // nobody:root for owner.sh and root:nogroup for group.sh.
    ASSERT_EQ(chown((tree + "/owner.sh").c_str(), 65534, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown((tree + "/group.sh").c_str(), static_cast<uid_t>(-1), 65534), 0);
    ASSERT_EQ(chmod((tree + "/mode.so").c_str(), 04755), 0);
    KorvellCliResult result = Run({"-verify", "Web", "Root"}, {"3 Changes Detected:"});
    for (const std::string& line : {ChangeLine("File Ownership Changed", tree + "/group.sh"),
                                    ChangeLine("File Attributes Changed", tree + "/mode.so"),
                                    ChangeLine("File Ownership Changed", tree + "/owner.sh")})
        EXPECT_TRUE(result.Contains(line)) << line << "\n" << result.output;
    // The client's lines say only which kind of change was found; the old and new values are
    // checked in the report that the REPORT-TEXT action wrote during the verify.
    const std::string report = LastTextReport();
    for (const std::string& values : {std::string("REF: root:root\tVAL: root:nogroup"),
                                      std::string("REF: rw-r--r-- 0644 (440402048)\tVAL: rwsr-xr-x 4755 (2664431744)"),
                                      std::string("REF: root:root\tVAL: nobody:root")})
        EXPECT_NE(report.find(values), std::string::npos) << values << "\n" << report;
}

// Extensions match without regard to case in either direction: HTML covers index.html and php
// covers app.PHP. With site.conf that makes 3 learned files of 2 bytes, hence 6 bytes. The edited
// notes.txt and the added new.txt are not listed, so 2 changes remain.
TEST_F(FileMonitorResultsTest, ExtensionModeWatchesTheListedExtensionsOnly) {
    const std::string tree = Host("srv/www");
    for (const char* name : {"index.html", "app.PHP", "site.conf", "notes.txt"}) WriteFile(tree + "/" + name, "v1");
    ASSERT_TRUE(m_server.Start()) << m_server.Log();
    {
        // The monitor is built as an object and sent over a direct connection instead of through
        // the client's -add_monitor.
        ZOR_KvlMonitorFim monitor;
        monitor.SetName("Web Root");
        monitor.AddDir(tree.c_str());
        monitor.SetFileTypesMode(2);
        for (const char* ext : {"HTML", "php", "conf"}) monitor.AddExtension(ext);
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitor("Web Root", &monitor, &id));
    }
    Run({"-learn", "Web", "Root"}, {"Learning: Web Root              ... Ok ( 1 Dir, 3 Files, 6 Bytes )"}, "Yes\n");
    for (const char* name : {"index.html", "app.PHP", "notes.txt"}) {
        // Only the contents change: the modification time is put back.
        const std::string path = tree + "/" + name;
        // With the old time restored, a verify that trusted modification times would miss the
        // edit; it has to notice the size, 2 bytes grown to 9, or the contents.
        const fs::file_time_type written = fs::last_write_time(path);
        WriteFile(path, "version 2");
        fs::last_write_time(path, written);
    }
    WriteFile(tree + "/new.txt", "new");
    Run({"-verify", "Web", "Root"},
        {"2 Changes Detected:", "", ChangeLine("File Size and Contents Changed", tree + "/app.PHP"),
         ChangeLine("File Size and Contents Changed", tree + "/index.html")});
}

TEST_F(FileMonitorResultsTest, WhatAPlainUsersServerCannotReadIsNamedAtLearnAndComparedAsLearned) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it starts the server as nobody";
    const std::string tree = Host("srv/data");
    WriteFile(tree + "/open.so", "open");
    WriteFile(tree + "/locked/inside.so", "inside");
    // The server's folders, and the tree, belong to the user it runs as.
    const std::string top = ZOR_GetDirName(ZOR_GetDirName(m_server.Program()));
    // The recursive iterator does not yield its starting folder, so top is handed over separately.
    // lchown changes a link itself and not its target.
    ASSERT_EQ(lchown(top.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top))
        ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    // Mode 0 shuts out even the owner, but not root, so the case depends on the server running as
    // uid 65534.
    ASSERT_EQ(chmod((tree + "/locked").c_str(), 0), 0);
    KorvelldProcess::Options options;
    options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    ASSERT_TRUE(m_server.Start(options)) << m_server.Log();

    Run({"-add_monitor", "Data", "-type", "FIM", "-dir", tree}, {"0 - FIM monitor added."});
    const std::string first = "Access Denied - " + tree + "/locked";
    // Only the tree itself and open.so, 4 bytes, are counted; the locked folder and its file add
    // nothing to the totals and appear as the error instead. The learn still ends with Ok.
    Run({"-learn", "Data"},
        {"Learning: Data                  ... Ok ( 1 Dir, 1 File, 4 Bytes; ended with errors, the first: " + first +
         " )"},
        "Yes\n");
    EXPECT_NE(m_server.Log().find("Errors: 1, the first: " + first), std::string::npos) << m_server.Log();
    WebConsole web(m_server.WebPort());
    ASSERT_FALSE(web.Login().empty());
    const std::string details = web.GetWithSid("/monitor_details?mid=0").Body();
    EXPECT_NE(details.find("<td>Update Status:</td><td>1 Dir, 1 File, 4 Bytes; ended with errors, the first: " + first +
                           "</td>"),
              std::string::npos)
        << details;
    // A folder that was unreadable at the learn and still is counts as unchanged. The second pass
    // shows that the first verify did not alter that result.
    for (int i = 0; i < 2; ++i)
        Run({"-verify", "Data"}, {"Verifying: Data                  ... Ok*", "No Changes Detected"});

    // Opening the folder is itself a difference from the baseline, reported although nothing
    // inside it was edited.
    ASSERT_EQ(chmod((tree + "/locked").c_str(), 0755), 0);
    KorvellCliResult result = Run({"-verify", "Data"});
    EXPECT_TRUE(result.Contains(ChangeLine("Directory Can Be Read", tree + "/locked"))) << result.output;
}
