/*
 * Formats a reported message and delivers it to the capture active on the calling thread, to the
 * process-wide callback, or to both. When neither wants it, the formatting is skipped. The
 * callback runs on the reporting thread, and its descriptor lives only for that call.
 */
#include "core/ZOR_Report.h"
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>
#include "core/ZOR_ReportCapture.h"

namespace {
std::mutex g_sinkLock;  // guards the callback pair only
ZOR_ERROR_CALLBACK g_callback = nullptr;
void* g_user = nullptr;
thread_local bool t_inSink = false;  // a sink that reports does not re-enter itself

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

void ZOR_SetErrorCallback(ZOR_ERROR_CALLBACK callback, void* user) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_callback = callback;
    g_user = user;
}

ZOR_Reporter ZOR_GetReportFunction(const char* sourceFile, int line) { return ZOR_Reporter(sourceFile, line); }

void ZOR_Reporter::operator()(uint32_t level, const char* fmt, ...) const {
    va_list args;
    va_start(args, fmt);
    VReport(level, fmt, args);
    va_end(args);
}

void ZOR_Reporter::VReport(uint32_t level, const char* fmt, va_list args) const {
    if (level < ZOR_LEVEL_DEBUG || t_inSink || !fmt) return;
    ZOR_ERROR_CALLBACK callback;
    void* user;
    {
        // Copying the pair lets the callback run without the lock, so it may call
        // ZOR_SetErrorCallback itself. Several threads can be inside the callback at once.
        std::lock_guard<std::mutex> lock(g_sinkLock);
        callback = g_callback;
        user = g_user;
    }
    bool kept = ZOR_ReportCapture::Wants(level);
    if (!callback && !kept) return;

    tagZOR_ERROR_DESCR descr{};
    descr.level = level;
    time_t now = time(nullptr);
    struct tm tmv {};
    localtime_r(&now, &tmv);
    // The remainders keep the month index inside the table and the year within four digits, so the
    // date fits its 12 bytes.
    snprintf(descr.date, sizeof descr.date, "%.2d-%s-%.4d", tmv.tm_mday, kMonths[tmv.tm_mon % 12],
             (tmv.tm_year + 1900) % 10000);
    snprintf(descr.time, sizeof descr.time, "%.2d:%.2d:%.2d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    vsnprintf(descr.text, sizeof descr.text, fmt, args);
    if (kept) ZOR_ReportCapture::Keep(level, descr.text);
    if (!callback) return;

    t_inSink = true;
    callback(&descr, user);
    t_inSink = false;
}

int ZOR_InitSystem(uint32_t /*flags*/) { return 1; }

// "A::B: text" gives "text". A text stays whole when "::" is missing or comes after the first ":
// ", or when another character, such as a space, stands in front of it.
std::string ZOR_WithoutReporter(const std::string& text) {
    size_t colons = text.find("::");
    size_t end = text.find(": ");
    if (colons == std::string::npos || end == std::string::npos || colons > end) return text;
    for (size_t i = 0; i < end; ++i) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isalnum(c) && c != '_' && c != ':') return text;
    }
    return text.substr(end + 2);
}
