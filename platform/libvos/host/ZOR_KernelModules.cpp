/*
 * Builds the driver list by joining three sources on the module name: the loaded modules, the
 * "modules.dep" of the kernel release, and the boot configuration. Only the first is required;
 * without the others the drivers are still listed, but with no binary path or dependencies, or as
 * demand start. Names from each source pass through NormalizeName before they are compared, since
 * files may write "-" where the kernel writes "_".
 */
#include "host/ZOR_KernelModules.h"
#include <sys/utsname.h>
#include <algorithm>
#include <map>
#include <set>
#include "host/ZOR_HostFile.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_Path.h"

namespace {

// "kernel/net/foo-bar.ko.xz" -> "foo_bar"
std::string ModuleNameOfPath(const std::string& path) {
    std::string name = ZOR_GetFileName(path);
    size_t ko = name.find(".ko");
    if (ko != std::string::npos) name = name.substr(0, ko);
    return ZOR_KernelModules::NormalizeName(name);
}

void AddBootModules(const std::string& path, std::vector<std::string>* names) {
    std::string text;
    if (!ZOR_ReadTextFile(path, &text)) return;
    for (const std::string& line : ZOR_SplitLines(text)) {
        std::vector<std::string> words = ZOR_SplitWords(line);
        // Only the first word is the module; what follows on the line are its parameters. Lines
        // starting with "#" or ";" are comments.
        if (words.empty() || words[0][0] == '#' || words[0][0] == ';') continue;
        names->push_back(ZOR_KernelModules::NormalizeName(words[0]));
    }
}

}  // namespace

std::string ZOR_KernelModules::NormalizeName(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

std::string ZOR_KernelModules::GetKernelRelease() {
    std::string text;
    if (ZOR_ReadTextFile(ZOR_HostPath("proc/sys/kernel/osrelease"), &text)) return ZOR_TrimText(text);
    struct utsname u {};
    // uname describes the running kernel, so it may stand in for the file only when the host root
    // is the real root; for another root the release stays empty.
    if (ZOR_GetHostRoot() == "/" && uname(&u) == 0) return u.release;
    return "";
}

std::vector<std::string> ZOR_KernelModules::ReadBootModules() {
    std::vector<std::string> names;
    AddBootModules(ZOR_HostPath("etc/modules"), &names);
    std::string dir = ZOR_HostPath("etc/modules-load.d");
    std::vector<tagZOR_DIR_ENTRY> entries;
    // Without the directory the names from "etc/modules" still count.
    if (!ZOR_ListDirectory(dir, entries)) return names;
    for (const auto& e : entries) {
        // Whatever else is not a regular file is turned away later by ZOR_ReadTextFile.
        if (e.type == ZOR_ENTRY_DIR || ZOR_GetFileExtension(e.name) != "conf") continue;
        AddBootModules(ZOR_JoinPath(dir, e.name), &names);
    }
    return names;
}

std::vector<tagZOR_SERVICE_INFO> ZOR_KernelModules::Read() {
    std::vector<tagZOR_SERVICE_INFO> drivers;
    std::string text;
    // An unreadable list and an empty one both give an empty result.
    if (!ZOR_ReadTextFile(ZOR_HostPath("proc/modules"), &text)) return drivers;

    std::string release = GetKernelRelease();
    std::string modulesDir = release.empty() ? std::string() : "/lib/modules/" + release;
    // "kernel/fs/foo.ko: kernel/lib/bar.ko ...": the module's binary and the modules it needs.
    std::map<std::string, std::string> binaries;
    std::map<std::string, std::vector<std::string>> needs;
    std::string dep;
    // With no release there is no directory to look in, so both maps stay empty.
    if (!modulesDir.empty() && ZOR_ReadTextFile(ZOR_HostPath(modulesDir + "/modules.dep"), &dep)) {
        for (const std::string& line : ZOR_SplitLines(dep)) {
            size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) continue;
            std::string path = line.substr(0, colon);
            // The path is completed without the host root, so binaryPath is a path as the host
            // itself sees it: with release "6.1.0", "kernel/fs/foo.ko" becomes
            // "/lib/modules/6.1.0/kernel/fs/foo.ko".
            if (path[0] != '/') path = modulesDir + "/" + path;
            std::string name = ModuleNameOfPath(path);
            // The first line for a name wins. Skipping the later one as a whole also keeps its
            // needs from being added to those of the first.
            if (!binaries.emplace(name, path).second) continue;
            for (const std::string& needed : ZOR_SplitWords(line.substr(colon + 1)))
                needs[name].push_back(ModuleNameOfPath(needed));
        }
    }
    std::vector<std::string> boot = ReadBootModules();
    // The set makes the lookup per driver cheap and absorbs modules named in several files.
    std::set<std::string> bootSet(boot.begin(), boot.end());

    for (const std::string& line : ZOR_SplitLines(text)) {
        std::vector<std::string> words = ZOR_SplitWords(line);
        if (words.empty()) continue;
        tagZOR_SERVICE_INFO d;
        d.name = words[0];
        d.displayName = words[0];
        d.type = ZOR_SERVICE_KERNEL_DRIVER;
        d.state = ZOR_SERVICE_RUNNING;
        // The name shown stays as /proc/modules writes it; only the lookup keys are normalized. A
        // module missing from the boot files counts as demand start, however it came to be loaded.
        d.startType = bootSet.count(NormalizeName(d.name)) ? ZOR_SERVICE_SYSTEM_START : ZOR_SERVICE_DEMAND_START;
        d.errorControl = ZOR_SERVICE_ERROR_NORMAL;
        auto bin = binaries.find(NormalizeName(d.name));
        if (bin != binaries.end()) d.binaryPath = bin->second;
        auto own = needs.find(NormalizeName(d.name));
        // A module that needs nothing has no entry in the map, so its dependencies stay as they
        // are by default.
        if (own != needs.end()) d.dependencies = own->second;
        drivers.push_back(std::move(d));
    }
    // Names compare by byte value, so upper case sorts before lower case.
    std::stable_sort(drivers.begin(), drivers.end(),
                     [](const tagZOR_SERVICE_INFO& a, const tagZOR_SERVICE_INFO& b) { return a.name < b.name; });
    return drivers;
}
