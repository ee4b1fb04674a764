/*
 * Turns a small protocol table into catalog rows and checks each row's name, flag bits, address
 * family and socket type. Read finds the table at proc/net/protocols under a prepared host root,
 * while Parse takes the text directly. Other cases cover changed counters, an absent table and the
 * real host's own one.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include "host/ZOR_ProtocolCatalog.h"
#include "hostroot/PreparedHostRoot.h"

namespace {

const char* kProtocols =
    "protocol  size sockets  memory press maxhdr  slab module     cl co di ac io in de sh ss gs se re bi br ha uh gp "
    "em\n"
    "PACKET    1600      0      -1   NI       0   no   kernel      n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  "
    "n\n"
    "TCP       2304      7     988   no     192   yes  kernel      y  y  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  "
    "y\n"
    "UNIX      1152     12      -1   NI       0   yes  kernel      y  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  "
    "n\n"
    "MYPROTO   1000      0      -1   NI       0   no   mymod       n  y  n  n  n  n  n  n  n  n  n  n  n  n  n  n  n  "
    "n\n";

}  // namespace

TEST(ProtocolCatalogTest, RowsGiveNameFlagsFamilyAndType) {
    PreparedHostRoot host;
    host.Write("proc/net/protocols", kProtocols);
    auto rows = ZOR_ProtocolCatalog::Read();
    ASSERT_EQ(rows.size(), 4u);
    // Flag bit n is the y/n column n, counted from 0 at cl: TCP has y in cl, co and em, columns 0,
    // 1 and 17, hence 0x1 | 0x2 | 1u << 17. MYPROTO still gets its flags, but family and type 0.
    struct Expect {
        const char* name;
        uint32_t flags, family, type;
    } expected[] = {
        {"PACKET", 0, AF_PACKET, SOCK_RAW},
        {"TCP", 0x1 | 0x2 | (1u << 17), AF_INET, SOCK_STREAM},
        {"UNIX", 0x1, AF_UNIX, SOCK_DGRAM},
        {"MYPROTO", 0x2, 0, 0},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].serviceFlags, expected[i].flags) << rows[i].name;
        EXPECT_EQ(rows[i].addressFamily, expected[i].family) << rows[i].name;
        EXPECT_EQ(rows[i].socketType, expected[i].type) << rows[i].name;
        EXPECT_EQ(rows[i].version, 2u);
        EXPECT_EQ(rows[i].providerFlags, 0u);
        EXPECT_EQ(rows[i].securityScheme, 0u);
    }
}

TEST(ProtocolCatalogTest, ChangingCountsDoNotChangeARow) {
    std::string busy = kProtocols;
    // Both strings are 15 characters long, so the later columns stay in place; only the TCP row,
    // index 1, holds this text.
    busy.replace(busy.find("      7     988"), 15, "    900    4096");
    auto quiet = ZOR_ProtocolCatalog::Parse(kProtocols);
    auto loaded = ZOR_ProtocolCatalog::Parse(busy);
    ASSERT_EQ(quiet.size(), loaded.size());
    EXPECT_EQ(quiet[1].serviceFlags, loaded[1].serviceFlags);
}

TEST(ProtocolCatalogTest, MissingFileGivesEmptyCatalog) {
    PreparedHostRoot host;
    EXPECT_TRUE(ZOR_ProtocolCatalog::Read().empty());
}

TEST(ProtocolCatalogTest, RealHostCatalogReadsTheSameTwice) {
    ScopedEnv root("KORVELL_HOST_ROOT", nullptr);
    auto a = ZOR_ProtocolCatalog::Read();
    auto b = ZOR_ProtocolCatalog::Read();
    ASSERT_EQ(a.size(), b.size());
    // An empty catalog passes too: the loop then has nothing to compare.
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_FALSE(a[i].name.empty());
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].serviceFlags, b[i].serviceFlags);
    }
}
