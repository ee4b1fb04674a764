// Console input of the client, read straight from standard input (no stdio
// buffer, so that lines and keys come in the order they were typed).
// While a key scope is open on a terminal, the terminal is in raw mode.
// The end of input reads as ESC; during a wait, keys are read only from a terminal.
// An escape sequence (arrow and function keys, Alt with a key) is one key of
// its own, kSequence, never ESC.
#pragma once
#include <termios.h>
#include <cstddef>
#include <string>

class ZOR_KorvellConsole {
public:
    static constexpr int kEsc = 27;
    static constexpr int kSequence = -2;

    static bool IsTerminal();

    // One line without its line end; a longer line is cut to maxLen + 1
    // characters (the rest is read and dropped). 0 at the end of input with
    // nothing read.
    static int ReadLine(std::string* line, size_t maxLen);

    // One key typed as a line, for input that is not a terminal: an empty
    // line is Enter ('\n'), a line of one character is that key, "ESC" (any
    // case) and the end of input are ESC, any other line is kSequence.
    static int ReadLineKey(int* key);

    // Raw keys for the length of one wait.
    class KeyScope {
    public:
        KeyScope();
        ~KeyScope();
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;

        // 1 with the key when one is waiting (ESC at the end of input), else 0.
        int PollKey(int* key);
        // Waits for one key, polling every pollMs; always 1 (ESC at the end of input).
        int ReadKey(int* key, int pollMs);

    private:
        int DecodeByte(char c);

        bool m_terminal = false;
        bool m_raw = false;
        bool m_ended = false;
    };
};
