// The text of a diagnostic record as a log writes it: one line, names and
// other outside text escaped (text/ZOR_OneLine.h), what was escaped before
// kept as written. Every log sink (console, journal, debug log) writes it.
#pragma once
#include <string>
#include "core/ZOR_Report.h"

// At most maxBytes long, cut before a character or an escape that would not fit.
std::string ZOR_LogLineText(const tagZOR_ERROR_DESCR& record, size_t maxBytes = std::string::npos);
