/*
 * Checks that a capture collects the reports of its own thread from its level upwards while it
 * lives, that captures can be nested, and that a full one stays within its maximum.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "core/ZOR_Report.h"
#include "core/ZOR_ReportCapture.h"

TEST(ReportCapture, KeepsWhatItsOwnThreadReportsAtItsLevelWhileItLives) {
    ZOR_ReportCapture outer(ZOR_LEVEL_WARNING);
    ZOR_REPORT(ZOR_LEVEL_INFO, "below the level");
    ZOR_REPORT(ZOR_LEVEL_ERROR, "kept %d", 1);
    std::thread([] { ZOR_REPORT(ZOR_LEVEL_ERROR, "another thread's"); }).join();
    {
        ZOR_ReportCapture inner(ZOR_LEVEL_DEBUG);
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "the inner one's");
        ASSERT_EQ(inner.Entries().size(), 1u);
        EXPECT_EQ(inner.Entries()[0].text, "the inner one's");
    }
    ZOR_REPORT(ZOR_LEVEL_WARNING, "kept again");
    ASSERT_EQ(outer.Entries().size(), 2u);
    EXPECT_EQ(outer.Entries()[0].text, "kept 1");
    EXPECT_EQ(outer.Entries()[0].level, ZOR_LEVEL_ERROR);
    EXPECT_EQ(outer.Entries()[1].text, "kept again");
}

TEST(ReportCapture, AFullCaptureGivesALowerTextsPlaceToAHigherOne) {
    ZOR_ReportCapture capture(ZOR_LEVEL_DEBUG);
    // The last five find the capture full and, being no higher in level, are dropped. The error
    // then takes the place of detail 0, so detail 1 is in front.
    for (size_t i = 0; i < ZOR_ReportCapture::kMaxEntries + 5; ++i) ZOR_REPORT(ZOR_LEVEL_DEBUG, "detail %zu", i);
    ZOR_REPORT(ZOR_LEVEL_ERROR, "the reason");
    ASSERT_EQ(capture.Entries().size(), ZOR_ReportCapture::kMaxEntries);
    EXPECT_EQ(capture.Entries().back().text, "the reason");
    EXPECT_EQ(capture.Entries().front().text, "detail 1");
}
