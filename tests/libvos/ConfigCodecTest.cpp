/*
 * Pins down the binary record form of ZOR_ConfigObj trees. Small objects are compared byte for
 * byte with hand-written records, and a sample tree is written and read back. The rest feeds
 * Deserialize damaged, cut or random bytes: it must either take a whole record or refuse it and
 * leave the target as it was. Changing the layout means changing the expected bytes and the
 * offsets in the malformed cases together.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "data/ConfigTreeSample.h"

namespace {
// Takes ints so that sizes and characters can share one list; each is narrowed to a char.
std::vector<char> Bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values) out.push_back(char(v));
    return out;
}

// Overwrites four bytes, lowest first, so 25 becomes 25, 0, 0, 0. The buffer is not grown, so at +
// 4 must lie within it.
void PutU32(std::vector<char>& buf, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) buf[at + i] = char(v >> (8 * i));
}
}  // namespace

TEST(ConfigCodec, LayoutOfAnEmptyObject) {
    ZOR_ConfigObj obj("Report");
    std::vector<char> got = obj.SerializeToBytes();
    // Kind 6, name size 7 counting the NUL, field count 0, then total size 18: 1 + 2 + 4 + 4 bytes
    // of header plus 7 of name.
    std::vector<char> want = Bytes({6, 7, 0, 0, 0, 0, 0, 18, 0, 0, 0, 'R', 'e', 'p', 'o', 'r', 't', 0});
    EXPECT_EQ(got, want);
}

TEST(ConfigCodec, LayoutOfAPlainField) {
    ZOR_ConfigObj obj("O");
    obj.AddField("N", uint16_t(7));
    std::vector<char> got = obj.SerializeToBytes();
    // The header and "O" take 13 bytes. The field adds kind 4, a two-byte name size, a four-byte
    // value size, "N" and the decimal text "7", 11 bytes in all, which gives 24.
    std::vector<char> want = Bytes({6, 2, 0, 1, 0, 0, 0, 24, 0, 0, 0, 'O', 0, 4, 2, 0, 2, 0, 0, 0, 'N', 0, '7', 0});
    EXPECT_EQ(got, want);
}

TEST(ConfigCodec, RoundTripKeepsEverythingAndSizeMatches) {
    auto tree = MakeSampleTree();
    uint32_t size = tree->GetDataSize();
    // Eight spare bytes follow the record, filled with a marker that an overrun would overwrite.
    std::vector<char> buf(size + 8, '\x55');
    uint32_t err = 0;
    ASSERT_EQ(tree->Serialize(buf.data(), size, &err), 1);
    EXPECT_EQ(tree->SerializeToBytes(), std::vector<char>(buf.begin(), buf.begin() + size));
    EXPECT_EQ(buf[size], '\x55');  // nothing written past the record

    ZOR_ConfigObj back("other name");
    // Both this field and the old name must be gone after the load, which replaces rather than
    // merges.
    back.AddField("stale", "x");
    ASSERT_EQ(back.Deserialize(buf.data(), size, &err), 1);
    EXPECT_TRUE(back.IsEqual(tree.get()));
    EXPECT_STREQ(back.GetName(), "IxoCfg");

    ZOR_ConfigObj unbounded;
    // This overload gets no length, so only the record itself tells it where to stop.
    ASSERT_EQ(unbounded.Deserialize(buf.data(), &err), 1);
    EXPECT_TRUE(unbounded.IsEqual(tree.get()));
}

TEST(ConfigCodec, SerializeRefusesSmallBufferAndOverlongName) {
    ZOR_ConfigObj obj("Report");
    // One byte less than the 18 that this object needs.
    std::vector<char> buf(17);
    uint32_t err = 0;
    EXPECT_EQ(obj.Serialize(buf.data(), 17, &err), 0);
    EXPECT_EQ(err, 119u);
    EXPECT_EQ(obj.Serialize(nullptr, 100, &err), 0);

    // AddField accepts the name, but the record keeps name sizes in two bytes, at most 65535, so
    // writing fails and gives an empty vector.
    obj.AddField(std::string(70000, 'n').c_str(), "v");
    EXPECT_TRUE(obj.SerializeToBytes().empty());
}

TEST(ConfigCodec, NestingIsCapped) {
    ZOR_ConfigObj root("r");
    ZOR_ConfigObj* at = &root;
    // Leaves the pointer at the 64th level below the root, the deepest that is accepted; the later
    // add makes level 65.
    for (int i = 0; i < 64; ++i) at = at->AddConfigObj("c");
    std::vector<char> ok = root.SerializeToBytes();
    ASSERT_FALSE(ok.empty());
    ZOR_ConfigObj back;
    EXPECT_EQ(back.Deserialize(ok.data(), uint32_t(ok.size()), nullptr), 1);
    at->AddConfigObj("c");
    EXPECT_TRUE(root.SerializeToBytes().empty());
}

TEST(ConfigCodec, MalformedRecordsAreRefusedAndLeaveObjectUnchanged) {
    ZOR_ConfigObj sample("O");
    sample.AddField("N", uint16_t(7));
    const std::vector<char> good = sample.SerializeToBytes();
    // Offsets refer to the 24-byte record of LayoutOfAPlainField: 3 is the field count, 7 the
    // total size, 11 the name, 13 the field's kind, 16 its value size and 23 the value's NUL.
    // Sizes 23 and 25 miss the true total by one, and a value size of 3 reaches one byte past the
    // end.
    struct Case {
        const char* what;
        size_t at;
        int byte;  // -1: use u32 instead
        uint32_t u32;
    } cases[] = {
        {"not an object", 0, 1, 0},         {"field kind 0", 13, 0, 0},         {"field kind 7", 13, 7, 0},
        {"count too high", 3, -1, 2},       {"count huge", 3, -1, 0xFFFFFFFFu}, {"data size short", 7, -1, 23},
        {"data size long", 7, -1, 25},      {"name without NUL", 12, 'x', 0},   {"value size zero", 16, -1, 0},
        {"value size past end", 16, -1, 3}, {"value without NUL", 23, 'x', 0},  {"NUL inside name", 11, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> bad = good;
        if (c.byte >= 0) bad[c.at] = char(c.byte);
        else PutU32(bad, c.at, c.u32);
        // Has a name and a field of its own, so a load that fails halfway would show.
        ZOR_ConfigObj target("Keep");
        target.AddField("K", "v");
        uint32_t err = 0;
        EXPECT_EQ(target.Deserialize(bad.data(), uint32_t(bad.size()), &err), 0) << c.what;
        EXPECT_EQ(err, 119u) << c.what;
        EXPECT_STREQ(target.GetName(), "Keep") << c.what;
        EXPECT_STREQ(target.GetField("K"), "v") << c.what;
    }
    // The record inside is still good, but 25 bytes are passed where its header says 24.
    std::vector<char> longer = good;
    longer.push_back(0);
    ZOR_ConfigObj target;
    EXPECT_EQ(target.Deserialize(longer.data(), uint32_t(longer.size()), nullptr), 0);
    EXPECT_EQ(target.Deserialize(nullptr, 20, nullptr), 0);
}

TEST(ConfigCodec, EveryTruncationIsRefused) {
    auto tree = MakeSampleTree();
    std::vector<char> good = tree->SerializeToBytes();
    for (size_t len = 0; len < good.size(); ++len) {
        std::vector<char> cut(good.begin(), good.begin() + len);  // exact size: ASan sees any over-read
        ZOR_ConfigObj target;
        ASSERT_EQ(target.Deserialize(cut.data(), uint32_t(cut.size()), nullptr), 0) << len;
        EXPECT_EQ(target.GetFieldCount(), 0u);
    }
}

TEST(ConfigCodec, RandomDamageNeverCrashes) {
    auto tree = MakeSampleTree();
    const std::vector<char> good = tree->SerializeToBytes();
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::vector<char> buf = good;
        int flips = 1 + int(rng() % 4);
        // A hit may rewrite the same value or change only text, so some damaged buffers are
        // rightly accepted.
        for (int i = 0; i < flips; ++i) buf[rng() % buf.size()] = char(rng());
        // The new length is from 0 to one less than the old, so this shortens the buffer each
        // time.
        if (round % 3 == 0) buf.resize(rng() % buf.size());
        ZOR_ConfigObj target;
        if (target.Deserialize(buf.data(), uint32_t(buf.size()), nullptr)) {
            EXPECT_EQ(target.GetDataSize(), buf.size());  // whatever is accepted is a whole record
            EXPECT_EQ(target.SerializeToBytes(), buf);
        }
    }
    for (int round = 0; round < 2000; ++round) {
        std::vector<char> buf(rng() % 64);
        for (char& c : buf) c = char(rng() % 8);  // small values look like kinds and sizes
        ZOR_ConfigObj target;
        if (target.Deserialize(buf.data(), uint32_t(buf.size()), nullptr)) {
            // Accepted bytes must come out unchanged, so the reader can't have skipped or
            // reinterpreted any of them.
            EXPECT_EQ(target.SerializeToBytes(), buf);
        }
    }
}
