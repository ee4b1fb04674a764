// Every command row has its name in protocol/ZOR_KorvellFields.h, in the
// rows' order, with its contract line above it: the login part as the row's
// access has it, and the locks it takes, as its handler in the server takes them.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "protocol/ZOR_KorvellServer.h"

namespace {

struct Named {
    std::vector<std::string> order;               // the names, as the file lists them
    std::map<std::string, std::string> contract;  // name -> its comment lines, joined
};

// The names under namespace Command and the comment lines right above each.
Named CommandNames() {
    std::ifstream in(std::string(KORVELL_SOURCE_DIR) + "/korvell/libkvl/protocol/ZOR_KorvellFields.h");
    static const std::regex kName(R"re(^constexpr const char\* k(\w+) = "(\w+)";)re");
    Named named;
    std::string line, comment;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "namespace Command {") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("}  // namespace Command", 0) == 0) break;
        std::smatch m;
        if (line.rfind("// ", 0) == 0) {
            comment += (comment.empty() ? "" : " ") + line.substr(3);
        } else if (std::regex_search(line, m, kName)) {
            named.order.push_back(m[2].str());
            named.contract[m[2].str()] = comment;
            comment.clear();
        } else {
            comment.clear();
        }
    }
    return named;
}

using Locks = std::set<std::string>;

// The lock names of a contract line: the words after "locks: ".
Locks ContractLocks(const std::string& contract) {
    static const std::regex kLock(R"re(\b(change|tasks|user|reports|report)\b)re");
    Locks locks;
    const std::string text = contract.substr(contract.find("locks: ") + 7);
    for (std::sregex_iterator it(text.begin(), text.end(), kLock), end; it != end; ++it) locks.insert((*it)[1].str());
    return locks;
}

// The bodies of the command agent's functions (server/ZOR_KorvellAgent*.cpp), by name.
std::map<std::string, std::string> AgentBodies() {
    static const std::regex kStart(R"re(^\S.* ZOR_KorvellAgent::(\w+)\()re");
    std::map<std::string, std::string> bodies;
    const std::filesystem::path dir = std::filesystem::path(KORVELL_SOURCE_DIR) / "korvell/korvelld/server";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("ZOR_KorvellAgent", 0) != 0 || entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::string line, name;
        while (std::getline(in, line)) {
            std::smatch m;
            const bool starts = std::regex_search(line, m, kStart);
            if (starts) name = m[1].str();
            if (!name.empty()) bodies[name] += line + "\n";
            // A body ends at its closing brace, a one-line body on its own line.
            if (line.rfind("}", 0) == 0 || (starts && !line.empty() && line.back() == '}')) name.clear();
        }
    }
    return bodies;
}

// What the calls of a handler into the engine and the controller take: a
// posted command ("queued") runs on the task manager's thread under its lock.
const std::map<std::string, Locks>& CalleeLocks() {
    static const std::map<std::string, Locks> kCallees = {
        {"m_taskManager->StartTask", {"tasks", "user"}},
        {"m_taskManager->StopTask", {"tasks", "user", "report", "reports"}},
        {"m_taskManager->StopAllTasks", {"tasks", "user", "report", "reports"}},
        {"m_taskManager->DeleteMonitor", {"tasks", "user", "report", "reports"}},
        {"m_taskManager->GetTaskReport", {"tasks", "report"}},
        {"m_taskManager->GetJobReport", {"tasks"}},
        {"m_taskManager->CreateClientJob", {"tasks", "user"}},
        {"m_taskManager->GetJobStatus", {"tasks"}},
        {"m_taskManager->DeleteJob", {"tasks", "reports"}},
        {"m_controller->DeleteMonitor", {"tasks", "user", "report", "reports", "change"}},
        {"m_controller->ForgetMonitors", {"tasks", "user", "report", "reports"}},
    };
    return kCallees;
}

// The locks a handler takes: its own, those of the agent's functions it
// calls, and those of its calls into the engine and the controller.
Locks HandlerLocks(const std::map<std::string, std::string>& bodies, const std::string& name, Locks* seen) {
    Locks locks;
    auto body = bodies.find(name);
    if (body == bodies.end() || !seen->insert(name).second) return locks;
    const std::string& code = body->second;
    if (code.find("UserLock()") != std::string::npos) locks.insert("user");
    if (code.find("TasksLock()") != std::string::npos) locks.insert("tasks");
    if (code.find("ZOR_KvlUserChange ") != std::string::npos) locks.insert({"change", "user"});
    static const std::regex kEngineCall(R"re((m_taskManager|m_controller)->(\w+)\()re");
    for (std::sregex_iterator it(code.begin(), code.end(), kEngineCall), end; it != end; ++it) {
        auto known = CalleeLocks().find((*it)[1].str() + "->" + (*it)[2].str());
        if (known != CalleeLocks().end()) locks.insert(known->second.begin(), known->second.end());
    }
    // A call of the agent's own function (not one of another object).
    static const std::regex kOwnCall(R"re((^|[^\w>.:])(\w+)\()re");
    for (std::sregex_iterator it(code.begin(), code.end(), kOwnCall), end; it != end; ++it) {
        Locks inner = HandlerLocks(bodies, (*it)[2].str(), seen);
        locks.insert(inner.begin(), inner.end());
    }
    return locks;
}

std::string Joined(const Locks& locks) {
    std::ostringstream out;
    for (const std::string& lock : locks) out << lock << " ";
    return out.str();
}

}  // namespace

TEST(CommandContract, EveryContractLineNamesTheLocksItsHandlerTakes) {
    const Named named = CommandNames();
    const auto bodies = AgentBodies();
    for (const ZOR_KorvellServer::CommandRow& row : ZOR_KorvellServer::GetCommands()) {
        SCOPED_TRACE(row.name);
        auto it = named.contract.find(row.name);
        ASSERT_NE(it, named.contract.end());
        ASSERT_NE(bodies.find(row.name), bodies.end()) << "no handler ZOR_KorvellAgent::" << row.name;
        Locks seen;
        EXPECT_EQ(Joined(ContractLocks(it->second)), Joined(HandlerLocks(bodies, row.name, &seen))) << it->second;
    }
}

TEST(CommandContract, EveryRowHasItsNameAndContractLineInTheFieldsFile) {
    const Named named = CommandNames();
    const auto& rows = ZOR_KorvellServer::GetCommands();
    std::vector<std::string> rowOrder;
    for (const ZOR_KorvellServer::CommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        rowOrder.push_back(row.name);
        auto it = named.contract.find(row.name);
        ASSERT_NE(it, named.contract.end()) << "no name under Command";
        const std::string& contract = it->second;
        const char* login = row.access == ZOR_KorvellAccess::kPublic ? "no login; " : "login; ";
        EXPECT_EQ(contract.rfind(login, 0), 0u) << "the contract line starts \"" << login << "\": " << contract;
        EXPECT_NE(contract.find("locks: "), std::string::npos) << "the contract line names its locks: " << contract;
    }
    EXPECT_EQ(named.order, rowOrder) << "the names are listed in the rows' order";
}
