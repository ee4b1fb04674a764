// Typed readers over a parsed XML element tree (names as the parser hands them
// over: upper-cased). Each returns 1 on success and 0 on failure; on failure
// the output is left unchanged. A number is decimal and the whole text (blanks
// around it aside); anything else, or a number too large for the value, is
// reported as "Invalid %s value - %s" with the element (or element.attribute).
#pragma once
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_XmlElement;

// One row of a name-to-value table; a table ends with a row whose name is NULL.
struct tagZOR_XML_ENUM {
    uint32_t value;
    const char* name;
};

class ZOR_XmlImporter : public ZOR_Object {
public:
    ZOR_XmlImporter() { m_valid = 1; }

    // Child-element readers
    int GetBoolValue(ZOR_XmlElement* elem, const char* name, int def, int* out);
    int GetBoolValue(ZOR_XmlElement* elem, const char* name, int* out);
    int GetNumValue(ZOR_XmlElement* elem, const char* name, uint32_t def, uint32_t* out);
    int GetNumValue(ZOR_XmlElement* elem, const char* name, uint64_t def, uint64_t* out);
    int GetStringValue(ZOR_XmlElement* elem, const char* name, const char* def, char* dst, uint32_t size);
    int GetStringValueEx(ZOR_XmlElement* elem, const char* name, char* dst, uint32_t size);
    int GetEnumValue(ZOR_XmlElement* elem, const char* name, const tagZOR_XML_ENUM* table, uint32_t def, uint32_t* out);
    int GetNumProperty(ZOR_XmlElement* elem, const char* name, const char* attr, uint32_t def, uint32_t* out);

    // Own-text readers (the sentinel default marks the value as required)
    int GetNumValue(ZOR_XmlElement* elem, uint32_t def, uint32_t* out);
    int GetNumValue(ZOR_XmlElement* elem, uint64_t def, uint64_t* out);
    int GetStringValue(ZOR_XmlElement* elem, const char* def, char* dst, uint32_t size);
    int GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, uint32_t def, uint32_t* out);
    int GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, int def, int* out);
    int GetScanningMode(ZOR_XmlElement* elem, uint32_t* out);

    // Attribute readers
    int GetEnumProperty(ZOR_XmlElement* elem, const char* attr, const tagZOR_XML_ENUM* table, uint32_t def,
                        uint32_t* out, int reportMissing);
    int GetNumProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out);
    int GetNumProperty(ZOR_XmlElement* elem, const char* attr, double def, double* out);
    int GetBoolProperty(ZOR_XmlElement* elem, const char* attr, int def, int* out);
    int GetHexProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out);
    int GetStringProperty(ZOR_XmlElement* elem, const char* attr, const char* def, char* dst, uint32_t size);

    // Structure readers
    int GetExcludes(ZOR_XmlElement* exclude, ZOR_ConfigObj* dirs);
    // saveTo holds 4096 bytes, title 256 (either may be NULL).
    int GetReportData(ZOR_XmlElement* elem, uint32_t* type, char* saveTo, char* title);
};
