/*
 * Binds the shared state task to installed software: its names come from kSftKind, and its scan
 * takes the stop event and pause from the task.
 */
#include "monitors/software/ZOR_KvlTaskSft.h"

namespace {
const tagKVL_STATE_KIND kSftKind = {"ZOR_KvlTaskSft", "SftState", "SftList", __FILE__};
}

ZOR_KvlTaskSft::ZOR_KvlTaskSft(ZOR_KvlTaskManager* manager, uint32_t mode)
    : ZOR_KvlStateTask(manager, mode, kSftKind) {}

ZOR_KvlTaskSft::~ZOR_KvlTaskSft() { StopProcess(0); }

int ZOR_KvlTaskSft::ScanList(ZOR_KvlSftList* list) { return list->Scan(GetStopEvent(), GetItemPause()); }
