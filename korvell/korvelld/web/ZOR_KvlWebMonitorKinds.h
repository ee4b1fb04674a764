// The web console's side of the monitor kinds, one row each, as
// model/ZOR_KvlMonitorKinds is for the model: the change-type boxes of the
// kind's settings form, the rows of its page, and how the fields of its own
// are read and checked. Each kind has one web file, web/monitors/ZOR_KvlWeb<Kind>Form,
// that gives its row; the rows are in web/monitors/ZOR_KvlWebMonitorKinds.cpp,
// beside those files, which build on the shared form code of this folder
// (ZOR_KvlWebMonitorSetup shows the form, ZOR_KvlWebMonitorForm reads it).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_ConfigObj;
class ZOR_HttpPage;
class ZOR_KvlMonitor;

// One change-type box. A box may stand for several bits (the file monitor's
// date box: the creation and the modification date): it shows ticked when
// any of them is set, and ticked as shown it keeps the bits stored.
struct tagKVL_CHANGE_TYPE {
    KVL_CHANGE_TYPE value;
    const char* label;  // %s: "Drivers" or "Services" for the services monitor
};

// Writes the fields that a kind's form read into a monitor.
using ZOR_KvlWebApply = std::function<void(ZOR_KvlMonitor* monitor)>;

// A kind's row, given by name (designated initializers); what a kind leaves
// out has no part in its form.
struct tagKVL_WEB_MONITOR_KIND {
    KVL_MONITOR_TYPE type;
    const tagKVL_CHANGE_TYPE* changeTypes = nullptr;
    size_t changeTypeCount = 0;
    const char* script = nullptr;       // the page's script, none by default, started by
    const char* bodyTags = nullptr;     // these body tags
    unsigned long captionMargin = 100;  // px above the page's caption
    // The rows below the enable box.
    void (*addRows)(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor) = nullptr;
    // The fields of the kind's own, read and checked: false with the text of
    // the first fault, else *apply writes them. None for a kind with no
    // fields beside the change types and the performance mode.
    bool (*read)(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error) = nullptr;
    // Before the field check of an edited copy: takes out of it what stays
    // as stored; none when everything is checked.
    void (*leaveOutKept)(ZOR_KvlMonitor* edited, ZOR_KvlMonitor* stored) = nullptr;
};

class ZOR_KvlWebMonitorKinds {
public:
    // The row of a monitor kind; NULL for a code outside the kinds.
    static const tagKVL_WEB_MONITOR_KIND* Find(uint32_t type);
};
