// A report with one change of every change type, whose names and values hold the
// characters that break naive writers, and helpers to compare reports.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "report/ZOR_KvlReport.h"

// Keeps one fixed list of awkward changes, loads it into a report, and checks that two reports
// hold the same content. KvlFillSampleReport passes the rows to AddChange in list order and then
// sets the title, test name and comment. After a report has been written and read back,
// KvlExpectSameReport can compare the original with the copy. That comparison depends on order, so
// a reader that sorts or regroups changes fails it.
struct KvlSampleChange {
    uint32_t monitorType;
    std::string monitorName;
    uint32_t changeType;
    std::string description;
    std::string expected;  // empty: absent
    std::string actual;
    std::string objectName;
};

// Built at the first call and shared by later ones, so the returned reference stays valid until
// the program ends.
inline const std::vector<KvlSampleChange>& KvlSampleChanges() {
    static const std::vector<KvlSampleChange> changes = {
        {0, "System Files", 1, "New File Detected", "", "", "/etc/new file.conf"},
        {0, "O'Brien's \"files\"", 2, "File Contents Changed", "AB12'34\"CD", "EF56,78", "/home/o'brien/\"q\".txt"},
        {0, " edge blanks ", 4, " Creation Date Changed ", " 01-Jan-2020 10:00:00 ", "02-Jan-2020 11:00:00 ",
         " /tmp/lead and trail "},
        {0, "Commas, Inc.", 8, "Modification, Date, Changed", "a,b", "c,,d", "/srv/a,b,c.csv"},
        {2, "Line\nBreaks", 16, "Attributes\r\nChanged", "line1\nline2", "x\ry", "HKLM\\SOFTWARE\\Line\nKey"},
        {1, "Back\\slash", 32, "Owner Changed \\", "C:\\Users\\old", "\\\\server\\share",
         "C:\\Windows\\system32\\a b.dll"},
        {1, "Grüße Ωμέγα", 64, "Zustand geändert – Привет ☃", "läuft", "gestoppt ✓", "/opt/Ünïcødé/Ελληνικά.txt"},
        {1, "<Markup & Co>", 128, "Start <Type> & \"Changed\"", "<auto>", "&manual;", "<script>alert('x')</script>"},
        {3, "Tab\tMonitor", 256, "Software\tUpdates", "1.0\t(old)", "2.0%20new", "pkg%41\tname"},
        {4, "-KVL-NV-", 1024, "-KVL-NV-", "-KVL-NV-", "100% ^done^", "-KVL-NV-"},
        {4, "", 2, "", "only expected", "", "no actual value"},
    };
    return changes;
}

// Absent values are passed as empty strings, not as null. A report that already has changes keeps
// them, and the sample rows are added to it.
inline void KvlFillSampleReport(ZOR_KvlReport* report, const char* title = "Korvell Report \"Nasty\" & <Co>") {
    for (const KvlSampleChange& c : KvlSampleChanges())
        report->AddChange(c.monitorType, c.monitorName.c_str(), c.changeType, c.description.c_str(), c.expected.c_str(),
                          c.actual.c_str(), c.objectName.c_str());
    report->UpdateResults(title, "Test 'N' \"x\", y");
    report->SetComment("comment, with 'quotes' and\nnewline");
}

// Maps null to an empty string, so a change field that comes back as null equals one that was
// stored empty.
inline std::string KvlText(const char* text) { return text ? text : ""; }

// The same header and the same changes in the same order.
inline void KvlExpectSameReport(ZOR_KvlReport* a, ZOR_KvlReport* b) {
    // EXPECT_STREQ tells null from an empty string, so the header fields are compared more
    // strictly than the change fields below.
    EXPECT_STREQ(a->GetDate(), b->GetDate());
    EXPECT_STREQ(a->GetTime(), b->GetTime());
    EXPECT_STREQ(a->GetHostName(), b->GetHostName());
    EXPECT_STREQ(a->GetUserName(), b->GetUserName());
    EXPECT_STREQ(a->GetReportTitle(), b->GetReportTitle());
    EXPECT_STREQ(a->GetTestName(), b->GetTestName());
    EXPECT_STREQ(a->GetLabel(), b->GetLabel());
    EXPECT_STREQ(a->GetComment(), b->GetComment());
    // A different count leaves this function at once, since pairing the changes would then only
    // give misleading failures. The calling test goes on.
    ASSERT_EQ(a->GetChangeCount(), b->GetChangeCount());
    tagKVL_CHANGE* x = a->GetChangeList()->first;
    tagKVL_CHANGE* y = b->GetChangeList()->first;
    for (uint32_t i = 0; x && y; ++i, x = x->next, y = y->next) {
        // Adds the position to each failure in this round, as the expectations alone do not say
        // which change differs.
        SCOPED_TRACE("change " + std::to_string(i));
        EXPECT_EQ(x->MonitorType, y->MonitorType);
        EXPECT_EQ(x->ChangeType, y->ChangeType);
        EXPECT_EQ(KvlText(x->MonitorName), KvlText(y->MonitorName));
        EXPECT_EQ(KvlText(x->Description), KvlText(y->Description));
        EXPECT_EQ(KvlText(x->ExpectedValue), KvlText(y->ExpectedValue));
        EXPECT_EQ(KvlText(x->ActualValue), KvlText(y->ActualValue));
        EXPECT_EQ(KvlText(x->ObjectName), KvlText(y->ObjectName));
    }
}
