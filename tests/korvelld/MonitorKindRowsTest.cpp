// Every monitor kind has its rows in the server: the web console's change
// types and form rows, and its task.
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include "engine/ZOR_KvlTask.h"
#include "harnesses/TaskEngineHarness.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "monitors/ZOR_KvlMonitorTaskFactory.h"
#include "web/ZOR_KvlWebMonitorKinds.h"

namespace {

// Walks the server's own table, so a kind added there without a web form or a task fails under its
// tag.
TEST(MonitorKindRows, EveryKindHasItsWebFormAndItsTask) {
    TaskEngineHarness h;
    ZOR_KvlMonitorTaskFactory factory;
    size_t count = 0;
    const tagKVL_MONITOR_KIND* rows = ZOR_KvlMonitorKinds::Rows(&count);
    for (size_t i = 0; i < count; ++i) {
        const tagKVL_MONITOR_KIND& kind = rows[i];
        SCOPED_TRACE(kind.tag);
        const tagKVL_WEB_MONITOR_KIND* web = ZOR_KvlWebMonitorKinds::Find(kind.type);
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->type, kind.type);
        EXPECT_NE(web->addRows, nullptr);
        // A kind has both a script and body tags or neither of them.
        EXPECT_EQ(web->script == nullptr, web->bodyTags == nullptr);
        ASSERT_GT(web->changeTypeCount, 0u);
        std::set<uint32_t> values;
        for (size_t t = 0; t < web->changeTypeCount; ++t) {
            // insert reports false for a value already present, so two change types of one kind
            // cannot share a value.
            EXPECT_TRUE(values.insert(web->changeTypes[t].value).second);
            EXPECT_NE(web->changeTypes[t].label, nullptr);
        }

        std::unique_ptr<ZOR_KvlMonitor> monitor(kind.create());
        ASSERT_TRUE(monitor);
        ZOR_KvlTask* raw = nullptr;
        ASSERT_TRUE(factory.CreateTask(h.manager.get(), monitor.get(), KVL_TASK_LEARN, &raw));
        // Declared after the monitor and so deleted before it, in case the task still refers to
        // it.
        std::unique_ptr<ZOR_KvlTask> task(raw);
        ASSERT_NE(task->GetMonitor(), nullptr);
        EXPECT_EQ(task->GetMonitor()->GetType(), kind.type);
    }
    // The first number past the table must find nothing, so Find may not read beyond its rows.
    EXPECT_EQ(ZOR_KvlWebMonitorKinds::Find(uint32_t(count)), nullptr);
}

}  // namespace
