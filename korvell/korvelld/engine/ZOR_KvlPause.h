// The paced stop check of the scans and compares: a wait on the worker's
// stop event for the pause; true when the event is set (not a time-out).
#pragma once
#include "core/ZOR_Sync.h"
#include "core/ZOR_Types.h"

inline bool ZOR_KvlIsStopping(ZOR_Event* stop, uint32_t pause) { return stop && stop->Wait(pause) != ZOR_WAIT_TIMEOUT; }
