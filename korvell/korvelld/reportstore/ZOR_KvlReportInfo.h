// One entry of the report index: a stored report and its header texts.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_KvlReportInfo : public ZOR_Object {
public:
    // ReportStatus of a stored report, and of a report whose file could not be
    // written: kept in memory while its job lasts, never written to the index file.
    static constexpr uint32_t kStored = 1;
    static constexpr uint32_t kInMemory = 2;

    ZOR_KvlReportInfo() { m_valid = 1; }

    int Serialize(ZOR_ConfigObj* obj) const;
    // Missing keys leave their fields as they are; texts are cut to their widths.
    int Deserialize(ZOR_ConfigObj* obj);
    bool IsInMemory() const { return ReportStatus == kInMemory; }

    uint32_t JobId = 0;
    uint32_t ReportId = 0;
    uint32_t ReportStatus = 0;
    uint32_t TotalChanges = 0;  // changes only
    uint32_t FailedTasks = 0;   // tasks of the job that failed
    std::string FileName;       // whole path, as saved
    std::string Date;           // up to 63
    std::string Time;           // up to 63
    std::string HostName;       // up to 255
    std::string UserName;       // up to 255
    std::string ReportTitle;    // up to 255
    std::string Label;          // up to 255
};
