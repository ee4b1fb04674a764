/*
 * Builds service records from the unit files on disk, without asking the running manager. Read
 * walks the unit folders from highest to lowest precedence and, for each unit it accepts, passes
 * the main text followed by the texts from ReadDropIns to ParseUnitFiles, where later texts
 * override or extend earlier ones. Links in ".wants" folders are gathered during the same walk but
 * applied after it, since a link may be met before or after its unit. Folder and file paths stay
 * relative to the host root and are joined with it only for disk access.
 */
#include "host/ZOR_SystemdUnits.h"
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include "host/ZOR_HostFile.h"
#include "os/ZOR_DirList.h"
#include "os/ZOR_Path.h"

namespace {

constexpr const char* kSuffix = ".service";

bool IsServiceName(const std::string& name) {
    size_t n = name.size(), s = strlen(kSuffix);
    if (n <= s || name.compare(n - s, s, kSuffix) != 0) return false;
    return name.compare(n - s - 1, 1, "@") != 0;  // "foo@.service" is a template
}

// A unit linked to /dev/null is masked.
bool IsMaskLink(const std::string& path) {
    // readlink adds no terminating zero and cuts a long target to the buffer, so the count
    // decides: "/dev/null" is exactly 9 bytes. For a plain file or a missing path it returns -1,
    // which gives false.
    char buf[64];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n == 9 && std::string(buf, size_t(n)) == "/dev/null";
}

void AppendWords(const std::string& value, std::vector<std::string>* list) {
    if (value.empty()) {
        list->clear();  // an empty assignment resets the list
        return;
    }
    // Repeated assignments add up: "Requires=a b" followed by "Requires=c" gives a, b, c.
    for (const std::string& w : ZOR_SplitWords(value)) list->push_back(w);
}

// Lines of a unit file with "\"-continued lines joined.
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> out;
    std::string pending;
    bool continued = false;
    for (const std::string& raw : ZOR_SplitLines(text)) {
        // The backslash is dropped and one blank takes the place of the line break: "A=x\"
        // followed by "   y" gives "A=x y".
        std::string line = continued ? pending + " " + ZOR_TrimText(raw) : raw;
        std::string trimmed = ZOR_TrimText(line);
        if (!continued && (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';')) continue;
        if (!trimmed.empty() && trimmed.back() == '\\') {
            pending = trimmed.substr(0, trimmed.size() - 1);
            continued = true;
            continue;
        }
        continued = false;
        out.push_back(trimmed);
    }
    // A text that ends on a continued line still yields what was gathered so far.
    if (continued) out.push_back(ZOR_TrimText(pending));
    return out;
}

}  // namespace

// The order is the precedence: Read and ReadDropIns both keep the first find, so moving an entry
// changes which file wins.
const std::vector<std::string>& ZOR_SystemdUnits::UnitFolders() {
    static const std::vector<std::string> folders = {"/etc/systemd/system", "/run/systemd/system",
                                                     "/lib/systemd/system"};
    return folders;
}

void ZOR_SystemdUnits::ParseUnitFiles(const std::vector<std::string>& texts, tagZOR_SERVICE_INFO* info) {
    // These outlive the loop over the texts, so that a drop-in can replace the user and extend or
    // reset the lists that the unit file began. Only the section starts anew with each text.
    std::string user;
    std::vector<std::string> exec, required, wants;
    for (const std::string& text : texts) {
        std::string section;  // every file starts outside any section
        for (const std::string& line : LogicalLines(text)) {
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            // Only the first "=" separates: "ExecStart=/bin/x --a=b" keeps "--a=b" in the value.
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = ZOR_TrimText(line.substr(0, eq)), value = ZOR_TrimText(line.substr(eq + 1));
            if (section == "Unit") {
                if (key == "Description") info->displayName = value;
                else if (key == "Requires") AppendWords(value, &required);
                else if (key == "Wants") AppendWords(value, &wants);
            } else if (section == "Service") {
                if (key == "ExecStart") {
                    // An empty ExecStart discards the commands so far. A drop-in replaces a
                    // command by "ExecStart=" followed by its own line; without the reset both
                    // would be listed.
                    if (value.empty()) exec.clear();
                    else exec.push_back(value);
                } else if (key == "User") {
                    // The last assignment wins, and an empty one leads back to "root" below.
                    user = value;
                }
            }
        }
    }
    // Whatever info held before is replaced. Several commands become one text, "a; b".
    info->binaryPath.clear();
    for (const std::string& e : exec) info->binaryPath += (info->binaryPath.empty() ? "" : "; ") + e;
    info->startName = user.empty() ? "root" : user;
    // Requires come before Wants; a unit named in both is listed twice.
    info->dependencies = required;
    info->dependencies.insert(info->dependencies.end(), wants.begin(), wants.end());
}

std::vector<std::string> ZOR_SystemdUnits::DropInFolderNames(const std::string& unitName) {
    std::vector<std::string> names = {unitName + ".d"};
    std::string prefix = unitName.substr(0, unitName.size() - strlen(kSuffix));
    // Each step drops the last dash-separated word: "a-b-c" -> "a-b-" -> "a-".
    for (;;) {
        // The trailing dash left by the previous step has to go first, or rfind would find it
        // again and the loop would never end. For "a-b-c" the prefix becomes "a-b-", then "a-b"
        // and "a-", then "a", which has no dash and stops.
        if (!prefix.empty() && prefix.back() == '-') prefix.pop_back();
        size_t dash = prefix.rfind('-');
        if (dash == std::string::npos || dash == 0) break;
        prefix.resize(dash + 1);
        names.push_back(prefix + kSuffix + ".d");
    }
    return names;
}

std::vector<std::string> ZOR_SystemdUnits::ReadDropIns(const std::string& hostRoot, const std::string& unitName) {
    std::vector<std::string> folders;
    // The unit folder is the outer loop, so precedence goes by folder first: a file in a
    // dashed-prefix folder under /etc hides one of the same name in the unit's own folder under
    // /run.
    for (const std::string& unitFolder : UnitFolders())
        for (const std::string& name : DropInFolderNames(unitName)) folders.push_back(unitFolder + "/" + name);
    // The drop-ins of every service come last: the most generic.
    for (const std::string& unitFolder : UnitFolders()) folders.push_back(unitFolder + "/service.d");

    // The map does two jobs: emplace keeps the first path for a name, and iteration gives the byte
    // order in which the texts apply, "10-a.conf" before "20-b.conf" whatever their folders.
    std::map<std::string, std::string> files;  // file name -> host path of the one that applies
    for (const std::string& folder : folders) {
        std::vector<tagZOR_DIR_ENTRY> entries;
        if (!ZOR_ListDirectory(ZOR_JoinPath(hostRoot, folder), entries)) continue;
        for (const auto& e : entries) {
            if (e.type != ZOR_ENTRY_FILE && e.type != ZOR_ENTRY_LINK) continue;
            // The size test leaves out a file called just ".conf".
            if (ZOR_GetFileExtension(e.name) != "conf" || e.name.size() <= 5) continue;
            files.emplace(e.name, folder + "/" + e.name);  // the first one found stays
        }
    }
    std::vector<std::string> texts;
    for (const auto& [name, hostPath] : files) {
        std::string target = hostPath, text;
        // Masking is judged only after the name has been claimed in the map, so a masked drop-in
        // still hides its namesakes in later folders. A link that cannot be resolved counts as
        // masked too; the empty text adds nothing when parsed.
        bool masked = IsMaskLink(ZOR_JoinPath(hostRoot, hostPath)) ||
                      !ZOR_ResolveHostLink(hostRoot, hostPath, &target) || target == "/dev/null";
        if (!masked) ZOR_ReadTextFile(ZOR_JoinPath(hostRoot, target), &text);
        texts.push_back(text);
    }
    return texts;
}

std::vector<tagZOR_SERVICE_INFO> ZOR_SystemdUnits::Read() {
    struct Unit {
        tagZOR_SERVICE_INFO info;
        bool masked = false;
        bool hasFile = false;  // a masked unit still takes its fields from a later folder
    };
    std::string root = ZOR_GetHostRoot();
    std::set<std::string> enabled;
    std::map<std::string, Unit> units;  // sorted by name

    for (const std::string& folder : UnitFolders()) {
        std::vector<tagZOR_DIR_ENTRY> entries;
        if (!ZOR_ListDirectory(ZOR_JoinPath(root, folder), entries)) continue;
        for (const auto& e : entries) {
            std::string hostPath = folder + "/" + e.name;
            // Only the names of the links matter, not where they point. Names of other unit kinds
            // do no harm, because the set is only asked about services.
            if (e.type == ZOR_ENTRY_DIR && ZOR_GetFileExtension(e.name) == "wants") {
                std::vector<tagZOR_DIR_ENTRY> links;
                if (ZOR_ListDirectory(ZOR_JoinPath(root, hostPath), links))
                    for (const auto& l : links) enabled.insert(l.name);
                continue;
            }
            if (!IsServiceName(e.name) || (e.type != ZOR_ENTRY_FILE && e.type != ZOR_ENTRY_LINK)) continue;
            auto found = units.find(e.name);
            if (found != units.end() && found->second.hasFile) continue;  // the first folder wins
            std::string target = hostPath;
            bool mask = e.type == ZOR_ENTRY_LINK && IsMaskLink(ZOR_JoinPath(root, hostPath));
            if (mask) target = "/dev/null";
            else if (e.type == ZOR_ENTRY_LINK && !ZOR_ResolveHostLink(root, hostPath, &target)) continue;  // broken
            if (target == "/dev/null") {
                // A mask counts only while the name is unknown: one in /lib cannot disable a unit
                // already read from /etc. The entry keeps hasFile false, so a later folder can
                // still supply the fields while masked stays set.
                if (found == units.end()) units[e.name].masked = true;
                continue;
            }
            // A link to a file of the same name elsewhere is the unit itself and is read;
            // "a.service" linked to "b.service" is skipped.
            if (e.type == ZOR_ENTRY_LINK && ZOR_GetFileName(target) != e.name) continue;  // an alias
            std::string text;
            // An unreadable file claims nothing, so a later folder may still provide the unit.
            if (!ZOR_ReadTextFile(ZOR_JoinPath(root, target), &text)) continue;
            Unit& unit = units[e.name];
            // The unit file's text has to come first, because ParseUnitFiles lets later texts
            // override.
            std::vector<std::string> texts = {text};
            for (std::string& dropIn : ReadDropIns(root, e.name)) texts.push_back(std::move(dropIn));
            ParseUnitFiles(texts, &unit.info);
            unit.hasFile = true;
        }
    }

    std::vector<tagZOR_SERVICE_INFO> services;
    for (auto& [name, unit] : units) {
        tagZOR_SERVICE_INFO& info = unit.info;
        info.name = name;
        // A masked unit for which no file was read never went through ParseUnitFiles, so its start
        // name is still empty here.
        if (info.startName.empty()) info.startName = "root";
        info.type = ZOR_SERVICE_OWN_PROCESS;
        info.state = ZOR_SERVICE_STOPPED;
        info.errorControl = ZOR_SERVICE_ERROR_NORMAL;
        // Masked outranks enabled: a masked unit that a ".wants" folder links is still reported as
        // disabled.
        info.startType = unit.masked ? ZOR_SERVICE_DISABLED
                                     : (enabled.count(name) ? ZOR_SERVICE_AUTO_START : ZOR_SERVICE_DEMAND_START);
        services.push_back(std::move(info));
    }
    return services;
}
