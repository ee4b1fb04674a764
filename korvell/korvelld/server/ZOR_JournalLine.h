// Messages of the service run on standard error, one line each with its
// sd-daemon priority prefix ("<3>" error, "<4>" warning, "<6>" information,
// "<7>" debug), which the journal stores with that priority.
#pragma once
#include <string>
#include "core/ZOR_Report.h"

// "<N>" and the text, line breaks turned into blanks, ending in "\n".
std::string ZOR_JournalLine(const tagZOR_ERROR_DESCR& record);

// Writes the line to fd in one call; a closed or full descriptor is ignored.
void ZOR_WriteJournalLine(int fd, const tagZOR_ERROR_DESCR& record);
