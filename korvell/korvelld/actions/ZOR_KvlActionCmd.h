// One queued batch of actions: copies of a completed job's report and of the
// actions it triggered. The command owns both.
#pragma once
#include "core/ZOR_Object.h"
#include "model/ZOR_KvlActionList.h"
#include "report/ZOR_KvlReport.h"

class ZOR_KvlActionCmd : public ZOR_Object {
public:
    ZOR_KvlActionCmd();
    ZOR_KvlActionCmd(const ZOR_KvlActionCmd&) = delete;
    ZOR_KvlActionCmd& operator=(const ZOR_KvlActionCmd&) = delete;

    ZOR_KvlReport* GetReport() { return &m_report; }
    ZOR_KvlActionList* GetActionList() { return &m_actions; }

private:
    ZOR_KvlReport m_report;
    ZOR_KvlActionList m_actions;
};
