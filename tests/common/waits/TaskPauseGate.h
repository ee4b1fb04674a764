// Holds a learn at its first pause point: the test waits for the hold, stops
// the task, then lets it go.
#pragma once
#include "engine/ZOR_KvlPausePoint.h"
#include "engine/ZOR_KvlTask.h"
#include "waits/HoldGate.h"

class TaskPauseGate {
public:
    // Hooks the gate into the task before it starts; false when its kind has no pause point.
    bool Attach(ZOR_KvlTask* task) {
        auto* point = dynamic_cast<ZOR_KvlPausePoint*>(task);
        if (!point) return false;
        point->SetPauseCallback([](void* gate) { static_cast<HoldGate*>(gate)->Hold(); }, &m_gate);
        return true;
    }
    // Once held: sets the task's stop event as a stop does, then opens, so
    // that the task runs on into the stop.
    bool StopHeld(ZOR_KvlTask* task) {
        if (!m_gate.WaitHeld()) return false;
        task->GetStopEvent()->Set();
        m_gate.Open();
        return true;
    }

private:
    HoldGate m_gate;
};
