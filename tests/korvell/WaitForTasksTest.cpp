// The console wait of learn and verify, against a scripted task status.
#include <gtest/gtest.h>
#include <string>
#include "ZOR_Korvell.h"
#include "ZOR_KorvellInterface.h"

namespace {

// A connection that never reaches a server and answers every status request
// with the same status.
class FixedStatusConnection : public ZOR_KorvellInterface {
public:
    explicit FixedStatusConnection(uint32_t status) : ZOR_KorvellInterface("127.0.0.1", 1, 1, &m_err), m_status(status) {}
    int GetTaskStatus(uint32_t, uint32_t* status, char* statusString, char* progressString) override {
        *status = m_status;
        statusString[0] = 0;
        progressString[0] = 0;
        return 1;
    }

private:
    uint32_t m_err = 0;
    uint32_t m_status;
};

}  // namespace

TEST(WaitForTasksTest, EndsOnEveryFinalStatusAndOnACanceledTask) {
    struct Case {
        uint32_t status;
        int result;
        const char* line;
    } cases[] = {
        {1, 1, "Ok (  )"},
        {0, 1, "Error"},
        {17, 0, "Canceled"},  // canceled by the server: the wait must not poll forever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ZOR_Korvell korvell;
        FixedStatusConnection connection(c.status);
        ZOR_KvlCliTaskList tasks{{"Tree", 0}};
        testing::internal::CaptureStdout();
        EXPECT_EQ(korvell.WaitForTasks(&connection, tasks, "Verifying"), c.result);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}
