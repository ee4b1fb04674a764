// An HTML page under construction: a fixed head (title, style sheet,
// scripts, body attributes), then lines appended by the handler, then the
// closing tags. Built by one request's thread and sent whole.
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

constexpr const char* ZOR_HTTP_PLATFORM_VERSION = "1.7.18";

class ZOR_HttpPage : public ZOR_Object {
public:
    static constexpr size_t kTextMax = 255;

    ZOR_HttpPage() : m_scripts("Scripts") { m_valid = 1; }

    const char* GetTitle() const { return m_title.c_str(); }
    void SetTitle(const char* text) { m_title = Cut(text); }
    const char* GetCssFile() const { return m_cssFile.c_str(); }
    void SetCssFile(const char* text) { m_cssFile = Cut(text); }
    const char* GetBodyTags() const { return m_bodyTags.c_str(); }
    void SetBodyTags(const char* text) { m_bodyTags = Cut(text); }
    ZOR_ConfigObj* GetScripts() { return &m_scripts; }
    int AddScript(const char* src, const char* type) { return m_scripts.AddField(src, type, 0); }

    uint32_t GetLineCount() const { return m_lines; }
    uint32_t GetDataLength() const { return static_cast<uint32_t>(m_text.size()); }
    // The page text (complete after Serialize).
    const char* GetDataBuffer() const { return m_text.c_str(); }
    int IsOpen() const { return m_text.empty() ? 0 : 1; }

    int ClearPage();
    // Clears the page and writes the head; name follows the title ("title - name").
    int OpenPage(const char* name);
    // One line ended by CR LF; the arguments are placed as they stand, so
    // outside texts must be escaped by the caller.
    int AddString(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // One piece of text without a line end.
    int AddStringEx(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // A script that sends the browser to "/" + target.
    int RedirectTo(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Appends the lines of a text file.
    int LoadFile(const char* path);
    int ClosePage();
    int Serialize() { return 1; }

private:
    static std::string Cut(const char* text);
    int Append(const std::string& text, bool newline);

    std::string m_title;
    std::string m_cssFile;
    std::string m_bodyTags;
    ZOR_ConfigObj m_scripts;
    std::string m_text;
    uint32_t m_lines = 0;
};
