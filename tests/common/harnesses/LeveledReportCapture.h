// Collects every reported message as "level:text" while alive.
#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"

// Registers itself as the error callback and stores each message with its level, under a lock
// because messages can come from other threads than the one that reads them.
class LeveledReportCapture {
public:
    LeveledReportCapture() { ZOR_SetErrorCallback(&LeveledReportCapture::Sink, this); }
    // Sets no callback rather than the previous one, so an outer capture would receive nothing
    // more after an inner one ends.
    ~LeveledReportCapture() { ZOR_SetErrorCallback(nullptr, nullptr); }
    LeveledReportCapture(const LeveledReportCapture&) = delete;
    LeveledReportCapture& operator=(const LeveledReportCapture&) = delete;

    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    // Whether exactly this "level:text" was reported.
    bool Has(const std::string& levelAndText) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& m : m_messages)
            if (m == levelAndText) return true;
        return false;
    }

private:
    static void Sink(tagZOR_ERROR_DESCR* d, void* user) {
        auto* self = static_cast<LeveledReportCapture*>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        // Level 2 with text "disk full" is stored as "2:disk full", the exact form Has compares.
        self->m_messages.push_back(std::to_string(d->level) + ":" + d->text);
    }
    std::mutex m_lock;
    std::vector<std::string> m_messages;
};
