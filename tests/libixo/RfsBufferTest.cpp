// Transfer buffer: packing, the wire layout, and refusal of damaged buffers.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "rfs/ZOR_RfsBuffer.h"
#include "rfs/ZOR_RfsClient.h"
#include "rfs/ZOR_RfsWire.h"

namespace {

const char* const kPing = ZOR_RFS_PING_TEXT;

// Copies a closed buffer's transfer area into a receiving buffer, as the wire would.
bool Deliver(ZOR_RfsBuffer& from, ZOR_RfsBuffer& to) {
    // Copies without a bounds check, so the receiver's transfer area must be at least as large as
    // the sender's data. Pair gives both sides the same capacity, and the test with unequal
    // buffers asserts the size first.
    memcpy(to.GetTransferBuffer(), from.GetTransferBuffer(), from.GetTransferDataLength());
    // The bytes went in behind the buffer's back, so it has to be told their length before Open.
    to.SetTransferDataLength(from.GetTransferDataLength());
    return to.Open() == 1;
}

struct Pair {
    ZOR_RfsBuffer out;
    ZOR_RfsBuffer in;
    Pair(uint32_t capacity = 4096) {
        out.Init(capacity, 0, 1);
        in.Init(capacity, 0, 1);
    }
};

TEST(RfsBuffer, PingBlockSurvivesCloseAndOpen) {
    Pair p;
    void* payload = nullptr;
    uint32_t added = 0, err = 0;
    // The block is reserved first and filled afterwards: payload points into the sender's own
    // area, and the bytes must be written there before Close packs them.
    ASSERT_TRUE(p.out.AddDataBlock(7, 0, "/local/a", "remote/b", 57, 0, 57, &payload, &added, &err));
    ASSERT_EQ(57u, added);
    memcpy(payload, kPing, 57);
    p.out.SetLastBuffer(1);
    ASSERT_TRUE(p.out.Close());
    ASSERT_EQ(ZOR_RFS_BUFFER_MAGIC, ZOR_RfsGet32(p.out.GetTransferBuffer()));
    ASSERT_TRUE(Deliver(p.out, p.in));
    ASSERT_EQ(1u, p.in.GetBlockList().size());
    const tagZOR_RFS_BLOCK& b = p.in.GetBlockList()[0];
    EXPECT_EQ(7u, b.requestId);
    EXPECT_EQ(57u, b.valueA);
    EXPECT_EQ(57u, b.length);
    // The plain block is header, payload, local name, remote name. The payload starts after the
    // 40-byte header, the local name at 40 + 57 = 97, and the remote name 9 bytes later at 106, as
    // "/local/a" is stored with its terminator.
    EXPECT_EQ(40u, b.dataOffset);
    EXPECT_EQ(97u, b.localNameOffset);
    EXPECT_EQ(106u, b.remoteNameOffset);
    EXPECT_EQ(0, memcmp(b.data, kPing, 57));
    EXPECT_STREQ("/local/a", b.localName);
    EXPECT_STREQ("remote/b", b.remoteName);
    EXPECT_EQ(1, p.in.IsLastBuffer());
    // The plain areas are the same bytes on both sides.
    ASSERT_EQ(p.out.GetDataLength(), p.in.GetDataLength());
    EXPECT_EQ(0, memcmp(p.out.GetDataBuffer(), p.in.GetDataBuffer(), p.out.GetDataLength()));
}

TEST(RfsBuffer, EmptyBlockAndRoomRules) {
    Pair p(200);
    // Starts as a non-null pointer, and added as 9, so the checks below prove that the call really
    // overwrites both.
    void* payload = &payload;
    uint32_t added = 9, err = 0;
    // A null name and an empty one are treated alike: neither takes up space, both get the
    // no-offset mark, and the block is just its 40-byte header.
    ASSERT_TRUE(p.out.AddDataBlock(1, 1, nullptr, "", 0, 0, 0, &payload, &added, &err));
    EXPECT_EQ(nullptr, payload);
    EXPECT_EQ(0u, added);
    EXPECT_EQ(40u, p.out.GetDataLength());
    const tagZOR_RFS_BLOCK& empty = p.out.GetBlockList()[0];
    EXPECT_EQ(ZOR_RFS_NO_OFFSET, empty.dataOffset);
    EXPECT_EQ(ZOR_RFS_NO_OFFSET, empty.localNameOffset);
    EXPECT_EQ(ZOR_RFS_NO_OFFSET, empty.remoteNameOffset);

    // 160 bytes free: a block asking for 1000 gets what is left after its 40-byte header and "n\0".
    ASSERT_TRUE(p.out.AddDataBlock(2, 1, "n", nullptr, 1000, 0, 1000, &payload, &added, &err));
    // The call succeeds with fewer bytes than asked for, 160 - 40 - 2 = 118. A caller has to look
    // at added and send the rest in a later buffer.
    EXPECT_EQ(160u - 42u, added);
    EXPECT_EQ(0u, p.out.GetFreeSpace());
    err = 0;
    // Even a block without data or names needs room for its header, so a full buffer refuses it
    // with code 148.
    EXPECT_FALSE(p.out.AddDataBlock(3, 1, nullptr, nullptr, 0, 0, 0, &payload, &added, &err));
    EXPECT_EQ(148u, err);
    EXPECT_TRUE(p.out.IsFull());
}

TEST(RfsBuffer, CloseWithoutBlocksFails) {
    ZOR_RfsBuffer b;
    ASSERT_TRUE(b.Init(1024, 0, 1));
    EXPECT_FALSE(b.Close());
}

// Each damage is refused, and by the check it names.
TEST(RfsBuffer, DamagedBuffersAreRefused) {
    struct Case {
        const char* name;
        // Receives the delivered transfer bytes and their length; a lambda without captures
        // converts to this plain function pointer.
        void (*damage)(unsigned char* t, uint32_t len);
    };
    const Case cases[] = {
        {"header byte", [](unsigned char* t, uint32_t) { t[8] ^= 1; }},
        {"compressed byte", [](unsigned char* t, uint32_t len) { t[len - 1] ^= 0x40; }},
        {"digest",
         [](unsigned char* t, uint32_t) {
             t[28] ^= 1;
             // The last header field, at offset 60, is a sum over the 60 bytes before it.
             // Recomputing it lets the changed header pass that check, so the refusal has to come
             // from the digest. The cases below do the same for their own fields.
             ZOR_RfsPut32(t + 60, ZOR_RfsByteSum(t, 60));
         }},
        {"plain length off by one",
         [](unsigned char* t, uint32_t) {
             // One more than the true plain length, so unpacking yields a byte less than the
             // header promises.
             ZOR_RfsPut32(t + 8, ZOR_RfsGet32(t + 8) + 1);
             ZOR_RfsPut32(t + 60, ZOR_RfsByteSum(t, 60));
         }},
        {"compressed length past the area",
         [](unsigned char* t, uint32_t) {
             ZOR_RfsPut32(t + 12, 0x7FFFFFFF);
             ZOR_RfsPut32(t + 60, ZOR_RfsByteSum(t, 60));
         }},
        {"unknown digest type",
         [](unsigned char* t, uint32_t) {
             ZOR_RfsPut32(t + 24, 9);
             ZOR_RfsPut32(t + 60, ZOR_RfsByteSum(t, 60));
         }},
    };
    for (const Case& c : cases) {
        // A fresh pair for each case, so nothing left by one damage can cause the next refusal.
        Pair p;
        void* payload = nullptr;
        uint32_t added = 0, err = 0;
        ASSERT_TRUE(p.out.AddDataBlock(1, 0, "a", "b", 5, 0, 5, &payload, &added, &err));
        memcpy(payload, "hello", 5);
        ASSERT_TRUE(p.out.Close());
        // Copied by hand instead of through Deliver, because the damage has to fall between the
        // copy and Open.
        memcpy(p.in.GetTransferBuffer(), p.out.GetTransferBuffer(), p.out.GetTransferDataLength());
        p.in.SetTransferDataLength(p.out.GetTransferDataLength());
        c.damage(p.in.GetTransferBuffer(), p.out.GetTransferDataLength());
        EXPECT_FALSE(p.in.Open()) << c.name;
    }
}

// A sender that writes block headers whose lengths or offsets run past the
// plain data gets its buffer refused, with its digest and checksum all correct.
TEST(RfsBuffer, BlocksRunningPastThePlainDataAreRefused) {
    struct Case {
        const char* name;
        void (*edit)(unsigned char* plain);
    };
    const Case cases[] = {
        {"payload length", [](unsigned char* p) { ZOR_RfsPut32(p + 24, 5000); }},
        {"payload offset", [](unsigned char* p) { ZOR_RfsPut32(p + 28, 3); }},
        {"name offset", [](unsigned char* p) { ZOR_RfsPut32(p + 32, 9999); }},
        {"name without its end",
         [](unsigned char* p) {
             // After the header and "hello" the names lie at 45 as a, terminator, b, terminator.
             // Overwriting 46 and 48 removes both terminators, so a reader looking for the end of
             // a name would run past the plain data.
             p[40 + 5 + 1] = 'x';
             p[40 + 5 + 3] = 'y';
         }},
    };
    for (const Case& c : cases) {
        Pair p;
        void* payload = nullptr;
        uint32_t added = 0, err = 0;
        ASSERT_TRUE(p.out.AddDataBlock(1, 0, "a", "b", 5, 0, 5, &payload, &added, &err));
        memcpy(payload, "hello", 5);
        // The edit comes before Close, so sum and digest are computed over the bad header and
        // match it. Only the checks on the block itself can refuse the buffer.
        c.edit(p.out.GetDataBuffer());
        ASSERT_TRUE(p.out.Close());
        EXPECT_FALSE(Deliver(p.out, p.in)) << c.name;
    }
}

TEST(RfsBuffer, CompressedBombIsBoundedByTheArea) {
    // A valid buffer whose plain data would be far larger than the receiver's area.
    ZOR_RfsBuffer big;
    ASSERT_TRUE(big.Init(4u * 1024 * 1024, 0, 9));
    void* payload = nullptr;
    uint32_t added = 0, err = 0;
    ASSERT_TRUE(big.AddDataBlock(1, 1, nullptr, nullptr, 4000000, 0, 4000000, &payload, &added, &err));
    // Zeros compress extremely well, which lets about four million bytes travel in a transfer area
    // meant for 64 KB of plain data.
    memset(payload, 0, added);
    ASSERT_TRUE(big.Close());
    ZOR_RfsBuffer small;
    ASSERT_TRUE(small.Init(64 * 1024, 0, 1));
    // Makes sure the packed form fits the receiver, both for the copy in Deliver and so that the
    // refusal is due to the unpacked size.
    ASSERT_LE(big.GetTransferDataLength(), small.GetTransferBufferLength());
    EXPECT_FALSE(Deliver(big, small));
}

TEST(RfsBuffer, ResetCountsBuffersAndKeepsTotals) {
    Pair p;
    uint32_t first = p.out.GetBufferId();
    void* payload = nullptr;
    uint32_t added = 0, err = 0;
    ASSERT_TRUE(p.out.AddDataBlock(1, 0, nullptr, nullptr, 3, 0, 3, &payload, &added, &err));
    p.out.Reset();
    // Compared with the first id rather than a fixed number, so the test does not depend on where
    // counting starts.
    EXPECT_EQ(first + 1, p.out.GetBufferId());
    EXPECT_EQ(0u, p.out.GetBlockCount());
    EXPECT_EQ(1u, p.out.GetTotalBlockCount());
    // The total counts payload bytes only: 3, without the 40-byte header.
    EXPECT_EQ(3u, p.out.GetTotalDataLength());
}

}  // namespace
