// Collects every message reported through the process's sink while alive.
#pragma once
#include <mutex>
#include <string>
#include <vector>
#include "core/ZOR_Report.h"

// Registers itself as the error callback and keeps the text of each message, without its level,
// guarding the list with a lock since reports may arrive from task threads.
class ReportCapture {
public:
    ReportCapture() { ZOR_SetErrorCallback(&ReportCapture::Sink, this); }
    ~ReportCapture() { ZOR_SetErrorCallback(nullptr, nullptr); }
    // The callback holds this object's address; a copy would not be registered, yet its destructor
    // would clear the callback.
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_texts;
    }
    // Whether some message contains the text.
    bool Contains(const std::string& part) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& t : m_texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Lets a test separate phases: later checks see only messages reported after this call.
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_texts.clear();
    }

private:
    static void Sink(tagZOR_ERROR_DESCR* descr, void* user) {
        auto* self = static_cast<ReportCapture*>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_texts.emplace_back(descr->text);
    }

    std::mutex m_lock;
    std::vector<std::string> m_texts;
};
