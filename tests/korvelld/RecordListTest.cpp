/*
 * Runs the same tests over the lists of protocols, software and drivers, whose methods have
 * different names. A small kind struct for each list maps them to Add and Delete and gives the
 * start of its error message, and the typed tests use nothing else that differs. They check that
 * ids are not given out again after deletes or after a trip through the serialised form, and that
 * a failed delete changes nothing. A last test covers records without a name, which drivers and
 * protocols treat differently.
 */
#include <gtest/gtest.h>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "monitors/protocols/ZOR_KvlProtocolList.h"
#include "monitors/services/ZOR_KvlDrvList.h"
#include "monitors/software/ZOR_KvlSftList.h"
#include "report/ZOR_KvlReport.h"

// The kinds sit in a named namespace: their names are part of the test names.
namespace record_kinds {

// Add drops the pointer to the new record, since the tests look records up by name. The two Delete
// overloads keep deleting by name and by id apart.
struct PrtList {
    using List = ZOR_KvlProtocolList;
    static int Add(List* l, const char* name) { return l->AddProtocol(name, nullptr); }
    static int Delete(List* l, const char* name) { return l->DeleteProtocol(name); }
    static int Delete(List* l, uint32_t id) { return l->DeleteProtocol(id); }
    // Only the common start of the message; the test adds the part for a name or an id.
    static constexpr const char* kPrefix = "ZOR_KvlProtocolList::DeleteProtocol: Invalid Protocol";
};

// The display name and the remove text are fixed, so records differ in name and id alone.
struct SftList {
    using List = ZOR_KvlSftList;
    static int Add(List* l, const char* name) { return l->AddSft(name, "Display", "remove", nullptr); }
    static int Delete(List* l, const char* name) { return l->DeleteSft(name); }
    static int Delete(List* l, uint32_t id) { return l->DeleteSft(id); }
    static constexpr const char* kPrefix = "ZOR_KvlSftList::DeleteSft: Invalid SFT";
};

struct DrvList {
    using List = ZOR_KvlDrvList;
    static int Add(List* l, const char* name) { return l->AddDrv(name, "Display", 1, 4, nullptr); }
    static int Delete(List* l, const char* name) { return l->DeleteDrv(name); }
    static int Delete(List* l, uint32_t id) { return l->DeleteDrv(id); }
    static constexpr const char* kPrefix = "ZOR_KvlDrvList::DeleteDrv: Invalid DRV";
};

}  // namespace record_kinds

namespace {

template <typename Kind>
class RecordListTest : public ::testing::Test {};

using Kinds = ::testing::Types<record_kinds::PrtList, record_kinds::SftList, record_kinds::DrvList>;
TYPED_TEST_SUITE(RecordListTest, Kinds);

}  // namespace

// The records a, b and c get the ids 0, 1 and 2. With b and a deleted, c keeps id 2 and the next
// id is 3, both before and after the serialised form, so d becomes 3.
TYPED_TEST(RecordListTest, IdsSurviveDeletesAndTheSerialisedForm) {
    typename TypeParam::List list;
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(TypeParam::Add(&list, name));
    ASSERT_TRUE(TypeParam::Delete(&list, "b"));
    // The u is needed: a plain 0 would fit the name overload as a null pointer just as well, and
    // the call would be ambiguous.
    ASSERT_TRUE(TypeParam::Delete(&list, 0u));
    ZOR_ConfigObj obj("List");
    ASSERT_TRUE(list.Serialize(&obj));
    EXPECT_EQ(obj.GetFieldCount(), 1u);
    typename TypeParam::List back;
    ASSERT_TRUE(back.Deserialize(&obj));
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(back.Find("c")->Id, 2u);
    // The next id has to be restored too; taken from the count it would be 1, and a later record
    // would run into id 2.
    EXPECT_EQ(back.GetNextId(), 3u);
    ASSERT_TRUE(TypeParam::Add(&back, "d"));
    EXPECT_EQ(back.Find("d")->Id, 3u);
}

TYPED_TEST(RecordListTest, UnknownNameOrIdIsReportedAndChangesNothing) {
    typename TypeParam::List list;
    ASSERT_TRUE(TypeParam::Add(&list, "a"));
    ReportCapture log;
    EXPECT_FALSE(TypeParam::Delete(&list, "x"));
    EXPECT_FALSE(TypeParam::Delete(&list, 7u));
    EXPECT_EQ(list.Count(), 1u);
    std::string prefix = TypeParam::kPrefix;
    // The whole list is compared, so each failed delete must log one message and nothing more.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{prefix + " name - x", prefix + " ID - 7"}));
}

TEST(RecordList, AnUnnamedDriverIsStoredAsNAAnUnnamedProtocolWithoutKey) {
    ZOR_KvlDrvList drivers;
    ASSERT_TRUE(drivers.AddDrv("", "", 1, 4, nullptr));
    // The name NA is not in the list itself; it is given when the record is written, and reading
    // back makes it a name that can be found.
    EXPECT_FALSE(drivers.IsDrvExists("NA"));
    ZOR_ConfigObj drvObj("DrvList");
    ASSERT_TRUE(drivers.Serialize(&drvObj));
    EXPECT_TRUE(drvObj.IsFieldExists("NA"));
    ZOR_KvlDrvList drvBack;
    ASSERT_TRUE(drvBack.Deserialize(&drvObj));
    EXPECT_TRUE(drvBack.IsDrvExists("NA"));

    ZOR_KvlProtocolList protocols;
    ASSERT_TRUE(protocols.AddProtocol("", nullptr));
    ZOR_ConfigObj prtObj("PrtList");
    ASSERT_TRUE(protocols.Serialize(&prtObj));
    ZOR_KvlProtocolList prtBack;
    ASSERT_TRUE(prtBack.Deserialize(&prtObj));
    EXPECT_EQ(prtBack.Count(), 1u);
    // The protocol survives the trip, as the count shows, but cannot be looked up.
    EXPECT_FALSE(prtBack.IsProtocolExists(""));

    // Without a key an unnamed protocol never matches: missing and new at once.
    ZOR_KvlMonitorPrt monitor;
    // All checks are switched on, so that neither side of the failed match goes unreported.
    monitor.SetMonitorFlags(0xFFFFFFFF);
    ZOR_KvlReport report;
    // The list read back is the expected side and gives the missing protocol; the first list is
    // the current side and gives the unexpected one.
    ASSERT_TRUE(prtBack.Verify(&protocols, &monitor, nullptr, 0, &report, nullptr));
    ASSERT_EQ(report.GetChangeCount(), 2u);
    EXPECT_STREQ(report.GetChangeList()->first->Description, "Network Protocol is Missing");
    EXPECT_STREQ(report.GetChangeList()->first->next->Description, "Unexpected Network Protocol Detected");
}
