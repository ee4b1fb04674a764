#include "commands/ZOR_KorvellRefusal.h"
#include <cstdarg>
#include <cstdio>
#include <vector>
#include "protocol/ZOR_KorvellClient.h"
#include "text/ZOR_OneLine.h"

std::string ZOR_KorvellRefusal::Line(const std::string& text, const std::string& reason) {
    if (reason.empty()) return text;
    size_t end = text.find_last_not_of('\n');
    std::string head = end == std::string::npos ? "" : text.substr(0, end + 1);
    std::string tail = text.substr(head.size());
    std::string separator = head.empty() ? "" : head.back() == '.' ? " " : ": ";
    return head + separator + ZOR_LineSafe(reason) + tail;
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
    va_copy(again, args);
    int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(size > 0 ? static_cast<size_t>(size) + 1 : 1);
    if (size > 0) vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    std::string reason = connection ? connection->GetRefusalReason() : std::string();
    fputs(Line(text.data(), reason).c_str(), stdout);
}
