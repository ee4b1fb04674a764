/*
 * Presents the installed dpkg packages as registry key data. BuildView reads the status file, lets
 * ParseStatus pick the installed packages and turns each into a subkey, sorted without case so
 * that Read can find one by binary search. Without a Snapshot every Read that gets as far as the
 * view builds it anew; with one, a thread-local pointer leads to the view kept in the outermost
 * snapshot. Snapshots form a stack per thread, so they must end in reverse order and on the thread
 * that created them.
 */
#include "host/ZOR_UninstallView.h"
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <map>
#include "host/ZOR_HostFile.h"
#include "host/ZOR_RegPath.h"
#include "os/ZOR_Path.h"

namespace {

// Relaxed order is enough, as this is a plain count and no other data is published through it.
std::atomic<uint64_t> g_builds{0};
// The innermost snapshot of this thread, if any.
thread_local ZOR_UninstallView::Snapshot* t_snapshot = nullptr;

struct Package {
    std::string name, version, maintainer, arch, status;
};

std::vector<Package> ParseStatus(const std::string& text) {
    std::vector<Package> packages;
    Package cur;
    // Ends one paragraph of the status file. Extra blank lines do no harm, since a paragraph
    // without a package name is dropped.
    auto flush = [&]() {
        if (!cur.name.empty()) {
            std::vector<std::string> st = ZOR_SplitWords(cur.status);
            // The third word is the actual state: "install ok installed" is kept, while "deinstall
            // ok config-files", a removed package whose configuration remains, is not.
            if (st.size() == 3 && st[2] == "installed") packages.push_back(cur);
        }
        cur = Package();
    };
    for (const std::string& line : ZOR_SplitLines(text)) {
        if (ZOR_TrimText(line).empty()) {
            flush();
            continue;
        }
        // The line is not blank, so its first character exists. Continuation text may hold a colon
        // and must not be taken for a field.
        if (line[0] == ' ' || line[0] == '\t') continue;  // continues a field the view does not show
        // Only the first colon separates, so a version with an epoch such as "1:2.3-1" stays
        // whole.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string field = line.substr(0, colon), value = ZOR_TrimText(line.substr(colon + 1));
        std::string* target = nullptr;
        if (field == "Package") target = &cur.name;
        else if (field == "Version") target = &cur.version;
        else if (field == "Maintainer") target = &cur.maintainer;
        else if (field == "Architecture") target = &cur.arch;
        else if (field == "Status") target = &cur.status;
        if (target) *target = value;
    }
    // The last paragraph need not be followed by a blank line.
    flush();
    return packages;
}

void AddString(tagZOR_REG_KEY_DATA* key, const char* name, const std::string& text) {
    tagZOR_REG_VALUE v;
    v.name = name;
    v.type = ZOR_REG_SZ;
    v.data.assign(text.begin(), text.end());
    // The terminating zero is part of the stored data: "abc" takes four elements.
    v.data.push_back(0);
    key->values.push_back(std::move(v));
}

// A package's own date: the mtime of the list of its files that dpkg writes
// when it installs or upgrades it ("<name>:<arch>.list" for a package of
// several architectures); the status file's when it has none.
time_t PackageDate(const Package& p, time_t statusDate) {
    std::string info = ZOR_HostPath("var/lib/dpkg/info");
    struct stat st {};
    if (!p.arch.empty() && stat(ZOR_JoinPath(info, p.name + ":" + p.arch + ".list").c_str(), &st) == 0)
        return st.st_mtime;
    if (stat(ZOR_JoinPath(info, p.name + ".list").c_str(), &st) == 0) return st.st_mtime;
    return statusDate;
}

// The view key with every package subkey and its values.
tagZOR_REG_KEY_DATA BuildView() {
    g_builds.fetch_add(1, std::memory_order_relaxed);
    tagZOR_REG_KEY_DATA view;
    std::string path = ZOR_UninstallView::GetStatusPath();
    struct stat st {};
    // Without a status file the view stays empty, which is a valid result and not an error.
    if (stat(path.c_str(), &st) != 0) return view;
    view.lastWrite = st.st_mtime;
    std::string text;
    if (!ZOR_ReadTextFile(path, &text)) return view;
    std::vector<Package> packages = ParseStatus(text);
    // Names are counted before any key is made, because the first of two namesakes needs its
    // architecture as well: libc6 for amd64 and i386 gives "libc6:amd64" and "libc6:i386", a
    // single one just "libc6".
    std::map<std::string, int> seen;
    for (const auto& p : packages) ++seen[p.name];
    std::vector<std::pair<std::string, tagZOR_REG_KEY_DATA>> keys;
    for (const auto& p : packages) {
        // A package installed for several architectures gets one key per architecture.
        std::string keyName = seen[p.name] > 1 && !p.arch.empty() ? p.name + ":" + p.arch : p.name;
        tagZOR_REG_KEY_DATA key;
        key.lastWrite = PackageDate(p, st.st_mtime);
        AddString(&key, "DisplayName", p.version.empty() ? p.name : p.name + " " + p.version);
        if (!p.version.empty()) AddString(&key, "DisplayVersion", p.version);
        if (!p.maintainer.empty()) AddString(&key, "Publisher", p.maintainer);
        AddString(&key, "UninstallString", "apt-get remove " + p.name);
        keys.emplace_back(keyName, std::move(key));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return ZOR_RegNameLess(a.first, b.first); });
    // subkeys and subkeyData are filled in step, so one index fits both; Read relies on that. The
    // name and time are taken before the data is moved away.
    for (auto& k : keys) {
        view.subkeys.push_back({k.first, k.second.lastWrite});
        view.subkeyData.push_back(std::move(k.second));
    }
    return view;
}

}  // namespace

std::string ZOR_UninstallView::GetStatusPath() { return ZOR_HostPath("var/lib/dpkg/status"); }

size_t ZOR_UninstallView::MatchPrefix(uint32_t root, const std::vector<std::string>& parts) {
    if (root != ZOR_HKLM) return 0;
    std::vector<std::string> prefix = ZOR_SplitRegPath(kKeyPath);
    if (parts.size() < prefix.size()) return 0;
    // Whole components are compared, so a key whose name merely begins like the last component
    // does not match.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!ZOR_RegNameEqual(parts[i], prefix[i])) return 0;
    return prefix.size();
}

// m_outer takes the previous pointer before the body replaces it.
ZOR_UninstallView::Snapshot::Snapshot() : m_outer(t_snapshot) { t_snapshot = this; }

ZOR_UninstallView::Snapshot::~Snapshot() { t_snapshot = m_outer; }

uint64_t ZOR_UninstallView::GetBuildCount() { return g_builds.load(std::memory_order_relaxed); }

uint32_t ZOR_UninstallView::Read(const std::vector<std::string>& rest, std::vector<std::string>* realNames,
                                 tagZOR_REG_KEY_DATA* data) {
    // The view is one level deep: a package key has no subkeys.
    if (rest.size() > 1) return ZOR_REG_NOT_FOUND;
    Snapshot* shared = t_snapshot;
    while (shared && shared->m_outer) shared = shared->m_outer;
    tagZOR_REG_KEY_DATA own;
    // The flag is set even when the view came out empty, so a missing database is not looked for
    // again while the snapshot lives.
    if (shared && !shared->m_built) {
        shared->m_view = BuildView();
        shared->m_built = true;
    }
    if (!shared) own = BuildView();
    tagZOR_REG_KEY_DATA& view = shared ? shared->m_view : own;
    // A snapshot's view is copied out; a view of this read alone is handed over.
    auto give = [&](tagZOR_REG_KEY_DATA& key) {
        if (!data) return;
        // Moving out of the shared view would leave it empty for the next read of the snapshot.
        if (shared) *data = key;
        else *data = std::move(key);
    };
    if (realNames) realNames->clear();
    if (rest.empty()) {
        give(view);
        return ZOR_REG_OK;
    }
    // Subkeys are sorted without case first: the first of the names equal without case.
    auto it = std::lower_bound(view.subkeys.begin(), view.subkeys.end(), rest[0],
                               [](const tagZOR_REG_SUBKEY& key, const std::string& name) {
                                   return strcasecmp(key.name.c_str(), name.c_str()) < 0;
                               });
    // lower_bound only gives the place where the name would stand, so equality is checked here.
    // The search uses strcasecmp and therefore needs the order of ZOR_RegNameLess to agree with
    // it. When nothing matches, realNames is empty and data is untouched.
    if (it == view.subkeys.end() || !ZOR_RegNameEqual(it->name, rest[0])) return ZOR_REG_NOT_FOUND;
    if (realNames) realNames->push_back(it->name);
    give(view.subkeyData[size_t(it - view.subkeys.begin())]);
    return ZOR_REG_OK;
}
