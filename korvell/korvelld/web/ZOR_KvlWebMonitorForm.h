// The posted settings form of one monitor: every field of the monitor's kind
// is read and checked first (Read), and only a form without a fault is
// written into the monitor (Apply). A field that is absent leaves its
// setting as it is; the change-type boxes and the enable box are read as
// ticked or not, and the bits of the flags that no box shows stay. The
// fields of the kind's own are read by its web file (ZOR_KvlWebMonitorKinds)
// with the readers below, which every kind shares. A list (folders, excluded
// folders, extensions) may come in several fields, "mdirs", "mdirs_1",
// "mdirs_2", ..., read as one; a field whose GoesOnField is posted goes on
// with the item of the field before. What the form showed of a stored value
// comes back as the stored bytes (ZOR_KvlWebShownText).
#pragma once
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"
#include "web/ZOR_KvlWebMonitorKinds.h"

class ZOR_ConfigObj;
class ZOR_HttpRequest;
class ZOR_KvlMonitor;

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

    // The readers of the kinds' fields. Each is false with the fault's text
    // in error ("what - value"); an absent field is no fault.
    // A decimal number of 32 bits, nothing else.
    static bool ParseNumber(const char* text, uint32_t* value);
    static bool Fault(std::string* error, const char* what, const char* value);
    // A posted choice among the values the form offers.
    static bool ReadChoice(ZOR_ConfigObj* form, const char* name, std::initializer_list<uint32_t> allowed,
                           std::optional<uint32_t>* out, const char* what, std::string* error);
    // A list as the form shows it, in one text; absent when "name" is.
    static std::optional<std::string> ReadList(ZOR_ConfigObj* form, const char* name, char sep);
    // The items of the list text, the stored ones where the field showed
    // them; kept marks the items that come back as stored.
    static std::vector<std::string> BackItems(const std::string& text, const std::vector<std::string>& stored, char sep,
                                              std::vector<bool>* kept);
    // ';'-separated absolute folders.
    static bool ReadDirs(ZOR_ConfigObj* form, const char* name, const std::vector<std::string>& stored,
                         std::optional<std::vector<std::string>>* out, const char* what, std::string* error);
    // The names of the fields of obj, as stored.
    static std::vector<std::string> Names(ZOR_ConfigObj* obj);

private:
    // A field whose value held a NUL would arrive cut short: refused.
    static bool CheckNul(ZOR_HttpRequest* request, std::string* error);
    bool ReadFlags(ZOR_ConfigObj* form, const tagKVL_WEB_MONITOR_KIND& kind, uint32_t stored, std::string* error);

    int m_enabled = 0;
    uint32_t m_flags = 0;
    std::optional<uint32_t> m_perfMode;
    ZOR_KvlWebApply m_apply;  // the kind's own fields; empty for none
};
