// A name (of a file, folder, monitor, job, host, or an action's value) as a
// message shows it: escaped where it enters the message, before the message
// is formatted, so that no raw name and no unescaped backslash of a name
// reaches a line. The text is the escaper's (text/ZOR_OneLine.h), and a plain
// space that ends the name is written "\x20", so that "end" and "end " read
// apart also where the name ends the line.
//
//   printf("%s - periodic job added.\n", ZOR_ShownName(name).c_str());
#pragma once
#include <string>
#include <string_view>

std::string ZOR_ShownName(std::string_view name);
inline std::string ZOR_ShownName(const char* name) { return ZOR_ShownName(std::string_view(name ? name : "")); }
inline std::string ZOR_ShownName(const std::string& name) { return ZOR_ShownName(std::string_view(name)); }
