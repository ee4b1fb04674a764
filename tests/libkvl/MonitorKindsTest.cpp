// The rows of the monitor kinds agree with the monitors they make and with
// each other.
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "hostroot/ScopedTempDir.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "os/ZOR_Path.h"
#include "product/libkvl.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// Each row is checked by its position, and the lookups must return the address of that very row,
// so a lookup that handed back a copy or a neighbour would fail. The loop also gathers codes,
// tags, names and places in sets; a set drops duplicates, so a set as large as count afterwards
// means that no two rows share a value.
TEST(KvlMonitorKinds, EveryRowMakesItsKindAndNamesAreUnique) {
    size_t count = 0;
    const tagKVL_MONITOR_KIND* rows = ZOR_KvlMonitorKinds::Rows(&count);
    ASSERT_EQ(count, size_t(KVL_MONITOR_COUNT));
    std::set<uint32_t> types, places;
    std::set<std::string> tags, names;
    for (size_t i = 0; i < count; ++i) {
        const tagKVL_MONITOR_KIND& kind = rows[i];
        SCOPED_TRACE(kind.tag);
        // The position of a row is its type code, which is why rows[order[place]] further down can
        // use a code as an index.
        EXPECT_EQ(kind.type, i);
        EXPECT_EQ(ZOR_KvlMonitorKinds::Find(kind.type), &kind);
        EXPECT_EQ(ZOR_KvlMonitorKinds::FindName(kind.name), &kind);
        EXPECT_EQ(ZOR_KvlGetMonitorType(kind.name), kind.type);
        std::unique_ptr<ZOR_KvlMonitor> monitor(kind.create());
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->GetType(), kind.type);
        EXPECT_EQ(ZOR_KvlGetMonitorType(ZOR_KvlGetMonitorName(monitor->GetType())), kind.type);
        // The flags are set and read through the base pointer with the row's own functions. 0x402
        // differs from the value each kind starts with, so a setter that did nothing would show.
        kind.setFlags(monitor.get(), 0x402u);
        EXPECT_EQ(kind.getFlags(monitor.get()), 0x402u);
        types.insert(kind.type);
        places.insert(kind.webOrder);
        tags.insert(kind.tag);
        names.insert(kind.name);
    }
    EXPECT_EQ(types.size(), count);
    EXPECT_EQ(tags.size(), count);
    EXPECT_EQ(names.size(), count);
    // Fatal, because rbegin() of an empty set must not be read. Distinct unsigned places whose
    // largest is count - 1 can only be 0 to count - 1 without a gap.
    ASSERT_EQ(places.size(), count);
    EXPECT_EQ(*places.rbegin(), count - 1);
    std::vector<uint32_t> order = ZOR_KvlMonitorKinds::WebOrder();
    ASSERT_EQ(order.size(), count);
    for (size_t place = 0; place < count; ++place) EXPECT_EQ(rows[order[place]].webOrder, place);
    EXPECT_EQ(ZOR_KvlMonitorKinds::Find(KVL_MONITOR_COUNT), nullptr);
    // FindName wants the exact case, unlike ZOR_KvlGetMonitorType, which accepts "dvr" in any
    // case.
    EXPECT_EQ(ZOR_KvlMonitorKinds::FindName("dvr"), nullptr);
    EXPECT_EQ(ZOR_KvlMonitorKinds::FindName(nullptr), nullptr);
}

// The client's type picker: each kind has a key or is left out (0), and the
// keys run from 1 without a gap; an empty monitor of each kind passes its checks.
TEST(KvlMonitorKinds, PickerKeysRunFromOneAndEveryKindChecksItsFields) {
    size_t count = 0;
    const tagKVL_MONITOR_KIND* rows = ZOR_KvlMonitorKinds::Rows(&count);
    std::set<uint32_t> keys;
    for (size_t i = 0; i < count; ++i) {
        const tagKVL_MONITOR_KIND& kind = rows[i];
        SCOPED_TRACE(kind.tag);
        if (kind.pickerKey) {
            EXPECT_TRUE(keys.insert(kind.pickerKey).second);
            EXPECT_EQ(ZOR_KvlMonitorKinds::FindPickerKey(kind.pickerKey), &kind);
        }
        std::unique_ptr<ZOR_KvlMonitor> monitor(kind.create());
        ASSERT_TRUE(monitor);
        // Only the name is filled in, so the defaults of each kind must satisfy the field check by
        // themselves.
        monitor->SetName("Empty");
        std::string message;
        EXPECT_TRUE(ZOR_KvlFieldCheck::Monitor(monitor.get(), &message)) << message;
    }
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(*keys.begin(), 1u);
    // Distinct keys that start at 1 and end at their own number leave no gap: three keys could
    // only be 1, 2 and 3.
    EXPECT_EQ(*keys.rbegin(), keys.size());
    EXPECT_EQ(ZOR_KvlMonitorKinds::PickerKeys(), keys.size());
    // Key 0 marks a kind that is left out, so it must not find the first such row.
    EXPECT_EQ(ZOR_KvlMonitorKinds::FindPickerKey(0), nullptr);
    EXPECT_EQ(ZOR_KvlMonitorKinds::FindPickerKey(uint32_t(keys.size() + 1)), nullptr);
}

// A kind with an XML form writes a file that reads back as its type; the
// others write none.
TEST(KvlMonitorKinds, TheKindsWithAnXmlFormExportAFileOfTheirType) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.Ok());
    ZOR_IxoConfig product(200);
    size_t count = 0;
    const tagKVL_MONITOR_KIND* rows = ZOR_KvlMonitorKinds::Rows(&count);
    for (size_t i = 0; i < count; ++i) {
        const tagKVL_MONITOR_KIND& kind = rows[i];
        SCOPED_TRACE(kind.tag);
        EXPECT_EQ(ZOR_KvlMonitorKinds::HasXmlForm(kind.type), kind.xmlForm);
        std::unique_ptr<ZOR_KvlMonitor> monitor(kind.create());
        ASSERT_TRUE(monitor);
        monitor->SetName("Exported");
        // A file of its own for each kind, so that the existence check below cannot be met by the
        // file of an earlier kind.
        std::string path = dir.File(std::string(kind.tag) + ".xml");
        // The export returns 1 for a kind without an XML form too, so only the disk tells whether
        // a file was written.
        ASSERT_EQ(monitor->ExportXml(&product, path.c_str()), 1);
        ASSERT_EQ(ZOR_IsFileExists(path.c_str()) != 0, kind.xmlForm);
        if (!kind.xmlForm) continue;
        uint32_t type = KVL_INVALID_TYPE;
        ASSERT_EQ(ZOR_KvlGetXmlFileType(path.c_str(), &type), 1);
        EXPECT_EQ(type, kind.type);
    }
    EXPECT_FALSE(ZOR_KvlMonitorKinds::HasXmlForm(KVL_MONITOR_COUNT));
}

}  // namespace
