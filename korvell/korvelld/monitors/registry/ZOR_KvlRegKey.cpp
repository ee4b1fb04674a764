/*
 * Holds a snapshot of one registry key, its direct subkeys with their dates and its values, and
 * moves it between the live registry, the state file and the change report. EnumKey fills it from
 * the registry; SaveState writes it as a head line with counts and then one line per entry, which
 * LoadState reads back. Values are reduced to text by type when they are added, so the file and
 * the comparison deal in strings. Validate runs on the learned key and uses up the current key's
 * lists while matching, so a current key serves one comparison only.
 */
#include "monitors/registry/ZOR_KvlRegKey.h"
#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include "base/libixo.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlPause.h"
#include "host/ZOR_RegData.h"
#include "host/ZOR_RegPath.h"
#include "host/ZOR_Registry.h"
#include "host/ZOR_UninstallView.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "product/ZOR_KvlTypes.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringStor.h"
#include "text/ZOR_Token.h"

namespace {

// Marks both ends of a name or text in a state line, so that the reader looks for this mark
// instead of splitting at blanks.
constexpr char kDelim = '\x04';
constexpr uint32_t kStateWriteError = 141;

std::string Enclose(const std::string& raw) { return kDelim + ZOR_EncodeToken(raw) + kDelim; }

// Skips blanks, then reads "^D...^D"; a missing closing delimiter takes the
// rest of the line when allowed.
int ReadEnclosed(const std::string& line, size_t* pos, std::string* out, bool toEndOfLine) {
    size_t p = line.find_first_not_of(" \t", *pos);
    // Fails without moving pos or touching out when the next thing on the line is not an enclosed
    // text.
    if (p == std::string::npos || line[p] != kDelim) return 0;
    // For "^Dab^D 7" read from 0, p is 0 and end is 3: "ab" is decoded and pos becomes 4, just
    // past the closing mark.
    size_t end = line.find(kDelim, p + 1);
    if (end == std::string::npos) {
        if (!toEndOfLine) return 0;
        end = line.size();
    }
    *out = ZOR_DecodeToken(line.substr(p + 1, end - p - 1));
    *pos = end < line.size() ? end + 1 : end;
    return 1;
}

int ReadNumber(const std::string& line, size_t* pos, unsigned long* value) {
    std::string token;
    if (!ZOR_GetToken(line, pos, " \t", token)) return 0;
    char* end = nullptr;
    *value = strtoul(token.c_str(), &end, 10);
    // strtoul alone would take "12x" as 12; the token counts only when the conversion reached its
    // end.
    return end && *end == '\0' ? 1 : 0;
}

// Looks only at the six fields that SaveState writes, so nothing else in the structures can make a
// reloaded date differ.
bool SameDateTime(const tagKVL_REG_SUBKEY& a, const tagKVL_REG_SUBKEY& b) {
    return a.date.year == b.date.year && a.date.month == b.date.month && a.date.day == b.date.day &&
           a.time.hour == b.time.hour && a.time.minute == b.time.minute && a.time.second == b.time.second;
}

// Compares field by field from the year down: 2024/01/01 00:00:00 is later than 2023/12/31
// 23:59:59 because the year decides first.
bool LaterDateTime(const tagKVL_REG_SUBKEY& a, const tagKVL_REG_SUBKEY& b) {
    return std::tie(a.date.year, a.date.month, a.date.day, a.time.hour, a.time.minute, a.time.second) >
           std::tie(b.date.year, b.date.month, b.date.day, b.time.hour, b.time.minute, b.time.second);
}

// The key is the package view itself.
bool IsPackageView(uint32_t root, const std::string& name) {
    std::vector<std::string> parts = ZOR_SplitRegPath(name);
    // All parts have to match, so a key below the view does not count. An empty path is ruled out
    // first, since a match of 0 parts would equal its size.
    return !parts.empty() && ZOR_UninstallView::MatchPrefix(root, parts) == parts.size();
}

std::string DateTimeText(const tagKVL_REG_SUBKEY& s) {
    char buf[256] = {};
    ZOR_FormatDateTimeString(&s.date, &s.time, 0, "-", buf, sizeof buf);
    return buf;
}

}  // namespace

ZOR_KvlRegKey::ZOR_KvlRegKey() { m_valid = 1; }

ZOR_KvlRegKey::~ZOR_KvlRegKey() { Clear(); }

// Leaves m_statusDates as it is, so that setting outlives the Clear at the start of EnumKey.
int ZOR_KvlRegKey::Clear() {
    m_root = ZOR_INVALID_ID;
    m_name.clear();
    m_subkeys.clear();
    m_values.clear();
    return 1;
}

// Reads one level only. Returns 1 on a stop as well, with lists that may be partial, so a caller
// has to look at the stop event to tell. After an error the entries read so far stay in the lists.
// The name must not point into m_name, which is cleared before the name is read.
int ZOR_KvlRegKey::EnumKey(uint32_t root, const char* name, ZOR_Event* stop, uint32_t pause) {
    Clear();
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::EnumKey: key name is missing");
        return 0;
    }
    m_root = root;
    m_name = name;
    if (root >= ZOR_REG_ROOT_COUNT) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::EnumKey: invalid root key - %lu", static_cast<unsigned long>(root));
        return 0;
    }
    ZOR_Registry key;
    uint32_t rc = key.Open(root, name);
    if (rc != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot open REG key %lu:%s (ERR:%lu)", static_cast<unsigned long>(root),
                   ZOR_ShownName(name).c_str(), static_cast<unsigned long>(rc));
        return 0;
    }
    tagZOR_REG_KEY_INFO info;
    if (key.QueryInfo(&info) != ZOR_REG_OK) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot get info for REG key %lu:%s", static_cast<unsigned long>(root),
                   ZOR_ShownName(name).c_str());
        return 0;
    }
    // One name over the limit refuses the whole key before any entry is read, rather than leaving
    // a snapshot with gaps.
    if (info.maxSubKeyLen > kMaxName || info.maxValueNameLen > kMaxName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "REG key name or value name is too long in - %lu:%s",
                   static_cast<unsigned long>(root), ZOR_ShownName(name).c_str());
        return 0;
    }
    if (!ZOR_KvlIsStopping(stop, pause)) {
        // Runs until the registry reports no more items, not to a count taken beforehand.
        for (uint32_t index = 0;; ++index) {
            std::string subName;
            time_t lastWrite = 0;
            rc = key.EnumKey(index, &subName, &lastWrite);
            if (rc == ZOR_REG_NO_MORE_ITEMS) break;
            if (rc != ZOR_REG_OK) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot enumerate REG subkeys for - %lu:%s",
                           static_cast<unsigned long>(root), ZOR_ShownName(name).c_str());
                return 0;
            }
            tagZOR_DATE_TIME dt{};
            ZOR_TimeToDateTime(lastWrite, &dt);
            if (!AddSubkey(subName.c_str(), &dt.date, &dt.time)) return 0;
            if (ZOR_KvlIsStopping(stop, pause)) break;
        }
    }
    // The break above leaves only the subkey loop, so the stop is tested again before any value is
    // read.
    if (ZOR_KvlIsStopping(stop, pause)) return 1;
    for (uint32_t index = 0;; ++index) {
        tagZOR_REG_VALUE value;
        rc = key.EnumValue(index, &value);
        if (rc == ZOR_REG_NO_MORE_ITEMS) break;
        if (rc != ZOR_REG_OK) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot enumerate REG values for - %lu:%s", static_cast<unsigned long>(root),
                       ZOR_ShownName(name).c_str());
            return 0;
        }
        if (!AddValue(value.name.c_str(), value.type, value.data.data(), uint32_t(value.data.size()))) return 0;
        if (ZOR_KvlIsStopping(stop, pause)) break;
    }
    return 1;
}

int ZOR_KvlRegKey::AddSubkey(const char* name, const tagZOR_DATE* date, const tagZOR_TIME* time) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::AddSubkey: key name is missing");
        return 0;
    }
    // Zeroed first, so that a date or time not given is stored as zeros.
    tagKVL_REG_SUBKEY sub{};
    sub.name = name;
    if (date) sub.date = *date;
    if (time) sub.time = *time;
    m_subkeys.push_back(std::move(sub));
    return 1;
}

// Takes raw registry data. Strings keep their text, numbers become decimal text and the binary
// kinds a digest. A value of another type is still added, without text: its loss, its arrival and
// a change of its type can be reported, but not a change of its data.
int ZOR_KvlRegKey::AddValue(const char* name, uint32_t type, const unsigned char* data, uint32_t size) {
    tagKVL_REG_VALUE value;
    // The unnamed default value needs a name here, because the text form of AddValue, which loads
    // it back, refuses an empty one.
    value.name = (name && *name) ? name : "(Default)";
    value.type = type;
    switch (type) {
    case ZOR_REG_SZ:
    case ZOR_REG_EXPAND_SZ:
        value.hasText = true;
        // The data need not end in a zero byte, so strnlen bounds the read by size. What follows
        // the first zero byte is dropped.
        if (data && size)
            value.text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        break;
    case ZOR_REG_DWORD: {
        uint32_t number = 0;
        // Builds the number from its lowest byte up: 10 27 00 00 gives 0x2710, stored as "10000".
        // Bytes that are not there count as zero, and extra ones are ignored.
        for (uint32_t i = 0; data && i < size && i < 4; ++i) number |= uint32_t(data[i]) << (8 * i);
        value.hasText = true;
        value.text = std::to_string(number);
        break;
    }
    case ZOR_REG_QWORD: {  // like a DWORD, so that a changed number is seen
        uint64_t number = 0;
        // Each byte is widened to 64 bits before the shift, which goes up to 56 and would be
        // undefined on a 32-bit operand.
        for (uint32_t i = 0; data && i < size && i < 8; ++i) number |= uint64_t(data[i]) << (8 * i);
        value.hasText = true;
        value.text = std::to_string(number);
        break;
    }
    case ZOR_REG_BINARY:
    case 6:  // REG_LINK
    case ZOR_REG_MULTI_SZ:
    case 8: {  // REG_RESOURCE_LIST
        char digest[65] = {};
        // Gives the digest call a valid pointer when there is no data, so that an empty value also
        // gets a digest as its text.
        static const unsigned char kEmpty = 0;
        if (!ZOR_CalcSigSHA256(data ? data : &kEmpty, data ? size : 0, digest, sizeof digest)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::AddValue: cannot calc value signature");
            return 0;
        }
        value.hasText = true;
        value.text = digest;
        break;
    }
    default: break;
    }
    m_values.push_back(std::move(value));
    return 1;
}

// Used for values read from a state file: the text already has its final form and is stored as
// given, whatever the type.
int ZOR_KvlRegKey::AddValue(const char* name, uint32_t type, const char* text) {
    if (!name || !*name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::AddValue: value name is missing");
        return 0;
    }
    tagKVL_REG_VALUE value;
    value.name = name;
    value.type = type;
    value.hasText = text != nullptr;
    if (text) value.text = text;
    m_values.push_back(std::move(value));
    return 1;
}

// A key with 2 subkeys and 1 value under root 1 starts with "0 2 1 1 ^Dname^D" and is followed by
// 3 lines. LoadState relies on these counts to know where the block ends.
int ZOR_KvlRegKey::SaveState(ZOR_StringStor* file, ZOR_Event* stop, uint32_t pause, uint32_t* err) {
    if (!file) return 0;
    char head[96];
    snprintf(head, sizeof head, "0 %lu %lu %lu ", static_cast<unsigned long>(m_subkeys.size()),
             static_cast<unsigned long>(m_values.size()), static_cast<unsigned long>(m_root));
    if (!file->WriteString(head + Enclose(m_name))) return 0;
    // Writes one entry line, then tests for a stop. Both cases make SaveState return 0, and err
    // tells a failed write from a cancelled run. Either way the block may be shorter than its head
    // line says.
    auto written = [&](const std::string& line) {
        if (!file->WriteString(line)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::SaveState: cannot write state file");
            if (err) *err = kStateWriteError;
            return false;
        }
        if (ZOR_KvlIsStopping(stop, pause)) {
            if (err) *err = ZOR_ERR_DIR_PARSE_CANCELED;
            return false;
        }
        return true;
    };
    for (const auto& s : m_subkeys) {
        char when[64];
        // A subkey line starts with record kind 1 and item 0, for example "1 0 2024/03/05 07:08:09
        // ^Dname^D"; a value line starts with "1 1".
        snprintf(when, sizeof when, "1 0 %.4d/%.2d/%.2d %.2d:%.2d:%.2d ", s.date.year, s.date.month, s.date.day,
                 s.time.hour, s.time.minute, s.time.second);
        if (!written(when + Enclose(s.name))) return 0;
    }
    for (const auto& v : m_values) {
        // hasText is not written. A value without text is saved as an empty one and loads back
        // with hasText set, which is why Validate treats the two as equal.
        std::string line = "1 1 " + std::to_string(v.type) + " " + Enclose(v.name) + " " + Enclose(v.text);
        if (!written(line)) return 0;
    }
    return 1;
}

// Leaves pos behind the seconds, where LoadSubkey goes on to read the name.
int ZOR_KvlRegKey::ParseDateTime(const char* text, uint32_t* pos, tagZOR_DATE_TIME* dateTime) {
    if (!text || !pos || !dateTime) return 0;
    *dateTime = tagZOR_DATE_TIME{};
    int16_t* fields[6] = {&dateTime->date.year, &dateTime->date.month,  &dateTime->date.day,
                          &dateTime->time.hour, &dateTime->time.minute, &dateTime->time.second};
    char buf[256];
    for (int i = 0; i < 6; ++i) {
        // The first three fields end at a blank or "/", the last three at a blank or ":". Only a
        // missing field fails, since atol turns a token without digits into 0.
        if (!ZOR_GetToken(text, pos, i < 3 ? " /" : " :", buf, sizeof buf)) return 0;
        *fields[i] = static_cast<int16_t>(atol(buf));
    }
    return 1;
}

// root and name say which key the caller expects at this place in the file. The entries are
// appended without a Clear, so the object must be empty beforehand. A failure returns 0 and may
// leave part of the entries loaded; err is not set.
int ZOR_KvlRegKey::LoadState(ZOR_StringStor* file, uint32_t root, const char* name, uint32_t* /*err*/) {
    if (!file || !name) return 0;
    std::string line;
    if (!file->GetNextString(line)) return 0;
    size_t pos = 0;
    unsigned long kind = 0, subkeys = 0, values = 0, rootRead = 0;
    if (!ReadNumber(line, &pos, &kind)) return 0;
    // Kind 0 is a head line; a 1 here means that the reader stands on an entry line, out of step
    // with the blocks.
    if (kind != 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::LoadState: object type mismatch: expected %lu, actual %lu", 0ul,
                   kind);
        return 0;
    }
    if (!ReadNumber(line, &pos, &subkeys) || !ReadNumber(line, &pos, &values) || !ReadNumber(line, &pos, &rootRead))
        return 0;
    m_root = uint32_t(rootRead);
    if (rootRead != root) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::LoadState: root key mismatch: expected %lu, actual %lu",
                   static_cast<unsigned long>(root), rootRead);
        return 0;
    }
    // The name must have its closing mark; a head line cut short is refused.
    if (!ReadEnclosed(line, &pos, &m_name, false)) return 0;
    if (m_name != name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::LoadState: key name mismatch");
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Expected: %s", ZOR_ShownName(name).c_str());
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Actual: %s", ZOR_ShownName(m_name).c_str());
        return 0;
    }
    for (unsigned long i = 0; i < subkeys + values; ++i) {
        if (!file->GetNextString(line)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::LoadState: Cannot read REG state data for key - %s",
                       ZOR_ShownName(name).c_str());
            return 0;
        }
        // Each entry line is parsed from its start, so the position left by the line before has to
        // go.
        pos = 0;
        unsigned long record = 0, item = 0;
        if (!ReadNumber(line, &pos, &record)) return 0;
        if (record != 1) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::LoadState: object type mismatch: expected %lu, actual %lu", 1ul,
                       record);
            return 0;
        }
        if (!ReadNumber(line, &pos, &item)) return 0;
        std::string rest = line.substr(pos);
        // Item 0 is a subkey and any other number is read as a value. Both loaders get only the
        // rest of the line, so their positions start at 0 again.
        if (!(item == 0 ? LoadSubkey(rest.c_str()) : LoadValue(rest.c_str()))) return 0;
    }
    return 1;
}

int ZOR_KvlRegKey::LoadSubkey(const char* text) {
    if (!text) return 0;
    uint32_t p = 0;
    tagZOR_DATE_TIME dt;
    if (!ParseDateTime(text, &p, &dt)) return 0;
    std::string line(text);
    // Carries the offset over from the 32-bit position of ParseDateTime to the size_t one of
    // ReadEnclosed.
    size_t pos = p;
    std::string name;
    if (!ReadEnclosed(line, &pos, &name, false)) return 0;
    return AddSubkey(name.c_str(), &dt.date, &dt.time);
}

int ZOR_KvlRegKey::LoadValue(const char* text) {
    if (!text) return 0;
    std::string line(text);
    size_t pos = 0;
    unsigned long type = 0;
    std::string name, data;
    if (!ReadNumber(line, &pos, &type) || !ReadEnclosed(line, &pos, &name, false)) return 0;
    // Data without a closing mark runs to the end of the line, and data missing altogether becomes
    // empty. The name before it is allowed neither.
    if (!ReadEnclosed(line, &pos, &data, true)) data.clear();
    return AddValue(name.c_str(), uint32_t(type), data.c_str());
}

// Names the changed entry as key, backslash and item, so "A\B" with item "C" is reported as
// "A\B\C". The caller must have checked monitor and report for null.
int ZOR_KvlRegKey::AddChange(ZOR_KvlMonitorReg* monitor, ZOR_KvlReport* report, uint32_t changeType,
                             const char* description, const char* expected, const char* actual,
                             const std::string& item) {
    std::string object = m_name + "\\" + item;
    if (report->AddChange(monitor->GetType(), monitor->GetName(), changeType, description, expected, actual,
                          object.c_str()))
        return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::Validate: cannot add change to the report");
    return 0;
}

// Returns 1 when the comparison was done or stopped, and 0 when the two keys are not the same key
// or a change could not be added. Differences found do not alter the result.
int ZOR_KvlRegKey::Validate(ZOR_KvlRegKey* current, ZOR_KvlMonitorReg* monitor, ZOR_Event* stop, uint32_t pause,
                            ZOR_KvlReport* report, uint32_t* /*err*/) {
    if (!current || !monitor || !report) return 0;
    if (m_root != current->m_root) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::Validate: root key mismatch: expected %lu, actual %lu",
                   static_cast<unsigned long>(m_root), static_cast<unsigned long>(current->m_root));
        return 0;
    }
    if (m_name != current->m_name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlRegKey::Validate: key name mismatch: expected %s, actual %s",
                   ZOR_ShownName(m_name).c_str(), ZOR_ShownName(current->m_name).c_str());
        return 0;
    }
    const uint32_t flags = monitor->GetMonitorFlags();
    // The looser date rule needs both the setting and the package view key itself; elsewhere every
    // difference in date counts.
    const bool statusDates = m_statusDates && IsPackageView(m_root, m_name);
    bool stopping = false;

    for (const auto& learned : m_subkeys) {
        if ((stopping = ZOR_KvlIsStopping(stop, pause))) break;
        auto& live = current->m_subkeys;
        auto it = std::find_if(live.begin(), live.end(),
                               [&](const tagKVL_REG_SUBKEY& s) { return s.name == learned.name; });
        if (it == live.end()) {
            if ((flags & KVL_CHANGE_MISSING) && !AddChange(monitor, report, KVL_CHANGE_MISSING,
                                                           "Registry Key is Missing", nullptr, nullptr, learned.name))
                return 0;
            continue;
        }
        // With learned 2024/03/05 and current 2024/03/04, the looser rule sees no change and the
        // strict one does.
        bool dateChanged = statusDates ? LaterDateTime(*it, learned) : !SameDateTime(learned, *it);
        if ((flags & KVL_CHANGE_CONTENTS) && dateChanged &&
            !AddChange(monitor, report, KVL_CHANGE_MODIFICATION_DATE, "Registry Key Modification Date Changed",
                       DateTimeText(learned).c_str(), DateTimeText(*it).c_str(), learned.name))
            return 0;
        // Erased even when the flags keep a difference quiet, since whatever is left is reported
        // as unexpected below. Entries of the same name pair off one by one. The iterator is
        // invalid from here on.
        live.erase(it);
    }
    // After a stop the list still holds entries that were never compared, and they would be
    // reported as new by mistake.
    if (!stopping && (flags & KVL_CHANGE_NEW)) {
        for (const auto& s : current->m_subkeys) {
            if ((stopping = ZOR_KvlIsStopping(stop, pause))) break;
            if (!AddChange(monitor, report, KVL_CHANGE_NEW, "Unexpected Registry Key Detected", nullptr, nullptr,
                           s.name))
                return 0;
        }
    }
    // Covers a stop in either subkey loop; the values are then not compared at all.
    if (stopping) return 1;

    for (const auto& learned : m_values) {
        if ((stopping = ZOR_KvlIsStopping(stop, pause))) break;
        auto& live = current->m_values;
        auto it = std::find_if(live.begin(), live.end(),
                               [&](const tagKVL_REG_VALUE& v) { return v.name == learned.name; });
        if (it == live.end()) {
            if ((flags & KVL_CHANGE_MISSING) && !AddChange(monitor, report, KVL_CHANGE_MISSING,
                                                           "Registry Value is Missing", nullptr, nullptr, learned.name))
                return 0;
            continue;
        }
        if (flags & KVL_CHANGE_CONTENTS) {
            // Type and text are checked separately, so one value can give two changes. A string
            // "5" that became a DWORD 5 gives only the type change, as both are kept as "5".
            if (learned.type != it->type &&
                !AddChange(monitor, report, KVL_CHANGE_CONTENTS, "Registry Value Type Changed",
                           std::to_string(learned.type).c_str(), std::to_string(it->type).c_str(), learned.name))
                return 0;
            // A missing text and an empty one count as equal.
            std::string a = learned.hasText ? learned.text : "", b = it->hasText ? it->text : "";
            if (a != b) {
                // The texts differ here, so at most one side lacks a text, and that side is shown
                // as "NA".
                const char* expected = learned.hasText ? learned.text.c_str() : "NA";
                const char* actual = it->hasText ? it->text.c_str() : "NA";
                if (!AddChange(monitor, report, KVL_CHANGE_CONTENTS, "Registry Value Changed", expected, actual,
                               learned.name))
                    return 0;
            }
        }
        // Same bookkeeping as for the subkeys: only unmatched current values may remain for the
        // last loop.
        live.erase(it);
    }
    if (stopping || !(flags & KVL_CHANGE_NEW)) return 1;
    for (const auto& v : current->m_values) {
        if (ZOR_KvlIsStopping(stop, pause)) return 1;
        if (!AddChange(monitor, report, KVL_CHANGE_NEW, "Unexpected Registry Value Detected", nullptr, nullptr, v.name))
            return 0;
    }
    return 1;
}
