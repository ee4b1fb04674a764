/*
 * Turns the kernel's protocol table into records. Read fetches the text and Parse does the work
 * without touching the disk, so it can be given any text of that layout. The header line decides
 * where the method columns begin, and LookupFamily adds the address family and socket type, which
 * the table does not contain.
 */
#include "host/ZOR_ProtocolCatalog.h"
#include <sys/socket.h>
#include "host/ZOR_HostFile.h"
#include "os/ZOR_Path.h"

namespace {

struct FamilyRow {
    const char* name;
    uint32_t family;
    uint32_t socketType;
};

constexpr uint32_t kSockDccp = 6;

// Names must match the kernel's spelling exactly, case included: "UDP-Lite" for IPv4 but
// "UDPLITEv6" for IPv6. The search stops at the first match.
const FamilyRow kFamilies[] = {
    {"TCP", AF_INET, SOCK_STREAM},       {"UDP", AF_INET, SOCK_DGRAM},
    {"UDP-Lite", AF_INET, SOCK_DGRAM},   {"RAW", AF_INET, SOCK_RAW},
    {"PING", AF_INET, SOCK_DGRAM},       {"MPTCP", AF_INET, SOCK_STREAM},
    {"SCTP", AF_INET, SOCK_SEQPACKET},   {"DCCP", AF_INET, kSockDccp},
    {"L2TP/IP", AF_INET, SOCK_DGRAM},    {"TCPv6", AF_INET6, SOCK_STREAM},
    {"UDPv6", AF_INET6, SOCK_DGRAM},     {"UDPLITEv6", AF_INET6, SOCK_DGRAM},
    {"RAWv6", AF_INET6, SOCK_RAW},       {"PINGv6", AF_INET6, SOCK_DGRAM},
    {"MPTCPv6", AF_INET6, SOCK_STREAM},  {"SCTPv6", AF_INET6, SOCK_SEQPACKET},
    {"DCCPv6", AF_INET6, kSockDccp},     {"L2TP/IPv6", AF_INET6, SOCK_DGRAM},
    {"UNIX", AF_UNIX, SOCK_DGRAM},       {"UNIX-STREAM", AF_UNIX, SOCK_STREAM},
    {"NETLINK", AF_NETLINK, SOCK_RAW},   {"PACKET", AF_PACKET, SOCK_RAW},
    {"KEY", AF_KEY, SOCK_RAW},           {"XDP", AF_XDP, SOCK_RAW},
    {"AF_VSOCK", AF_VSOCK, SOCK_STREAM}, {"PPPOL2TP", AF_PPPOX, SOCK_DGRAM},
    {"PPPOE", AF_PPPOX, SOCK_STREAM},    {"ALG", AF_ALG, SOCK_SEQPACKET},
    {"SMC", AF_SMC, SOCK_STREAM},        {"SMC6", AF_SMC, SOCK_STREAM},
};

constexpr size_t kFirstMethodColumn = 8;  // without a header: protocol .. module come first

}  // namespace

void ZOR_ProtocolCatalog::LookupFamily(const std::string& name, uint32_t* family, uint32_t* socketType) {
    // An unknown name still writes 0 to both outputs, so callers never see stale values. Either
    // pointer may be null.
    uint32_t f = 0, t = 0;
    for (const auto& row : kFamilies) {
        if (name != row.name) continue;
        f = row.family;
        t = row.socketType;
        break;
    }
    if (family) *family = f;
    if (socketType) *socketType = t;
}

std::vector<tagZOR_PROTOCOL_INFO> ZOR_ProtocolCatalog::Parse(const std::string& text) {
    std::vector<tagZOR_PROTOCOL_INFO> rows;
    size_t firstMethod = kFirstMethodColumn;
    for (const std::string& line : ZOR_SplitLines(text)) {
        std::vector<std::string> words = ZOR_SplitWords(line);
        if (words.empty()) continue;
        if (words[0] == "protocol") {  // the header names the columns
            // The methods start right after "module". In "protocol size sockets memory press
            // maxhdr slab module" that is word 7, so they start at 8, the same as the default. A
            // header without "module" leaves the start unchanged.
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] == "module") firstMethod = i + 1;
            continue;
        }
        tagZOR_PROTOCOL_INFO info;
        info.name = words[0];
        // Each column uses up a bit whether it says "y" or not: "y n y" gives bits 0 and 2, that
        // is 5. Columns past the 32nd are ignored, since the flags have no bit for them. A row
        // that ends before the first method gets 0.
        for (size_t i = firstMethod, bit = 0; i < words.size() && bit < 32; ++i, ++bit)
            if (words[i] == "y") info.serviceFlags |= 1u << bit;
        LookupFamily(info.name, &info.addressFamily, &info.socketType);
        rows.push_back(std::move(info));
    }
    return rows;
}

std::vector<tagZOR_PROTOCOL_INFO> ZOR_ProtocolCatalog::Read() {
    std::string text;
    // A missing file looks the same to the caller as a table without rows.
    if (!ZOR_ReadTextFile(ZOR_HostPath("proc/net/protocols"), &text)) return {};
    return Parse(text);
}
