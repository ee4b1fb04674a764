// The posted settings form of one monitor: every field of the monitor's kind
// is read and checked first (Read), and only a form without a fault is
// written into the monitor (Apply). A field that is absent leaves its
// setting as it is; the change-type boxes and the enable box are read as
// ticked or not, and the bits of the flags that no box shows stay. A list
// (folders, excluded folders, extensions) may come in several fields,
// "mdirs", "mdirs_1", "mdirs_2", ..., read as one; a field whose
// GoesOnField is posted goes on with the item of the field before. What
// the form showed of a stored value comes back as the stored bytes
// (ZOR_KvlWebShownText).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_ConfigObj;
class ZOR_HttpPage;
class ZOR_HttpRequest;
class ZOR_KvlMonitor;
struct tagKVL_WEB_MONITOR_KIND;

struct tagKVL_CHANGE_TYPE {
    uint32_t value;
    const char* label;  // %s: "Drivers" or "Services" for the services monitor
};

class ZOR_KvlWebMonitorForm {
public:
    static uint32_t GetFlags(ZOR_KvlMonitor* monitor);
    static void SetFlags(ZOR_KvlMonitor* monitor, uint32_t flags);
    // Whether the box of the change type value shows ticked for flags.
    static bool ShownTicked(uint32_t flags, uint32_t value);
    // The items of a list as one text, joined by sep; a ';' inside a
    // folder's name is shown doubled.
    static std::string ShownList(const std::vector<std::string>& items, char sep);
    // The hidden field that says field goes on with the item before it.
    static std::string GoesOnField(const std::string& field);

    // The form of the monitor's kind. False with the text of the first
    // fault; nothing is changed either way.
    bool Read(ZOR_HttpRequest* request, ZOR_KvlMonitor* monitor, const tagKVL_WEB_MONITOR_KIND& kind,
              std::string* error);
    // Writes what Read took into the same monitor (the caller holds its lock between).
    void Apply(ZOR_KvlMonitor* monitor) const;

    // The fields of one kind's own, named by the kind's web row.
    bool ReadFim(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error);
    bool ReadDrv(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error);
    bool ReadReg(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error);
    void ApplyFim(ZOR_KvlMonitor* monitor) const;
    void ApplyDrv(ZOR_KvlMonitor* monitor) const;
    void ApplyReg(ZOR_KvlMonitor* monitor) const;

private:
    struct Key {
        std::optional<uint32_t> root;
        std::optional<std::string> path;
    };

    // A field whose value held a NUL would arrive cut short: refused.
    static bool CheckNul(ZOR_HttpRequest* request, std::string* error);
    bool ReadFlags(ZOR_ConfigObj* form, const tagKVL_WEB_MONITOR_KIND& kind, uint32_t stored, std::string* error);

    const tagKVL_WEB_MONITOR_KIND* m_kind = nullptr;
    int m_enabled = 0;
    uint32_t m_flags = 0;
    std::optional<uint32_t> m_perfMode;
    std::optional<uint32_t> m_mode;
    std::optional<uint32_t> m_fileTypes;
    std::optional<uint32_t> m_signature;
    std::optional<uint32_t> m_maxChange;
    std::optional<int> m_useMaxChange;
    std::optional<std::vector<std::string>> m_dirs;
    std::optional<std::vector<std::string>> m_excludes;
    std::optional<std::vector<std::string>> m_extensions;
    std::vector<Key> m_keys;
};

// The web console's side of one monitor kind: its change-type boxes, the
// rows of its settings page, and how the fields of its own are read and
// written back. ZOR_KvlWebMonitorSetup holds one row per kind.
struct tagKVL_WEB_MONITOR_KIND {
    KVL_MONITOR_TYPE type;
    const tagKVL_CHANGE_TYPE* changeTypes;
    size_t changeTypeCount;
    const char* script;           // the page's script, NULL for none, started by
    const char* bodyTags;         // these body tags
    unsigned long captionMargin;  // px above the page's caption
    // The rows below the enable box.
    void (*addRows)(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor);
    // NULL for a kind with no fields beside the change types and the performance mode.
    bool (ZOR_KvlWebMonitorForm::*read)(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, std::string* error);
    void (ZOR_KvlWebMonitorForm::*apply)(ZOR_KvlMonitor* monitor) const;
};
