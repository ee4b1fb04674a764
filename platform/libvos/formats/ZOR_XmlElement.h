// One element of a parsed XML document: name, text, attributes and children.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_XmlElement : public ZOR_Object {
public:
    ZOR_XmlElement() { m_valid = 1; }
    explicit ZOR_XmlElement(const char* name) : m_name(name ? name : "") { m_valid = 1; }
    ZOR_XmlElement(const ZOR_XmlElement&) = delete;
    ZOR_XmlElement& operator=(const ZOR_XmlElement&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    int SetName(const char* name);  // NULL or "" clears it; 1
    // The element's own text (its direct text and CDATA parts, joined).
    const char* GetValue() const { return m_value.c_str(); }
    int SetValue(const char* value);  // NULL or "" clears it; 1
    int AppendValue(const char* text, size_t len);

    // Attributes, in document order; names compared exactly.
    const char* GetAttribute(const char* name) const;  // NULL when missing
    int AddAttribute(const char* name, const char* value);

    // Children, in document order; names compared exactly.
    uint32_t GetElementCount() const { return uint32_t(m_children.size()); }
    int GetElement(const char* name, ZOR_XmlElement** out) const;  // first child of that name
    int GetElementByPos(uint32_t pos, ZOR_XmlElement** out) const;
    ZOR_XmlElement* AddElement(const char* name);
    // Path lookup "A.B.C": child A, its child B, its child C.
    int FindElement(const char* path, ZOR_XmlElement** out) const;
    const char* GetPathValue(const char* path) const;  // text of FindElement, NULL when missing

    void ClearAll();
    void Swap(ZOR_XmlElement& other);  // exchanges the whole content

private:
    std::string m_name;
    std::string m_value;
    std::vector<std::pair<std::string, std::string>> m_attributes;
    std::vector<std::unique_ptr<ZOR_XmlElement>> m_children;
};
