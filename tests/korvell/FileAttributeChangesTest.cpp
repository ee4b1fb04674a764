// What the file monitor tells of owners, security attributes, kinds of file
// and folders, through the real programs: a korvelld -console whose host root
// is a prepared tree, and the korvell client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "model/ZOR_KvlMonitorFim.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/FileMonitorClient.h"

namespace fs = std::filesystem;

namespace {

// The client's line of a task of the monitor "Tree", up to its result.
std::string TaskLine(const std::string& label, const std::string& result) {
    // The name is padded to 20 columns, so "Tree" is followed by 16 blanks and the two of the
    // format before the dots. A change of the client's column width has to be followed here.
    char line[256];
    snprintf(line, sizeof line, "%s: %-20s  ... %s*", label.c_str(), "Tree", result.c_str());
    return line;
}

// The file capability "<capability>+ep" (version 2 of the attribute).
std::string Capabilities(int capability) {
    // Five 32-bit words, 20 bytes: the revision with the effective flag in its lowest bit, then
    // the permitted and inheritable sets, low halves first. Capability 21 gives 0x200000 in the
    // first permitted word, capability 7 gives 0x80. Only capabilities 0 to 31 fit, as the high
    // halves stay zero.
    const uint32_t words[5] = {0x02000001u, 1u << capability, 0, 0, 0};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// A POSIX ACL that also gives user id to read.
std::string AclWithUser(uint32_t id) {
    // Written out byte for byte, so the layout has to stay 2 + 2 + 4 bytes without padding.
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    const uint32_t version = 2;
    // Owner, named user, group, mask and others, in the ascending order of tags that the kernel
    // demands; the mask is required once a user is named. Entries without an id carry ~0u. The
    // permissions amount to 0644, so setting this list leaves the mode of a 0644 file as it was
    // and only the list itself differs.
    const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, id}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
    std::string value(reinterpret_cast<const char*>(&version), sizeof version);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return value;
}

bool SetXattr(const std::string& path, const char* name, const std::string& value) {
    // Flag 0 creates the attribute or replaces it, so the same call prepares a file and changes it
    // later. It fails where the file system does not support the attribute, which PreparedTree
    // uses to find out about ACLs.
    return lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Puts another entry in place of path with its mode and times, as a
// replacement that hides itself would.
void ReplaceKeepingTimes(const std::string& path, const std::function<int(const char*)>& make) {
    // The mode and times have to be read before the unlink. A failed assertion here leaves only
    // this function, and the test goes on.
    struct stat st {};
    ASSERT_EQ(0, lstat(path.c_str(), &st)) << path;
    ASSERT_EQ(0, unlink(path.c_str())) << path;
    ASSERT_EQ(0, make(path.c_str())) << path << ": " << strerror(errno);
    // The umask may have taken bits from the mode that make asked for, and a difference in mode
    // would hide what the test looks for.
    ASSERT_EQ(0, chmod(path.c_str(), st.st_mode & 07777));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Comes last, so that the new entry ends with the access and modification times of the old
    // one.
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

class FileAttributeChangesTest : public FileMonitorClientTest {
protected:
    // The server with the monitor "Tree" of the folder (SHA-256, every check
    // but the creation dates: a replaced entry has a birth time of its own)
    // and a text report, learned.
    void StartAndLearn(const std::string& folder) {
        // The tree has to be complete before this is called, because the learn at the end records
        // it as the reference. The report action is added on the way, so that later verifies write
        // a report.
        ASSERT_TRUE(m_server.Start()) << m_server.Log();
        ZOR_KvlMonitorFim monitor;
        ASSERT_TRUE(SetMonitor(folder, 0, &monitor));
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        uint32_t id = 0;
        ASSERT_TRUE(client->AddMonitor("Tree", &monitor, &id));
        Run({"-add_action", "-type", "REPORT-TEXT", "-value", m_server.File("reports")});
        // The learn asks for a confirmation, which the "Yes" on its input gives.
        Run({"-learn", "Tree"}, {TaskLine("Learning", "Ok")}, "Yes\n");
    }
    // Builds the whole monitor anew and puts it in place of "Tree". The folder has to be the
    // learned one, so that nothing but the signature type differs; the learned state is not
    // renewed here.
    void ChangeSignatureType(const std::string& folder, uint32_t signatureType) {
        ZOR_KvlMonitorFim monitor;
        ASSERT_TRUE(SetMonitor(folder, signatureType, &monitor));
        auto client = m_server.Connect();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->SetMonitor("Tree", &monitor));
    }
    static bool SetMonitor(const std::string& folder, uint32_t signatureType, ZOR_KvlMonitorFim* monitor) {
        monitor->SetName("Tree");
        monitor->SetFileTypesMode(1);
        monitor->SetSignatureType(signatureType);
        monitor->SetMonitorFlags(0xFFFFFFFFu & ~KVL_CHANGE_CREATION_DATE);
        return monitor->AddDir(folder.c_str());
    }

    // The state file of the only monitor.
    std::string StatePath() {
        // Recognizes the file by its form: the extension .bin and a name of ten characters, thus
        // six before the dot. The first match wins, so this holds for a server with one monitor.
        // An empty result means that none was found.
        for (const auto& entry : fs::recursive_directory_iterator(m_server.Root()))
            if (entry.path().extension() == ".bin" && entry.path().filename().string().size() == 10)
                return entry.path().string();
        return "";
    }
};

// The tree of the tests below: every kind of entry whose attributes or owner
// the monitor learns, as root can make them.
struct PreparedTree {
    std::string root;
    // Tells whether the file system took an ACL. Cases that need one are left out otherwise, both
    // when the changes are made and when they are checked.
    bool acls = false;

    explicit PreparedTree(std::string at) : root(std::move(at)) {
        for (const char* binary : {"bin/capable", "bin/tool"}) {
            FileMonitorClientTest::WriteFile(At(binary), "#!/bin/sh\n");
            chmod(At(binary).c_str(), 0755);
        }
        // Set after the file is written, since on Linux writing to a file removes its
        // capabilities.
        SetXattr(At("bin/capable"), "security.capability", Capabilities(21));  // cap_sys_admin
        // Left empty because a fifo takes its place later: both have size 0, so the kind of entry
        // is what differs.
        FileMonitorClientTest::WriteFile(At("plain"), "");
        FileMonitorClientTest::WriteFile(At("acl.txt"), "acl");
        acls = SetXattr(At("acl.txt"), "system.posix_acl_access", AclWithUser(1000));
        FileMonitorClientTest::WriteFile(At("nameless"), "ids");
        // An id that is expected to have no name on the machine, so the owner is shown as
        // #12345:#12345.
        chown(At("nameless").c_str(), 12345, 12345);
        mknod(At("null").c_str(), S_IFCHR | 0644, makedev(1, 3));
        for (const char* folder : {"conf.d", "owned", "dated", "shared"}) fs::create_directories(At(folder));
        // The umask could have narrowed the mode at creation, and the report is compared with
        // exactly 0755.
        chmod(At("conf.d").c_str(), 0755);
    }
    std::string At(const std::string& rel) const { return root + "/" + rel; }
};

}  // namespace

TEST_F(FileAttributeChangesTest, OwnersSecurityAttributesKindsAndFoldersAreReported) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it sets capabilities, owners and devices";
    PreparedTree tree(Host("srv/app"));
    StartAndLearn(tree.root);
    // A verify before any change shows that the learned state matches the tree, so what is
    // reported later comes from the changes below.
    Run({"-verify", "Tree"}, {"No Changes Detected"});

    struct Case {
        const char* object;
        // Null marks a change that must not be reported at all.
        const char* description;
        std::function<void(const std::string&)> change;
        std::vector<std::string> values;  // parts of the report's line of the change
        bool acl = false;                 // needs POSIX ACLs on the file system
    } cases[] = {
        {"acl.txt",
         "File Attributes Changed",
         [](const std::string& p) { SetXattr(p, "system.posix_acl_access", AclWithUser(1001)); },
         {"REF: rw-r--r-- 0644 +acl=", "VAL: rw-r--r-- 0644 +acl="},
         true},
        {"bin/capable",
         "File Attributes Changed",
         [](const std::string& p) { SetXattr(p, "security.capability", Capabilities(7)); },  // cap_setuid
         {"REF: rwxr-xr-x 0755 +caps=", "VAL: rwxr-xr-x 0755 +caps="}},
        {"bin/tool",
         "File Attributes Changed",
         [](const std::string& p) { SetXattr(p, "security.capability", Capabilities(7)); },
         {"REF: rwxr-xr-x 0755 (", "VAL: rwxr-xr-x 0755 +caps="}},
        {"conf.d",
         "Directory Attributes Changed",
         [](const std::string& p) { chmod(p.c_str(), 0777); },
         {"REF: rwxr-xr-x 0755 (", "VAL: rwxrwxrwx 0777 ("}},
        {"dated",
         nullptr,
         [](const std::string& p) {
             // Only the times of the folder are moved, to a moment in September 2001. A folder's
             // times change whenever an entry in it comes or goes, and this case expects no report
             // of them.
             const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         {}},
        {"nameless",
         "File Ownership Changed",
         [](const std::string& p) { chown(p.c_str(), 23456, 23456); },
         {"REF: #12345:#12345\tVAL: #23456:#23456"}},
        {"null",
         "File Attributes Changed",
         [](const std::string& p) {
             // Another character device with the same mode and times, so only the device number,
             // 1,3 against 1,5, gives the replacement away.
             ReplaceKeepingTimes(p, [](const char* at) { return mknod(at, S_IFCHR | 0644, makedev(1, 5)); });
         },
         {"REF: rw-r--r-- 0644 char-device 1,3 (", "VAL: rw-r--r-- 0644 char-device 1,5 ("}},
        {"owned",
         "Directory Ownership Changed",
         [](const std::string& p) { chown(p.c_str(), 12345, 0); },
         {"REF: root:root\tVAL: #12345:root"}},
        {"plain",
         "File Attributes Changed",
         [](const std::string& p) { ReplaceKeepingTimes(p, [](const char* at) { return mkfifo(at, 0644); }); },
         {"REF: rw-r--r-- 0644 (", "VAL: rw-r--r-- 0644 fifo ("}},
        {"shared",
         "Directory Attributes Changed",
         [](const std::string& p) { SetXattr(p, "system.posix_acl_default", AclWithUser(1000)); },
         {"REF: rwxr-xr-x 0755 (", "VAL: rwxr-xr-x 0755 +default-acl="},
         true},
    };
    // Counts the changes that were really made and have to be reported: nine of the ten cases with
    // ACLs, seven without them.
    size_t expected = 0;
    for (const Case& c : cases) {
        if (c.acl && !tree.acls) continue;
        c.change(tree.At(c.object));
        if (c.description) ++expected;
    }
    // One verify covers every change at once, and the exact total also catches an extra report for
    // an entry nobody touched.
    KorvellCliResult result = Run({"-verify", "Tree"}, {std::to_string(expected) + " Changes Detected:"});
    // The path of a case that needs no ACL, so it is among the changes on every file system.
    const std::string report = LastTextReport(tree.At("bin/tool"));
    for (const Case& c : cases) {
        if (c.acl && !tree.acls) continue;
        const std::string object = tree.At(c.object);
        if (!c.description) {
            EXPECT_FALSE(result.Contains(object)) << object << "\n" << result.output;
            continue;
        }
        EXPECT_TRUE(result.Contains(ChangeLine(c.description, object))) << c.object << "\n" << result.output;
        // Takes the rest of the line from the first place where the path appears. No path of the
        // cases may therefore be the beginning of another, or the wrong line would be checked.
        const size_t at = report.find(object);
        ASSERT_NE(at, std::string::npos) << c.object << "\n" << report << result.output;
        const std::string line = report.substr(at, report.find('\n', at) - at);
        for (const std::string& value : c.values)
            EXPECT_NE(line.find(value), std::string::npos) << value << "\n" << line;
    }
}

TEST_F(FileAttributeChangesTest, AStateFileOfTheFormerFormVerifiesWithoutFalseChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it sets capabilities, owners and devices";
    PreparedTree tree(Host("srv/app"));
    StartAndLearn(tree.root);
    // As the former learn wrote it: the attribute word alone, and "Unknown"
    // for an id without a name.
    const std::string state = StatePath();
    ASSERT_FALSE(state.empty());
    // The first pattern finds the leading numbers of an entry and what follows them after a colon,
    // up to the next blank; only the numbers are kept, so "0 1 500:f,x " becomes "0 1 500 ". The
    // second turns '#12345:#12345' into 'Unknown:Unknown', and only where user and group both lack
    // a name.
    const std::regex facts("^(0 [01] (?:[0-9]+ )?[0-9]+):[^ ]+ "), nameless("'#[0-9]+:#[0-9]+'");
    std::istringstream lines(ReadFile(state));
    std::string former;
    for (std::string line; std::getline(lines, line);)
        former += std::regex_replace(std::regex_replace(line, facts, "$1 "), nameless, "'Unknown:Unknown'") + "\n";
    // Proves that the rewriting took effect. If the form of the state file changes and the
    // patterns no longer match, the test fails here and does not pass by verifying a file in the
    // present form.
    ASSERT_EQ(std::string::npos, former.find(":f,"));
    ASSERT_EQ(std::string::npos, former.find("#12345"));
    ASSERT_NE(std::string::npos, former.find("'Unknown:Unknown' "));
    {
        // The inner block closes the stream, so the whole text is in the file before the verify
        // reads it.
        std::ofstream out(state, std::ios::binary | std::ios::trunc);
        out << former;
    }
    Run({"-verify", "Tree"}, {"No Changes Detected"});

    // Only a real change is reported, once.
    ASSERT_EQ(0, chmod(tree.At("conf.d").c_str(), 0700));
    // Only the user changes, to root; -1 leaves the group as it is. The reference says no more
    // than "Unknown" for both, yet a user that now has a name must count as a change.
    ASSERT_EQ(0, chown(tree.At("nameless").c_str(), 0, static_cast<gid_t>(-1)));
    Run({"-verify", "Tree"}, {"2 Changes Detected:", "", ChangeLine("Directory Attributes Changed", tree.At("conf.d")),
                              ChangeLine("File Ownership Changed", tree.At("nameless"))});
}

TEST_F(FileAttributeChangesTest, DigestsOfAnotherSignatureTypeAskForANewLearn) {
    const std::string folder = Host("srv/www");
    // Needs no root: these are ordinary files, and two of them stay untouched to the end.
    for (const char* name : {"index.html", "app.js", "grows.txt"}) WriteFile(folder + "/" + name, "v1");
    StartAndLearn(folder);
    // Grows from 2 to 9 bytes, so the change can be told by size alone, without comparing digests.
    WriteFile(folder + "/grows.txt", "version 2");

    // The reference still holds digests made with type 0, which cannot be compared with digests of
    // type 2.
    ChangeSignatureType(folder, 2);
    KorvellCliResult result = Run(
        {"-verify", "Tree"},
        {TaskLine("Verifying", "Error (Digests Learned With Another Signature Type: Learn the Monitor Again - ")}, "",
        1);
    // The two untouched files must not be taken for changed just because their digests are of
    // another type. The message for the grown file does not contain this text, so it cannot trip
    // the check.
    EXPECT_FALSE(result.Contains("File Contents Changed")) << result.output;
    EXPECT_TRUE(result.Contains(ChangeLine("File Size and Contents Changed", folder + "/grows.txt"))) << result.output;

    // The new learn replaces the reference with digests of the present type and takes in the grown
    // file as well, so the verify after it finds nothing.
    Run({"-learn", "Tree"}, {TaskLine("Learning", "Ok")}, "Yes\n");
    Run({"-verify", "Tree"}, {TaskLine("Verifying", "Ok"), "", "No Changes Detected"});
}
