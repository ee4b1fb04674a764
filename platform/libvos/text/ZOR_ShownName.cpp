#include "text/ZOR_ShownName.h"
#include "text/ZOR_OneLine.h"

std::string ZOR_ShownName(std::string_view name) {
    if (name.empty() || name.back() != ' ') return ZOR_OneLine(name);
    name.remove_suffix(1);
    std::string shown = ZOR_OneLine(name);
    // A backslash right before an escape is doubled, as the escaper does.
    if (!name.empty() && name.back() == '\\') shown += '\\';
    shown += "\\x20";
    return shown;
}
