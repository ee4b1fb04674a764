/*
 * Checks what a directory listing reports about its entries, and the functions that read and set
 * the same facts for a single path. The fixture gives each test a temporary folder; a test fills
 * it, calls Parse and looks up entries by name. Links are treated as entries in their own right
 * throughout, neither followed nor opened as directories. Two tests need no folder and check how
 * attribute words and capabilities are turned into text and compared. Parent pointers between
 * listings form the chain by which a folder met again below itself is recognized.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>
#include "hostroot/BirthTimes.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_Path.h"
#include "os/ZOR_XattrAbsence.h"

namespace {

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Keeps the order of the list, so comparing the result with a vector checks the sorting too.
std::vector<std::string> Names(const tagZOR_DIR_LIST& list) {
    std::vector<std::string> names;
    for (const tagZOR_DIR_ENTRY& e : list) names.push_back(e.name);
    return names;
}

// The pointer leads into the list itself and is good for as long as that list stays unchanged;
// null means no such entry.
const tagZOR_DIR_ENTRY* Find(const tagZOR_DIR_LIST& list, const std::string& name) {
    for (const tagZOR_DIR_ENTRY& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

// Brings a broken-down time back to seconds, so it can be compared with a time_t.
int64_t Seconds(const tagZOR_DATE_TIME& dt) { return static_cast<int64_t>(ZOR_DateTimeToTime(&dt)); }

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    std::string At(const std::string& name) const { return dir.File(name); }
    ScopedTempDir dir;
};

TEST_F(DirectoryTest, ListsSortedWithLinksAndSpecialFilesAmongTheFiles) {
    // Created out of order, so the sorted result cannot come from the order of creation.
    for (const char* name : {"b", "a", "\xc3\xa9", "B"}) WriteFile(At(name), "1");
    ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
    ASSERT_EQ(0, symlink("sub", At("link-dir").c_str()));
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));

    ZOR_Directory listing;
    uint32_t err = 0;
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, &err));
    EXPECT_EQ((std::vector<std::string>{"sub"}), Names(*listing.GetDirList()));
    // The order is by byte value, whatever the locale: "B" (0x42) comes before "a" (0x61), and the
    // two-byte letter starting with 0xC3 comes last.
    EXPECT_EQ((std::vector<std::string>{"B", "a", "b", "fifo", "link-dir", "\xc3\xa9"}), Names(*listing.GetFileList()));
    const tagZOR_DIR_ENTRY* link = Find(*listing.GetFileList(), "link-dir");
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(1u, link->isLink);
    // The permission bits start at bit 20; a link shows 0777 there, as Linux reports for links.
    EXPECT_EQ(ZOR_ATTR_REPARSE_POINT | (0777u << 20), link->attributes);
    EXPECT_EQ(3u, link->size);  // the target text; never followed
    // Masked to the flags, because the permission bits of "sub" depend on the umask.
    EXPECT_EQ(ZOR_ATTR_DIRECTORY, Find(*listing.GetDirList(), "sub")->attributes & ZOR_ATTR_FLAGS);
}

TEST_F(DirectoryTest, AttributeBits) {
    struct Case {
        const char* name;
        mode_t mode;
        // In these cases the modes without a write bit (0444, 0400 and 0) give READONLY and a
        // leading dot gives HIDDEN. NORMAL stands where neither applies; setuid, setgid and sticky
        // bits do not change that.
        uint32_t attributes;
    } cases[] = {
        {"plain", 0644, ZOR_ATTR_NORMAL},   {"locked", 0444, ZOR_ATTR_READONLY},
        {".hidden", 0644, ZOR_ATTR_HIDDEN}, {".both", 0400, ZOR_ATTR_HIDDEN | ZOR_ATTR_READONLY},
        {"setuid", 04755, ZOR_ATTR_NORMAL}, {"shared", 02770, ZOR_ATTR_NORMAL},
        {"sticky", 01777, ZOR_ATTR_NORMAL}, {"none", 0, ZOR_ATTR_READONLY},
    };
    for (const Case& c : cases) {
        WriteFile(At(c.name), "data");
        // The mode is set after writing, since several of these modes would keep an ordinary user
        // from opening the file for writing.
        ASSERT_EQ(0, chmod(At(c.name).c_str(), c.mode));
    }
    ZOR_Directory listing;
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, Find(*listing.GetFileList(), c.name));
        // NORMAL is judged on the attribute flags; the permission bits sit above them.
        EXPECT_EQ(c.attributes | (uint32_t(c.mode) << 20), Find(*listing.GetFileList(), c.name)->attributes);
    }
    // A file with a hole is sparse.
    {
        std::ofstream out(At("holes"), std::ios::binary);
        // Seeking 1 MiB ahead and writing one byte gives a size of 1048577 with almost nothing
        // stored.
        out.seekp(1 << 20);
        out << 'x';
    }
    tagZOR_DIR_ENTRY info{};
    ASSERT_TRUE(ZOR_GetFileInfo(At("holes").c_str(), 0xFFFFFFFFu, &info, nullptr));
    // Compared for equality, so NORMAL must not be set beside SPARSE.
    EXPECT_EQ(ZOR_ATTR_SPARSE, info.attributes & ZOR_ATTR_FLAGS);
}

// No file owner can set a birth time: where the file system gives one, it is
// the creation time, and the attribute is only kept beside it.
TEST_F(DirectoryTest, CreationTimeIsTheBirthTimeElseTheAttribute) {
    WriteFile(At("f"), "x");
    // 946684800 is 2000-01-01 00:00:00 UTC, far from the real birth time of a file made just now,
    // so the two sources cannot be confused.
    if (!ZOR_SetFileCreationTime(At("f").c_str(), 946684800)) GTEST_SKIP() << "no user extended attributes here";
    tagZOR_DIR_ENTRY info{};
    ASSERT_TRUE(ZOR_GetFileInfo(At("f").c_str(), 0xFFFFFFFFu, &info, nullptr));
    // The attribute is reported in its own fields, also when the birth time wins as creation time.
    EXPECT_TRUE(info.hasCreationAttribute);
    EXPECT_EQ(946684800, info.creationAttribute);
    const time_t birth = BirthTimeOf(At("f"));
    // BirthTimeOf gives 0 where no birth time is to be had, and the attribute then serves as the
    // creation time.
    EXPECT_EQ(birth != 0, info.creationIsBirth);
    EXPECT_EQ(birth ? birth : 946684800, Seconds(info.date.creation));
    time_t when = 0;
    ASSERT_TRUE(ZOR_GetFileCreationTime(At("f").c_str(), &when));
    // The single-path function has to follow the same preference as the listing.
    EXPECT_EQ(birth ? birth : 946684800, when);
}

TEST_F(DirectoryTest, ListingsRememberTheFileSystemsWithoutCreationAttributes) {
    WriteFile(At("f"), "x");
    if (!ZOR_SetFileCreationTime(At("f").c_str(), 946684800)) GTEST_SKIP() << "no user extended attributes here";
    struct stat here {
    }, proc{};
    // File systems are told apart by their device number, so both are looked up for the checks
    // below.
    ASSERT_EQ(0, stat(dir.Path().c_str(), &here));
    if (stat("/proc/sys/kernel", &proc) != 0) GTEST_SKIP() << "no /proc here";
    // One record shared by the three listings: what one learns about a file system, the next can
    // use.
    auto absence = std::make_shared<ZOR_XattrAbsence>();

    ZOR_Directory listing;
    listing.SetXattrAbsence(absence);
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 0, 0, nullptr));
    ASSERT_EQ(1u, listing.GetFileList()->size());
    EXPECT_EQ(946684800, (*listing.GetFileList())[0].creationAttribute);
    // A file system on which the attribute was found must not be marked.
    EXPECT_FALSE(absence->IsAbsent(here.st_dev));

    ZOR_Directory kernel;
    kernel.SetXattrAbsence(absence);
    ASSERT_TRUE(kernel.Parse("/proc/sys/kernel", "*", 0, 0, nullptr));
    // After a listing that met no such attributes, the device of /proc is marked.
    EXPECT_TRUE(absence->IsAbsent(proc.st_dev));
    // A later listing on the first file system still reads the attribute.
    ZOR_Directory again;
    again.SetXattrAbsence(absence);
    ASSERT_TRUE(again.Parse(dir.Path().c_str(), "*", 0, 0, nullptr));
    // The mark belongs to one device: with /proc marked, the attribute in the temporary folder is
    // still read.
    EXPECT_EQ(946684800, (*again.GetFileList())[0].creationAttribute);
}

TEST_F(DirectoryTest, FileTimesAndReadOnlyAreSetWithoutFollowingLinks) {
    WriteFile(At("f"), "x");
    ASSERT_EQ(0, chmod(At("f").c_str(), 0664));
    ASSERT_EQ(0, symlink("f", At("link").c_str()));
    time_t when = 0;
    ASSERT_TRUE(ZOR_SetFileModificationTime(At("f").c_str(), 946684800));
    ASSERT_TRUE(ZOR_GetFileModificationTime(At("f").c_str(), &when));
    EXPECT_EQ(946684800, when);
    // A link's own time is set, never its target's.
    ASSERT_TRUE(ZOR_SetFileModificationTime(At("link").c_str(), 978307200));
    ASSERT_TRUE(ZOR_GetFileModificationTime(At("f").c_str(), &when));
    EXPECT_EQ(946684800, when);
    // Not each file system takes the attribute, so the check is made where setting it worked.
    if (ZOR_SetFileCreationTime(At("f").c_str(), 1000)) {
        ASSERT_TRUE(ZOR_GetFileCreationTime(At("f").c_str(), &when));
        // The value 1000 comes back where there is no birth time; otherwise the birth time does.
        EXPECT_EQ(BirthTimeOf(At("f")) ? BirthTimeOf(At("f")) : 1000, when);
    }

    struct stat st {};
    // READONLY takes all write bits away, turning 0664 into 0444.
    ASSERT_TRUE(ZOR_SetFileAttributes(At("f").c_str(), ZOR_ATTR_READONLY));
    ASSERT_EQ(0, stat(At("f").c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 07777);
    // NORMAL gives write permission back to the owner alone: the result is 0644, and the group's
    // earlier write bit is not restored.
    ASSERT_TRUE(ZOR_SetFileAttributes(At("f").c_str(), ZOR_ATTR_NORMAL));
    ASSERT_EQ(0, stat(At("f").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    uint32_t err = 0;
    // A link is refused, and its target keeps its mode.
    EXPECT_FALSE(ZOR_SetFileAttributes(At("link").c_str(), ZOR_ATTR_READONLY, &err));
    ASSERT_EQ(0, stat(At("f").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_FALSE(ZOR_GetFileModificationTime(At("missing").c_str(), &when, &err));
    EXPECT_EQ(113u, err);
}

TEST(FileFacts, AttributeWordsReadAsPeopleReadThem) {
    struct Case {
        uint32_t word;
        // Tells a word whose permissions are really 0000 from one that never held any. Both words
        // are 128; the first reads "--------- 0000 (128)", the second "(128)".
        bool permissionsKnown;
        // The letters, the octal mode and the whole word in decimal: 0644 is 420, and 420 *
        // 1048576 + 128 = 440402048. A special bit shows as a small letter where the execute bit
        // is set too, else as a capital, so 2640 has S and 4755 has s.
        const char* text;
    } cases[] = {
        {128 | (04755u << 20), true, "rwsr-xr-x 4755 (2664431744)"},
        {128 | (0644u << 20), true, "rw-r--r-- 0644 (440402048)"},
        {1 | (0444u << 20), true, "r--r--r-- 0444 (306184193)"},
        {128 | (02640u << 20), true, "rw-r-S--- 2640 (1509949568)"},
        {128 | (01777u << 20), true, "rwxrwxrwt 1777 (1072693376)"},
        {128 | (01644u << 20), true, "rw-r--r-T 1644 (977272960)"},
        {128 | (06711u << 20), true, "rws--s--x 6711 (3700424832)"},
        {128, true, "--------- 0000 (128)"},
        {128, false, "(128)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, ZOR_FormatAttributes(c.word, c.permissionsKnown)) << c.word;
}

// Capabilities are kept whole and read as getcap prints them; a set learned
// as a fingerprint (older state files) still compares by its value.
TEST(FileFacts, CapabilitiesReadAsGetcapPrintsThem) {
    // The last two cases hold no readable set. The short value is printed as its digits after 0x,
    // while a fingerprint is printed without 0x, followed by the acl part.
    const struct {
        const char* security;
        const char* text;
    } cases[] = {
        {"caps=0100000200200000000000000000000000000000", "+caps=cap_net_raw=ep "},
        {"caps=0000000201240000000000000000000000000000", "+caps=cap_chown,cap_net_bind_service,cap_net_raw=p "},
        {"caps=0000000200000000002000000000000000000000", "+caps=cap_net_raw=i "},
        {"caps=0100000200200000002000000000000000000000", "+caps=cap_net_raw=eip "},
        {"caps=010000030020000000000000000000000000000000000000", "+caps=cap_net_raw=ep "},
        // A namespaced set names its root id, as "getcap -n" does.
        {"caps=010000030020000000000000000000000000000010270000", "+caps=cap_net_raw=ep [rootid=10000] "},
        {"caps=01000002ffffffffffffffff000000ff000000ff",
         "+caps==eip cap_mac_override,cap_mac_admin,cap_syslog,cap_wake_alarm,cap_block_suspend,cap_audit_read,"
         "cap_perfmon,cap_bpf,cap_checkpoint_restore-eip 56,57,58,59,60,61,62,63+eip "},
        {"caps=0700", "+caps=0x0700 "},
        {"caps=9F86D081884C7D65,acl=0123456789ABCDEF", "+caps=9F86D081884C7D65 +acl=0123456789ABCDEF "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.security);
        // The "b" field marks the creation time as a birth time; the facts parsed without it
        // further down report false.
        std::string facts = std::string("f,0.0,b,") + c.security;
        tagZOR_ENTRY_FACTS parsed;
        ASSERT_TRUE(ZOR_ParseEntryFacts(facts, &parsed));
        EXPECT_TRUE(parsed.creationIsBirth);
        // The security part is kept letter for letter, whatever text is made of it for display.
        EXPECT_EQ(c.security, std::string(parsed.security));
        // The word is 0755, or 493, times 1048576 plus 128, which makes 516948096; the
        // capabilities stand between the mode and this number.
        EXPECT_EQ("rwxr-xr-x 0755 " + std::string(c.text) + "(516948096)",
                  ZOR_FormatAttributes(128 | (0755u << 20), true, &parsed));
    }
    // 8C5CA6C7F45F360B: the fingerprint of the value 0100000200200000…
    tagZOR_ENTRY_FACTS learned, now, other;
    ASSERT_TRUE(ZOR_ParseEntryFacts("f,0.0,caps=8C5CA6C7F45F360B", &learned));
    ASSERT_TRUE(ZOR_ParseEntryFacts("f,0.0,b,caps=0100000200200000000000000000000000000000", &now));
    ASSERT_TRUE(ZOR_ParseEntryFacts("f,0.0,b,caps=0100000200100000000000000000000000000000", &other));
    EXPECT_FALSE(learned.creationIsBirth);
    EXPECT_EQ(ZOR_IsAttributeFactsChanged(now, now), 0);
    EXPECT_EQ(ZOR_IsAttributeFactsChanged(now, other), 1);
    // One side holds the fingerprint and the other the whole value, and they count as equal in
    // either order. The "b" that the learned facts lack is no change either.
    EXPECT_EQ(ZOR_IsAttributeFactsChanged(learned, now), 0);
    EXPECT_EQ(ZOR_IsAttributeFactsChanged(now, learned), 0);
    // Without this case, a comparison that simply passed over fingerprints would also succeed.
    EXPECT_EQ(ZOR_IsAttributeFactsChanged(learned, other), 1);
}

TEST_F(DirectoryTest, OwnersAndGroupsOfListedFiles) {
    WriteFile(At("f"), "x");
    ZOR_Directory listing;
    uint32_t err = 0;
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, &err));
    const tagZOR_DIR_ENTRY* f = Find(*listing.GetFileList(), "f");
    ASSERT_NE(nullptr, f);
    struct stat st {};
    ASSERT_EQ(0, stat(At("f").c_str(), &st));
    EXPECT_EQ(st.st_uid, f->uid);
    EXPECT_EQ(st.st_gid, f->gid);
    // These lines rely on user and group 0 both being named root.
    EXPECT_EQ("root", ZOR_GetGroupNameOf(0));
    // An id without a name is shown as # and its decimal number; 0x7FFFFFF0 is 2147483632.
    EXPECT_EQ("#2147483632", ZOR_GetGroupNameOf(0x7FFFFFF0u));
    EXPECT_EQ("root:root", ZOR_GetOwnerText(0, 0));
    // User and group are looked up separately, so one may be a name and the other a number.
    EXPECT_EQ("#2147483632:root", ZOR_GetOwnerText(0x7FFFFFF0u, 0));
    EXPECT_EQ("#2147483632:#2147483633", ZOR_GetOwnerText(0x7FFFFFF0u, 0x7FFFFFF1u));
}

TEST_F(DirectoryTest, OwnersAndErrors) {
    WriteFile(At("f"), "x");
    char owner[256];
    ASSERT_TRUE(ZOR_GetFileUser(At("f").c_str(), owner, sizeof owner));
    // The test created the file, so its owner is the effective user of the process.
    EXPECT_EQ(ZOR_GetUserNameOf(geteuid()), owner);
    EXPECT_EQ("#2147483632", ZOR_GetUserNameOf(0x7FFFFFF0u));
    EXPECT_FALSE(ZOR_GetFileUser(At("none").c_str(), owner, sizeof owner));

    ZOR_Directory listing;
    uint32_t err = 0;
    EXPECT_FALSE(listing.Parse(At("none").c_str(), "*", 30, 0, &err));
    // A missing path gives 113; a path that exists but is no directory gives 107 below.
    EXPECT_EQ(113u, err);
    EXPECT_FALSE(listing.Parse(At("f").c_str(), "*", 30, 0, &err));
    EXPECT_EQ(107u, err);
    // Below a parent, a link is never opened as a directory.
    ASSERT_EQ(0, symlink(dir.Path().c_str(), At("loop").c_str()));
    ZOR_Directory parent;
    ASSERT_TRUE(parent.Parse(dir.Path().c_str(), "*", 30, 0, &err));
    // The link leads back to the folder that holds it, so a scan that followed it would never
    // reach an end. The error is the same 107 as for a plain file.
    ZOR_Directory child(&parent);
    EXPECT_FALSE(child.Parse(At("loop").c_str(), "*", 30, 1, &err));
    EXPECT_EQ(107u, err);
    EXPECT_TRUE(ZOR_IsDiskRoot("/"));
    EXPECT_FALSE(ZOR_IsDiskRoot("/tmp"));
}

TEST_F(DirectoryTest, SignatureTellsADirectoryMetAgainBelowItself) {
    ASSERT_EQ(0, mkdir(At("a").c_str(), 0755));
    ASSERT_EQ(0, mkdir(At("a/a").c_str(), 0755));  // same name, other directory
    ZOR_Directory top;
    ASSERT_TRUE(top.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
    // The signature is a step of its own after Parse and has to be made before it can be matched.
    ASSERT_TRUE(top.CalcSignature());
    ZOR_Directory a(&top);
    ASSERT_TRUE(a.Parse(At("a").c_str(), "*", 30, 1, nullptr));
    ZOR_Directory aa(&a);
    ASSERT_TRUE(aa.Parse(At("a/a").c_str(), "*", 30, 2, nullptr));
    ASSERT_TRUE(aa.CalcSignature());
    // The folder "a/a" shares its name with its parent but is another directory, so a match by
    // name would be wrong here.
    EXPECT_FALSE(a.MatchSignature(aa.GetSignature()));
    // Opens the top folder once more as a child of "a/a", as a scan would meet it through a loop
    // of mounts.
    ZOR_Directory again(&aa);
    ASSERT_TRUE(again.Parse(dir.Path().c_str(), "*", 30, 3, nullptr));
    ASSERT_TRUE(again.CalcSignature());
    // The match is asked of "a/a", yet the equal folder is the top one, two levels up, so the
    // search has to go up the chain of parents.
    EXPECT_TRUE(aa.MatchSignature(again.GetSignature()));
}

TEST_F(DirectoryTest, MatchCallbackSeesDirectoriesAndExecutables) {
    WriteFile(At("tool"), "x");
    // The execute bits must be there before Parse, because the callback is told about them in its
    // flags.
    chmod(At("tool").c_str(), 0755);
    WriteFile(At("data"), "x");
    ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
    // Names and flags are added together, so equal indexes belong to one call.
    struct Seen {
        std::vector<std::string> names;
        std::vector<uint32_t> flags;
    } seen;
    ZOR_Directory listing;
    listing.SetFileMatchCallback(
        [](const char*, const char* name, uint32_t flags, void* user) {
            // The lambda captures nothing, so its results go out through the user pointer given at
            // registration.
            auto* s = static_cast<Seen*>(user);
            s->names.push_back(name);
            s->flags.push_back(flags);
            // Zero leaves the entry out of the listing, which is how "data" is missing below.
            return std::string(name) != "data" ? 1 : 0;
        },
        &seen);
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
    EXPECT_EQ((std::vector<std::string>{"tool"}), Names(*listing.GetFileList()));
    EXPECT_EQ((std::vector<std::string>{"sub"}), Names(*listing.GetDirList()));
    // Goes by name, not by position, so the order of the calls does not matter.
    for (size_t i = 0; i < seen.names.size(); ++i) {
        // The directory "sub" normally has execute bits too, yet it must be reported as a
        // directory and not as executable.
        uint32_t want = seen.names[i] == "sub"    ? ZOR_MATCH_DIRECTORY
                        : seen.names[i] == "tool" ? ZOR_MATCH_EXECUTABLE
                                                  : 0;
        EXPECT_EQ(want, seen.flags[i]) << seen.names[i];
    }
}

}  // namespace
