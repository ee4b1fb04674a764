/*
 * Takes over a newly made task, fills its monitor copy from the given monitor and hands it out, or
 * reports and frees it.
 */
#include "engine/ZOR_KvlTaskFactory.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlTask.h"
#include "model/ZOR_KvlMonitor.h"

int ZOR_KvlTaskFactory::AdoptTask(ZOR_KvlTask* created, ZOR_KvlMonitor* monitor, const char* createFailure,
                                  const char* copyFailure, ZOR_KvlTask** task) {
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", createFailure);
        // created may be null here; delete then does nothing.
        delete created;
        return 0;
    }
    ZOR_KvlMonitor* copy = created->GetMonitor();
    if (!copy || !copy->SetContent(monitor)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", copyFailure);
        delete created;
        return 0;
    }
    *task = created;
    return 1;
}
