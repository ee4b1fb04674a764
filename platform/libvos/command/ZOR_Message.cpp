/*
 * Keeps a command name within its length cap beside a body; Reset clears the body first, so a
 * refused name leaves the old name with an empty body.
 */
#include "command/ZOR_Message.h"
#include <cstring>

ZOR_Message::ZOR_Message(const char* command) { m_valid = SetCommand(command); }

int ZOR_Message::SetCommand(const char* command) {
    if (!command) return 0;
    size_t len = std::strlen(command);
    if (len > kMaxCommandLength) return 0;
    m_command.assign(command, len);
    return 1;
}

int ZOR_Message::IsCommand(const char* command) const { return command && m_command == command; }

int ZOR_Message::Reset(const char* command) {
    m_body.Clear();
    return SetCommand(command);
}
