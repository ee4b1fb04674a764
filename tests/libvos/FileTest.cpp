#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include "core/ZOR_ErrorCodes.h"
#include "formats/ZOR_GZFile.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Directory.h"
#include "os/ZOR_File.h"
#include "programs/RunUnprivileged.h"

namespace {
void WriteRaw(const std::string& path, const std::string& bytes) {
    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE, nullptr));
    ASSERT_TRUE(f.Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr));
}

std::string ReadRaw(const std::string& path) {
    ZOR_File f;
    std::string out;
    if (!f.Open(path.c_str(), ZOR_FILE_READ, nullptr)) return "<open failed>";
    char buf[4096];
    uint32_t done = 0;
    while (f.Read(buf, sizeof buf, &done, nullptr) && done > 0) out.append(buf, done);
    return out;
}
}  // namespace

TEST(File, ErrnoMapsToPlatformCodes) {
    struct Case {
        int err;
        uint32_t code;
    } cases[] = {
        {ENOENT, 113},       {EACCES, 109},  {EPERM, 109},     {ENOSPC, 106},     {EDQUOT, 106}, {EROFS, 132},
        {ENAMETOOLONG, 114}, {ENOTDIR, 107}, {EEXIST, 128},    {ENOTEMPTY, 127},  {EBUSY, 111},  {ENOMEM, 137},
        {EINVAL, 119},       {ENODEV, 108},  {ENOMEDIUM, 118}, {ECONNRESET, 110}, {EIO, 777},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOR_ErrnoToError(c.err, 777), c.code) << "errno " << c.err;
}

TEST(File, LinesReadBackWithoutTheirEnds) {
    ScopedTempDir dir;
    std::string path = dir.File("lines.txt");
    {
        ZOR_File f;
        ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE, nullptr));
        EXPECT_TRUE(f.WriteString("first line"));
        EXPECT_TRUE(f.WriteString(""));
        EXPECT_TRUE(f.WriteStringEx("n=%d %s", 42, "x"));
        EXPECT_TRUE(f.Write("dos\r\nlast", 9, nullptr, nullptr));
    }
    EXPECT_EQ(ReadRaw(path), "first line\n\nn=42 x\ndos\r\nlast");

    ZOR_File f;
    uint32_t err = 0;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_READ, &err));
    std::string line;
    const char* expected[] = {"first line", "", "n=42 x", "dos", "last"};
    for (const char* want : expected) {
        ASSERT_TRUE(f.ReadString(line, &err));
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(f.ReadString(line, &err));
    EXPECT_EQ(err, ZOR_ERR_END_OF_FILE);
    EXPECT_TRUE(f.IsEof());
}

TEST(File, LongLinesAcrossBufferRefillsAndCutToCallerBuffer) {
    ScopedTempDir dir;
    std::string path = dir.File("long.txt");
    std::string longLine(200000, 'a');
    longLine[199999] = 'z';
    WriteRaw(path, longLine + "\nshort line\n");

    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_READ, nullptr));
    std::string line;
    ASSERT_TRUE(f.ReadString(line, nullptr));
    EXPECT_EQ(line, longLine);
    char small[6];
    ASSERT_TRUE(f.ReadString(small, sizeof small, nullptr));
    EXPECT_STREQ(small, "short");
}

TEST(File, ReadAfterReadStringContinuesAtTheLogicalPosition) {
    ScopedTempDir dir;
    std::string path = dir.File("mixed.txt");
    WriteRaw(path, "head\nbody bytes");
    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_READ | ZOR_FILE_WRITE, nullptr));
    std::string line;
    ASSERT_TRUE(f.ReadString(line, nullptr));
    EXPECT_EQ(f.GetPos(), 5u);
    char buf[4] = {};
    uint32_t done = 0;
    ASSERT_TRUE(f.Read(buf, 4, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), "body");
    ASSERT_TRUE(f.Write("!", 1, nullptr, nullptr));  // lands right after "body"
    ASSERT_TRUE(f.Seek(0));
    ASSERT_TRUE(f.ReadString(line, nullptr));
    EXPECT_EQ(line, "head");
    f.Close();
    EXPECT_EQ(ReadRaw(path), "head\nbody!bytes");
}

TEST(File, AppendSizeAndTruncate) {
    ScopedTempDir dir;
    std::string path = dir.File("a.bin");
    WriteRaw(path, "12345");
    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_WRITE | ZOR_FILE_APPEND, nullptr));
    ASSERT_TRUE(f.Write("678", 3, nullptr, nullptr));
    uint64_t size = 0;
    ASSERT_TRUE(f.GetFileSize(&size, nullptr));
    EXPECT_EQ(size, 8u);
    ASSERT_TRUE(f.SetFileSize(2, nullptr));
    ASSERT_TRUE(f.Flush());
    f.Close();
    EXPECT_EQ(ReadRaw(path), "12");

    ZOR_File created;  // create truncates
    ASSERT_TRUE(created.Open(path.c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE, nullptr));
    ASSERT_TRUE(created.GetFileSize(&size, nullptr));
    EXPECT_EQ(size, 0u);
}

TEST(File, HandleIsCloseOnExec) {
    ScopedTempDir dir;
    ZOR_File f;
    ASSERT_TRUE(f.Open(dir.File("x").c_str(), ZOR_FILE_WRITE | ZOR_FILE_CREATE, nullptr));
    EXPECT_TRUE(fcntl(f.GetHandle(), F_GETFD) & FD_CLOEXEC);
}

TEST(File, OpenFailuresGiveTheirCodes) {
    ScopedTempDir dir;
    WriteRaw(dir.File("plain"), "x");
    struct Case {
        std::string path;
        uint32_t mode;
        uint32_t code;
    } cases[] = {
        {dir.File("missing"), ZOR_FILE_READ, 113},
        {dir.File("no/such/dir/f"), ZOR_FILE_WRITE | ZOR_FILE_CREATE, 113},
        {dir.File("plain/below"), ZOR_FILE_READ, 107},
        {dir.File(std::string(300, 'n')), ZOR_FILE_READ, 114},
        {"", ZOR_FILE_READ, 112},
    };
    for (const Case& c : cases) {
        ZOR_File f;
        uint32_t err = 0;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.mode, &err)) << c.path;
        EXPECT_EQ(err, c.code) << c.path;
        EXPECT_FALSE(f.IsOpen());
    }
}

// Root reads every file: as root the open runs as an unprivileged user.
TEST(File, AccessDeniedWithoutPermission) {
    ScopedTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    std::string path = dir.File("secret");
    WriteRaw(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    std::string result = RunUnprivileged([&] {
        ZOR_File f;
        uint32_t err = 0;
        if (f.Open(path.c_str(), ZOR_FILE_READ, &err)) return std::string("opened");
        return "error " + std::to_string(err);
    });
    EXPECT_EQ(result, "error 109");
}

TEST(File, DiskFullOnWrite) {
    ZOR_File f;
    uint32_t err = 0;
    ASSERT_TRUE(f.Open("/dev/full", ZOR_FILE_WRITE, &err));
    char buf[16] = {};
    uint32_t done = 99;
    EXPECT_FALSE(f.Write(buf, sizeof buf, &done, &err));
    EXPECT_EQ(err, ZOR_ERR_DISK_FULL);
    EXPECT_EQ(done, 0u);
}

TEST(File, RegularModeRefusesLinksFifosAndFolders) {
    ScopedTempDir dir;
    std::string target = dir.File("target");
    WriteRaw(target, "data");
    ASSERT_EQ(symlink(target.c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);  // no writer: a plain open would block

    for (const char* name : {"link", "fifo", ""}) {
        ZOR_File f;
        uint32_t err = 0;
        EXPECT_FALSE(f.Open(dir.File(name).c_str(), ZOR_FILE_READ | ZOR_FILE_REGULAR, &err)) << name;
        EXPECT_EQ(err, ZOR_ERR_FILE_ACCESS) << name;
    }
    ZOR_File f;
    ASSERT_TRUE(f.Open(target.c_str(), ZOR_FILE_READ | ZOR_FILE_REGULAR, nullptr));
    char buf[8];
    uint32_t done = 0;
    ASSERT_TRUE(f.Read(buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), "data");
}

TEST(GZFile, LinesRoundTrip) {
    ScopedTempDir dir;
    std::string path = dir.File("r.txt.gz");
    {
        ZOR_GZFile gz;
        ASSERT_TRUE(gz.Open(path.c_str(), 1));
        EXPECT_TRUE(gz.WriteString("alpha"));
        EXPECT_TRUE(gz.Write("beta", 4));
        EXPECT_TRUE(gz.Close());
        EXPECT_FALSE(gz.IsOpen());
    }
    // The file is a real gzip stream.
    FILE* p = popen(("gzip -dc '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf, p);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(buf, n), "alpha\nbeta");

    ZOR_GZFile in;
    ASSERT_TRUE(in.Open(path.c_str(), 0));
    uint32_t done = 0;
    char back[64];
    ASSERT_TRUE(in.Read(back, sizeof back, &done));
    EXPECT_EQ(std::string(back, done), "alpha\nbeta");
}

TEST(GZFile, OpenFailureGivesItsCode) {
    ScopedTempDir dir;
    ZOR_GZFile gz;
    uint32_t err = 0;
    EXPECT_FALSE(gz.Open(dir.File("none/x.gz").c_str(), 1, &err));
    EXPECT_EQ(err, ZOR_ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(gz.Write("x", 1));
}

TEST(GZFile, FailedFinalFlushIsReported) {
    LeveledReportCapture capture;
    ZOR_GZFile gz;
    ASSERT_TRUE(gz.Open("/dev/full", 1));
    EXPECT_TRUE(gz.WriteString("buffered until the close"));
    EXPECT_FALSE(gz.Close());
    EXPECT_TRUE(capture.Has("5:ZOR_GZFile::Close: cannot complete gzip file - /dev/full"));
}

TEST(File, PositionsBeyondFourGigabytesInHalves) {
    ScopedTempDir dir;
    std::string path = dir.File("big.bin");
    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_READ | ZOR_FILE_WRITE | ZOR_FILE_CREATE, nullptr));
    // A sparse file: one byte written past 4 GiB.
    ASSERT_TRUE(f.Seek(1u, 16u));
    EXPECT_EQ(f.GetPos(), 0x100000010ull);
    EXPECT_EQ(f.GetPosHigh(), 1u);
    uint32_t high = 0, low = 0;
    ASSERT_TRUE(f.GetCurrentPos(&high, &low));
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 16u);
    ASSERT_TRUE(f.Write("x", 1, nullptr, nullptr));
    uint64_t pos = 0, size = 0;
    ASSERT_TRUE(f.GetCurrentPos(&pos));
    EXPECT_EQ(pos, 0x100000011ull);
    ASSERT_TRUE(f.GetFileSize(&size, nullptr));
    EXPECT_EQ(size, 0x100000011ull);

    // SetPos and the 64-bit Seek go through the halves, and back again.
    ASSERT_TRUE(f.SetPos(0x100000010ull));
    char c = 0;
    uint32_t done = 0;
    ASSERT_TRUE(f.Read(&c, 1, &done, nullptr));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(c, 'x');
    ASSERT_TRUE(f.Seek(uint64_t(5)));
    EXPECT_EQ(f.GetPosHigh(), 0u);
    EXPECT_EQ(f.GetPos(), 5u);
    EXPECT_FALSE(f.Seek(0x80000000u, 0u)) << "beyond the largest file offset";

    f.Close();
    EXPECT_EQ(f.GetPos(), 0xFFFFFFFFu);
    EXPECT_EQ(f.GetPosHigh(), 0xFFFFFFFFu);
    EXPECT_FALSE(f.GetCurrentPos(&high, &low));
}

TEST(File, PropertiesAndHardLinksOfTheOpenFile) {
    ScopedTempDir dir;
    std::string path = dir.File(".hidden");
    WriteRaw(path, "abc");
    ASSERT_EQ(chmod(path.c_str(), 04640), 0);
    ZOR_File f;
    ASSERT_TRUE(f.Open(path.c_str(), ZOR_FILE_READ, nullptr));
    uint32_t attributes = 0, volume = 0;
    uint64_t index = 0;
    ASSERT_TRUE(f.GetProperties(&attributes, &volume, &index));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(index, uint64_t(st.st_ino));
    EXPECT_EQ(volume, (major(st.st_dev) << 20) | minor(st.st_dev));
    EXPECT_EQ(attributes & ZOR_ATTR_PERMISSIONS, 04640u << ZOR_ATTR_PERMISSION_SHIFT);
    EXPECT_TRUE(attributes & ZOR_ATTR_HIDDEN);
    EXPECT_FALSE(attributes & ZOR_ATTR_READONLY);
    EXPECT_EQ(f.GetHardLinks(), 1u);

    // A second name of the same file: the same volume and index, two links.
    std::string other = dir.File("second");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    EXPECT_EQ(f.GetHardLinks(), 2u);
    ZOR_File g;
    ASSERT_TRUE(g.Open(other.c_str(), ZOR_FILE_READ, nullptr));
    uint32_t attributes2 = 0, volume2 = 0;
    uint64_t index2 = 0;
    ASSERT_TRUE(g.GetProperties(&attributes2, &volume2, &index2));
    EXPECT_EQ(volume2, volume);
    EXPECT_EQ(index2, index);
    EXPECT_FALSE(attributes2 & ZOR_ATTR_HIDDEN) << "the name, not the file, is hidden";

    f.Close();
    EXPECT_FALSE(f.GetProperties(&attributes, &volume, &index));
    EXPECT_EQ(f.GetHardLinks(), 0u);
}
