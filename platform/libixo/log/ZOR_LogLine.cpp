/*
 * Turns a record's fixed text field into one printable line, first removing a character that the
 * field's end cut in half.
 */
#include "log/ZOR_LogLine.h"
#include <cstring>
#include <string_view>
#include "text/ZOR_OneLine.h"

std::string ZOR_LogLineText(const tagZOR_ERROR_DESCR& record, size_t maxBytes) {
    std::string_view text(record.text, strnlen(record.text, sizeof record.text));
    // A message that filled its field may have been cut inside its last character.
    if (text.size() + 1 >= sizeof record.text) {
        for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
            if ((c & 0xC0) == 0x80) continue;
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // A lead byte 0xE2 found at back = 2 promises three bytes but has two, so both go.
            if (length > back) text.remove_suffix(back);
            break;
        }
    }
    return ZOR_LineSafe(text, maxBytes);
}
