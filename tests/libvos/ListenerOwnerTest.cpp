// Who listens on a TCP port, and who took a connection, from the kernel's
// socket table: rows as /proc/net/tcp and tcp6 give them, and a real
// listener and connection of this process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/ZOR_FdGuard.h"
#include "net/ZOR_ListenerOwner.h"

namespace {

// The parsers get this title line ahead of the rows, as in the kernel's tables, and must yield
// nothing for it.
const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// A table row: the address as the kernel prints it, the state and the uid.
std::string Row(const std::string& local, const char* state, unsigned uid) {
    // The remote end is fixed at zero, as for a listening socket; the local end, the state and the
    // uid are what the cases vary.
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000 " +
           std::to_string(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
}

// An address as the kernel prints it: each 32-bit word in the host's byte order.
std::string Hex(const std::string& address, uint16_t port) {
    // inet_pton writes network byte order: four bytes for IPv4, sixteen for IPv6.
    unsigned char bytes[16] = {};
    bool four = inet_pton(AF_INET, address.c_str(), bytes) == 1;
    if (!four) inet_pton(AF_INET6, address.c_str(), bytes);
    std::string text;
    char word[9];
    for (int w = 0; w < (four ? 1 : 4); ++w) {
        uint32_t value = 0;
        std::memcpy(&value, bytes + w * 4, 4);
        snprintf(word, sizeof word, "%08X", value);
        text += word;
    }
    // The port is printed as a plain value with no swap, so 8000 gives 1F40.
    snprintf(word, sizeof word, "%04X", port);
    return text + ":" + word;
}

// One lookup: the socket rows of both families, the address dialled and the uids that must come
// back, in that order. An empty expected list means that nobody listens there.
struct OwnerCase {
    const char* name;
    std::string tcp, tcp6;  // the rows of each table
    std::string address;    // where the client connects, at port 8000
    std::vector<uid_t> expected;
};

class ListenerOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

// Joins the IPv4 and IPv6 listeners into one table, since an IPv6 socket can also take an IPv4
// connection, and lets Choose pick among them. Whole vectors are compared, so order and repeats
// count.
TEST_P(ListenerOwnerTest, NamesTheOwnersOfTheListenerThatTakesTheConnection) {
    const OwnerCase& c = GetParam();
    std::vector<ZOR_ListenerOwner::Listener> table = ZOR_ListenerOwner::Parse(kHeader + c.tcp, AF_INET);
    std::vector<ZOR_ListenerOwner::Listener> six = ZOR_ListenerOwner::Parse(kHeader + c.tcp6, AF_INET6);
    table.insert(table.end(), six.begin(), six.end());
    unsigned char bytes[16] = {};
    int family = inet_pton(AF_INET, c.address.c_str(), bytes) == 1 ? AF_INET : AF_INET6;
    if (family == AF_INET6) inet_pton(AF_INET6, c.address.c_str(), bytes);
    EXPECT_EQ(ZOR_ListenerOwner::Choose(table, family, bytes, 8000), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ListenerOwnerTest,
    ::testing::Values(
        OwnerCase{"NothingListens", Row(Hex("127.0.0.1", 8000), "01", 65534), "", "127.0.0.1", {}},
        OwnerCase{"OtherPortsAndAddressesTakeNothing",
                  Row(Hex("127.0.0.1", 8001), "0A", 65534) + Row(Hex("127.0.0.2", 8000), "0A", 65534),
                  "",
                  "127.0.0.1",
                  {}},
        OwnerCase{"TheLoopbackAddress", Row(Hex("127.0.0.1", 8000), "0A", 65534), "", "127.0.0.1", {65534}},
        OwnerCase{"TheAddressBeforeTheWildcard",
                  Row(Hex("0.0.0.0", 8000), "0A", 0) + Row(Hex("127.0.0.1", 8000), "0A", 65534),
                  "",
                  "127.0.0.1",
                  {65534}},
        OwnerCase{"TheIpv4WildcardBeforeTheIpv6One",
                  Row(Hex("0.0.0.0", 8000), "0A", 0),
                  Row(Hex("::", 8000), "0A", 65534),
                  "127.0.0.1",
                  {0}},
        OwnerCase{"ADualStackWildcard", "", Row(Hex("::", 8000), "0A", 0), "127.0.0.1", {0}},
        OwnerCase{"AMappedLoopbackAddress", "", Row(Hex("::ffff:127.0.0.1", 8000), "0A", 65534), "127.0.0.1", {65534}},
        OwnerCase{"Ipv6LoopbackBeforeItsWildcard",
                  "",
                  Row(Hex("::", 8000), "0A", 0) + Row(Hex("::1", 8000), "0A", 65534),
                  "::1",
                  {65534}},
        OwnerCase{
            "Ipv6IgnoresIpv4Rows", Row(Hex("0.0.0.0", 8000), "0A", 65534), Row(Hex("::", 8000), "0A", 0), "::1", {0}},
        OwnerCase{"EachOwnerOfAPortSharedOnce",
                  Row(Hex("127.0.0.1", 8000), "0A", 0) + Row(Hex("127.0.0.1", 8000), "0A", 0) +
                      Row(Hex("127.0.0.1", 8000), "0A", 65534),
                  "",
                  "127.0.0.1",
                  {0, 65534}},
        OwnerCase{"RowsThatDoNotReadAreSkipped",
                  Row("0100007F:1G40", "0A", 65534) + Row("0100007F", "0A", 65534) + "   0: 0100007F:1F40 0A\n" +
                      Row(Hex("127.0.0.1", 8000), "0A", 0),
                  "",
                  "127.0.0.1",
                  {0}},
        OwnerCase{"ConnectionsAreNoListeners",
                  Row(Hex("127.0.0.1", 8000), "01", 65534) + Row(Hex("0.0.0.0", 8000), "0A", 0),
                  "",
                  "127.0.0.1",
                  {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row of a connection: both ends, the state, the uid and the inode.
std::string Connection(const std::string& local, const std::string& remote, const char* state, unsigned uid,
                       unsigned long inode) {
    // Inode 0 stands for a socket that no process holds, which is how the cases below mark a
    // connection not yet accepted or already let go.
    return "   1: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000 " +
           std::to_string(uid) + "        0 " + std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0\n";
}

ZOR_ListenerOwner::End EndAt(const std::string& address, uint16_t port) {
    ZOR_ListenerOwner::End end;
    if (inet_pton(AF_INET6, address.c_str(), end.address) != 1) {
        end.address[10] = end.address[11] = 0xff;
        inet_pton(AF_INET, address.c_str(), end.address + 12);
    }
    end.port = port;
    return end;
}

// The server end of the connection from 127.0.0.1:40000 to port 8000
// decides, never the listener that holds the port by then.
TEST(ListenerOwnerConnectionTest, TheRowOfTheConnectionNamesItsOwner) {
    const std::string server4 = Hex("127.0.0.1", 8000), client4 = Hex("127.0.0.1", 40000);
    // The listener of uid 0 is a decoy: an answer taken from it would be wrong in each case that
    // includes it.
    const std::string root4 = Row(Hex("0.0.0.0", 8000), "0A", 0);
    const struct {
        const char* name;
        std::string tcp, tcp6;
        bool found;
        uid_t owner;
    } cases[] = {
        {"taken by another user while root listens", root4 + Connection(server4, client4, "01", 65534, 777), "", true,
         65534},
        {"taken by root", Connection(server4, client4, "01", 0, 778), "", true, 0},
        {"not taken by a process yet", root4 + Connection(server4, client4, "01", 0, 0), "", false, 0},
        {"let go by its process", root4 + Connection(server4, client4, "05", 0, 0), "", false, 0},
        {"another client's connection", root4 + Connection(server4, Hex("127.0.0.1", 40001), "01", 0, 9), "", false, 0},
        {"taken by a dual-stack listener", "",
         Connection(Hex("::ffff:127.0.0.1", 8000), Hex("::ffff:127.0.0.1", 40000), "01", 65534, 779), true, 65534},
    };
    for (const auto& c : cases) {
        bool found = false;
        // Equals no expected uid, so an owner that was not written cannot pass for an answer.
        uid_t owner = 4242;
        // Tries the IPv4 rows and then the IPv6 ones. The short circuit skips ChooseAccepted after
        // a match, so owner keeps the first answer.
        for (const auto& [text, family] : {std::pair{c.tcp, AF_INET}, std::pair{c.tcp6, AF_INET6}})
            found = found ||
                    ZOR_ListenerOwner::ChooseAccepted(ZOR_ListenerOwner::ParseConnections(kHeader + text, family),
                                                      EndAt("127.0.0.1", 8000), EndAt("127.0.0.1", 40000), &owner);
        EXPECT_EQ(found, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(owner, c.owner) << c.name;
        }
    }
}

// Binds fd to a free port of 127.0.0.1; addr tells which.
bool BindLoopback(int fd, sockaddr_in* addr) {
    // The port is left as the caller set it: a zeroed sockaddr_in has port 0, which makes bind
    // pick a free one, and getsockname then writes the chosen port back.
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *addr;
    return bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr) == 0 &&
           getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len) == 0;
}

// A real connection names no owner until this process takes it, then this user.
TEST(ListenerOwnerRealTest, ARealConnectionIsThisUsersOnceTaken) {
    ZOR_FdGuard listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    ASSERT_TRUE(BindLoopback(listener.Get(), &addr));
    ASSERT_EQ(listen(listener.Get(), 1), 0);
    ZOR_FdGuard client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The kernel completes the handshake through the listen backlog, so connect succeeds before
    // accept4 is called. That gives a connection which no process has taken yet.
    ASSERT_EQ(connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    uid_t owner = 4242;
    std::string reason;
    EXPECT_FALSE(ZOR_ListenerOwner::FindAccepted(client.Get(), 100, &owner, &reason));
    EXPECT_FALSE(reason.empty());
    ZOR_FdGuard taken(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(taken.Get(), 0);
    EXPECT_TRUE(ZOR_ListenerOwner::FindAccepted(client.Get(), 5000, &owner, &reason)) << reason;
    EXPECT_EQ(owner, geteuid());
}

TEST(ListenerOwnerRealTest, ARealListenerIsThisUsers) {
    ZOR_FdGuard fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    ASSERT_TRUE(BindLoopback(fd.Get(), &addr));
    const uint16_t port = ntohs(addr.sin_port);
    std::string reason;
    // Bound but not yet listening, the port has no owner, and the empty result must come with a
    // reason.
    EXPECT_TRUE(ZOR_ListenerOwner::Find("127.0.0.1", port, &reason).empty());
    EXPECT_FALSE(reason.empty());
    ASSERT_EQ(listen(fd.Get(), 1), 0);
    EXPECT_EQ(ZOR_ListenerOwner::Find("127.0.0.1", port, &reason), std::vector<uid_t>{geteuid()});
}

}  // namespace
