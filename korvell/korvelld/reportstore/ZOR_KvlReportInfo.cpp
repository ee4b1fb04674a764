/*
 * Copies one index entry to and from its configuration object under the same keys. Writing reports
 * the first failure, while reading accepts absent keys.
 */
#include "reportstore/ZOR_KvlReportInfo.h"
#include "config/ZOR_ConfigObj.h"

namespace {

// width counts a terminator as well, so 64 keeps up to 63 bytes and 256 up to 255. The cut is by
// bytes and may split a multibyte character.
void ReadText(ZOR_ConfigObj* obj, const char* name, std::string* field, size_t width) {
    std::string value;
    if (obj->GetField(name, &value)) *field = value.substr(0, width - 1);
}

}  // namespace

int ZOR_KvlReportInfo::Serialize(ZOR_ConfigObj* obj) const {
    if (!obj) return 0;
    // The chain stops at the first field that cannot be added, so after a 0 the object may be
    // partly filled.
    return obj->AddField("ReportId", ReportId) && obj->AddField("JobId", JobId) &&
           obj->AddField("FileName", FileName) && obj->AddField("ReportStatus", ReportStatus) &&
           obj->AddField("Date", Date) && obj->AddField("Time", Time) && obj->AddField("TotalChanges", TotalChanges) &&
           obj->AddField("FailedTasks", FailedTasks) && obj->AddField("ReportTitle", ReportTitle) &&
           obj->AddField("Label", Label) && obj->AddField("HostName", HostName) && obj->AddField("UserName", UserName);
}

int ZOR_KvlReportInfo::Deserialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->GetField("ReportId", &ReportId);
    obj->GetField("JobId", &JobId);
    // The path is read uncut, unlike the header texts, because a shortened path would name another
    // file.
    obj->GetField("FileName", &FileName);
    obj->GetField("ReportStatus", &ReportStatus);
    ReadText(obj, "Date", &Date, 64);
    ReadText(obj, "Time", &Time, 64);
    obj->GetField("TotalChanges", &TotalChanges);
    obj->GetField("FailedTasks", &FailedTasks);
    ReadText(obj, "ReportTitle", &ReportTitle, 256);
    ReadText(obj, "Label", &Label, 256);
    ReadText(obj, "HostName", &HostName, 256);
    ReadText(obj, "UserName", &UserName, 256);
    return 1;
}
