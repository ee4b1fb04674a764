/*
 * Writes records to a text file through ZOR_StringStor and reads them back, then uses the same
 * store to carry a ZOR_ConfigObj tree. The fixture gives each test its own temporary folder, and
 * writers are closed before a reader opens the path. The token tests cover the percent encoding by
 * itself, without a file.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "data/ConfigTreeSample.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "text/ZOR_StringStor.h"

namespace {
// Binary mode keeps the bytes as given. The stream is a temporary, so the file is closed when the
// statement ends and a reader can open it straight away.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class StringStor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        path = dir.File("store.txt");
    }
    ScopedTempDir dir;
    std::string path;
};
}  // namespace

TEST_F(StringStor, RecordsReadBackAsWritten) {
    // The cases aim at the escaping: real line breaks, a backslash followed by a literal n, and
    // backslashes at the very end. The last entry passes its length of 10, because a plain C
    // string would stop at the NUL after three characters.
    const std::vector<std::string> records = {
        "plain",
        "",
        "back\\slash",
        "line\nbreak",
        "cr\rlf\r\n",
        "\\n literally",
        "ends with \\",
        "\\",
        std::string(100000, 'x'),
        "tab\tand \x04 and \xff",
        std::string("nul\0inside", 10),
    };
    ZOR_StringStor out;
    ASSERT_EQ(out.Create(path.c_str()), 1);
    for (const auto& r : records) ASSERT_EQ(out.WriteString(r), 1);
    ASSERT_EQ(out.WriteFormatString("%lu %s", 42ul, "formatted"), 1);
    ASSERT_EQ(out.Flush(), 1);
    ASSERT_EQ(out.Close(), 1);

    std::string text = ReadFile(path);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // The 11 records and the formatted one make 12 lines, which holds only if line breaks inside a
    // record are written escaped.
    EXPECT_EQ(lines, records.size() + 1);  // one line per record
    EXPECT_EQ(text.find('\r'), std::string::npos);

    ZOR_StringStor in;
    ASSERT_EQ(in.Open(path.c_str()), 1);
    std::string got;
    for (const auto& r : records) {
        ASSERT_EQ(in.GetNextString(got), 1);
        EXPECT_EQ(got, r);
    }
    // Six bytes hold five characters and the NUL. The rest of the record is dropped, so the next
    // read finds the end of the file and not "rmatted".
    char buf[6];
    ASSERT_EQ(in.GetNextString(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "42 fo");  // cut to the buffer
    EXPECT_EQ(in.GetNextString(got), 0);
    EXPECT_EQ(in.WriteString("not for a reader"), 0);
}

// Large files are handed to the disk in runs while they are written.
TEST_F(StringStor, LargeFileWrittenInRunsReadsBackWhole) {
    ZOR_StringStor out;
    ASSERT_EQ(out.Create(path.c_str()), 1);
    const int count = 60000;  // about 21 MiB
    // Lengths vary from 300 to 499 filler characters, so record ends fall at shifting places in
    // the file, and the backslash puts an escape in every record.
    auto record = [](int i) {
        return std::to_string(i) + " \\ " + std::string(static_cast<size_t>(300 + i % 200), 'a' + i % 26);
    };
    for (int i = 0; i < count; ++i) ASSERT_EQ(out.WriteString(record(i)), 1);
    ASSERT_EQ(out.Flush(), 1);
    ASSERT_EQ(out.Close(), 1);
    ZOR_StringStor in;
    ASSERT_EQ(in.Open(path.c_str()), 1);
    std::string got;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(in.GetNextString(got), 1);
        ASSERT_EQ(got, record(i));
    }
    EXPECT_EQ(in.GetNextString(got), 0);
}

TEST_F(StringStor, ForeignLineEndsAndLastLineWithoutEnd) {
    // One line ends in CR LF, one in LF and the last in nothing; each must come back without its
    // line end, and the unfinished last line still counts as a record.
    WriteText(path, "one\r\ntwo\nthree");
    ZOR_StringStor in;
    ASSERT_EQ(in.Open(path.c_str()), 1);
    std::string got;
    ASSERT_EQ(in.GetNextString(got), 1);
    EXPECT_EQ(got, "one");
    ASSERT_EQ(in.GetNextString(got), 1);
    EXPECT_EQ(got, "two");
    ASSERT_EQ(in.GetNextString(got), 1);
    EXPECT_EQ(got, "three");
    EXPECT_EQ(in.GetNextString(got), 0);
}

TEST_F(StringStor, OpenFailures) {
    ZOR_StringStor s;
    uint32_t err = 0;
    EXPECT_EQ(s.Open(dir.File("missing").c_str(), &err), 0);
    EXPECT_EQ(err, 113u);
    EXPECT_EQ(s.Create(dir.File("no/folder/file").c_str(), &err), 0);
    EXPECT_EQ(err, 107u);
    // After both failures the store is still closed, and a read from it returns 0.
    EXPECT_EQ(s.IsOpen(), 0);
    std::string got;
    EXPECT_EQ(s.GetNextString(got), 0);
}

TEST(Token, EncodingIsReversibleAndHidesSeparators) {
    std::string all;
    // Every byte value once, including NUL and those above 127.
    for (int c = 0; c < 256; ++c) all += char(c);
    const std::vector<std::string> cases = {
        "",
        "plain",
        "with blank",
        "it's",
        "\"quoted\"",
        "100%",
        "%41 not a code",
        "a\\b",
        "line\nbreak\r",
        std::string("\x04", 1),
        std::string("nul\0inside", 10),
        all,
    };
    for (const auto& raw : cases) {
        std::string enc = ZOR_EncodeToken(raw);
        EXPECT_EQ(ZOR_DecodeToken(enc), raw);
        for (char bad : {' ', '"', '\'', '\n', '\r', '\x04', '\\', '\t', '\0'})
            EXPECT_EQ(enc.find(bad), std::string::npos) << int(bad);
    }
    // A blank is hex 20 and an apostrophe hex 27.
    EXPECT_EQ(ZOR_EncodeToken("a b'c"), "a%20b%27c");
    // Hex digits are read in either case, 4a and 4A both giving J, and a lone percent sign at the
    // end is kept.
    EXPECT_EQ(ZOR_DecodeToken("%4a%4A%"), "JJ%");
    EXPECT_EQ(ZOR_DecodeToken("%zz%4"), "%zz%4");  // malformed escapes stay as they are
}

TEST_F(StringStor, ConfigObjTextFormRoundTripsAndStopsAtItsEnd) {
    auto tree = MakeSampleTree();
    ZOR_StringStor out;
    ASSERT_EQ(out.Create(path.c_str()), 1);
    ASSERT_EQ(tree->Serialize(&out), 1);
    ASSERT_EQ(out.WriteString("3"), 1);  // a record of the caller's after the object
    ASSERT_EQ(out.Close(), 1);

    ZOR_StringStor in;
    ASSERT_EQ(in.Open(path.c_str()), 1);
    // The target starts with another name and a stale field; equality afterwards proves that
    // reading replaces the old content instead of adding to it.
    ZOR_ConfigObj back("other");
    back.AddField("stale", "x");
    ASSERT_EQ(back.Deserialize(&in), 1);
    EXPECT_TRUE(back.IsEqual(tree.get()));
    std::string next;
    ASSERT_EQ(in.GetNextString(next), 1);
    EXPECT_EQ(next, "3");
}

TEST_F(StringStor, ConfigObjTextFormRefusesDamage) {
    // An object line holds the kind 6, the name behind a colon and the number of fields that
    // follow; a string field line holds the kind 1, its name and its value. Each entry breaks one
    // of these rules.
    const std::vector<std::string> damaged = {
        "",                        // no object
        "6 :Obj 2\n1 :A :x\n",     // a field missing
        "6 :Obj 1\n9 :A :x\n",     // unknown kind
        "6 :Obj 1\n1 A :x\n",      // name without prefix
        "6 :Obj 1\n1 :A x\n",      // value without prefix
        "6 :Obj 1\n1 :A :x :y\n",  // too many tokens
        "6 :Obj x\n",              // bad count
        "6 :Obj 99999999999\n",    // count out of range
        "6 :Obj 1\n1 :A%00 :x\n",  // NUL in a name
        "6 :Obj 1\n6 :C 1\n",      // child missing its field
    };
    for (const auto& text : damaged) {
        WriteText(path, text);
        ZOR_StringStor in;
        ASSERT_EQ(in.Open(path.c_str()), 1);
        // The object is filled beforehand to show that a refused text leaves name and fields
        // untouched, even when the damage comes after a good first line.
        ZOR_ConfigObj obj("Keep");
        obj.AddField("K", "v");
        EXPECT_EQ(obj.Deserialize(&in), 0) << text;
        EXPECT_STREQ(obj.GetName(), "Keep") << text;
        EXPECT_STREQ(obj.GetField("K"), "v") << text;
    }
    // The same form undamaged is accepted, so the refusals above come from the damage alone.
    WriteText(path, "6 :Obj 1\n1 :A :x\n");
    ZOR_StringStor in;
    ASSERT_EQ(in.Open(path.c_str()), 1);
    ZOR_ConfigObj obj;
    EXPECT_EQ(obj.Deserialize(&in), 1);
    EXPECT_STREQ(obj.GetField("A"), "x");
    ZOR_ConfigObj none;
    EXPECT_EQ(none.Serialize(static_cast<ZOR_StringStor*>(nullptr)), 0);
}
