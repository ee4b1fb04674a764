// The action kinds, one row per action code: the type name that stored and
// exported actions carry, the label of the value and the description in lists.
// The report-file kinds are the report formats' rows
// (report/ZOR_KvlReportFormats.h); the others are listed here.
#pragma once
#include <span>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

struct tagKVL_ACTION_KIND {
    KVL_ACTION_TYPE type;
    const char* name;         // "EMAIL-HTML"
    const char* valueLabel;   // "Destination E-Mail Address"
    const char* description;  // of the value: "Send HTML Notification To: %s"
};

class ZOR_KvlActionKinds {
public:
    // Every row, in type order (row i has type i).
    static std::span<const tagKVL_ACTION_KIND> All();
    // nullptr for a code outside the table.
    static const tagKVL_ACTION_KIND* Find(uint32_t type);
    // The exact type name ("REPORT-SQL"), compared with case; nullptr when none has it.
    static const tagKVL_ACTION_KIND* FindName(const char* name);
};
