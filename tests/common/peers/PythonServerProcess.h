// A test server written in Python, run by /usr/bin/python3 from a script
// text: it is started with its arguments, its output goes to a log file, and
// it tells its port by writing the file "port" into its folder (renamed into
// place once written). Stopped with SIGTERM.
#pragma once
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "hostroot/TestFiles.h"
#include "programs/TestChildProcess.h"
#include "waits/WaitUntil.h"

class PythonServerProcess {
public:
    // folder: where the script, its log and its port file go. "" on success,
    // else why the server is not running (what: "SMTP", "FTP", ...).
    std::string Start(const std::string& folder, const char* script, const std::vector<std::string>& args,
                      const std::string& what) {
        m_folder = folder;
        std::string path = folder + "/server.py";
        std::ofstream(path) << script;
        std::vector<std::string> argv = {"/usr/bin/python3", path};
        argv.insert(argv.end(), args.begin(), args.end());
        if (!m_child.Start(argv, LogFile())) return "cannot start python3";
        bool ended = false;
        bool up = WaitUntil(
            [&] {
                std::ifstream in(folder + "/port");
                if (in >> m_port) return true;
                ended = !m_child.Running();
                return ended;
            },
            15000, 20);
        if (up && !ended) return "";
        if (ended) return "the " + what + " server ended: " + Log();
        return "the " + what + " server did not start";
    }

    void Stop() { m_child.Stop(); }

    uint32_t Port() const { return m_port; }
    std::string Log() const { return ReadFile(LogFile()); }

private:
    std::string LogFile() const { return m_folder + "/server.log"; }

    std::string m_folder;
    TestChildProcess m_child;
    uint32_t m_port = 0;
};
