// Every command row has its name in protocol/ZOR_KorvellFields.h, in the
// rows' order, with its contract line above it: the login part as the row's
// access has it, and the locks it takes.
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <regex>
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

}  // namespace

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
