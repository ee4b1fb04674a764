/*
 * Builds an HTML page as one string that grows piece by piece through Append. OpenPage empties it
 * and writes the head from the title, style sheet, scripts and body attributes, so these must be
 * set before it; the handler then adds its lines, and ClosePage writes the end tags. A page counts
 * as open as soon as it holds text. The formatted pieces go in unescaped, while OpenPage and
 * RedirectTo escape the values they place themselves, except for the body attributes.
 */
#include "http/ZOR_HttpPage.h"
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <new>
#include "config/ZOR_Field.h"
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpEscape.h"
#include "text/ZOR_ShownName.h"

namespace {

std::string Format(const char* fmt, va_list args) {
    va_list copy;
    // The first vsnprintf only measures, but it uses up its argument list; the second one needs
    // the original untouched.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    // The size given includes the NUL, which lands on the string's own terminator: 5 characters
    // need a limit of 6.
    vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

}  // namespace

std::string ZOR_HttpPage::Cut(const char* text) {
    std::string value = text ? text : "";
    if (value.size() > kTextMax) value.resize(kTextMax);
    return value;
}

int ZOR_HttpPage::Append(const std::string& text, bool newline) {
    try {
        m_text += text;
        if (newline) m_text += "\r\n";
    } catch (const std::bad_alloc&) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", static_cast<long>(text.size() + 3));
        return 0;
    }
    ++m_lines;
    return 1;
}

int ZOR_HttpPage::ClearPage() {
    // The swap gives the memory back, which clear() would not be bound to do.
    std::string().swap(m_text);
    m_lines = 0;
    return 1;
}

int ZOR_HttpPage::OpenPage(const char* name) {
    ClearPage();
    m_text.reserve(16384);
    const char* title = m_title.c_str();
    bool hasName = name && *name;
    bool ok = AddString(
                  "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                  "\"http://www.w3.org/TR/html4/loose.dtd\">") &&
              AddString("<html>") && AddString("<head>") &&
              AddString("<meta http-equiv='Content-Type' content='text/html; charset=UTF-8'>") &&
              AddString("<meta name='Author' content='Quorvane HTTP Server v%s'>", ZOR_HTTP_PLATFORM_VERSION) &&
              AddString("<meta name='GENERATOR' content='Quorvane HTTP v%s'>", ZOR_HTTP_PLATFORM_VERSION);
    // Title "A" and name "B" give "A - B"; one of them alone stands by itself, and with neither no
    // title element is written.
    if (ok && *title && hasName)
        ok = AddString("<title>%s - %s</title>", ZOR_HttpEscape::Html(title).c_str(),
                       ZOR_HttpEscape::Html(name).c_str());
    else if (ok && (*title || hasName))
        ok = AddString("<title>%s</title>", ZOR_HttpEscape::Html(*title ? title : name).c_str());
    if (ok && !m_cssFile.empty())
        ok = AddString("<link rel='stylesheet' type='text/css' href='%s'  media='all'>",
                       ZOR_HttpEscape::Html(m_cssFile).c_str());
    for (uint32_t i = 0; ok && i < m_scripts.GetFieldCount(); ++i) {
        ZOR_Field* field = nullptr;
        if (!m_scripts.GetFieldByIndex(i, &field) || !field) continue;
        // AddScript stores the source as the field's name and the type as its value, hence the
        // order here.
        ok = AddString("<script type='%s' src='%s'></script>", ZOR_HttpEscape::Html(field->GetValue()).c_str(),
                       ZOR_HttpEscape::Html(field->GetName()).c_str());
    }
    if (ok) ok = AddString("</head>");
    // The body attributes are markup themselves and go in as they stand; escaping would destroy
    // their quotes.
    if (ok) ok = m_bodyTags.empty() ? AddString("<body>") : AddString("<body %s>", m_bodyTags.c_str());
    return ok ? 1 : 0;
}

int ZOR_HttpPage::AddString(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    return Append(text, true);
}

int ZOR_HttpPage::AddStringEx(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(fmt, args);
    va_end(args);
    return Append(text, false);
}

int ZOR_HttpPage::RedirectTo(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string target = Format(fmt, args);
    va_end(args);
    AddString("<script type=\"text/javascript\">");
    AddString("<!--");
    // The slash is written here, so the target comes without one: "list?id=7" leads to
    // "/list?id=7". Js keeps a quote in the target from ending the string.
    AddString("window.location = '/%s';", ZOR_HttpEscape::Js(target).c_str());
    AddString("//-->");
    AddString("</script>");
    return 1;
}

int ZOR_HttpPage::LoadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpPage::LoadFile: error loading file - %s", ZOR_ShownName(path).c_str());
        return 0;
    }
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the LF; a CR left here would stand doubled before the CR LF that
        // Append writes.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!Append(line, true)) return 0;
    }
    return 1;
}

int ZOR_HttpPage::ClosePage() {
    // A page that holds no text stays empty instead of becoming two lone end tags.
    if (!IsOpen()) return 1;
    AddString("</body>");
    AddString("</html>");
    return 1;
}
