// The system event log: syslog(3) with facility daemon, or, when the
// environment names a datagram socket (KORVELL_SYSLOG_SOCKET), RFC 3164 lines
// sent to that socket. One entry is one line: names in it are escaped as in
// every log (text/ZOR_OneLine.h, ZOR_LineSafe).
#pragma once
#include <string>
#include "core/ZOR_Types.h"

constexpr const char* ZOR_SYSLOG_SOCKET_ENV = "KORVELL_SYSLOG_SOCKET";
// The syslog tag of every entry (a tag holds no blank); the event source
// starts the entry's text instead: "Korvell Server: 3 changes found".
constexpr const char* ZOR_SYSLOG_IDENT = "korvelld";

class ZOR_EventLog {
public:
    // source is the event source that starts each entry ("Korvell Server").
    explicit ZOR_EventLog(std::string source);

    // level: 5 error, 4 warning, anything lower information. syslog has no
    // event ids; the id is accepted for the callers' sake and not written.
    int Write(uint32_t eventId, uint32_t level, const char* text);

    static int SyslogPriority(uint32_t level);
    // "<PRI>Mmm dd hh:mm:ss host korvelld[pid]: source: text"
    std::string FormatLine(int priority, const std::string& text) const;

private:
    static std::string OneLine(const char* text);
    // "source: text"
    std::string EntryText(const std::string& text) const;
    int WriteSocket(const std::string& path, int priority, const std::string& text);
    int WriteSyslog(int priority, const std::string& text);

    std::string m_source;
};

// One entry in the system event log; 1 when it was handed over.
int ZOR_SystemLog(const char* source, uint32_t eventId, uint32_t level, const char* text);
