// Console input of the client, read straight from standard input (no stdio
// buffer, so that lines and keys come in the order they were typed).
// While a key scope is open on a terminal, the terminal is in raw mode.
// The end of input reads as ESC; during a wait, keys are read only from a terminal.
#pragma once
#include <termios.h>
#include <cstddef>
#include <string>

class ZOR_KorvellConsole {
public:
    static constexpr int kEsc = 27;

    // One line without its line end; a longer line is cut to maxLen + 1
    // characters (the rest is read and dropped). 0 at the end of input with
    // nothing read.
    static int ReadLine(std::string* line, size_t maxLen);

    // Raw keys for the length of one wait.
    class KeyScope {
    public:
        KeyScope();
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

        // 1 with the key when one is waiting (ESC at the end of input), else 0.
        int PollKey(int* key);

    private:
        bool m_terminal = false;
        bool m_raw = false;
        bool m_ended = false;
    };
};
