/*
 * Holds the settings the monitor kinds share and moves them in and out of a configuration object.
 * Copies use that same form: Clone asks the factory for a monitor of the type, then SetContent
 * serialises the source and reads the result into it, so the Serialize and Deserialize overrides
 * decide which fields travel. The last task id is not among the fields written here. Update and
 * KeepUpdateStatus set the status line and its date together.
 */
#include "model/ZOR_KvlMonitor.h"
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitorFactory.h"

ZOR_KvlMonitor::ZOR_KvlMonitor() { m_valid = 1; }

void ZOR_KvlMonitor::CopyText(std::string* dst, const char* src) {
    *dst = src ? src : "";
    // The limit counts bytes: a 300-byte text keeps its first 255. Deserialize reads into a buffer
    // of kMaxText + 1, which leaves room for the terminating zero.
    if (dst->size() > kMaxText) dst->resize(kMaxText);
}

void ZOR_KvlMonitor::SetName(const char* name) { CopyText(&m_name, name); }
void ZOR_KvlMonitor::SetUpdateDate(const char* date) { CopyText(&m_updateDate, date); }
void ZOR_KvlMonitor::SetUpdateStatus(const char* status) { CopyText(&m_updateStatus, status); }

void ZOR_KvlMonitor::KeepUpdateStatus(const ZOR_KvlMonitor* stored) {
    m_updateStatus = stored ? stored->m_updateStatus : "";
    m_updateDate = stored ? stored->m_updateDate : "";
}

int ZOR_KvlMonitor::IsEqual(ZOR_KvlMonitor* other, int compareId, int compareName) {
    if (!other) return 0;
    if (compareId && m_id != other->m_id) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::IsEqual: monitor ID mismatch");
        return 0;
    }
    if (m_type != other->m_type) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::IsEqual: monitor type mismatch");
        return 0;
    }
    if (compareName && m_name != other->m_name) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::IsEqual: monitor name mismatch");
        return 0;
    }
    if (m_enabled != other->m_enabled) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::IsEqual: enabled mismatch");
        return 0;
    }
    return 1;
}

int ZOR_KvlMonitor::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Id", m_id, 0);
    obj->AddField("Name", m_name.c_str(), 0);
    obj->AddField("Type", m_type, 0);
    obj->AddField("Enabled", int32_t(m_enabled), 0);
    obj->AddField("PerfMode", m_perfMode, 0);
    obj->AddField("UpdateDate", m_updateDate.c_str(), 0);
    obj->AddField("UpdateStatus", m_updateStatus.c_str(), 0);
    return 1;
}

int ZOR_KvlMonitor::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    char text[kMaxText + 1];
    obj->GetField("Id", &m_id);
    if (obj->GetField("Name", text, sizeof(text))) m_name = text;
    // The kind's type stays: a form of another kind never turns this object into it.
    uint32_t type = m_type;
    // Only an object that has no type yet takes the one in the form.
    if (obj->GetField("Type", &type) && m_type == KVL_INVALID_TYPE) m_type = type;
    int32_t enabled = 0;
    if (obj->GetField("Enabled", &enabled)) m_enabled = enabled;
    obj->GetField("PerfMode", &m_perfMode);
    if (obj->GetField("UpdateDate", text, sizeof(text))) m_updateDate = text;
    if (obj->GetField("UpdateStatus", text, sizeof(text))) m_updateStatus = text;
    return 1;
}

ZOR_KvlMonitor* ZOR_KvlMonitor::Clone() {
    ZOR_KvlMonitorFactory factory;
    std::unique_ptr<ZOR_KvlMonitor> copy(factory.CreateMonitor(m_type));
    // From here the unique_ptr owns the copy, so a failed SetContent frees it; on success the
    // caller becomes the owner.
    if (!copy) return nullptr;
    if (!copy->SetContent(this)) return nullptr;
    return copy.release();
}

int ZOR_KvlMonitor::SetContent(ZOR_KvlMonitor* src) {
    if (!src) return 0;
    if (src->m_type != m_type) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::SetContent: monitor type mismatch");
        return 0;
    }
    if (src == this) return 1;
    ZOR_ConfigObj obj("Monitor");
    // The virtual call writes the source's own kind of fields too, which is why the types had to
    // match first.
    if (!src->Serialize(&obj)) return 0;
    return Deserialize(&obj);
}

int ZOR_KvlMonitor::SetXmlContent(ZOR_KvlMonitor* src) {
    if (src && src->m_type == m_type) return 1;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitor::SetXmlContent: monitor type mismatch");
    return 0;
}

int ZOR_KvlMonitor::Update(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the list it is given, so it works on a copy and args stays fresh
    // for the real formatting.
    va_copy(copy, args);
    int len = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A result of 5 characters gets 6 bytes. An empty result or a formatting error leaves a single
    // zero byte, so the status becomes empty. Formatting into this separate buffer also lets an
    // argument point at the current status text.
    std::vector<char> text(len > 0 ? size_t(len) + 1 : 1, '\0');
    if (len > 0) vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    SetUpdateStatus(text.data());
    char date[256] = "";
    ZOR_GetDateTimeString(date, sizeof(date));
    SetUpdateDate(date);
    return 1;
}
