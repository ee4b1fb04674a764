// The monitor kinds, one row each: the code, the names and texts the product
// shows and stores, the place in the web console's lists, and how an empty
// monitor of the kind is made and its change-type flags are read and set.
// A new kind is a row here, its monitor class and, in the server, its task.
#pragma once
#include <cstddef>
#include <vector>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_KvlMonitor;

struct tagKVL_MONITOR_KIND {
    KVL_MONITOR_TYPE type;
    const char* tag;            // the kind in messages and state files: "DRV"
    const char* name;           // the type name of stored and exported monitors: "DVR"
    const char* description;    // "Services Monitor"
    const char* descriptionEx;  // "Drivers and Services Monitor"
    uint32_t webOrder;          // place in the web console's list of kinds, from 0
    ZOR_KvlMonitor* (*create)();  // an empty monitor of the kind; NULL when it cannot be made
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
};
