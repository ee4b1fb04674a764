// Runs a real korvelld in folders of its own: a copy of the built program
// with its own product configuration (root folder in a temporary folder), its
// own HOME, XDG_CONFIG_HOME and host root, on free ports of 127.0.0.1; its
// console output goes to a file. The process can be started again on the
// same folders and ports, signalled, and is killed when the object goes.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "base/libixo.h"
#include "core/ZOR_Report.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "peers/LoopbackPort.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "settings/ZOR_IxoConfig.h"
#include "waits/WaitUntil.h"

extern char** environ;

// How one run of the program starts.
struct KorvelldOptions {
    bool console = true;
    // Arguments after the program (console mode puts "-console" first).
    std::vector<std::string> args;
    // Appends -control_port and -web_access_port with the object's ports.
    bool addPorts = true;
    std::vector<std::pair<std::string, std::string>> env;
    // Start returns once the server is ready.
    bool waitReady = true;
    // Standard input of the program (a terminal, for key tests); /dev/null when empty.
    std::string stdinPath;
    // Standard output and error of the program (a FIFO, say); the console log file when empty.
    std::string outputPath;
    // Words run in front of the program, the first an absolute path (a
    // wrapper such as "setpriv ... --"); empty: the program itself.
    std::vector<std::string> prefix;
    // A start whose web console cannot open its port fails (and, with
    // addPorts, tries new ports); false for a test that takes the port itself.
    bool needsWeb = true;
};

class KorvelldProcess {
public:
    static constexpr const char* kLogin = "quill";
    static constexpr const char* kReadyLine = "Korvell Server Initialization Completed";

    using Options = KorvelldOptions;

    KorvelldProcess() : KorvelldProcess(std::string()) {}

    // With a program path, that program runs where it lies (an installed tree)
    // and its product configuration is written beside it.
    explicit KorvelldProcess(const std::string& installedProgram) {
        ZOR_InitSystem(ZOR_INFINITE);
        if (!m_dir.Ok()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // The host root holds the system folders of the default file monitor, empty.
        for (const char* sub :
             {"bin", "root", "home", "xdg", "host/proc", "host/etc", "host/usr/lib", "host/usr/bin", "host/usr/sbin"})
            fs::create_directories(m_dir.File(sub), ec);
        if (installedProgram.empty()) {
            m_program = m_dir.File("bin/korvelld");
            fs::copy_file(std::string(KORVELL_BINARY_DIR) + "/bin/korvelld", m_program, ec);
        } else {
            m_program = installedProgram;
        }
        if (ec) return;
        // A copy of the web folder: the server writes into it (a saved message log).
        fs::copy(std::string(KORVELL_BINARY_DIR) + "/web", m_dir.File("web"), fs::copy_options::recursive, ec);
        if (ec) return;
        if (!WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER)) return;
        m_controlPort = FreePort();
        m_webPort = FreePort();
        m_prepared = m_controlPort && m_webPort;
    }

    ~KorvelldProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    KorvelldProcess(const KorvelldProcess&) = delete;
    KorvelldProcess& operator=(const KorvelldProcess&) = delete;

    bool Prepared() const { return m_prepared; }
    std::string Program() const { return m_program; }
    std::string Root() const { return m_dir.File("root"); }
    std::string HostRoot() const { return m_dir.File("host"); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    uint16_t ControlPort() const { return m_controlPort; }
    // The command server's Unix-domain socket, for the local administrator.
    std::string ControlSocketPath() const {
        ZOR_IxoConfig config(ZOR_PRODUCT_KORVELL_SERVER);
        config.SetRootDir(Root().c_str());
        return config.GetControlSocketPath(m_controlPort);
    }
    uint16_t WebPort() const { return m_webPort; }
    pid_t Pid() const { return m_pid; }

    // The user configuration's folder, as the server resolves it.
    std::string UserConfigDir() const {
        return geteuid() == 0 ? Root() + "/config" : m_dir.File("xdg") + "/Korvell Server";
    }
    // The user configuration file in it ("" before a start wrote one).
    std::string UserConfigFile() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(UserConfigDir(), ec))
            if (entry.path().extension() == ".qzv") return entry.path().string();
        return "";
    }

    // Product configuration "<name>.qzv" beside the program copy; withPorts
    // makes the object's ports the product's, for runs without port options.
    bool WriteProductConfig(uint32_t productType, const std::string& name = "korvelld", bool withPorts = false) {
        ZOR_IxoConfig config(productType);
        std::string folder = m_program.substr(0, m_program.rfind('/'));
        config.SetConfigFileName((folder + "/" + name + ".qzv").c_str());
        config.SetRootDir(Root().c_str());
        config.SetHttpdDir(m_dir.File("web").c_str());
        if (withPorts) {
            config.SetControlPort(m_controlPort);
            config.SetWebAccessPort(m_webPort);
        }
        return config.SaveConfig() == 1;
    }

    // Starts the program; with waitReady, returns once the server is ready
    // and listens on every port it was given (false when the process ended
    // first, did not get ready in time, or could not open a port). A port of
    // the object's own, taken by another socket between its choice and the
    // start, is chosen again (a few times).
    bool Start(const Options& options = Options()) {
        for (int attempt = 1;; ++attempt) {
            if (!Launch(options)) return false;
            if (!options.waitReady) return true;
            std::string taken;
            WaitFor(
                [&] {
                    std::string log = NewLog();
                    taken = TakenPort(log, options);
                    return !taken.empty() || log.find(kReadyLine) != std::string::npos;
                },
                kStartTimeoutMs);
            if (taken.empty()) return NewLog().find(kReadyLine) != std::string::npos && WaitForPort();
            // A server that lacks a port is no server to test: end it, then try new ports.
            if (Alive()) Kill();
            if (!options.addPorts || attempt >= 3) return false;
            if (taken == kPortTaken) m_controlPort = FreePort();
            else m_webPort = FreePort();
        }
    }

    // Starts on the product's ports (the object's, without port options), so
    // that the ports of the user configuration take effect at a restart.
    bool StartOnProductPorts() {
        Options options;
        options.addPorts = false;
        return WriteProductConfig(ZOR_PRODUCT_KORVELL_SERVER, "korvelld", true) && Start(options);
    }

    // Ends the program at once.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    static constexpr const char* kPortTaken = "Cannot start Korvell server on port - ";
    static constexpr const char* kWebPortTaken = "Cannot start Korvell web server on port - ";

    // Which port's failure the log names ("" for none); a web port only where the start needs it.
    static std::string TakenPort(const std::string& log, const Options& options) {
        if (log.find(kPortTaken) != std::string::npos) return kPortTaken;
        if (options.needsWeb && log.find(kWebPortTaken) != std::string::npos) return kWebPortTaken;
        return "";
    }

    bool Launch(const Options& options) {
        if (!m_prepared || m_pid > 0) return false;
        std::vector<std::string> args = options.prefix;
        args.push_back(Program());
        if (options.console) args.push_back("-console");
        args.insert(args.end(), options.args.begin(), options.args.end());
        if (options.addPorts) {
            args.insert(args.end(), {"-control_port", std::to_string(m_controlPort), "-web_access_port",
                                     std::to_string(m_webPort)});
        }
        std::vector<std::string> env = ChildEnvironment(options.env);
        m_logOffset = LogSize();
        m_pid = Spawn(args, env, options.stdinPath.empty() ? "/dev/null" : options.stdinPath,
                      options.outputPath.empty() ? m_dir.File("console.log") : options.outputPath);
        return m_pid > 0;
    }

public:
    bool Signal(int sig) { return m_pid > 0 && kill(m_pid, sig) == 0; }

    // The exit code, or -1 when it did not end in time or ended by a signal.
    int WaitExit(int timeoutMs = kStopTimeoutMs) {
        if (m_pid <= 0) return -1;
        int status = 0;
        if (!WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs, 20)) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Everything the program wrote, over all its runs.
    std::string Log() const { return ReadFile(m_dir.File("console.log")); }
    // What the current (or last) run wrote.
    std::string NewLog() const {
        std::string all = Log();
        return all.size() > m_logOffset ? all.substr(m_logOffset) : std::string();
    }

    std::unique_ptr<ZOR_KorvellInterface> Connect(bool login = true) {
        uint32_t err = 0;
        auto client = std::make_unique<ZOR_KorvellInterface>("127.0.0.1", m_controlPort, 1000, &err);
        if (!client->IsValid()) return nullptr;
        uint32_t status = 0;
        if (login && (!client->Login("testhost", kLogin, kLogin, &status) || status != 1)) return nullptr;
        return client;
    }

    // Polls until the task has ended; its status, or 0xFFFFFFFF, and its text in statusText.
    static uint32_t WaitTask(ZOR_KorvellInterface* client, uint32_t taskId, int timeoutMs = 30000,
                             std::string* statusText = nullptr) {
        uint32_t status = ZOR_INVALID_ID;
        char text[256] = {};
        char progress[256] = {};
        WaitFor(
            [&] {
                if (!client->GetTaskStatus(taskId, &status, text, progress)) return true;
                return status != ZOR_STATUS_STOPPED && status != ZOR_STATUS_RUNNING;
            },
            timeoutMs);
        if (statusText) *statusText = text;
        return status;
    }

    bool PortAccepts() const { return LoopbackPortOpen(m_controlPort); }

    // Resident memory of the running program in KiB (0 when unknown).
    uint64_t ResidentKiB() const { return StatusKiB("VmRSS:"); }
    // Its peak resident memory so far in KiB (0 when unknown).
    uint64_t PeakKiB() const { return StatusKiB("VmHWM:"); }
    uint64_t StatusKiB(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
        return 0;
    }

    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs) { return WaitUntil(pred, timeoutMs, 20); }

    static sockaddr_in Loopback(uint16_t port) { return LoopbackAddress(port); }

    // A port of 127.0.0.1 no one listens on, chosen by the system.
    static uint16_t FreePort() { return FreeLoopbackPort(); }

    static constexpr int kStartTimeoutMs = 30000;
    static constexpr int kStopTimeoutMs = 30000;

private:
    bool WaitForPort() {
        return WaitFor([&] { return PortAccepts() || !Alive(); }, kStartTimeoutMs) && Alive();
    }

    bool Alive() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
        m_pid = -1;
        return false;
    }

    size_t LogSize() const {
        std::error_code ec;
        auto size = std::filesystem::file_size(m_dir.File("console.log"), ec);
        return ec ? 0 : static_cast<size_t>(size);
    }

    std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) const {
        std::vector<std::pair<std::string, std::string>> set = {
            {"HOME", m_dir.File("home")}, {"XDG_CONFIG_HOME", m_dir.File("xdg")}, {"KORVELL_HOST_ROOT", HostRoot()}};
        // An extra setting of the same name (a host root of the test's own) replaces the default.
        for (const auto& kv : extra) {
            bool replaced = false;
            for (auto& have : set) {
                if (have.first != kv.first) continue;
                have.second = kv.second;
                replaced = true;
            }
            if (!replaced) set.push_back(kv);
        }
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = name == "NOTIFY_SOCKET";
            for (const auto& kv : set) replaced = replaced || kv.first == name;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& kv : set) env.push_back(kv.first + "=" + kv.second);
        return env;
    }

    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& stdinPath, const std::string& logPath) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int in = open(stdinPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (in < 0 || out < 0) {
            if (in >= 0) close(in);
            if (out >= 0) close(out);
            return -1;
        }
        pid_t pid = fork();
        if (pid == 0) {
            // The child starts with no signal blocked, whatever the test thread had.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(in);
        close(out);
        return pid;
    }

    ScopedTempDir m_dir;
    std::string m_program;
    bool m_prepared = false;
    uint16_t m_controlPort = 0;
    uint16_t m_webPort = 0;
    pid_t m_pid = -1;
    size_t m_logOffset = 0;
};
