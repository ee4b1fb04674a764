/*
 * Asks the kernel about TCP sockets over a netlink socket opened anew for each request. NewRequest
 * fills what both queries share, Ask sends it and collects the answer, and RowOf turns each kernel
 * record into a Row. Listeners makes a dump request per address family, which is answered by many
 * messages; Lookup names both ends of a connection and takes a single record. No state is kept
 * between calls.
 */
#include "net/ZOR_SocketDiag.h"
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <cerrno>
#include <cstring>
#include "core/ZOR_FdGuard.h"

namespace {

// Used as a bit number in the request's state mask: 1 << 10 selects listeners alone.
constexpr int kListenState = 10;
constexpr size_t kReplyRoom = 32 * 1024;

// Sent as one block, so the payload must follow the header directly.
struct Request {
    nlmsghdr header;
    inet_diag_req_v2 diag;
};

ZOR_SocketDiag::Row RowOf(const inet_diag_msg& msg) {
    ZOR_SocketDiag::Row row;
    row.family = msg.idiag_family;
    // An IPv4 address fills the first 4 bytes only; the other 12 stay zero from Row's initializer.
    size_t size = msg.idiag_family == AF_INET6 ? 16 : 4;
    std::memcpy(row.local, msg.id.idiag_src, size);
    std::memcpy(row.remote, msg.id.idiag_dst, size);
    // The kernel gives ports in network byte order; Row holds them in host order.
    row.localPort = ntohs(msg.id.idiag_sport);
    row.remotePort = ntohs(msg.id.idiag_dport);
    row.state = msg.idiag_state;
    row.uid = msg.idiag_uid;
    row.inode = msg.idiag_inode;
    return row;
}

// Sends one request and takes the rows of its answer; false when the
// kernel does not answer it (no netlink, no diagnostics module), true with
// no row for a lookup that finds nothing.
bool Ask(Request request, std::vector<ZOR_SocketDiag::Row>* rows) {
    ZOR_FdGuard fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.Get() < 0) return false;
    // Without this limit of one second, recv could block for good on an answer that does not come.
    // When it expires recv fails and Ask returns false.
    timeval wait{1, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_seq = 1;
    if (sendto(fd.Get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return false;
    const bool dump = (request.header.nlmsg_flags & NLM_F_DUMP) != 0;
    std::vector<char> buffer(kReplyRoom);
    // A dump can span several datagrams, so reading goes on until an end or error message, or a
    // failed receive.
    for (;;) {
        ssize_t got = recv(fd.Get(), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        // Each message of the datagram, walked as NLMSG_OK and NLMSG_NEXT do.
        for (size_t at = 0; at + sizeof(nlmsghdr) <= size_t(got);) {
            auto* h = reinterpret_cast<nlmsghdr*>(buffer.data() + at);
            // A length shorter than its header or longer than the bytes left would lead the walk
            // out of the buffer; the rest of the datagram is skipped.
            if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > size_t(got) - at) break;
            // Advanced before the type is looked at, so that the continue below moves on to the
            // next message. Lengths are rounded up to 4: one of 75 bytes moves on by 76.
            at += NLMSG_ALIGN(h->nlmsg_len);
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // ENOENT is the answer to a lookup without a match, which counts as answered and
                // leaves rows empty.
                return error->error == 0 || error->error == -ENOENT;
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
            rows->push_back(RowOf(*static_cast<const inet_diag_msg*>(NLMSG_DATA(h))));
            // A lookup has one record and no NLMSG_DONE after it; waiting for more would run into
            // the time-out.
            if (!dump) return true;
        }
    }
}

Request NewRequest(int family, uint32_t states, bool dump) {
    Request request{};
    request.header.nlmsg_flags = uint16_t(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
    request.diag.sdiag_family = uint8_t(family);
    request.diag.sdiag_protocol = IPPROTO_TCP;
    request.diag.idiag_states = states;
    // No cookie: the kernel is to match by addresses and ports alone.
    request.diag.id.idiag_cookie[0] = request.diag.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

// The address and port of a socket address into a request's end.
bool PutEnd(const sockaddr_storage& address, int family, __be32* out, __be16* port) {
    // Both ends must be of the request's family, so an IPv4 end cannot be paired with an IPv6 one.
    // The port is copied as it is, already in network order.
    if (address.ss_family != family) return false;
    if (family == AF_INET) {
        const auto& four = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(out, &four.sin_addr, 4);
        *port = four.sin_port;
        return true;
    }
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(out, &six.sin6_addr, 16);
    *port = six.sin6_port;
    return true;
}

}  // namespace

bool ZOR_SocketDiag::Listeners(std::vector<Row>* rows) {
    rows->clear();
    // The rows of both families are appended to one list. If the second request fails, those of
    // the first are still in it, so rows counts only when the result is true.
    for (int family : {AF_INET, AF_INET6})
        if (!Ask(NewRequest(family, 1u << kListenState, true), rows)) return false;
    return true;
}

bool ZOR_SocketDiag::Lookup(const sockaddr_storage& local, const sockaddr_storage& remote, bool* found, Row* row) {
    *found = false;
    int family = local.ss_family;
    if (family != AF_INET && family != AF_INET6) return false;
    Request request = NewRequest(family, ~0u, false);
    if (!PutEnd(local, family, request.diag.id.idiag_src, &request.diag.id.idiag_sport) ||
        !PutEnd(remote, family, request.diag.id.idiag_dst, &request.diag.id.idiag_dport))
        return false;
    std::vector<Row> rows;
    if (!Ask(request, &rows)) return false;
    // Answered, but no such socket: found stays false and row is not touched.
    if (rows.empty()) return true;
    *found = true;
    *row = rows.front();
    return true;
}
