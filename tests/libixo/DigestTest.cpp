/*
 * Checks the MD5, SHA1 and SHA256 functions for files and memory. File digests are compared with
 * those of the system's command line tools, memory digests with known values. A table ties each
 * signature type to its function, its tool and the name used in reports, so several tests run the
 * same steps for all three. The rest covers refusals: empty or special files, cancelling, a file
 * that shrinks, and output buffers that are too small.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include "base/libixo.h"
#include "core/ZOR_Sync.h"
#include "harnesses/LeveledReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "waits/WaitUntil.h"

namespace {
using SigFn = int (*)(const char*, uint32_t, ZOR_Event*, uint32_t*, char*, uint32_t);

struct Kind {
    uint32_t type;
    SigFn fn;
    const char* tool;
    const char* sname;
};
const Kind kKinds[] = {
    {ZOR_SIGNATURE_MD5, ZOR_CalcFileSigMD5, "md5sum", "MD5"},
    {ZOR_SIGNATURE_SHA1, ZOR_CalcFileSigSHA1, "sha1sum", "SHA1"},
    {ZOR_SIGNATURE_SHA256, ZOR_CalcFileSigSHA256, "sha256sum", "SHA256"},
};

// How far this process has read into path through a descriptor it holds
// open; -1 while it holds none.
long long ReadOffset(const std::string& path) {
    std::error_code ec;
    // The links under /proc show resolved paths, so a path that runs through a symbolic link would
    // not match without this step.
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        if (std::filesystem::read_symlink(fd.path(), ec) != target) continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        long long pos = -1;
        // The first line of an fdinfo entry is the word pos: followed by the file offset, so two
        // reads are enough.
        if (info >> key >> pos && key == "pos:") return pos;
    }
    return -1;
}

// The seed is fixed, so equal sizes give equal contents, and size 0 leaves an empty file. The
// stream is a temporary and closes at the end of its statement, so the file is complete on return.
void MakeFile(const std::string& path, size_t size) {
    std::string data(size, '\0');
    uint32_t x = 2463534242u;  // xorshift: every byte value, no repeating block
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Upper-case digest printed by the system's own tool.
std::string ToolDigest(const char* tool, const std::string& path) {
    std::string cmd = std::string(tool) + " < '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "<popen failed>";
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string out(buf, n);
    // Fed from standard input, the tool prints the digest, blanks and a dash. Cutting at the first
    // blank leaves the hex digits.
    out = out.substr(0, out.find(' '));
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

class DigestBySize : public ::testing::TestWithParam<size_t> {};

TEST_P(DigestBySize, EqualsTheSystemTools) {
    ScopedTempDir dir;
    std::string path = dir.File("data.bin");
    MakeFile(path, GetParam());
    ZOR_Event cancel;  // never set
    for (const Kind& k : kKinds) {
        std::string want = ToolDigest(k.tool, path);
        // Two hex digits stand for one byte. This also stops the test when the tool is not
        // installed, since its output is then empty.
        ASSERT_EQ(want.size(), ZOR_GetSignatureLength(k.type) * 2) << k.tool;
        // SHA256 needs the most room: 64 digits and the terminator.
        char out[65];
        uint32_t err = 0;
        ASSERT_EQ(k.fn(path.c_str(), 0, &cancel, &err, out, sizeof out), 1) << k.sname << " err " << err;
        EXPECT_EQ(out, want) << k.sname;
        ASSERT_EQ(ZOR_CalcFileSigFast(k.type, path.c_str(), 0, nullptr, &err, out, sizeof out), 1) << k.sname;
        EXPECT_EQ(out, want) << k.sname << " fast";
    }
}

// Files are read in blocks of 512000 bytes, so the sizes sit just below, on and just above one
// block. The largest gives 40 full blocks and a last one of 503865 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, DigestBySize,
                         ::testing::Values(size_t{1}, size_t{511999}, size_t{512000}, size_t{512001},
                                           size_t{20 * 1024 * 1024 + 12345}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "Bytes" + std::to_string(info.param);
                         });

TEST(Digest, ZeroLengthFileFails) {
    ScopedTempDir dir;
    std::string path = dir.File("empty");
    MakeFile(path, 0);
    LeveledReportCapture capture;
    for (const Kind& k : kKinds) {
        // The buffer starts with other text so that the check for an empty string proves the
        // failing call cleared it.
        char out[65] = "junk";
        uint32_t err = 0;
        EXPECT_EQ(k.fn(path.c_str(), 0, nullptr, &err, out, sizeof out), 0);
        EXPECT_EQ(err, ZOR_ERR_ZERO_LENGTH);
        EXPECT_STREQ(out, "");
        EXPECT_TRUE(capture.Has(std::string("5:Unable calculate ") + k.sname + " for zero-length file - " + path))
            << k.sname;
    }
}

TEST(Digest, MissingFileFailsToOpen) {
    ScopedTempDir dir;
    std::string path = dir.File("none");
    LeveledReportCapture capture;
    char out[65];
    uint32_t err = 0;
    EXPECT_EQ(ZOR_CalcFileSigSHA256(path.c_str(), 0, nullptr, &err, out, sizeof out), 0);
    EXPECT_EQ(err, ZOR_ERR_OPEN_FILE);
    EXPECT_TRUE(capture.Has("5:Unable to open file - " + path));
}

TEST(Digest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    ScopedTempDir dir;
    MakeFile(dir.File("target"), 10);
    // Opening a fifo for reading normally waits for a writer, so a plain open would hang here.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);  // no writer
    // The link leads to a regular file that could be hashed, so the refusal is due to the link
    // itself.
    ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    auto start = std::chrono::steady_clock::now();
    for (const char* name : {"fifo", "link", ""}) {
        char out[65];
        uint32_t err = 0;
        EXPECT_EQ(ZOR_CalcFileSigMD5(dir.File(name).c_str(), 0, nullptr, &err, out, sizeof out), 0) << name;
        EXPECT_EQ(err, ZOR_ERR_OPEN_FILE) << name;
        EXPECT_EQ(ZOR_CalcFileSigFast(ZOR_SIGNATURE_MD5, dir.File(name).c_str(), 0, nullptr, &err, out, sizeof out), 0);
        EXPECT_EQ(err, ZOR_ERR_OPEN_FILE) << name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Digest, SignalledCancelStopsEvenAOneBlockFile) {
    ScopedTempDir dir;
    // Both sizes fit in one block, so the event has to be looked at even when no further block
    // follows.
    for (size_t size : {size_t{1}, size_t{512000}}) {
        std::string path = dir.File("f" + std::to_string(size));
        MakeFile(path, size);
        ZOR_Event cancel;
        cancel.Set();
        for (const Kind& k : kKinds) {
            char out[65] = "junk";
            uint32_t err = 0;
            EXPECT_EQ(k.fn(path.c_str(), 0, &cancel, &err, out, sizeof out), 0);
            EXPECT_EQ(err, ZOR_ERR_CANCELED) << k.sname;
            EXPECT_STREQ(out, "");
        }
    }
}

TEST(Digest, UnsignalledCancelWaitsThenGoesOn) {
    ScopedTempDir dir;
    std::string path = dir.File("f");
    MakeFile(path, 512001);  // two blocks, two waits
    ZOR_Event cancel;
    char out[65];
    uint32_t err = 0;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ZOR_CalcFileSigMD5(path.c_str(), 30, &cancel, &err, out, sizeof out), 1);
    // Two waits of 30 ms make at least 60 ms. Skipping the wait for either block would fall short.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(out, ToolDigest("md5sum", path));
}

TEST(Digest, FileThatShrinksWhileReadIsAReadError) {
    ScopedTempDir dir;
    std::string path = dir.File("shrinks");
    MakeFile(path, 3 * 512000);
    ZOR_Event cancel;  // never set: each block waits 1.5 s, time for the file to shrink
    std::thread cutter([&] {
        // An offset above zero means the first block has been read and the file is still open.
        // Cutting it to 100 bytes then leaves nothing at offset 512000, where the next read
        // begins, and the call must fail instead of returning a digest of part of the data.
        EXPECT_TRUE(WaitUntil([&] { return ReadOffset(path) > 0; }));  // the first block is read
        truncate(path.c_str(), 100);
    });
    LeveledReportCapture capture;
    char out[65];
    uint32_t err = 0;
    EXPECT_EQ(ZOR_CalcFileSigSHA1(path.c_str(), 1500, &cancel, &err, out, sizeof out), 0);
    // The thread uses path by reference, so it is joined before the checks and before path is
    // destroyed.
    cutter.join();
    EXPECT_EQ(err, ZOR_ERR_READ_FILE);
    EXPECT_TRUE(capture.Has("5:Unable to read file - " + path));
}

TEST(Digest, HexBufferMustHoldTheWholeDigest) {
    ScopedTempDir dir;
    std::string path = dir.File("f");
    MakeFile(path, 10);
    char out[65];
    uint32_t err = 0;
    // An MD5 text has 32 digits, so 32 bytes lack room for the terminator and 33 are just enough.
    EXPECT_EQ(ZOR_CalcFileSigMD5(path.c_str(), 0, nullptr, &err, out, 32), 0);
    EXPECT_EQ(err, ZOR_ERR_INVALID_PARAMETER);
    EXPECT_EQ(ZOR_CalcFileSigMD5(path.c_str(), 0, nullptr, &err, out, 33), 1);
    EXPECT_EQ(strlen(out), 32u);
    EXPECT_EQ(ZOR_CalcFileSigFast(7, path.c_str(), 0, nullptr, &err, out, sizeof out), 0);
    EXPECT_EQ(err, ZOR_ERR_INVALID_PARAMETER);
}

TEST(Digest, MemoryBuffers) {
    const unsigned char abc[] = {'a', 'b', 'c'};
    char hex[65];
    ASSERT_EQ(ZOR_CalcSigMD5(abc, 3, hex, sizeof hex), 1);
    EXPECT_STREQ(hex, "900150983CD24FB0D6963F7D28E17F72");
    ASSERT_EQ(ZOR_CalcSigSHA256(abc, 3, hex, sizeof hex), 1);
    EXPECT_STREQ(hex, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    // Zero bytes in memory are valid input and have a digest, unlike a file of zero length, which
    // is an error.
    ASSERT_EQ(ZOR_CalcSigMD5(abc, 0, hex, sizeof hex), 1);
    EXPECT_STREQ(hex, "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(ZOR_CalcSigSHA256(abc, 3, hex, 64), 0);  // no room for the NUL

    unsigned char raw[32];
    // Raw output has no terminator, so exactly 20 bytes suffice for SHA1.
    ASSERT_EQ(ZOR_CalcSignature(ZOR_SIGNATURE_SHA1, abc, 3, raw, 20), 1);
    const unsigned char sha1[20] = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                    0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
    EXPECT_EQ(memcmp(raw, sha1, 20), 0);
}

TEST(Digest, RawSignatureRefusesSmallBuffersAndUnknownTypes) {
    const unsigned char data[] = {1, 2, 3};
    unsigned char raw[32];
    LeveledReportCapture capture;
    // Sixteen bytes would hold an MD5 digest but not SHA1, so the size test has to depend on the
    // type.
    EXPECT_EQ(ZOR_CalcSignature(ZOR_SIGNATURE_SHA1, data, 3, raw, 16), 0);
    EXPECT_TRUE(capture.Has("5:ZOR_CalcSignature: signature buffer is too small"));
    // The buffer is large enough for all three types here, so only the unknown type can cause the
    // failure.
    EXPECT_EQ(ZOR_CalcSignature(3, data, 3, raw, sizeof raw), 0);
    EXPECT_TRUE(capture.Has("5:ZOR_CalcSignature: invalid signature type - 3"));
}
