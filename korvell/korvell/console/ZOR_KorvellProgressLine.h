// The line of a wait that a terminal shows on standard error: rewritten in
// place as the wait goes on, cut to the terminal's width so that it never
// wraps, and cleared before the wait writes its own line. Where standard
// error is not a terminal it shows nothing, so what is piped or redirected
// stays as it is.
#pragma once
#include <string>

class ZOR_KorvellProgressLine {
public:
    explicit ZOR_KorvellProgressLine(int fd = 2);
    ~ZOR_KorvellProgressLine();
    ZOR_KorvellProgressLine(const ZOR_KorvellProgressLine&) = delete;
    ZOR_KorvellProgressLine& operator=(const ZOR_KorvellProgressLine&) = delete;

    // Whether the line is shown at all.
    bool IsOn() const { return m_on; }
    // Shows text in place of the line shown before (nothing when it is the same).
    void Show(const std::string& text);
    // Leaves the terminal's line empty, the cursor at its start.
    void Clear();

private:
    void Write(const std::string& bytes);
    size_t Width() const;

    int m_fd;
    bool m_on;
    bool m_shown = false;
    std::string m_text;
};
