// Builds an XML document line by line (TAB indentation, CR LF line ends) behind
// a fixed header, and saves it or hands it over as one text.
//
// The format of AddString/InsertString is markup; every %s argument is text and
// is escaped for XML (& < > ' " and line breaks become references, bytes that
// XML cannot hold are written as formats/ZOR_XmlBytes.h writes them, which the
// header's instruction tells the reader). Never pass markup through %s.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_List.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

class ZOR_XmlExporter : public ZOR_Object {
public:
    explicit ZOR_XmlExporter(uint32_t productType);

    int AddString(uint32_t indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int InsertString(uint32_t position, uint32_t indent, const char* format, ...) __attribute__((format(printf, 4, 5)));
    int AddCommandInputs(uint32_t indent, ZOR_List<uint32_t>* inputs);
    int AddExcludeDirs(uint32_t indent, ZOR_ConfigObj* dirs);
    int AddReportData(uint32_t indent, uint32_t type, const char* saveTo, const char* title);

    // The whole document, NUL-terminated, from malloc (the caller frees it);
    // *size counts the terminator.
    int ExportData(char** text, uint32_t* size);
    int ExportData(std::string* text);
    int SaveFile(const char* path);
    int ClearAll();

    uint32_t GetLineCount() const { return uint32_t(m_lines.size()); }
    uint32_t GetByteCount() const { return m_byteCount; }
    const char* GetLine(uint32_t pos) const { return pos < m_lines.size() ? m_lines[pos].c_str() : nullptr; }

    // The XML escape of one text (element text or attribute value).
    static std::string Escape(const char* text);

private:
    int AddLine(uint32_t position, uint32_t indent, const char* format, va_list args);

    std::vector<std::string> m_lines;  // each ends with CR LF
    uint32_t m_byteCount = 0;          // per line its length + 3
};
