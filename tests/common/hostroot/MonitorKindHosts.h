// The prepared hosts of the monitor kinds' tests: what each kind reads below
// KORVELL_HOST_ROOT, and the registry tree kept there.
#pragma once
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include "host/ZOR_Registry.h"
#include "hostroot/PreparedHostRoot.h"

// Two loaded kernel modules, their dependencies and three services.
inline void PrepareDrvHost(const PreparedHostRoot& host) {
    host.Write("proc/modules",
               "nf_tables 286720 1 nft_compat, Live 0x0000000000000000\n"
               "libcrc32c 16384 1 nf_tables, Live 0x0000000000000000\n");
    host.Write("proc/sys/kernel/osrelease", "6.1.0-test\n");
    host.Write("lib/modules/6.1.0-test/modules.dep",
               "kernel/net/nf_tables.ko: kernel/lib/libcrc32c.ko\nkernel/lib/libcrc32c.ko:\nkernel/fs/fuse.ko:\n");
    host.Write("lib/systemd/system/ssh.service",
               "[Unit]\nDescription=OpenBSD Secure Shell server\nWants=network.target\n"
               "[Service]\nExecStart=/usr/sbin/sshd -D\n");
    host.Write("lib/systemd/system/cron.service",
               "[Unit]\nDescription=Regular background jobs\n[Service]\nExecStart=/usr/sbin/cron -f\n");
    host.Write("lib/systemd/system/old.service", "[Unit]\nDescription=Old\n[Service]\nExecStart=/bin/old\n");
}

// One package of the dpkg status file.
inline std::string SftPackage(const std::string& name, const std::string& version,
                              const std::string& status = "install ok installed") {
    return "Package: " + name + "\nStatus: " + status + "\nMaintainer: Team <team@example.org>\nArchitecture: amd64\n" +
           "Version: " + version + "\nDescription: " + name + "\n more text\n\n";
}

// bash, curl and zsh installed.
inline void PrepareSftHost(const PreparedHostRoot& host) {
    host.Write("var/lib/dpkg/status",
               SftPackage("bash", "5.2-1") + SftPackage("curl", "7.88-1") + SftPackage("zsh", "5.9-4"));
}

constexpr const char* kPrtHeader =
    "protocol  size sockets  memory press maxhdr  slab module     cl co di ac io in de sh ss gs se re bi br ha uh gp "
    "em\n";

// A row of /proc/net/protocols: methods is one y or n per method column.
inline std::string PrtRow(const std::string& name, const std::string& methods, int sockets = 0) {
    std::ostringstream os;
    os << name << " 1000 " << sockets << " -1 NI 0 yes kernel";
    for (char c : methods) os << "  " << c;
    return os.str() + "\n";
}

// TCP, UDP, UNIX and PACKET.
inline void PreparePrtHost(const PreparedHostRoot& host) {
    host.Write("proc/net/protocols", std::string(kPrtHeader) + PrtRow("TCP", "yyyyyyyyyyyynyyyyy") +
                                         PrtRow("UDP", "yyynyyynyyyynnyyyn") + PrtRow("UNIX", "ynnnnnnnnnnnnnnnnn") +
                                         PrtRow("PACKET", "nnnnnnnnnnnnnnnnnn"));
}

constexpr const char* kRegRoot = "Software\\Korvell Test";
constexpr unsigned char kRegBinary[5] = {1, 2, 3, 0, 4};
constexpr char kRegMulti[9] = "one\0two\0";

inline void SetRegText(ZOR_Registry& key, const char* name, const std::string& text, uint32_t type = ZOR_REG_SZ) {
    ASSERT_EQ(key.SetValue(name, type, text.c_str(), uint32_t(text.size() + 1)), 0u);
}

// kRegRoot (HKLM) with a value of every type and the subkeys Sub A, Sub A\Deep
// and Sub B: 4 keys, 8 values.
inline void PrepareRegTree() {
    ZOR_Registry key;
    ASSERT_EQ(key.Create(0, kRegRoot), 0u);
    SetRegText(key, "", "root");
    SetRegText(key, "Str", "abc");
    SetRegText(key, "Exp", "%PATH%", ZOR_REG_EXPAND_SZ);
    key.SetValue("Bin", ZOR_REG_BINARY, kRegBinary, sizeof kRegBinary);
    uint32_t num = 16;
    key.SetValue("Num", ZOR_REG_DWORD, &num, sizeof num);
    key.SetValue("Multi", ZOR_REG_MULTI_SZ, kRegMulti, sizeof kRegMulti);
    uint64_t big = 1ull << 40;
    key.SetValue("Big", ZOR_REG_QWORD, &big, sizeof big);
    ZOR_Registry subA, deep, subB;
    ASSERT_EQ(subA.Create(0, "Software\\Korvell Test\\Sub A"), 0u);
    SetRegText(subA, "v", "1");
    ASSERT_EQ(deep.Create(0, "Software\\Korvell Test\\Sub A\\Deep"), 0u);
    ASSERT_EQ(subB.Create(0, "Software\\Korvell Test\\Sub B"), 0u);
}
