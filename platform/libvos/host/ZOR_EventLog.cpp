/*
 * Turns a log call into one line and hands it either to syslog(3) or to a Unix datagram socket.
 * Write flattens the text, maps the level to a priority and looks up the environment on each call,
 * so the route is chosen per entry. The socket route builds its whole header in FormatLine, while
 * the syslog route leaves that to the C library; both put the source in front through EntryText. A
 * failed socket entry is reported, returns 0 and is not retried through syslog.
 */
#include "host/ZOR_EventLog.h"
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Report.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {
constexpr size_t kMaxText = 4096;
constexpr int kFacility = LOG_DAEMON;

// openlog keeps one ident for the whole process.
std::mutex& SyslogLock() {
    static std::mutex lock;
    return lock;
}

class SocketFd {
public:
    // Takes ownership of fd; a negative fd from a failed socket call is kept but not closed.
    explicit SocketFd(int fd) : m_fd(fd) {}
    ~SocketFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};
}  // namespace

ZOR_EventLog::ZOR_EventLog(std::string source) : m_source(std::move(source)) {
    if (m_source.empty()) m_source = "Korvell Server";
}

int ZOR_EventLog::Write(uint32_t /*eventId*/, uint32_t level, const char* text) {
    std::string line = OneLine(text);
    int priority = SyslogPriority(level);
    const char* socketPath = getenv(ZOR_SYSLOG_SOCKET_ENV);
    // A variable that is set but empty counts as not set and leads to syslog.
    if (socketPath && socketPath[0]) return WriteSocket(socketPath, priority, line);
    return WriteSyslog(priority, line);
}

int ZOR_EventLog::SyslogPriority(uint32_t level) {
    if (level >= ZOR_LEVEL_ERROR) return LOG_ERR;
    if (level == ZOR_LEVEL_WARNING) return LOG_WARNING;
    return LOG_INFO;
}

std::string ZOR_EventLog::FormatLine(int priority, const std::string& text) const {
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char stamp[32];
    // tm_mon counts from 0, the month name from 1. "%2d" pads the day with a blank, not a zero, as
    // RFC 3164 wants it.
    snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", ZOR_GetMonthName(tm.tm_mon + 1), tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    char host[256] = {};
    // The buffer starts zeroed and its last byte is withheld from gethostname, so even a cut name
    // ends in a NUL.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) snprintf(host, sizeof host, "localhost");
    // The number is facility and severity combined: daemon is 24 and LOG_ERR 3, so an error starts
    // with "<27>".
    return "<" + std::to_string(kFacility | priority) + ">" + stamp + " " + host + " " + ZOR_SYSLOG_IDENT + "[" +
           std::to_string(getpid()) + "]: " + EntryText(text);
}

std::string ZOR_EventLog::EntryText(const std::string& text) const { return m_source + ": " + text; }

std::string ZOR_EventLog::OneLine(const char* text) { return ZOR_LineSafe(text ? text : "", kMaxText); }

int ZOR_EventLog::WriteSocket(const std::string& path, int priority, const std::string& text) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path of exactly the array's size is refused too, because the copy below includes the
    // terminating NUL.
    if (path.size() >= sizeof addr.sun_path) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_EventLog::Write: event log socket path too long - %s",
                   ZOR_ShownName(path).c_str());
        return 0;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    SocketFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_EventLog::Write: cannot create socket (%s)", strerror(errno));
        return 0;
    }
    std::string line = FormatLine(priority, text);
    // One datagram carries one entry, so there is no loop for the rest: a short count is a
    // failure. MSG_NOSIGNAL asks for an error instead of SIGPIPE.
    ssize_t sent = sendto(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                          sizeof addr);
    if (sent != static_cast<ssize_t>(line.size())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_EventLog::Write: cannot send to %s (%s)", ZOR_ShownName(path).c_str(),
                   strerror(errno));
        return 0;
    }
    return 1;
}

int ZOR_EventLog::WriteSyslog(int priority, const std::string& text) {
    // Held until closelog, so that no other entry written here changes the ident in between.
    std::lock_guard<std::mutex> lock(SyslogLock());
    openlog(ZOR_SYSLOG_IDENT, LOG_PID, kFacility);
    // The fixed "%s" keeps percent signs in the text from being read as conversions.
    syslog(kFacility | priority, "%s", EntryText(text).c_str());
    closelog();
    return 1;
}

int ZOR_SystemLog(const char* source, uint32_t eventId, uint32_t level, const char* text) {
    // A null source becomes empty, which the constructor replaces with the default source.
    return ZOR_EventLog(source ? source : "").Write(eventId, level, text);
}
