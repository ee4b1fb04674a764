/*
 * Sets a product up as a systemd service and takes it down again. ZOR_InstallProduct first stores
 * the installed root and ports in the product configuration, then builds the unit text, writes and
 * enables the unit through RegisterUnit and starts it. ZOR_UninstallProduct stops and unregisters
 * the server and deletes the configuration file last. The calls to systemctl go through
 * ZOR_RunSystemctl and are judged by exit status or printed state. Nothing is remembered between
 * calls: the unit file on disk tells what is registered, and systemctl tells what runs.
 */
#include "service/ZOR_ServiceInstall.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "base/libixo.h"
#include "core/ZOR_FdGuard.h"
#include "core/ZOR_Report.h"
#include "host/ZOR_EventLog.h"
#include "os/ZOR_Path.h"
#include "service/ZOR_ServiceUnitTemplate.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

extern char** environ;

namespace {

constexpr uint32_t kStatusRunning = 11;
constexpr uint32_t kStatusStopped = 10;

// A variable that is set but empty counts as unset, so an empty KORVELL_UNIT_DIR still gives the
// default folder.
std::string Setting(const char* name, const char* fallback) {
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

std::string UnitPath(const char* serviceName) {
    return Setting("KORVELL_UNIT_DIR", "/etc/systemd/system") + "/" + serviceName + ".service";
}

std::string UnitName(const char* serviceName) { return std::string(serviceName) + ".service"; }

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// One word of ExecStart= as systemd reads it (systemd.syntax, systemd.service):
// quoted when it holds a blank, a quote, a backslash, a semicolon or a control
// byte (C escapes inside the quotes), "%" doubled (a specifier) and, in the
// arguments, "$" doubled (a variable). The program is quoted too when it starts
// with one of the prefix characters "@-:+!".
std::string ExecWord(const std::string& word, bool program) {
    // An empty word needs quotes, or it would vanish from the command line. Example for an
    // argument: 50% $x becomes "50%% $$x", where the blank is what asks for the quotes.
    bool quote = word.empty() || (program && strchr("@-:+!", word[0]) != nullptr);
    std::string body;
    // The bytes are read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and land in the control branch.
    for (unsigned char c : word) {
        if (c == '%') {
            body += "%%";
        } else if (c == '$') {
            body += program ? "$" : "$$";
        } else if (c == '\\' || c == '"') {
            body += '\\';
            body += char(c);
            quote = true;
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            body += hex;
            quote = true;
        } else {
            quote = quote || c == '\'' || c == ' ' || c == ';';
            body += char(c);
        }
    }
    return quote ? "\"" + body + "\"" : body;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// systemd runs no program whose name holds a control byte, a quote or a backslash.
bool IsRunnableName(const std::string& program) {
    if (program.empty()) return false;
    for (unsigned char c : program)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '\'') return false;
    return true;
}

bool StartsWith(const std::string& line, const char* key) { return line.compare(0, strlen(key), key) == 0; }

// Written beside the unit and renamed over it.
bool WriteUnit(const std::string& path, const std::string& text) {
    // The temporary name does not end in .service, so systemd does not take a half-written file
    // for a unit. The same folder keeps the rename on one file system.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    ZOR_FdGuard guard(fd);
    // mkstemp creates the file with mode 0600, so it is opened up for reading here. A short write
    // counts as failure, and fsync precedes the rename so that a crash does not leave the final
    // name on incomplete data.
    bool ok = fchmod(fd, 0644) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              fsync(fd) == 0;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool Systemctl(std::initializer_list<std::string> args, std::string* output = nullptr) {
    return ZOR_RunSystemctl(std::vector<std::string>(args), output) == 0;
}

// An existing unit file counts as registered and is left as it is, even when its text differs from
// unit. To change the command of a service, unregister it first.
int RegisterUnit(const char* serviceName, const std::string& unit) {
    std::string path = UnitPath(serviceName);
    if (Exists(path)) return 1;
    // An empty unit is a refusal by ZOR_ServiceUnitText. The file must be in place before
    // daemon-reload reads it, and the chain stops at the first step that fails.
    if (unit.empty() || !WriteUnit(path, unit) || !Systemctl({"daemon-reload"}) ||
        !Systemctl({"enable", UnitName(serviceName)})) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to register service - %s", ZOR_ShownName(serviceName).c_str());
        return 0;
    }
    return 1;
}

// The server program's file name on this platform (the table's name without ".exe").
std::string ServerProgramName(uint32_t type) {
    // korvelld.exe has 12 characters and is cut to the first 8, korvelld. The size test keeps a
    // bare .exe from becoming empty.
    std::string name = ZOR_GetServerExeName(type);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

void SystemLog(const char* source, const char* text) { ZOR_EventLog(source ? source : "").Write(0, 5, text); }

}  // namespace

// Accepts 1 to 200 characters. The unit file name then has at most 208 and the temporary name in
// WriteUnit 215, below the usual limit of 255. With '/' refused, the name cannot leave the unit
// folder.
int ZOR_IsServiceNameValid(const char* name) {
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) > 200) return 0;
    for (const char* p = name; *p; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '-' && *p != '_' && *p != '.') return 0;
    return 1;
}

int ZOR_RunSystemctl(const std::vector<std::string>& args, std::string* output) {
    std::string program = Setting("KORVELL_SYSTEMCTL", "/bin/systemctl");
    std::vector<char*> argv;
    argv.push_back(program.data());
    // argv points into program and into these copies, so neither may change or be reallocated
    // until posix_spawn has returned.
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    ZOR_FdGuard readEnd(pipeFds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // read reports the end of the pipe only once the last writer is closed, so the parent's write
    // end goes first, also when the spawn failed.
    close(pipeFds[1]);
    if (rc != 0) return -1;
    char buf[512];
    ssize_t n;
    // The pipe is drained even without an output string, and before waitpid: a child that prints
    // more than the pipe holds would otherwise block and never exit.
    while ((n = read(readEnd.Get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && output) output->append(buf, static_cast<size_t>(n));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ZOR_ServiceStatus(const char* serviceName, uint32_t* status) {
    if (status) *status = 0;
    if (!ZOR_IsServiceNameValid(serviceName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot access service - %s", serviceName ? serviceName : "");
        return 0;
    }
    std::string state;
    // is-active exits with a non-zero status for a unit that is not active, so only a negative
    // result is an error here and the printed word decides.
    int rc = ZOR_RunSystemctl({"is-active", UnitName(serviceName)}, &state);
    if (rc < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable connect to the service control manager");
        return 0;
    }
    while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) state.pop_back();
    // Running, and its reload, count as running; starting and stopping do not.
    bool running = state == "active" || state == "reloading";
    if (status) *status = running ? kStatusRunning : kStatusStopped;
    return 1;
}

// The checks and the escaping come before the template is copied, so the result is either a
// complete unit or empty, never a part of one.
std::string ZOR_ServiceUnitText(const char* description, const std::vector<std::string>& command) {
    std::string about = description ? description : "";
    if (about.empty() || HasLineBreak(about) || command.empty() || !IsRunnableName(command[0])) return "";
    std::string exec;
    for (size_t i = 0; i < command.size(); ++i) {
        if (HasLineBreak(command[i])) return "";
        exec += (i ? " " : "") + ExecWord(command[i], i == 0);
    }
    std::string escaped;
    for (char c : about) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    std::string unit;
    std::string text = kZorServiceUnitTemplate;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (StartsWith(line, "Description=")) line = "Description=" + escaped;
        if (StartsWith(line, "ExecStart=")) line = "ExecStart=" + exec;
        unit += line + "\n";
    }
    return unit;
}

int ZOR_ServiceRegister(const char* serviceName, const char* programPath) {
    if (!ZOR_IsServiceNameValid(serviceName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to register service - %s", serviceName ? serviceName : "");
        return 0;
    }
    return RegisterUnit(serviceName, ZOR_ServiceUnitText(serviceName, {programPath ? programPath : ""}));
}

// Returns 1 on each path, also where a failure is reported. When the state is unknown or the stop
// fails, the unit file stays in place.
int ZOR_ServiceUnregister(const char* serviceName) {
    if (!ZOR_IsServiceNameValid(serviceName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot access service - %s", serviceName ? serviceName : "");
        return 1;
    }
    std::string path = UnitPath(serviceName);
    if (!Exists(path)) return 1;
    uint32_t status = 0;
    if (!ZOR_ServiceStatus(serviceName, &status)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Can't query status for service - %s", ZOR_ShownName(serviceName).c_str());
        return 1;
    }
    if (status == kStatusRunning && !Systemctl({"stop", UnitName(serviceName)})) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot stop service - %s", ZOR_ShownName(serviceName).c_str());
        return 1;
    }
    // disable works on the links of the unit and so runs while its file still exists; the reload
    // after unlink lets systemd notice that the file is gone.
    Systemctl({"disable", UnitName(serviceName)});
    unlink(path.c_str());
    Systemctl({"daemon-reload"});
    return 1;
}

int ZOR_ServiceStart(const char* serviceName) {
    uint32_t status = 0;
    if (!ZOR_ServiceStatus(serviceName, &status)) return 0;
    if (status == kStatusRunning) return 1;
    if (!Systemctl({"start", UnitName(serviceName)})) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot start service - %s", ZOR_ShownName(serviceName).c_str());
        return 0;
    }
    return 1;
}

int ZOR_ServiceStop(const char* serviceName) {
    uint32_t status = 0;
    if (!ZOR_ServiceStatus(serviceName, &status)) return 0;
    if (status != kStatusRunning) return 1;
    // With --no-block the stop is only queued, so 1 means it was accepted; the server may still be
    // shutting down on return.
    if (!Systemctl({"stop", "--no-block", UnitName(serviceName)})) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot stop service - %s", ZOR_ShownName(serviceName).c_str());
        return 0;
    }
    return 1;
}

// The configuration of confName must already exist, as the product type is read from it. A failure
// returns 0 and keeps the earlier steps: a saved configuration stays saved when the service cannot
// be registered or started.
int ZOR_InstallProduct(const char* rootDir, const char* confName, uint16_t controlPort, uint16_t webAccessPort) {
    std::string exe = ZOR_GetExeFileName();
    if (exe.empty()) {
        SystemLog(confName, "Cannot get EXE file name");
        return 0;
    }
    std::string bin = ZOR_GetDirName(exe);
    struct stat st {};
    if (stat(bin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SystemLog(confName, "Bin directory does not exist.");
        return 0;
    }
    ZOR_IxoConfig config(ZOR_INVALID_ID);
    if (!config.Init(confName) || !config.LoadConfig()) {
        SystemLog(confName, "Cannot load product configuration.");
        return 0;
    }
    std::string root = rootDir ? rootDir : "";
    config.SetRootDir(root.c_str());
    config.SetHttpdDir((root + "/web").c_str());  // the installed tree's web folder
    config.SetControlPort(controlPort);
    config.SetWebAccessPort(webAccessPort);
    if (!config.SaveConfig()) {
        SystemLog(confName, "Cannot save product configuration.");
        return 0;
    }
    uint32_t type = config.GetProductType();
    if (!ZOR_IsServer(type)) return 1;
    // The programs are installed together: the server lies beside this one, and
    // its unit is named after it ("korvelld").
    std::string server = ServerProgramName(type);
    // confName is not null here, because Init has refused a null name; building a std::string from
    // null would be undefined.
    std::string unit = ZOR_ServiceUnitText(ZOR_GetServiceName(type), {bin + "/" + server, "-conf_name", confName});
    if (!ZOR_IsServiceNameValid(server.c_str()) || !RegisterUnit(server.c_str(), unit)) {
        SystemLog(confName, "Cannot register Windows service.");
        return 0;
    }
    if (!ZOR_ServiceStart(server.c_str())) {
        SystemLog(confName, "Cannot start Windows service.");
        return 0;
    }
    return 1;
}

// Removes what it can and returns 1 throughout. The service is touched only when the configuration
// loads, since the server's name follows from the product type in it; the file is deleted even
// when it does not load.
int ZOR_UninstallProduct(const char*, const char* confName) {
    std::string bin = ZOR_GetDirName(ZOR_GetExeFileName());
    struct stat st {};
    if (bin.empty() || stat(bin.c_str(), &st) != 0) return 1;
    ZOR_IxoConfig config(ZOR_INVALID_ID);
    if (!config.Init(confName)) return 1;
    if (config.LoadConfig() && ZOR_IsServer(config.GetProductType())) {
        std::string server = ServerProgramName(config.GetProductType());
        ZOR_ServiceStop(server.c_str());
        ZOR_ServiceUnregister(server.c_str());
    }
    if (Exists(config.GetConfigFileName())) unlink(config.GetConfigFileName());
    return 1;
}
