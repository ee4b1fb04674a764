/*
 * Builds an XML document as a list of lines in memory and hands it out as a string, an allocated
 * buffer or a file. The constructor puts the declaration first; AddString, InsertString and the
 * section helpers then add lines through AddLine, which has FormatXml expand the format. Format
 * text goes in as markup while converted arguments are escaped, so data belongs in the arguments
 * and not in the format. The lines share a running byte count that sizes the exports. Exporting
 * leaves the lines in place, so it can be repeated until ClearAll.
 */
#include "xml/ZOR_XmlExporter.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "base/libixo.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlBytes.h"
#include "os/ZOR_NewFile.h"
#include "settings/ZOR_IxoConfig.h"
#include "text/ZOR_ShownName.h"

namespace {

// The text for markup: every byte as ZOR_XmlBytes writes it, the markup
// characters and TAB, LF, CR as references.
void AppendEscaped(std::string& out, const char* raw, size_t rawSize) {
    // The byte escaping comes first and the loop works on its result, so every index below refers
    // to the escaped text and not to raw.
    const std::string escaped = ZOR_XmlBytes::Escape(std::string_view(raw, rawSize));
    const char* text = escaped.data();
    const size_t n = escaped.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        unsigned char c = s[i];
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue;
        case '\'':
            out += "&apos;";
            ++i;
            continue;
        case '"':
            out += "&quot;";
            ++i;
            continue;
        // Written literally, these would not survive parsing: XML readers turn a TAB or LF in an
        // attribute value into a space, and a CR in content into an LF.
        case '\t':
            out += "&#9;";
            ++i;
            continue;
        case '\n':
            out += "&#10;";
            ++i;
            continue;
        case '\r':
            out += "&#13;";
            ++i;
            continue;
        default: break;
        }
        // Copies a whole character at a time, so the later bytes of a multi-byte character are not
        // looked at one by one.
        const size_t len = ZOR_XmlBytes::CharacterAt(escaped, i);
        out.append(text + i, len);
        i += len;
    }
}

// Formats one conversion with its single argument; stars: bit 0 width, bit 1 precision.
template <typename T>
int PrintOne(char* buf, size_t size, const std::string& spec, int stars, int width, int precision, T value) {
    // The number of variable arguments must match the stars in spec, with the width before the
    // precision, as printf reads them.
    switch (stars) {
    case 1: return snprintf(buf, size, spec.c_str(), width, value);
    case 2: return snprintf(buf, size, spec.c_str(), precision, value);
    case 3: return snprintf(buf, size, spec.c_str(), width, precision, value);
    default: return snprintf(buf, size, spec.c_str(), value);
    }
}

// Formats into a stack buffer first and repeats into an exact-size string if that was too small.
// Escaping follows the formatting, so width and precision count unescaped bytes and cannot cut a
// reference: "%.3s" with "a<bcd" gives "a<b", then "a&lt;b".
template <typename T>
void FormatOne(std::string& out, const std::string& spec, int width, int precision, int stars, T value) {
    char buf[512];
    int n = PrintOne(buf, sizeof buf, spec, stars, width, precision, value);
    // A failed conversion adds nothing, and FormatXml still goes on and reports success.
    if (n < 0) return;
    // n leaves out the final NUL: 511 characters just fit into the 512 bytes, while 512 need the
    // second pass with a string of 513.
    if (size_t(n) < sizeof buf) {
        AppendEscaped(out, buf, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    PrintOne(big.data(), big.size(), spec, stars, width, precision, value);
    AppendEscaped(out, big.data(), size_t(n));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// printf-like formatting where the format is markup and every argument is
// text: the result of each conversion is escaped. 0 on an unsupported format.
int FormatXml(std::string& out, const char* format, va_list args) {
    // Reads from a copy, so the caller's args stay where they were.
    va_list ap;
    va_copy(ap, args);
    int ok = 1;
    for (const char* p = format; *p && ok;) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%') ++p;
            out.append(start, size_t(p - start));
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // Rebuilds the conversion piece by piece so that it can be passed on with just its own
        // argument. For "%-*.3ld" the width is read as an int, stars becomes 1, length is "l", and
        // spec ends up as the same text.
        std::string spec = "%";
        ++p;
        while (*p && strchr("-+ #0", *p)) spec += *p++;
        int stars = 0, width = -1, precision = -1;
        // Star values must be taken from the list here, before the value itself, because the
        // caller passed them in that order.
        if (*p == '*') {
            width = va_arg(ap, int);
            spec += *p++;
            stars |= 1;
        } else {
            while (*p >= '0' && *p <= '9') spec += *p++;
        }
        if (*p == '.') {
            spec += *p++;
            if (*p == '*') {
                precision = va_arg(ap, int);
                spec += *p++;
                stars |= 2;
            } else {
                while (*p >= '0' && *p <= '9') spec += *p++;
            }
        }
        std::string length;
        while (*p && strchr("hljztL", *p)) length += *p++;
        // A format that ends inside a conversion gives NUL here, which falls to the default case
        // and is refused.
        char conv = *p ? *p++ : '\0';
        spec += length;
        spec += conv;
        switch (conv) {
        case 'd':
        case 'i':
            // The type read must be the one the caller passed, or the arguments after it are
            // misread. "h" and "hh" go to the int branch because such values are promoted to int
            // in a variable argument list.
            if (length == "l") FormatOne(out, spec, width, precision, stars, va_arg(ap, long));
            else if (length == "ll") FormatOne(out, spec, width, precision, stars, va_arg(ap, long long));
            else if (length == "j") FormatOne(out, spec, width, precision, stars, va_arg(ap, intmax_t));
            else if (length == "z") FormatOne(out, spec, width, precision, stars, va_arg(ap, ssize_t));
            else if (length == "t") FormatOne(out, spec, width, precision, stars, va_arg(ap, ptrdiff_t));
            else FormatOne(out, spec, width, precision, stars, va_arg(ap, int));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (length == "l") FormatOne(out, spec, width, precision, stars, va_arg(ap, unsigned long));
            else if (length == "ll") FormatOne(out, spec, width, precision, stars, va_arg(ap, unsigned long long));
            else if (length == "j") FormatOne(out, spec, width, precision, stars, va_arg(ap, uintmax_t));
            else if (length == "z") FormatOne(out, spec, width, precision, stars, va_arg(ap, size_t));
            else if (length == "t") FormatOne(out, spec, width, precision, stars, va_arg(ap, ptrdiff_t));
            else FormatOne(out, spec, width, precision, stars, va_arg(ap, unsigned int));
            break;
        case 'c':
            if (!length.empty()) {
                ok = 0;
                break;
            }
            FormatOne(out, spec, width, precision, stars, va_arg(ap, int));
            break;
        case 's': {
            // "%ls" would need a wide string, so any length modifier is refused, as for 'c'.
            if (!length.empty()) {
                ok = 0;
                break;
            }
            const char* text = va_arg(ap, const char*);
            // A null string is formatted as an empty one, still padded to the width.
            FormatOne(out, spec, width, precision, stars, text ? text : "");
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives promoted to double, so only "L" needs its own type.
            if (length == "L") FormatOne(out, spec, width, precision, stars, va_arg(ap, long double));
            else FormatOne(out, spec, width, precision, stars, va_arg(ap, double));
            break;
        case 'p': FormatOne(out, spec, width, precision, stars, va_arg(ap, void*)); break;
        default:
            ok = 0;  // %n and anything unknown
            break;
        }
    }
    // Reached on refusal too, since errors end the loop through ok instead of returning. By then
    // out may hold part of the text.
    va_end(ap);
    return ok;
}

#pragma GCC diagnostic pop

}  // namespace

// Gives callers the same escaping for text they place themselves; null yields an empty string.
std::string ZOR_XmlExporter::Escape(const char* text) {
    std::string out;
    if (text) AppendEscaped(out, text, strlen(text));
    return out;
}

// Takes up positions 0 to 2: the declaration, the product comment and an empty line. An XML
// declaration must be the very first thing in a document, so nothing may be inserted at position
// 0.
ZOR_XmlExporter::ZOR_XmlExporter(uint32_t productType) {
    // The instruction says how the texts hold what XML cannot.
    AddString(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?%s?>", ZOR_XmlBytes::kInstruction);
    AddString(0, "<!-- %s v%s -->", ZOR_GetProductName(productType), ZOR_IXO_VERSION);
    AddString(0, "%s", "");
    m_valid = 1;
}

// Adds one formatted line. A position at or past the current line count appends, which AddString
// relies on by passing ZOR_INVALID_ID.
int ZOR_XmlExporter::AddLine(uint32_t position, uint32_t indent, const char* format, va_list args) {
    if (!format) return 0;
    std::string line(indent, '\t');
    // The text is built in a local string, so a refused format leaves the document and its byte
    // count unchanged.
    if (!FormatXml(line, format, args)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::AddString: unsupported format - %s", format);
        return 0;
    }
    // Counts one byte more per line than is stored: "<a>" at indent 1 has 4 characters, is stored
    // as 6 with the line end and counted as 7. The total must not fall below the real size,
    // because ExportData allocates by it.
    m_byteCount += uint32_t(line.size() + 3);
    line += "\r\n";
    if (position < m_lines.size()) m_lines.insert(m_lines.begin() + position, std::move(line));
    else m_lines.push_back(std::move(line));
    return 1;
}

int ZOR_XmlExporter::AddString(uint32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddLine(ZOR_INVALID_ID, indent, format, args);
    va_end(args);
    return ok;
}

// The position counts from zero and includes the constructor's lines, so 3 is the first place
// after them. Later lines move down by one.
int ZOR_XmlExporter::InsertString(uint32_t position, uint32_t indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int ok = AddLine(position, indent, format, args);
    va_end(args);
    return ok;
}

// Item value 1 marks a folder and any other value a file; the path is the entry's key. A null list
// still produces the empty inputs element.
int ZOR_XmlExporter::AddCommandInputs(uint32_t indent, ZOR_List<uint32_t>* inputs) {
    AddString(indent, "<inputs>");
    if (inputs) {
        for (auto* it = inputs->head; it; it = it->next) {
            const char* key = it->GetKey() ? it->GetKey() : "";
            if (it->item == 1) AddString(indent + 1, "<dir>%s</dir>", key);
            else AddString(indent + 1, "<file>%s</file>", key);
        }
    }
    AddString(indent, "</inputs>");
    return 1;
}

// The folders are the names of the object's fields, not their values. A null object gives an empty
// exclude element.
int ZOR_XmlExporter::AddExcludeDirs(uint32_t indent, ZOR_ConfigObj* dirs) {
    AddString(indent, "<exclude>");
    if (dirs) {
        for (ZOR_Field* f = dirs->GetFieldList()->GetHead(); f; f = f->next)
            AddString(indent + 1, "<dir>%s</dir>", f->GetName() ? f->GetName() : "");
    }
    AddString(indent, "</exclude>");
    return 1;
}

int ZOR_XmlExporter::AddReportData(uint32_t indent, uint32_t type, const char* saveTo, const char* title) {
    const char* name = nullptr;
    switch (type) {
    case 0: name = "HTML"; break;
    case 1: name = "TEXT"; break;
    case 2: name = "CSV"; break;
    case 5: name = "XML"; break;
    // Refused before any line is added, so an unknown type such as 3 leaves no unclosed report
    // element.
    default:
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::AddReportData: unsupported report type - %ld", long(type));
        return 0;
    }
    AddString(indent, "<report type='%s'>", name);
    if (title && *title) AddString(indent + 1, "<title>%s</title>", title);
    if (saveTo && *saveTo) AddString(indent + 1, "<save-to>%s</save-to>", saveTo);
    AddString(indent, "</report>");
    return 1;
}

int ZOR_XmlExporter::ExportData(std::string* text) {
    if (!text) return 0;
    // After ClearAll there is nothing to export, and the caller's string is left as it was.
    if (!m_byteCount || m_lines.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::SaveFile: no data to save.");
        return 0;
    }
    text->clear();
    text->reserve(m_byteCount);
    for (const auto& line : m_lines) *text += line;
    return 1;
}

// On success the caller owns the buffer and must release it with free. The size includes the final
// NUL, so 10 bytes of text give 11. On failure neither output is touched.
int ZOR_XmlExporter::ExportData(char** text, uint32_t* size) {
    if (!text || !size) return 0;
    std::string all;
    if (!ExportData(&all)) return 0;
    char* buf = static_cast<char*>(malloc(size_t(m_byteCount) + 1));
    if (!buf) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::ExportData: Cannot alloc %ld bytes of memory",
                   long(m_byteCount) + 1);
        return 0;
    }
    memcpy(buf, all.c_str(), all.size() + 1);
    *text = buf;
    *size = uint32_t(all.size() + 1);
    return 1;
}

int ZOR_XmlExporter::SaveFile(const char* path) {
    std::string all;
    if (!path || !ExportData(&all)) return 0;
    // Written beside the target and renamed over it: never through a link or
    // into a file that another user put there.
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to its target. A path that does
    // not exist yet makes lstat fail and passes on to creation.
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::SaveFile: %s - %s",
                   S_ISLNK(st.st_mode) ? "a symbolic link is not written through" : "not a regular file",
                   ZOR_ShownName(path).c_str());
        return 0;
    }
    ZOR_NewFile file(path);
    if (!file.Create()) {
        // Prefers the refusal text of the file object; errno is used only when that is empty.
        std::string reason = file.GetRefusal().empty() ? strerror(errno) : file.GetRefusal();
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::SaveFile: Cannot create file - %s (%s)",
                   ZOR_ShownName(path).c_str(), reason.c_str());
        return 0;
    }
    // A failed write skips Commit, so incomplete content does not replace the target.
    if (!file.Write(all.data(), all.size()) || !file.Commit()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlExporter::SaveFile: Cannot save file - %s (%s)",
                   ZOR_ShownName(path).c_str(), strerror(errno));
        return 0;
    }
    return 1;
}

// Removes the constructor's lines as well, and nothing here adds them again: a document built
// afterwards needs its own declaration.
int ZOR_XmlExporter::ClearAll() {
    m_lines.clear();
    m_byteCount = 0;
    return 1;
}
