/*
 * Collects reported texts in a per-thread chain of captures, with t_capture pointing at the
 * innermost. Captures must end in reverse order on the thread that made them, because the
 * destructor just puts the outer one back.
 */
#include "core/ZOR_ReportCapture.h"
#include <algorithm>
#include "core/ZOR_Report.h"

namespace {
thread_local ZOR_ReportCapture* t_capture = nullptr;  // the thread's innermost capture
}  // namespace

ZOR_ReportCapture::ZOR_ReportCapture(uint32_t level) : m_level(level), m_outer(t_capture) { t_capture = this; }

ZOR_ReportCapture::~ZOR_ReportCapture() { t_capture = m_outer; }

bool ZOR_ReportCapture::Wants(uint32_t level) { return t_capture && level >= t_capture->m_level; }

void ZOR_ReportCapture::Keep(uint32_t level, const char* text) {
    if (!Wants(level) || !text) return;
    std::vector<Entry>& entries = t_capture->m_entries;
    if (entries.size() >= kMaxEntries) {
        auto lower = std::find_if(entries.begin(), entries.end(), [level](const Entry& e) { return e.level < level; });
        // When full of entries at this level or higher, the new text is dropped.
        if (lower == entries.end()) return;
        entries.erase(lower);
    }
    entries.push_back({level, text});
}

std::string ZOR_ReportCapture::Reason(size_t maxBytes) const {
    uint32_t top = 0;
    for (const auto& entry : m_entries) top = std::max(top, entry.level);
    std::string reason;
    for (const auto& entry : m_entries) {
        if (entry.level != top) continue;
        std::string part = ZOR_WithoutReporter(entry.text);
        // A text already contained in the reason, even as part of a longer one, is skipped.
        if (part.empty() || reason.find(part) != std::string::npos) continue;
        // The 2 reserves room for the separator, even before the first text.
        if (reason.size() + part.size() + 2 > maxBytes) break;
        if (!reason.empty()) reason += reason.back() == '.' ? " " : "; ";
        reason += part;
    }
    return reason;
}
