/*
 * Supplies the protocol monitor's names, scan step and shutdown to the shared state task.
 */
#include "monitors/protocols/ZOR_KvlTaskPrt.h"

namespace {
const tagKVL_STATE_KIND kPrtKind = {"ZOR_KvlTaskPrt", "PrtState", "PrtList", __FILE__};
}

ZOR_KvlTaskPrt::ZOR_KvlTaskPrt(ZOR_KvlTaskManager* manager, uint32_t mode)
    : ZOR_KvlStateTask(manager, mode, kPrtKind) {}

// Called here, while virtual calls still reach this class.
ZOR_KvlTaskPrt::~ZOR_KvlTaskPrt() { StopProcess(0); }

int ZOR_KvlTaskPrt::ScanList(ZOR_KvlProtocolList* list) { return list->Scan(GetStopEvent(), GetItemPause()); }
