// "korvell -test" against a real korvelld -console on 127.0.0.1: every test
// alone, the whole table in one pass, two passes, the driver's options, and each test
// failing when the server answers wrongly (through a go-between that edits
// one reply) or when its files or registry keys change behind its back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "command/ZOR_Message.h"
#include "config/ZOR_ConfigObj.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_Registry.h"
#include "hostroot/ScopedEnv.h"
#include "hostroot/TestFiles.h"
#include "os/ZOR_Path.h"
#include "programs/CommandProxy.h"
#include "programs/KorvellClientSandbox.h"
#include "programs/KorvelldProcess.h"

namespace fs = std::filesystem;

namespace {

// Compares what the client's self tests print, return and leave behind with kTable, which holds
// their names and success messages. The fixture fills a host root for the server; each test then
// starts the server and runs the client through Run, or through RunStopped when a signal has to
// interrupt it. Wrong answers come from rules set in a CommandProxy between the two programs,
// unexpected host changes from a BackgroundChanger thread. Leftovers are looked for in the
// temporary folder and, through StoreKeys, in the registry store, both shared by the client, the
// server and this process.
struct SelfTestEntry {
    const char* Name;
    const char* Message;
};

// The order is that of a pass, and several tests pick entries by index, such as 0, 3, 4 and 10, so
// inserting a row shifts them. Only the uses of 4 and 10 as single entries assert the name they
// expect.
const SelfTestEntry kTable[] = {
    {"Clear All", "Delete All: Periodic Jobs, Monitors, Actions"},
    {"Test Monitors Management", "FIM DVR REG SFT "},
    {"Test Periodic Jobs Management", "Add Get Set Verify Monitors "},
    {"Test Actions Management", "Add Setup Verify Delete"},
    {"Test Default Configuration", "Clear All, Learn, Verify, Check Report"},
    {"Test File Integrity Monitor 1", "Modify files without changing the file size."},
    {"Test File Integrity Monitor 2", "Modify files and change file size."},
    {"Test File Integrity Monitor 3", "Create zero-length files and modify files."},
    {"Test File Integrity Monitor 4", "Modify files to zero-length files."},
    {"Test File Integrity Monitor 5", "Modify file attributes."},
    {"Test File Integrity Monitor 6", "Modify file creation date."},
    {"Test File Integrity Monitor 7", "Modify file modification date."},
    {"Test File Integrity Monitor 8", "Delete files."},
    {"Test File Integrity Monitor 9", "Create new files."},
    {"Test Registry Database 1", "Modify REG_DWORD registry values."},
    {"Test Registry Database 2", "Modify REG_SZ registry values."},
    {"Test Registry Database 3", "Modify REG_MULTI_SZ registry values."},
    {"Test Registry Database 4", "Modify REG_BINARY registry values."},
    {"Test Registry Database 5", "Delete REG_DWORD values."},
    {"Test Registry Database 6", "Add REG_DWORD values."},
};

constexpr int kLongRunMs = 300000;
// Follows the three-digit pass number, hence the leading space. Its absence from the output shows
// that no pass was started, as when one test is run by name.
constexpr const char* kPassLine = " -----------------------------------------";
constexpr const char* kTestKey = "SOFTWARE\\Quorvane\\KorvellRegTest";
// Has to be a key that a default monitor watches, or changes to it would not show up in the
// default configuration test.
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Words to put before a program: setpriv switches to nobody, without supplementary groups, and
// runs what follows "--". The names must stand for the ids that GiveFoldersToNobody uses.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                            "--"};

// The line of one test run alone, and of test n in a pass.
std::string AloneLine(const std::string& name, const std::string& rest) {
    char line[512];
    // The name is padded to 32 characters, so "Clear All" is followed by 23 spaces and then " ...
    // ". With an empty rest the line stops there, which EachTestFailsOnAWrongAnswer uses as the
    // start of a pattern.
    snprintf(line, sizeof line, "%-32s ... %s", name.c_str(), rest.c_str());
    return line;
}
std::string PassLine(unsigned n, const std::string& name, const std::string& rest) {
    char line[512];
    // "%.3u" fills with zeros, so test 1 is "001". The name column is 30 wide here, against 32 for
    // a test run alone.
    snprintf(line, sizeof line, "%.3u %-30s ... %s", n, name.c_str(), rest.c_str());
    return line;
}
std::string PassHeader(unsigned pass) {
    char line[64];
    snprintf(line, sizeof line, "%.3u%s", pass, kPassLine);
    return line;
}
std::string Ok(const SelfTestEntry& entry) { return std::string("Ok --> ") + entry.Message; }

// regex_match wants the whole line, so a pattern has to cover it from the first to the last
// character.
bool HasLineMatching(const KorvellCliResult& result, const std::string& pattern) {
    std::regex re(pattern);
    for (const std::string& line : result.Lines())
        if (std::regex_match(line, re)) return true;
    return false;
}

// Puts a backslash before each character with a meaning in a regex, "$&" being the matched
// character: "a.inf" becomes "a\.inf". Needed for the dots of test lines and paths and for the
// backslashes of registry keys.
std::string Escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Runs body every 20 ms on a thread of its own until the object goes.
class BackgroundChanger {
public:
    // The thread starts inside the constructor. Rounds count from 1, which gives body a new number
    // to write each time.
    explicit BackgroundChanger(std::function<void(unsigned)> body)
        : m_thread([this, body = std::move(body)] {
              for (unsigned round = 1; !m_stop; ++round) {
                  body(round);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    // Waits for the round in progress, so body and what it captured are no longer in use once the
    // destructor returns.
    ~BackgroundChanger() {
        m_stop = true;
        m_thread.join();
    }
    BackgroundChanger(const BackgroundChanger&) = delete;
    BackgroundChanger& operator=(const BackgroundChanger&) = delete;

private:
    // Must stay above m_thread: members are initialized in this order, and the thread reads m_stop
    // as soon as it starts.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sets the value "Intruder" of the HKLM key, when it exists, to the round.
std::function<void(unsigned)> SetIntruder(const char* path) {
    // Keeps the pointer, not a copy, so the text behind path must outlive the function. Opening
    // instead of creating means that a key the test has removed is not brought back, and that
    // rounds before the key exists do nothing. Each round writes another number, so the value soon
    // differs from the one learned.
    return [path](unsigned round) {
        ZOR_Registry key;
        if (key.Open(ZOR_HKLM, path) == ZOR_REG_OK) key.SetValue("Intruder", ZOR_REG_DWORD, &round, sizeof round);
    };
}

// Reply edits of the go-between.
void SetReplyNumber(ZOR_Message* reply, const char* field, uint32_t value) {
    ZOR_Field* f = nullptr;
    if (reply->GetBody()->GetFieldByName(field, &f) && f) f->SetValue(std::to_string(value).c_str());
}
uint32_t ReplyNumber(ZOR_Message* reply, const char* field) {
    uint32_t value = 0;
    reply->GetBody()->GetField(field, &value);
    return value;
}
// The job report's changes in reverse order.
void ReverseReportChanges(const ZOR_Message&, ZOR_Message* reply) {
    ZOR_ConfigObj* report = nullptr;
    ZOR_ConfigObj* list = nullptr;
    if (!reply->GetBody()->GetField("ReportObj", &report) || !report || !report->GetField("ChangeList", &list) || !list)
        return;
    std::vector<ZOR_Field*> items;
    while (ZOR_Field* head = list->GetFieldList()->GetHead()) items.push_back(list->RemoveField(head->GetName()));
    std::reverse(items.begin(), items.end());
    for (size_t k = 0; k < items.size(); ++k) {
        // The fields are named by position, so they are renamed as well. With five changes "0" to
        // "4", the last one becomes "0" and is read first.
        items[k]->SetName(std::to_string(k).c_str());
        list->AddField(items[k]);
    }
}

// The first change of the job report shows its learned value as a bare number.
void NumericExpectedValue(const ZOR_Message&, ZOR_Message* reply) {
    ZOR_ConfigObj* report = nullptr;
    ZOR_ConfigObj* list = nullptr;
    if (!reply->GetBody()->GetField("ReportObj", &report) || !report || !report->GetField("ChangeList", &list) || !list)
        return;
    ZOR_Field* first = list->GetFieldList()->GetHead();
    ZOR_Field* value = nullptr;
    if (first && first->GetFieldByName("ExpectedValue", &value) && value) value->SetValue("440402048");
}

class SelfTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Prepared());
        // The client gets the same host root and temporary folder as the server, so the registry
        // keys and files it creates are those the server looks at and those the checks here search
        // for.
        ASSERT_TRUE(m_client.Prepare({{"KORVELL_HOST_ROOT", m_server.HostRoot()}, {"TMPDIR", TempDir()}}));
        fs::create_directories(TempDir());
        PrepareSystemFolders();
    }

    // A few files in each system folder of the server's host root, which the
    // default file monitor reads instead of the machine's own.
    void PrepareSystemFolders() {
        const std::string host = m_server.HostRoot();
        // usr/bin and usr/sbin are not created here and must already be there, since the streams
        // below create no folders.
        for (const char* sub : {"etc/ssh", "usr/lib/x86_64-linux-gnu"}) fs::create_directories(host + "/" + sub);
        std::ofstream(host + "/etc/hostname") << "testhost\n";
        std::ofstream(host + "/etc/ssh/sshd_config") << "Port 22\n";
        std::ofstream(host + "/usr/lib/x86_64-linux-gnu/libc.so.6") << "elf";
        std::ofstream(host + "/usr/bin/tool") << "#!/bin/sh\n";
        std::ofstream(host + "/usr/sbin/daemond") << "binary";
        fs::permissions(host + "/usr/bin/tool", fs::perms::owner_exec, fs::perm_options::add);
    }

    // The keys below HKLM "SOFTWARE" of the server's registry store, each as "path" or "path=value".
    std::vector<std::string> StoreKeys() {
        // ZOR_Registry takes its store from this variable, so it has to be set in this process
        // while the walk runs.
        ScopedEnv hostRoot("KORVELL_HOST_ROOT", m_server.HostRoot().c_str());
        std::vector<std::string> keys;
        // A std::function, as the lambda has to call itself by name. It lists a key, its value
        // names, then each subkey in depth: "SOFTWARE", "SOFTWARE\Quorvane",
        // "SOFTWARE\Quorvane\Other", "SOFTWARE\Quorvane\Other=Kept". When SOFTWARE cannot be
        // opened the result is empty, which the tests take as nothing left behind.
        std::function<void(const std::string&)> walk = [&](const std::string& path) {
            ZOR_Registry key;
            if (key.Open(ZOR_HKLM, path.c_str()) != ZOR_REG_OK) return;
            keys.push_back(path);
            tagZOR_REG_VALUE value;
            for (uint32_t i = 0; key.EnumValue(i, &value) == ZOR_REG_OK; ++i) keys.push_back(path + "=" + value.name);
            std::string sub;
            std::vector<std::string> subs;
            for (uint32_t i = 0; key.EnumKey(i, &sub, nullptr) == ZOR_REG_OK; ++i) subs.push_back(path + "\\" + sub);
            for (const std::string& s : subs) walk(s);
        };
        walk("SOFTWARE");
        return keys;
    }

    void StartServer(const std::vector<std::string>& prefix = {}) {
        KorvelldProcess::Options options;
        options.prefix = prefix;
        options.env = {{"TMPDIR", TempDir()}};
        ASSERT_TRUE(m_server.Start(options)) << m_server.Log();
    }

    std::string TempDir() const { return m_server.File("tmp"); }

    // One client run against port (the server's when 0), through the prefix.
    KorvellCliResult Run(std::vector<std::string> args, uint16_t port = 0, int timeoutMs = kLongRunMs,
                         const std::vector<std::string>& prefix = {}) {
        args.insert(args.end(), {"-port", std::to_string(port ? port : m_server.ControlPort())});
        std::vector<std::string> words = prefix;
        std::string program = m_client.Program();
        // With a prefix, its first word becomes the program and the client's path follows the
        // rest: setpriv gets its options and "--", then the client, then args.
        if (!words.empty()) {
            program = words.front();
            words.erase(words.begin());
            words.push_back(m_client.Program());
        }
        words.insert(words.end(), args.begin(), args.end());
        KorvellCliRun cli(program, m_client.Environment());
        return cli.Run(words, "", timeoutMs);
    }

    // Nothing of the file tests is left in the temporary folder.
    void ExpectTempDirEmpty() {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(TempDir())) left.push_back(entry.path().string());
        // front() is evaluated only when the check fails, and then left has an entry.
        EXPECT_TRUE(left.empty()) << left.front();
    }

    // Every folder of the server and the client belongs to nobody.
    void GiveFoldersToNobody() {
        const uid_t nobody = 65534;
        const gid_t nogroup = 65534;
        const std::string top = ZOR_GetDirName(ZOR_GetDirName(m_server.Program()));
        // lchown changes a symbolic link itself, not the file it points to, which may lie outside
        // these folders. The call needs root, and it covers only what exists now: files that root
        // creates later do not belong to nobody.
        ASSERT_EQ(lchown(top.c_str(), nobody, nogroup), 0);
        for (const auto& entry : fs::recursive_directory_iterator(top))
            ASSERT_EQ(lchown(entry.path().c_str(), nobody, nogroup), 0) << entry.path();
    }

    // Starts one client run and, once ready() holds, sends it sig. The run's
    // wait status (-1 when it did not end in time: then it is killed) and output.
    int RunStopped(const std::vector<std::string>& args, const std::function<bool()>& ready, int sig,
                   std::string* output) {
        // posix_spawn below hands over this process's environ, so the client's variables are set
        // here and must stay set until it has been called.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [name, value] : m_client.Environment())
            env.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
        std::vector<std::string> words = {m_client.Program()};
        words.insert(words.end(), args.begin(), args.end());
        words.insert(words.end(), {"-port", std::to_string(m_server.ControlPort())});
        std::vector<char*> argv;
        // The pointers lead into words, so words must not change before the spawn.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const std::string log = m_server.File("stopped-client.log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // The output goes to a file, so the client cannot block on a full pipe while this method
        // only polls. Descriptor 2 is copied from 1 after this step, as the order decides where
        // errors end up.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        // WNOHANG makes waitpid return 0 while the client runs. Once it has returned pid, the
        // status has been collected and cannot be asked for again, so done keeps both loops from
        // trying.
        auto ended = [&](int* status) { return waitpid(pid, status, WNOHANG) == pid; };
        int status = -1;
        bool done = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits up to 60 seconds for the moment to interrupt, or until the client ends by itself.
        // When the time runs out the signal is sent all the same.
        while (!done && !ready() && std::chrono::steady_clock::now() < until) {
            done = ended(&status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the client has been waited for, its pid may belong to another process and must not
        // be signalled.
        if (!done) kill(pid, sig);
        until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until) {
            done = ended(&status);
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Still running about 20 seconds after the signal: it is killed and waited for, so no
        // process stays behind. The result is -1, as the status of the SIGKILL would look like an
        // end by signal.
        if (!done) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = -1;
        }
        *output = ReadFile(log);
        return status;
    }

    // The first test folder the file tests made ("korvell.XXXXXX"), or "".
    std::string TestFolder() const {
        std::error_code ec;
        // With ec, a folder that cannot be opened gives no entries instead of an exception; this
        // also runs on BackgroundChanger's thread, where an uncaught exception would end the whole
        // program. rfind from 0 tests for the prefix only.
        for (const auto& entry : fs::directory_iterator(TempDir(), ec))
            if (entry.path().filename().string().rfind("korvell.", 0) == 0) return entry.path().string();
        return "";
    }

    KorvelldProcess m_server;
    KorvellClientSandbox m_client{&m_server};
};

}  // namespace

TEST_F(SelfTestTest, EveryTestPassesAlone) {
    StartServer();
    for (const SelfTestEntry& entry : kTable) {
        SCOPED_TRACE(entry.Name);
        KorvellCliResult result = Run({"-test", entry.Name});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.MissingLine({AloneLine(entry.Name, Ok(entry))}), "") << result.output;
        EXPECT_FALSE(result.Contains(kPassLine)) << result.output;
        ExpectTempDirEmpty();
    }
}

// The pass lines of a second pass, the pause between passes and the date
// tests' pause: two passes of the first test and one date test.
TEST_F(SelfTestTest, TwoPassesWithThePausesBetween) {
    StartServer();
    const SelfTestEntry& clear = kTable[0];
    const SelfTestEntry& date = kTable[10];
    ASSERT_EQ(std::string(date.Name), "Test File Integrity Monitor 6");
    auto started = std::chrono::steady_clock::now();
    // The first entry runs in each pass whatever the start test is, so a pass consists of Clear
    // All as 001 and the date test as 002.
    KorvellCliResult result = Run({"-test", "-start_test", date.Name, "-stop_test", date.Name, "-i", "2"});
    // Whole seconds, rounded down. The limit below is 2 + 2 * 3 = 8, for one pause between passes
    // and 3 seconds in each of two date tests, so 7.9 seconds would count as 7 and fail.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> expected;
    for (unsigned pass = 1; pass <= 2; ++pass)
        expected.insert(expected.end(), {PassHeader(pass), "", PassLine(1, clear.Name, Ok(clear)),
                                         PassLine(2, date.Name, Ok(date)), ""});
    EXPECT_EQ(result.MissingLine(expected), "") << result.output;
    EXPECT_FALSE(result.Contains("Error")) << result.output;
    // The pause of 2000 ms between the passes, and the date test's pause in each.
    EXPECT_GE(seconds.count(), 2 + 2 * 3);
    ExpectTempDirEmpty();
    EXPECT_EQ(StoreKeys(), std::vector<std::string>{});
}

TEST_F(SelfTestTest, RegistryTestsRemoveTheKeysTheyCreated) {
    StartServer();
    struct Case {
        const char* title;
        std::vector<std::string> before;  // keys of the store before the run, with a value "Kept" each
        std::vector<std::string> after;
    };
    // A run removes the test key and the parents it had to create, but not parents that existed
    // before. From an empty store SOFTWARE and Quorvane go as well; in the last case they were
    // there along with the old test key, so they stay.
    const std::vector<Case> cases = {
        {"an empty store", {}, {}},
        {"what others keep beside the test key stays",
         {"SOFTWARE\\Quorvane\\Other"},
         {"SOFTWARE", "SOFTWARE\\Quorvane", "SOFTWARE\\Quorvane\\Other", "SOFTWARE\\Quorvane\\Other=Kept"}},
        {"a test key left by an earlier run goes",
         {"SOFTWARE\\Quorvane\\KorvellRegTest"},
         {"SOFTWARE", "SOFTWARE\\Quorvane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        {
            ScopedEnv hostRoot("KORVELL_HOST_ROOT", m_server.HostRoot().c_str());
            // Each case starts from an empty store. The two tests of the inner loop then share it,
            // the second running on what the first left.
            fs::remove_all(m_server.HostRoot() + "/var/lib/korvell/registry");
            for (const std::string& path : c.before) {
                ZOR_Registry key;
                ASSERT_EQ(key.Create(ZOR_HKLM, path.c_str()), ZOR_REG_OK);
                uint32_t one = 1;
                ASSERT_EQ(key.SetValue("Kept", ZOR_REG_DWORD, &one, sizeof one), ZOR_REG_OK);
            }
        }
        for (const char* test : {"Test Registry Database 1", "Test Registry Database 6"}) {
            KorvellCliResult result = Run({"-test", test});
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_EQ(StoreKeys(), c.after) << test;
        }
    }
    // A failed test removes them too.
    CommandProxy proxy(m_server.ControlPort());
    ASSERT_NE(proxy.Port(), 0);
    proxy.SetRule("GetJobReportPart", ReverseReportChanges);
    // The last case leaves SOFTWARE and SOFTWARE\Quorvane in the store. A run would keep them, and
    // the empty list expected below would not hold.
    fs::remove_all(m_server.HostRoot() + "/var/lib/korvell/registry");
    KorvellCliResult result = Run({"-test", "Test Registry Database 6"}, proxy.Port());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(StoreKeys(), std::vector<std::string>{});
}

TEST_F(SelfTestTest, AStoppedRunRemovesItsFilesAndKeys) {
    StartServer();
    // Once the first test file exists there is something to clean up, so a signal sent then puts
    // the removal to the test.
    auto testFiles = [&] {
        std::string folder = TestFolder();
        return !folder.empty() && fs::exists(folder + "/korvell_test_file_0000.inf");
    };
    auto testKey = [&] {
        std::vector<std::string> keys = StoreKeys();
        return std::find(keys.begin(), keys.end(), kTestKey) != keys.end();
    };
    struct Case {
        const char* title;
        const char* test;
        int sig;
        std::function<bool()> ready;
    };
    const std::vector<Case> cases = {
        {"SIGTERM while the file test waits for a new date", "Test File Integrity Monitor 6", SIGTERM, testFiles},
        {"SIGINT while the file test waits for a new date", "Test File Integrity Monitor 7", SIGINT, testFiles},
        {"SIGTERM while the registry test runs", "Test Registry Database 2", SIGTERM, testKey},
        {"SIGHUP while the file test waits for a new date", "Test File Integrity Monitor 6", SIGHUP, testFiles},
        {"SIGHUP while the registry test runs", "Test Registry Database 3", SIGHUP, testKey},
        {"SIGINT in the whole table", "", SIGINT, testFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args = {"-test"};
        if (*c.test) args.push_back(c.test);
        std::string output;
        int status = RunStopped(args, c.ready, c.sig, &output);
        // It still ends by the signal, once it has cleaned up.
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status << "\n" << output;
        EXPECT_NE(output.find("... Stopped"), std::string::npos) << output;
        ExpectTempDirEmpty();
        EXPECT_EQ(StoreKeys(), std::vector<std::string>{});
    }
}

TEST_F(SelfTestTest, DriverOptions) {
    StartServer();
    const SelfTestEntry& clear = kTable[0];
    const SelfTestEntry& actions = kTable[3];
    struct Case {
        const char* title;
        std::vector<std::string> args;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
        int exitCode;
    };
    // The start test is looked up from the second entry on, so "Clear All" is not found: the pass
    // begins, runs test 1 and then ends with the error. The absent text "002 " rules out both a
    // second test line and a second pass header. With 0 passes the client connects and succeeds
    // without running a test.
    const std::vector<Case> cases = {
        {"no pass", {"-test", "-i", "0"}, {"Connected To: Korvell Server v1.7.18"}, {kPassLine, "Clear All"}, 0},
        {"start test searched from the second entry",
         {"-test", "-start_test", "Clear All"},
         {PassHeader(1), PassLine(1, clear.Name, Ok(clear)), "Invalid start test name - Clear All"},
         {"002 "},
         1},
        {"start and stop test, two passes",
         {"-test", "-start_test", actions.Name, "-stop_test", actions.Name, "-i", "2"},
         {PassHeader(1), "", PassLine(1, clear.Name, Ok(clear)), PassLine(2, actions.Name, Ok(actions)), "",
          PassHeader(2), "", PassLine(1, clear.Name, Ok(clear)), PassLine(2, actions.Name, Ok(actions)), ""},
         {"Test Monitors Management", "Test Default Configuration"},
         0},
        {"stop after the first test",
         {"-test", "-stop_test", "Clear All"},
         {PassLine(1, clear.Name, Ok(clear))},
         {"002 "},
         0},
        {"unknown test", {"-test", "No Such Test"}, {"Cannot access test - No Such Test"}, {" ... "}, 1},
        {"passes not a number", {"-test", "-i", "x"}, {"Invalid value of -i - x"}, {kPassLine}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        KorvellCliResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ(result.MissingLine(c.expected), "") << result.output;
        for (const std::string& text : c.absent) EXPECT_FALSE(result.Contains(text)) << text << "\n" << result.output;
    }
}

TEST_F(SelfTestTest, EachTestFailsOnAWrongAnswer) {
    StartServer();
    CommandProxy proxy(m_server.ControlPort());
    ASSERT_NE(proxy.Port(), 0);
    const std::string reg = Escaped(std::string(kTestKey) + "\\KorvellTestValue_");
    // The folder name ends in six characters that differ from run to run, so they are matched by a
    // pattern while the fixed parts are escaped.
    const std::string folder = Escaped(TempDir() + "/korvell.") + "[A-Za-z0-9]{6}/korvell_test_file_";
    struct Case {
        const char* test;
        const char* command;
        CommandProxy::Rule rule;
        std::string line;  // pattern of the mismatch line, after the test's "... "
    };
    // Each rule bends one kind of reply so that the test fails at the check named in line. In the
    // reversed file report, for example, the changes for 0005 to 0009 arrive with 0009 first, so
    // the mismatch names 0005 as expected and 0009 as actual.
    const std::vector<Case> cases = {
        {"Clear All", "DeleteAllMonitors", [](const ZOR_Message&, ZOR_Message* r) { r->Reset("ERR"); },
         "Cannot delete monitors"},
        {"Test Monitors Management", "GetMonitorCount",
         [](const ZOR_Message&, ZOR_Message* r) {
             SetReplyNumber(r, "MonitorCount", ReplyNumber(r, "MonitorCount") + 1);
         },
         "Monitor count mismatch: expected 1, actual 2"},
        {"Test Monitors Management", "GetMonitorStatusList",
         [](const ZOR_Message&, ZOR_Message* r) {
             ZOR_ConfigObj* list = nullptr;
             if (!r->GetBody()->GetField("MonitorStatusListObj", &list) || !list) return;
             // Sets the text of each monitor in the list, so the mismatch does not depend on which
             // one the client looks at first.
             for (ZOR_Field* child = list->GetFieldList()->GetHead(); child; child = child->next) {
                 ZOR_Field* text = nullptr;
                 if (child->GetFieldByName("TaskStatusString", &text) && text) text->SetValue("Verified");
             }
         },
         "Monitor TaskStatusString status field mismatch: expected 'Not Verified', actual 'Verified'"},
        {"Test Periodic Jobs Management", "GetPeriodicJobSetup",
         [](const ZOR_Message&, ZOR_Message* r) { SetReplyNumber(r, "DayOfWeek", 1); },
         "Periodic job day of week mismatch2: expected 7, actual 1"},
        {"Test Actions Management", "GetActionInfo",
         [](const ZOR_Message&, ZOR_Message* r) {
             // Replies with another trigger pass unchanged, so only the check that expects 100
             // meets a wrong number.
             if (ReplyNumber(r, "Trigger") == 100) SetReplyNumber(r, "Trigger", 99);
         },
         "Action trigger mismatch: expected 100, actual 99"},
        {"Test File Integrity Monitor 9", "GetJobReportPart", ReverseReportChanges,
         "FIM test change object name mismatch: expected '" + folder + "0005\\.inf', actual '" + folder +
             "0009\\.inf'"},
        {"Test File Integrity Monitor 5", "GetJobReportPart", NumericExpectedValue,
         "FIM test change expected value mismatch: expected 'r[-rwxsStT]{8} [0-7]{4} \\([0-9]+\\)', actual "
         "'440402048'"},
        {"Test Registry Database 6", "GetJobReportPart", ReverseReportChanges,
         "REG test change object name mismatch: expected '" + reg + "5', actual '" + reg + "9'"},
        // Last: the learn it interrupts goes on in the server.
        {"Test Default Configuration", "GetTaskStatus",
         [](const ZOR_Message&, ZOR_Message* r) { SetReplyNumber(r, "Status", 0); }, "[0-9]+ - task failed\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.test) + " / " + c.command);
        proxy.SetRule(c.command, c.rule);
        KorvellCliResult result = Run({"-test", c.test}, proxy.Port());
        // Takes the rule away, so the next case meets only its own.
        proxy.SetRule(c.command, nullptr);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_TRUE(HasLineMatching(result, Escaped(AloneLine(c.test, "")) + c.line)) << result.output;
        EXPECT_EQ(result.MissingLine({"Error*"}), "") << result.output;
    }
}

TEST_F(SelfTestTest, TestsFailWhenTheHostChangesBehindTheirBack) {
    StartServer();
    // SetIntruder opens the registry in this process, on the changer's thread, and needs the
    // variable for as long as that thread runs.
    ScopedEnv hostRoot("KORVELL_HOST_ROOT", m_server.HostRoot().c_str());
    ZOR_Registry run;
    // SetIntruder does not create keys, so this one has to exist before its changes can take
    // effect.
    ASSERT_EQ(run.Create(ZOR_HKLM, kRunKey), ZOR_REG_OK);
    struct Case {
        const char* title;
        std::function<void(unsigned)> change;  // every 20 ms while the test runs
        const char* test;
        const char* mismatch;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"a test file's modification time keeps moving",
         [&](unsigned round) {
             std::string folder = TestFolder();
             if (folder.empty()) return;
             // The access time is left alone. The modification time moves on by one second each
             // round, so the verify finds another time than the learn did.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(1000000000u + round), 0}};
             utimensat(AT_FDCWD, (folder + "/korvell_test_file_0003.inf").c_str(), times, AT_SYMLINK_NOFOLLOW);
         },
         "Test File Integrity Monitor 1", "FIM test change count mismatch: expected 0, actual 1", "Error"},
        {"a value of the test key keeps changing", SetIntruder(kTestKey), "Test Registry Database 1",
         "REG test change count mismatch: expected 0, actual 1", "Error"},
        {"a value under a default monitor keeps changing", SetIntruder(kRunKey), "Test Default Configuration",
         "Default configuration test change count mismatch: expected 0, actual 1",
         "Error --> Clear All, Learn, Verify"},
        {"a file of the host root's system folders keeps changing",
         [&](unsigned round) { std::ofstream(m_server.HostRoot() + "/usr/sbin/daemond") << "binary " << round; },
         "Test Default Configuration", "Default configuration test change count mismatch: expected 0, actual *",
         "Error --> Clear All, Learn, Verify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Starts before the client and is joined at the end of the iteration, so no change reaches
        // into the next case.
        BackgroundChanger changer(c.change);
        KorvellCliResult result = Run({"-test", c.test});
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_EQ(result.MissingLine({AloneLine(c.test, c.mismatch), c.result}), "") << result.output;
    }
}

// The whole table in one pass, as a user without privileges (nobody, when
// the tests run as root): each test after the others, and nothing left.
TEST_F(SelfTestTest, WholeTableRunByAnUnprivilegedUser) {
    const bool root = geteuid() == 0;
    // Done before the server starts, which here still runs as root; only the client runs as
    // nobody.
    if (root) GiveFoldersToNobody();
    const std::vector<std::string> asUser = root ? kAsNobody : std::vector<std::string>{};
    StartServer();
    KorvellCliResult result = Run({"-test"}, 0, kLongRunMs, asUser);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> expected = {PassHeader(1), ""};
    unsigned n = 1;
    for (const SelfTestEntry& entry : kTable) expected.push_back(PassLine(n++, entry.Name, Ok(entry)));
    expected.push_back("");
    EXPECT_EQ(result.MissingLine(expected), "") << result.output;
    EXPECT_FALSE(result.Contains("Error")) << result.output;
    EXPECT_FALSE(result.Contains(PassHeader(2))) << result.output;
    ExpectTempDirEmpty();
    EXPECT_EQ(StoreKeys(), std::vector<std::string>{});
    // The rest needs a store owned by another user than the client's, which only root can arrange.
    if (!root) return;

    // Without the right to write the registry store the first registry test says so.
    const std::string store = m_server.HostRoot() + "/var/lib/korvell/registry";
    fs::remove_all(store);
    // Created by root after GiveFoldersToNobody, so it belongs to root and the client, running as
    // nobody, cannot write to it.
    fs::create_directories(store);
    result = Run({"-test", "Test Registry Database 1"}, 0, kLongRunMs, kAsNobody);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(result.MissingLine(
                  {AloneLine("Test Registry Database 1", "Cannot create REG key 0:SOFTWARE\\Quorvane\\KorvellRegTest"),
                   "Error"}),
              "")
        << result.output;
}

// A server without privileges, too: each kind of work it does for the tests
// (a saved configuration, file attributes and dates, the registry store, the
// default monitors) in one test of that kind.
TEST_F(SelfTestTest, ServerAndClientBothUnprivileged) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root only: it starts both programs as nobody";
    GiveFoldersToNobody();
    StartServer(kAsNobody);
    // setpriv replaces itself with the program it runs, so the server keeps the pid, and its
    // status shows whether the change of user took effect.
    std::ifstream status("/proc/" + std::to_string(m_server.Pid()) + "/status");
    std::string line;
    while (std::getline(status, line) && line.rfind("Uid:", 0) != 0) {
    }
    // "Uid:" and a tab take 5 characters, so the search from 5 finds the tab behind the first id,
    // the real one. What is compared is the line up to there.
    EXPECT_EQ(line.substr(0, line.find('\t', 5)), "Uid:\t65534");
    for (unsigned at : {1u, 9u, 10u, 14u}) {
        const SelfTestEntry& entry = kTable[at];
        KorvellCliResult result = Run({"-test", entry.Name}, 0, kLongRunMs, kAsNobody);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.MissingLine({AloneLine(entry.Name, Ok(entry))}), "") << result.output;
    }
    ExpectTempDirEmpty();

    // A file of the system folders that the server cannot read is named by
    // the learn of its default file monitor; the verify finds it as learned.
    const std::string shadow = m_server.HostRoot() + "/etc/shadow";
    std::ofstream(shadow) << "root:*:19000:0:99999:7:::\n";
    // Written by root after the folders were given away, so with mode 0600 the server, running as
    // nobody, cannot read it.
    ASSERT_EQ(chmod(shadow.c_str(), 0600), 0);
    KorvellCliResult result = Run({"-test", "Test Default Configuration"}, 0, kLongRunMs, kAsNobody);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const SelfTestEntry& defaults = kTable[4];
    ASSERT_EQ(std::string(defaults.Name), "Test Default Configuration");
    EXPECT_EQ(result.MissingLine({AloneLine(defaults.Name, Ok(defaults))}), "") << result.output;
}
