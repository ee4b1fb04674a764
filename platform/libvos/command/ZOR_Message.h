// One command of the command protocol: a command name of up to 255 characters
// and a configuration-object body.
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"

class ZOR_Message : public ZOR_Object {
public:
    static constexpr uint32_t kMaxCommandLength = 255;

    explicit ZOR_Message(const char* command = "");
    ~ZOR_Message() override = default;
    ZOR_Message(const ZOR_Message&) = delete;
    ZOR_Message& operator=(const ZOR_Message&) = delete;

    // 0 (and no change) for NULL or a name longer than 255 characters.
    int SetCommand(const char* command);
    const char* GetCommand() const { return m_command.c_str(); }
    // Exact, case-sensitive comparison.
    int IsCommand(const char* command) const;
    ZOR_ConfigObj* GetBody() { return &m_body; }
    const ZOR_ConfigObj* GetBody() const { return &m_body; }
    // The command name and an empty body.
    int Reset(const char* command);

private:
    std::string m_command;
    ZOR_ConfigObj m_body;
};
