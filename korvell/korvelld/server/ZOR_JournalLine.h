// Messages of the service run on standard error, one line each with its
// sd-daemon priority prefix ("<3>" error, "<4>" warning, "<6>" information,
// "<7>" debug), which the journal stores with that priority.
#pragma once
#include <string>
#include "core/ZOR_Report.h"

// "<N>" and the text as a log line (log/ZOR_LogLine.h: a line break or an
// escape sequence in a name escaped), ending in "\n".
std::string ZOR_JournalLine(const tagZOR_ERROR_DESCR& record);
