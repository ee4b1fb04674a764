// The monitor kinds, one row each: the code, the names and texts the product
// shows and stores, the place in the web console's lists and in the client's
// type picker, and how an empty monitor of the kind is made, its fields are
// checked and its change-type flags are read and set. A new kind is a row
// here, its monitor class, and a row in each table keyed by the kind: its
// task (ZOR_KvlMonitorTaskFactory), its web form (ZOR_KvlWebMonitorKinds)
// and its self-test monitor (ZOR_KvlTestMonitors).
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_KvlMonitor;

struct tagKVL_MONITOR_KIND {
    KVL_MONITOR_TYPE type;
    const char* tag;              // the kind in messages and state files: "DRV"
    const char* name;             // the type name of stored and exported monitors: "DVR"
    const char* description;      // "Services Monitor"
    const char* descriptionEx;    // "Drivers and Services Monitor"
    uint32_t webOrder;            // place in the web console's list of kinds, from 0
    uint32_t pickerKey;           // key of the client's type picker, from 1; 0 when not offered
    bool xmlForm;                 // exported and imported as an XML file
    ZOR_KvlMonitor* (*create)();  // an empty monitor of the kind; NULL when it cannot be made
    // The fields of the kind's own (ZOR_KvlFieldCheck): 1, or 0 with the message.
    int (*checkFields)(ZOR_KvlMonitor* monitor, std::string* message);
    uint32_t (*getFlags)(const ZOR_KvlMonitor* monitor);  // the change types reported
    void (*setFlags)(ZOR_KvlMonitor* monitor, uint32_t flags);
};

class ZOR_KvlMonitorKinds {
public:
    // Every row, in type order (row i has type i).
    static const tagKVL_MONITOR_KIND* Rows(size_t* count);
    // NULL for a code outside the table.
    static const tagKVL_MONITOR_KIND* Find(uint32_t type);
    // The exact type name ("DVR"), compared with case; NULL when none has it.
    static const tagKVL_MONITOR_KIND* FindName(const char* name);
    // The type codes in the web console's order.
    static std::vector<uint32_t> WebOrder();
    // The kind of a key of the client's type picker; NULL for another key.
    static const tagKVL_MONITOR_KIND* FindPickerKey(uint32_t key);
    // The number of keys the picker offers (1 to this).
    static uint32_t PickerKeys();
    // False for a code outside the table.
    static bool HasXmlForm(uint32_t type);

    // For a static_assert beside each table keyed by the kind: one row per
    // kind, row i of type i.
    template <typename Row, size_t N>
    static constexpr bool OneRowEach(const Row (&rows)[N], KVL_MONITOR_TYPE Row::*type) {
        if (N != KVL_MONITOR_COUNT) return false;
        for (size_t i = 0; i < N; ++i)
            if (rows[i].*type != i) return false;
        return true;
    }
};
