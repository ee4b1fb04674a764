// XML reader (pugixml inside). Documents are bounded in size, nesting depth and
// element count; a document type definition is refused and no entity other than
// the five predefined ones and character references is expanded. A document
// that holds the instruction of formats/ZOR_XmlBytes.h hands its texts and
// attribute values over as the bytes they stand for.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_XmlFile;

constexpr uint32_t ZOR_XML_MAX_BYTES = 32u * 1024 * 1024;
constexpr uint32_t ZOR_XML_MAX_DEPTH = 256;
constexpr uint32_t ZOR_XML_MAX_ELEMENTS = 1000000;

class ZOR_XmlParser : public ZOR_Object {
public:
    // upperCaseNames: element and attribute names are handed over upper-cased (ASCII).
    // skipBlankText: text made only of white space is no value.
    ZOR_XmlParser(int upperCaseNames, int skipBlankText);

    int LoadXmlFile(const char* path, ZOR_XmlFile* file);
    int LoadXmlData(const char* data, size_t size, ZOR_XmlFile* file);
    // Why the last load failed.
    const char* GetErrorText() const { return m_error.c_str(); }

private:
    int Fail(const std::string& text);

    int m_upperCaseNames;
    int m_skipBlankText;
    std::string m_error;
};
