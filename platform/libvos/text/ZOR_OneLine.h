// Texts that read unlike every other text: control characters are written
// as "\n", "\r", "\t" or "\x1B", and every byte that is not part of valid
// UTF-8, or that belongs to a character that shows nothing, looks like a
// blank or breaks a line (C1 controls, every Default_Ignorable_Code_Point,
// every White_Space character but the plain space, bidi controls: the table
// of text/ZOR_HiddenRanges.h), as "\xHH". A backslash that could be read as
// the start of such an escape (one before "\", "n", "r", "t" or "x") is
// written "\\"; any other backslash stands for itself, so "HKLM\SOFTWARE"
// reads as it is. So a name holding a line break cannot make a line of its
// own, and two different names never read alike.
#pragma once
#include <string>
#include <string_view>

// One line of a text log, listing or report.
std::string ZOR_OneLine(std::string_view text);
inline std::string ZOR_OneLine(const char* text) { return ZOR_OneLine(std::string_view(text ? text : "")); }
// The same, with line breaks and tabs kept as they are: for a form that
// quotes them itself (a CSV field).
std::string ZOR_VisibleText(std::string_view text);
// The last guard of a sink that must never let a line break through: a
// message whose names were escaped where they entered it (text/ZOR_ShownName.h)
// stays as written. In any other text only what would break the line or show
// nothing is escaped as ZOR_OneLine writes it, and a backslash right before
// such an escape is doubled; every other backslash stays, so what was escaped
// before is never escaped twice. At most maxBytes long: cut before a
// character or an escape that would not fit whole.
std::string ZOR_LineSafe(std::string_view text, size_t maxBytes = std::string::npos);
// text with a reason on its line: "Cannot add action." becomes "Cannot add
// action. <reason>", "Cannot delete monitor - x" becomes "Cannot delete
// monitor - x: <reason>"; line breaks that end text stay at its end, and the
// reason goes through ZOR_LineSafe. text alone without a reason.
std::string ZOR_WithReason(const std::string& text, const std::string& reason);
