#include "core/ZOR_ReportCapture.h"

namespace {
thread_local ZOR_ReportCapture* t_capture = nullptr;  // the thread's innermost capture
}  // namespace

ZOR_ReportCapture::ZOR_ReportCapture(uint32_t level) : m_level(level), m_outer(t_capture) { t_capture = this; }

ZOR_ReportCapture::~ZOR_ReportCapture() { t_capture = m_outer; }

bool ZOR_ReportCapture::Wants(uint32_t level) { return t_capture && level >= t_capture->m_level; }

void ZOR_ReportCapture::Keep(uint32_t level, const char* text) {
    if (!Wants(level) || !text) return;
    t_capture->m_entries.push_back({level, text});
}
