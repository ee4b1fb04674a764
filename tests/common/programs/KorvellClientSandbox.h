// The korvell program beside a KorvelldProcess's copy of the server (so that
// it finds the same product configuration), with a HOME and XDG_CONFIG_HOME of
// its own, and a runner for it.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "os/ZOR_Path.h"
#include "programs/KorvellCliRun.h"
#include "programs/KorvelldProcess.h"

class KorvellClientSandbox {
public:
    explicit KorvellClientSandbox(KorvelldProcess* server) : m_server(server) {}

    // Copies the program and makes its folders; false when that fails. The
    // client's environment gets the extra variables too.
    bool Prepare(const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy_file(std::string(KORVELL_BINARY_DIR) + "/bin/korvell", Program(), ec);
        if (ec) return false;
        for (const char* sub : {"client-home", "client-xdg"}) fs::create_directories(m_server->File(sub), ec);
        m_env = {{"HOME", m_server->File("client-home")}, {"XDG_CONFIG_HOME", m_server->File("client-xdg")}};
        m_env.insert(m_env.end(), extraEnv.begin(), extraEnv.end());
        m_cli = std::make_unique<KorvellCliRun>(Program(), m_env);
        return !ec;
    }

    std::string Program() const { return ZOR_GetDirName(m_server->Program()) + "/korvell"; }
    const std::vector<std::pair<std::string, std::string>>& Environment() const { return m_env; }
    KorvellCliRun* Cli() const { return m_cli.get(); }
    // One run against the server's control port (input: as KorvellCliRun::Run's).
    KorvellCliResult Run(std::vector<std::string> args, const std::optional<std::string>& input = "") const {
        args.insert(args.end(), {"-port", std::to_string(m_server->ControlPort())});
        return m_cli->Run(args, input);
    }

private:
    KorvelldProcess* m_server;
    std::vector<std::pair<std::string, std::string>> m_env;
    std::unique_ptr<KorvellCliRun> m_cli;
};
