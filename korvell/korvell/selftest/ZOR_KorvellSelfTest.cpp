// The -test command: the self-test against the connected server.
#include <memory>
#include "commands/ZOR_Korvell.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "selftest/ZOR_KvlTest.h"

int ZOR_Korvell::RunSelfTest() {
    ZOR_KvlTest test(&m_config, &m_userConfig, &m_params, this);
    if (!test.IsValid() || !test.Init()) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    return test.Run(connection.get());
}
