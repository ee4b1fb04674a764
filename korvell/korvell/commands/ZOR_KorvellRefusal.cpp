/*
 * Joins the caller's wording to the refusal reason held by a connection. A null connection counts
 * as one without a reason.
 */
#include "commands/ZOR_KorvellRefusal.h"
#include <cstdarg>
#include <cstdio>
#include <vector>
#include "protocol/ZOR_KorvellClient.h"
#include "text/ZOR_OneLine.h"

std::string ZOR_KorvellRefusal::Line(const std::string& text, const std::string& reason) {
    return ZOR_WithReason(text, reason);
}

std::string ZOR_KorvellRefusal::Outcome(const ZOR_KorvellClient* connection, int ok) {
    if (ok) return "Ok";
    std::string reason = connection ? connection->GetRefusalReason() : std::string();
    return reason.empty() ? "Error" : "Error (" + ZOR_LineSafe(reason) + ")";
}

void ZOR_KorvellRefusal::Print(const ZOR_KorvellClient* connection, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // Measuring the length uses up args, so the pass that fills the buffer needs its own copy.
    va_copy(again, args);
    int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // The extra byte holds the terminating null; an empty or failed format leaves one zero byte,
    // an empty text.
    std::vector<char> text(size > 0 ? static_cast<size_t>(size) + 1 : 1);
    if (size > 0) vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    std::string reason = connection ? connection->GetRefusalReason() : std::string();
    fputs(Line(text.data(), reason).c_str(), stdout);
}
