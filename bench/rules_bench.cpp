// Search-rule benchmark: builds a tree of 20,000 files in a temporary folder,
// evaluates a rule tree (name, size, date, text) over it on one thread and
// compares with find using the same predicates and with grep -lF for the text
// rule alone. Prints the times and the ratios (best of three warm runs).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "core/ZOR_DateTime.h"
#include "formats/ZOR_XmlFile.h"
#include "formats/ZOR_XmlParser.h"
#include "os/ZOR_Path.h"
#include "rules/ZOR_SearchRuleFactory.h"
#include "rules/ZOR_SearchRuleList.h"
#include "scan/ZOR_FileTask.h"

namespace {

using Clock = std::chrono::steady_clock;

// 100 folders of 200 files make the 20,000 files. BuildTree picks the extension from f % 4, so a
// folder holds 50 files of each extension, and half the tree ends in .log or .LOG.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 200;
// The filler is only lower-case letters and spaces, so this text can't turn up by chance. It also
// goes unescaped into the rule XML and into single-quoted shell commands: keep it free of quotes,
// & and <.
const char* const kNeedle = "NEEDLE-7f3a";

// Takes the fastest of three runs, so a slow first run on cold caches drops out. The callers'
// lambdas overwrite their match counts each time, which leaves the counts of the last run.
double Best(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Files of 200 bytes to 64 KB of text; one in twenty holds the needle.
void BuildTree(const std::string& root) {
    // The fixed seed gives the same names, sizes and needle positions on every run, so times from
    // different runs compare the same work.
    std::mt19937 random(42);
    const char* const exts[] = {"log", "txt", "dat", "LOG"};
    std::string filler;
    // Each pass appends a letter, then a space after every ninth letter or else a NUL that the
    // next statement strips. 70,000 letters and 7,777 spaces remain.
    for (int i = 0; i < 70000; ++i) filler += char('a' + (random() % 26)), filler += (i % 9 == 8) ? ' ' : '\0';
    filler.erase(std::remove(filler.begin(), filler.end(), '\0'), filler.end());
    for (int d = 0; d < kFolders; ++d) {
        std::string dir = root + "/dir" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            size_t size = 200 + random() % 65000;
            // The largest offset (999) plus the largest size (65,199) is 66,198, below the 77,777
            // characters of filler, so substr never cuts a file short.
            std::string content = filler.substr(random() % 1000, size);
            // Overwrites 11 characters in place, so the file keeps its size. The needle starts at
            // size - 21 at the latest and so fits whole; the smallest size, 200, keeps the modulus
            // positive.
            if (random() % 20 == 0) content.replace(random() % (content.size() - 20), strlen(kNeedle), kNeedle);
            std::ofstream(dir + "/file" + std::to_string(f) + "." + exts[f % 4], std::ios::binary) << content;
        }
    }
}

// Parses the XML, imports its root element into a new rule list and initialises that list. A
// failure at any step gives nullptr, which main checks before it scans.
std::unique_ptr<ZOR_SearchRuleList> Rules(const std::string& xml) {
    ZOR_XmlParser parser(1, 1);
    ZOR_XmlFile file;
    ZOR_XmlElement* root = nullptr;
    if (!parser.LoadXmlData(xml.data(), xml.size(), &file) || !file.GetRootElement(&root)) return nullptr;
    ZOR_SearchRuleFactory factory(0);
    auto list = std::make_unique<ZOR_SearchRuleList>();
    if (!list->ImportXml(root, &factory) || !list->Init(nullptr, nullptr, nullptr)) return nullptr;
    return list;
}

// The facts the rules ask for, read as a scanner reads them: one stat
// relative to the open folder, links not followed.
bool FillTask(ZOR_FileTask& task, int dirFd, const std::string& dir, const char* name, uint32_t flags) {
    // One task serves the whole scan, so what the previous file left in it has to go first.
    task.Reset(1);
    std::string path = dir + "/" + name;
    task.SetFullName(path.c_str());
    task.SetFileName(name);
    task.SetDirName(dir.c_str());
    task.ExtractFileExtension();
    // Rules that ask for no file facts are spared the stat; the names set above are enough. Any
    // nonzero flag fills both size and date.
    if (!flags) return true;
    struct stat st;
    // A file that vanished or was replaced since readdir returned it gives false, and Scan leaves
    // it uncounted.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    task.SetSize(uint64_t(st.st_size));
    tagZOR_DATE_TIME modified;
    ZOR_TimeToDateTime(st.st_mtime, &modified);
    task.SetModificationDate(&modified);
    return true;
}

// Walks the tree (readdir, links not followed), fills one task per regular
// file and counts the files that match.
size_t Scan(const std::string& dir, ZOR_SearchRuleList& rules, uint32_t flags, ZOR_FileTask& task) {
    size_t matched = 0;
    DIR* d = opendir(dir.c_str());
    // A folder that can't be opened counts as no matches; the loss would show only in main's
    // comparison of the counts.
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type == DT_DIR) {
            // The nested call can share the task because it is refilled for each file and holds
            // nothing needed across the recursion. This folder's handle stays open meanwhile, one
            // per level.
            matched += Scan(dir + "/" + name, rules, flags, task);
        } else if (e->d_type == DT_REG && FillTask(task, dirfd(d), dir, e->d_name, flags) &&
                   rules.Evaluate(&task, nullptr)) {
            ++matched;
        }
    }
    closedir(d);
    return matched;
}

// Asks the rules once which facts they need, then walks with those flags, so the question isn't
// repeated for each file.
size_t Scan(const std::string& root, ZOR_SearchRuleList& rules, ZOR_FileTask& task) {
    uint32_t flags = 0;
    rules.GetFileInfoFlags(&flags);
    return Scan(root, rules, flags, task);
}

// Counts the paths a command prints, one to a line. It reads to the end and pclose waits for the
// exit, so a time taken around it covers the whole command. A command that can't be started counts
// as 0.
size_t CountLines(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    size_t lines = 0;
    for (int c; (c = fgetc(p)) != EOF;)
        if (c == '\n') ++lines;
    pclose(p);
    return lines;
}

}  // namespace

int main() {
    std::string root;
    if (!ZOR_MakeTempDir("korvell-rules-bench-", root)) return 1;
    printf("building %d files under %s\n", kFolders * kFilesPerFolder, root.c_str());
    BuildTree(root);
    ZOR_FileTask task(1);

    // Mirrors the find command below: EW with -iname, GT 1024 with -size +1024c, the date with
    // -newermt. A file of exactly 1,024 bytes fails both size tests.
    auto tree = Rules(std::string("<rules><name op='EW'>.log</name><size op='GT'>Bytes(1024)</size>"
                                  "<mdate op='GE'>2000-01-01</mdate><text>") +
                      kNeedle + "</text></rules>");
    auto text = Rules(std::string("<rules><text>") + kNeedle + "</text></rules>");
    // Every size is at least 0, so this rule rejects nothing and its time is that of the walk and
    // the facts without a text search.
    auto size = Rules("<rules><size op='GE'>Bytes(0)</size></rules>");
    if (!tree || !text || !size) return 1;

    size_t treeMatches = 0, textMatches = 0, findMatches = 0, grepMatches = 0;
    double treeTime = Best([&] { treeMatches = Scan(root, *tree, task); });
    double findTime = Best([&] {
        // The + packs many paths into each grep call, so find isn't charged a new process per
        // file.
        findMatches = CountLines("find '" + root +
                                 "' -type f -iname '*.log' -size +1024c -newermt 2000-01-01 "
                                 "-exec grep -lF '" +
                                 kNeedle + "' {} +");
    });
    double textTime = Best([&] { textMatches = Scan(root, *text, task); });
    size_t walked = 0;
    double walkTime = Best([&] { walked = Scan(root, *size, task); });
    double grepTime =
        Best([&] { grepMatches = CountLines("grep -rlF '" + std::string(kNeedle) + "' '" + root + "'"); });

    printf("rule tree (name, size, date, text): %.3f s, %zu files\n", treeTime, treeMatches);
    // A ratio above 1 means the rules were slower: 0.30 s against 0.20 s prints 1.50.
    printf("find with the same predicates:      %.3f s, %zu files  ratio %.2f\n", findTime, findMatches,
           treeTime / findTime);
    printf("text rule alone:                    %.3f s, %zu files\n", textTime, textMatches);
    printf("(of it the walk and facts alone:     %.3f s, %zu files)\n", walkTime, walked);
    printf("grep -rlF:                          %.3f s, %zu files  ratio %.2f\n", grepTime, grepMatches,
           textTime / grepTime);
    ZOR_DeleteTree(root);
    // The ratios mean something only when both sides found the same number of files, so a
    // difference in either pair exits with 2; failed preparation exits with 1.
    return treeMatches == findMatches && textMatches == grepMatches ? 0 : 2;
}
