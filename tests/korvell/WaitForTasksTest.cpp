// The console wait of learn and verify, against a scripted task status.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "commands/ZOR_Korvell.h"
#include "protocol/ZOR_KorvellInterface.h"

namespace {

// A connection that never reaches a server and answers every status request
// for a task with that task's fixed status.
class FixedStatusConnection : public ZOR_KorvellInterface {
public:
    explicit FixedStatusConnection(std::map<uint32_t, uint32_t> statusOfTask)
        : ZOR_KorvellInterface("127.0.0.1", 1, 1, &m_err), m_status(std::move(statusOfTask)) {}
    int GetTaskStatus(uint32_t taskId, uint32_t* status, char* statusString, char* progressString) override {
        *status = m_status.at(taskId);
        statusString[0] = 0;
        snprintf(progressString, 256, "%u items", taskId);
        ++m_polls[taskId];
        return 1;
    }
    int Polls(uint32_t taskId) { return m_polls[taskId]; }

private:
    uint32_t m_err = 0;
    std::map<uint32_t, uint32_t> m_status;
    std::map<uint32_t, int> m_polls;
};

std::string Wait(FixedStatusConnection* connection, const ZOR_KvlCliTaskList& tasks, int* result) {
    ZOR_Korvell korvell;
    testing::internal::CaptureStdout();
    *result = korvell.WaitForTasks(connection, tasks, "Verifying");
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(WaitForTasksTest, EndsOnEveryFinalStatus) {
    struct Case {
        uint32_t status;
        const char* line;
    } cases[] = {
        {1, "Ok ( 0 items )"},
        {0, "Error"},
        {17, "Canceled"},  // canceled by the server: the wait must not poll forever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FixedStatusConnection connection({{0, c.status}});
        int result = 0;
        std::string out = Wait(&connection, {{"Tree", 0}}, &result);
        EXPECT_EQ(result, 1);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST(WaitForTasksTest, ACanceledTaskEndsOnlyItsOwnLine) {
    FixedStatusConnection connection({{0, 17}, {1, 1}, {2, 0}});
    int result = 0;
    std::string out = Wait(&connection, {{"First", 0}, {"Second", 1}, {"Third", 2}}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out,
              "Verifying: First                 ... Canceled\n"
              "Verifying: Second                ... Ok ( 1 items )\n"
              "Verifying: Third                 ... Error (2 items)\n");  // a failed task's progress is its reason
    EXPECT_EQ(connection.Polls(1), 1);
    EXPECT_EQ(connection.Polls(2), 1);
}
