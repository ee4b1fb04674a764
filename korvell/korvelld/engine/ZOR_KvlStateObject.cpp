/*
 * Builds, saves and loads a state held as one configuration object, m_root. A learn calls Begin,
 * fills the list it returns and then calls Save; a verify calls Load, which hands out the list
 * only after the file's layout, monitor type and monitor id have been checked. Save and Load leave
 * the path and a short failure text behind for the caller's own message, while the detailed
 * message goes to the report.
 */
#include "engine/ZOR_KvlStateObject.h"
#include <sys/stat.h>
#include <cerrno>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "text/ZOR_ShownName.h"

ZOR_KvlStateObject::ZOR_KvlStateObject(const char* taskClass, const char* tag, const char* rootName,
                                       const char* listName)
    : m_class(taskClass), m_tag(tag), m_listName(listName), m_root(rootName) {
    m_valid = m_root.IsValid();
}

// The returned list is a child of m_root, so what the caller adds to it is written when Save
// stores the root. A failure here is reported but leaves GetFailure as it was, so the caller
// supplies its own reason.
ZOR_ConfigObj* ZOR_KvlStateObject::Begin(uint32_t monitorType, uint32_t monitorId) {
    m_root.Clear();
    char learnDate[256] = {};
    ZOR_GetDateTimeString(learnDate, sizeof learnDate);
    ZOR_ConfigObj* props = m_root.AddConfigObj("Properties");
    if (!props) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::SaveState: cannot add state properties object", m_class.c_str());
        return nullptr;
    }
    props->AddField("MonitorType", monitorType);
    props->AddField("MonitorId", monitorId);
    props->AddField("LearnDate", learnDate);
    ZOR_ConfigObj* list = m_root.AddConfigObj(m_listName.c_str());
    if (!list) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::SaveState: cannot add %s list object", m_class.c_str(), m_tag.c_str());
        return nullptr;
    }
    return list;
}

int ZOR_KvlStateObject::Save(ZOR_IxoConfigUser* user, uint32_t monitorId) {
    // Reason and path are reset first, so a repeated call cannot show those of an earlier one. The
    // path is filled in before the file is written, which lets the caller name the file when
    // saving fails.
    m_failure.clear();
    m_path.clear();
    if (!ZOR_KvlTask::GetStateFilePath(user, monitorId, &m_path)) {
        SetFailure("Cannot Create Data Directory");
        return 0;
    }
    const std::string& path = m_path;
    if (!m_root.Save(path.c_str(), ZOR_GetDck())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::SaveState: cannot save state file - %s", m_class.c_str(),
                   ZOR_ShownName(path).c_str());
        SetFailure("Cannot Save State File");
        return 0;
    }
    return 1;
}

ZOR_ConfigObj* ZOR_KvlStateObject::Load(ZOR_IxoConfigUser* user, uint32_t monitorType, uint32_t monitorId) {
    m_failure.clear();
    m_path.clear();
    if (!ZOR_KvlTask::GetStateFilePath(user, monitorId, &m_path)) {
        SetFailure("Cannot Create Data Directory");
        return nullptr;
    }
    const std::string& path = m_path;
    if (!m_root.Load(path.c_str(), ZOR_GetDck(), nullptr)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::DoProcessVerify: cannot load %s state file - %s", m_class.c_str(),
                   m_tag.c_str(), ZOR_ShownName(path).c_str());
        // Never learned, or a file that is not a readable state.
        struct stat info {};
        // errno is looked at only after stat itself has failed, so it is not left over from the
        // load. A file that exists but cannot be loaded, or a path that cannot be examined for
        // another reason, gives "Cannot Read State File".
        bool missing = stat(path.c_str(), &info) != 0 && errno == ENOENT;
        SetFailure(missing ? "Cannot Open State File" : "Cannot Read State File");
        return nullptr;
    }
    ZOR_ConfigObj* props = nullptr;
    ZOR_ConfigObj* list = nullptr;
    if (!m_root.GetField("Properties", &props) || !m_root.GetField(m_listName.c_str(), &list)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::DoProcessVerify: invalid state file format - %s", m_class.c_str(),
                   ZOR_ShownName(path).c_str());
        SetFailure("Invalid State File Format");
        return nullptr;
    }
    // A state learned for another monitor is refused.
    uint32_t type = ZOR_INVALID_ID, id = ZOR_INVALID_ID;
    if (!props->GetField("MonitorType", &type) || !props->GetField("MonitorId", &id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::DoProcessVerify: invalid state file format - %s", m_class.c_str(),
                   ZOR_ShownName(path).c_str());
        SetFailure("Invalid State File Format");
        return nullptr;
    }
    if (type != monitorType || id != monitorId) {
        // The type is named first when both differ: expecting type 3 and id 7, a file with type 4
        // and id 9 gives "Monitor Type Mismatch: expected 3, actual 4" and the id is not
        // mentioned.
        const char* what = type != monitorType ? "type" : "ID";
        unsigned long expected = type != monitorType ? monitorType : monitorId;
        unsigned long actual = type != monitorType ? type : id;
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s::DoProcessVerify: monitor %s mismatch: expected %lu, actual %lu",
                   m_class.c_str(), what, expected, actual);
        SetFailure(std::string(type != monitorType ? "Monitor Type" : "Monitor ID") + " Mismatch: expected " +
                   std::to_string(expected) + ", actual " + std::to_string(actual));
        return nullptr;
    }
    return list;
}
