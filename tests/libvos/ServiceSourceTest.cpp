/*
 * Reads kernel modules and systemd units from a prepared host root and checks the service records
 * made of them. The fixture writes small copies of the host's files, the readers turn them into
 * lists, and ByName makes the entries easy to look up. The service manager tests then join both
 * sources and select from them by type. The files must be written before a reader runs. The last
 * two tests need no prepared files: one maps systemd state names, the other reads the real host.
 */
#include <gtest/gtest.h>
#include <map>
#include "host/ZOR_KernelModules.h"
#include "host/ZOR_ServiceManager.h"
#include "host/ZOR_SystemdState.h"
#include "host/ZOR_SystemdUnits.h"
#include "hostroot/PreparedHostRoot.h"

namespace {

// Entries with the same name collapse into the last one, so a size check on the result counts
// distinct names. Looking up a missing name with operator[] adds an empty entry, which is why the
// tests check the size or the names first.
std::map<std::string, tagZOR_SERVICE_INFO> ByName(const std::vector<tagZOR_SERVICE_INFO>& list) {
    std::map<std::string, tagZOR_SERVICE_INFO> out;
    for (const auto& e : list) out[e.name] = e;
    return out;
}

// Paths are given relative to the host root. Each test gets a fresh fixture and calls only the
// prepare methods it needs, so the root is empty until then.
class ServiceSourceTest : public ::testing::Test {
protected:
    void PrepareModules() {
        // The fourth field lists the modules that use this one, not the ones it needs:
        // nf_tables,btrfs on the libcrc32c line means that those two depend on libcrc32c.
        host.Write("proc/modules",
                   "nf_tables 286720 1 nft_compat, Live 0x0000000000000000\n"
                   "snd_hda_intel 57344 2 - Live 0x0000000000000000\n"
                   "libcrc32c 16384 2 nf_tables,btrfs, Live 0x0000000000000000\n");
        // The release names the folder below lib/modules that holds modules.dep and starts each
        // binary path.
        host.Write("proc/sys/kernel/osrelease", "6.1.0-test\n");
        // This file names modules by path, with a suffix that may be compressed and with dashes
        // where /proc/modules has underscores. snd-hda-intel.ko must therefore be matched to
        // snd_hda_intel.
        host.Write("lib/modules/6.1.0-test/modules.dep",
                   "kernel/net/netfilter/nf_tables.ko.xz: kernel/lib/libcrc32c.ko.xz\n"
                   "kernel/sound/pci/hda/snd-hda-intel.ko: \n"
                   "kernel/lib/libcrc32c.ko.xz:\n");
        host.Write("etc/modules", "# modules loaded at boot\nlibcrc32c\n");
        // A semicolon starts a comment here as # does, and only the first word of a line is the
        // module name; the option after it must not hinder the match.
        host.Write("etc/modules-load.d/sound.conf", "; sound\nsnd-hda-intel option=1\n");
        host.Write("etc/modules-load.d/ignored.txt", "nf_tables\n");
    }
    void PrepareUnits() {
        // The backslash continues the Wants line, so it yields both a.service and b.service, after
        // network.target from Requires.
        host.Write("lib/systemd/system/ssh.service",
                   "[Unit]\nDescription=OpenBSD Secure Shell server\nRequires=network.target\n"
                   "Wants=a.service \\\n  b.service\n[Service]\nExecStart=/usr/sbin/sshd -D $SSHD_OPTS\n");
        host.Write(
            "etc/systemd/system/web.service",
            "[Unit]\nDescription=Local web\n[Service]\nUser=www-data\nExecStart=\nExecStart=/srv/web --port 8080\n");
        // The same name in a lower folder: neither its description nor anything else is merged
        // into the unit from /etc.
        host.Write("lib/systemd/system/web.service", "[Unit]\nDescription=Shadowed by /etc\n");
        host.Write("lib/systemd/system/cron.service",
                   "[Unit]\nDescription=Regular background jobs\n[Service]\nExecStart=/usr/sbin/cron -f\n");
        // The link hides no entry: cron.service is still listed as disabled, with the description
        // from its file in lib.
        host.Link("etc/systemd/system/cron.service", "/dev/null");  // masked
        host.Link("etc/systemd/system/multi-user.target.wants/ssh.service", "/lib/systemd/system/ssh.service");
        host.Link("etc/systemd/system/sshd.service", "/lib/systemd/system/ssh.service");  // an alias
        // A template is no service without an instance name, and a target is another unit type, so
        // neither this file nor the next may appear in the list.
        host.Write("lib/systemd/system/getty@.service", "[Unit]\nDescription=Template\n");
        host.Write("lib/systemd/system/basic.target", "[Unit]\nDescription=Not a service\n");
        // Has no [Unit] section, which leaves the display name empty, and two commands, which are
        // joined with "; ".
        host.Write("run/systemd/system/oneshot.service",
                   "[Service]\nExecStart=/bin/one\nExecStart=/bin/two\n# comment\n");
    }
    PreparedHostRoot host;
};

}  // namespace

TEST_F(ServiceSourceTest, KernelModulesAreDriversWithBootStartAndBinaryPath) {
    PrepareModules();
    auto drivers = ByName(ZOR_KernelModules::Read());
    ASSERT_EQ(drivers.size(), 3u);
    const auto& nf = drivers["nf_tables"];
    EXPECT_EQ(nf.displayName, "nf_tables");
    EXPECT_EQ(nf.type, ZOR_SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(nf.state, ZOR_SERVICE_RUNNING);
    EXPECT_EQ(nf.startType, ZOR_SERVICE_DEMAND_START);  // listed only in a non-.conf file
    EXPECT_EQ(nf.errorControl, 1u);
    EXPECT_EQ(nf.binaryPath, "/lib/modules/6.1.0-test/kernel/net/netfilter/nf_tables.ko.xz");
    // Its own needs from modules.dep, not the modules that use it.
    EXPECT_EQ(nf.dependencies, std::vector<std::string>{"libcrc32c"});
    EXPECT_EQ(drivers["snd_hda_intel"].startType, ZOR_SERVICE_SYSTEM_START);  // "-" and "_" are one
    EXPECT_EQ(drivers["snd_hda_intel"].binaryPath, "/lib/modules/6.1.0-test/kernel/sound/pci/hda/snd-hda-intel.ko");
    EXPECT_TRUE(drivers["snd_hda_intel"].dependencies.empty());
    EXPECT_EQ(drivers["libcrc32c"].startType, ZOR_SERVICE_SYSTEM_START);
    EXPECT_TRUE(drivers["libcrc32c"].dependencies.empty());
    // ByName sorts its entries, so the order of the reader itself can only be checked on the list
    // it returns.
    std::vector<std::string> order;
    for (const auto& d : ZOR_KernelModules::Read()) order.push_back(d.name);
    EXPECT_EQ(order, (std::vector<std::string>{"libcrc32c", "nf_tables", "snd_hda_intel"}));
}

TEST_F(ServiceSourceTest, UnitFilesAreServicesFirstFolderWins) {
    PrepareUnits();
    auto services = ByName(ZOR_SystemdUnits::Read());
    std::vector<std::string> names;
    // The map gives the names sorted. The alias sshd.service, the template and the target are
    // missing from the expected list.
    for (const auto& [name, info] : services) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"cron.service", "oneshot.service", "ssh.service", "web.service"}));

    const auto& ssh = services["ssh.service"];
    EXPECT_EQ(ssh.type, ZOR_SERVICE_OWN_PROCESS);
    // A prepared root has no live systemd state, so a unit counts as stopped.
    EXPECT_EQ(ssh.state, ZOR_SERVICE_STOPPED);
    EXPECT_EQ(ssh.displayName, "OpenBSD Secure Shell server");
    EXPECT_EQ(ssh.binaryPath, "/usr/sbin/sshd -D $SSHD_OPTS");
    // Without a User= line the account is root.
    EXPECT_EQ(ssh.startName, "root");
    EXPECT_EQ(ssh.startType, ZOR_SERVICE_AUTO_START);  // linked from a .wants folder
    EXPECT_EQ(ssh.dependencies, (std::vector<std::string>{"network.target", "a.service", "b.service"}));

    const auto& web = services["web.service"];
    EXPECT_EQ(web.displayName, "Local web");
    EXPECT_EQ(web.binaryPath, "/srv/web --port 8080");  // an empty ExecStart= resets
    EXPECT_EQ(web.startName, "www-data");
    EXPECT_EQ(web.startType, ZOR_SERVICE_DEMAND_START);

    const auto& cron = services["cron.service"];
    EXPECT_EQ(cron.startType, ZOR_SERVICE_DISABLED);  // masked
    EXPECT_EQ(cron.displayName, "Regular background jobs");

    EXPECT_EQ(services["oneshot.service"].binaryPath, "/bin/one; /bin/two");
    EXPECT_EQ(services["oneshot.service"].displayName, "");
}

TEST_F(ServiceSourceTest, DropInsApplyAfterTheUnitInSystemdOrder) {
    const std::string etc = "etc/systemd/system/", run = "run/systemd/system/", lib = "lib/systemd/system/";
    // The dashes matter: besides its own drop-in folder, this unit takes those of its prefixes,
    // app-web-.service.d and app-.service.d.
    host.Write(lib + "app-web-api.service", "[Unit]\nDescription=App\n[Service]\nUser=app\nExecStart=/usr/bin/app\n");
    host.Write(lib + "plain.service", "[Service]\nExecStart=/bin/plain\n");
    // Name order decides, whatever the folder: 10 (lib) applies before 20 (etc), whose reset clears it.
    host.Write(lib + "app-web-api.service.d/10-exec.conf", "[Service]\nExecStart=/usr/bin/app --lib\n");
    // After file 10 the commands are /usr/bin/app and /usr/bin/app --lib. The empty ExecStart=
    // drops both, which leaves /opt/other --flag alone.
    host.Write(etc + "app-web-api.service.d/20-exec.conf", "[Service]\nExecStart=\nExecStart=/opt/other --flag\n");
    // One name in two folders: the higher folder's file is the one.
    host.Write(run + "app-web-api.service.d/15-desc.conf", "[Unit]\nDescription=From run\n");
    host.Write(lib + "app-web-api.service.d/15-desc.conf", "[Unit]\nDescription=From lib\n");
    // One name in two prefix folders: the more specific one is the one.
    host.Write(lib + "app-web-.service.d/30-user.conf", "[Service]\nUser=webuser\n");
    host.Write(lib + "app-.service.d/30-user.conf", "[Service]\nUser=appuser\n");
    // No other folder has a file of this name, so it applies although it lies in the least
    // specific prefix folder.
    host.Write(lib + "app-.service.d/31-wants.conf", "[Unit]\nWants=app.target\n");
    // Every service's drop-ins.
    host.Write(etc + "service.d/25-wants.conf", "[Unit]\nWants=extra.target\n");
    // Masked by a link to /dev/null in a higher folder.
    host.Link(etc + "app-web-api.service.d/50-user.conf", "/dev/null");
    // Were it not masked, this file would apply after 30-user.conf and change the user from
    // webuser to masked.
    host.Write(lib + "app-web-api.service.d/50-user.conf", "[Service]\nUser=masked\n");
    // A file starts outside any section; other extensions are not drop-ins.
    host.Write(lib + "app-web-api.service.d/60-nosection.conf", "User=nosection\n");
    host.Write(lib + "app-web-api.service.d/70-note.txt", "[Service]\nUser=note\n");

    auto services = ByName(ZOR_SystemdUnits::Read());
    // Only the two unit files count; the drop-in folders beside them are not services.
    ASSERT_EQ(services.size(), 2u);
    const auto& app = services["app-web-api.service"];
    EXPECT_EQ(app.binaryPath, "/opt/other --flag");
    EXPECT_EQ(app.displayName, "From run");
    EXPECT_EQ(app.startName, "webuser");
    // Number 25 applies before 31, so extra.target comes first although it lies in a different
    // folder.
    EXPECT_EQ(app.dependencies, (std::vector<std::string>{"extra.target", "app.target"}));
    const auto& plain = services["plain.service"];
    EXPECT_EQ(plain.binaryPath, "/bin/plain");
    EXPECT_EQ(plain.dependencies, std::vector<std::string>{"extra.target"});
}

TEST_F(ServiceSourceTest, ManagerEnumeratesByTypeMask) {
    PrepareModules();
    PrepareUnits();
    ZOR_ServiceManager scm;
    std::vector<tagZOR_SERVICE_INFO> list;
    ASSERT_TRUE(scm.EnumServices(ZOR_SERVICE_DRIVER, &list));
    EXPECT_EQ(list.size(), 3u);
    for (const auto& e : list) EXPECT_EQ(e.type, ZOR_SERVICE_KERNEL_DRIVER);
    tagZOR_SERVICE_INFO cfg;
    // The query answers from the list that this manager enumerated last. After the drivers it
    // knows nf_tables but not ssh.service, which is found only once the processes have been
    // enumerated.
    EXPECT_TRUE(scm.QueryServiceConfig("nf_tables", &cfg));
    EXPECT_FALSE(scm.QueryServiceConfig("ssh.service", &cfg));

    ASSERT_TRUE(scm.EnumServices(ZOR_SERVICE_PROCESS, &list));
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(scm.QueryServiceConfig("ssh.service", &cfg));
    EXPECT_EQ(cfg.displayName, "OpenBSD Secure Shell server");
    ASSERT_TRUE(scm.EnumServices(ZOR_SERVICE_DRIVER | ZOR_SERVICE_PROCESS, &list));
    // Both type bits together give the three modules and the four units.
    EXPECT_EQ(list.size(), 7u);
}

TEST_F(ServiceSourceTest, HostWithoutSourcesGivesEmptyLists) {
    ZOR_ServiceManager scm;
    // Starts with one entry to show that the call empties the list rather than adding to it.
    std::vector<tagZOR_SERVICE_INFO> list{tagZOR_SERVICE_INFO{}};
    // Missing source files are no error: the call succeeds with nothing to list.
    EXPECT_TRUE(scm.EnumServices(ZOR_SERVICE_DRIVER | ZOR_SERVICE_PROCESS, &list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ZOR_SystemdState::IsAvailable());  // live states only for the host root "/"
}

TEST(SystemdStateTest, ActiveStatesMapToServiceStates) {
    EXPECT_EQ(ZOR_SystemdState::StateOf("active"), ZOR_SERVICE_RUNNING);
    EXPECT_EQ(ZOR_SystemdState::StateOf("reloading"), ZOR_SERVICE_RUNNING);
    EXPECT_EQ(ZOR_SystemdState::StateOf("activating"), ZOR_SERVICE_START_PENDING);
    EXPECT_EQ(ZOR_SystemdState::StateOf("deactivating"), ZOR_SERVICE_STOP_PENDING);
    EXPECT_EQ(ZOR_SystemdState::StateOf("inactive"), ZOR_SERVICE_STOPPED);
    EXPECT_EQ(ZOR_SystemdState::StateOf("failed"), ZOR_SERVICE_STOPPED);
}

TEST(ServiceSourceRealHost, ReadsTheSameListTwice) {
    ScopedEnv root("KORVELL_HOST_ROOT", nullptr);
    ZOR_ServiceManager scm;
    std::vector<tagZOR_SERVICE_INFO> first, second;
    ASSERT_TRUE(scm.EnumServices(ZOR_SERVICE_DRIVER | ZOR_SERVICE_PROCESS, &first));
    ASSERT_TRUE(scm.EnumServices(ZOR_SERVICE_DRIVER | ZOR_SERVICE_PROCESS, &second));
    ASSERT_EQ(first.size(), second.size());
    // Entries are compared by index, so the order must repeat too. The state is left out, as a
    // service may start or stop between the two reads.
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_EQ(first[i].binaryPath, second[i].binaryPath);
        EXPECT_EQ(first[i].startType, second[i].startType);
    }
}
