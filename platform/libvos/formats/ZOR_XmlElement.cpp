/*
 * Holds a tree of named nodes in which each parent owns its children. AddElement and AddAttribute
 * append, and the lookups by name scan from the front, so the first of several equal names wins.
 * Pointers handed out lead into the tree and must not be used after ClearAll.
 */
#include "formats/ZOR_XmlElement.h"
#include <cstring>

int ZOR_XmlElement::SetName(const char* name) {
    m_name = name ? name : "";
    return 1;
}

int ZOR_XmlElement::SetValue(const char* value) {
    m_value = value ? value : "";
    return 1;
}

int ZOR_XmlElement::AppendValue(const char* text, size_t len) {
    if (text) m_value.append(text, len);
    return 1;
}

const char* ZOR_XmlElement::GetAttribute(const char* name) const {
    if (!name) return nullptr;
    for (const auto& attr : m_attributes)
        if (attr.first == name) return attr.second.c_str();
    return nullptr;
}

// A name already present is not replaced: GetAttribute goes on returning the earlier value.
int ZOR_XmlElement::AddAttribute(const char* name, const char* value) {
    if (!name || !*name) return 0;
    m_attributes.emplace_back(name, value ? value : "");
    return 1;
}

int ZOR_XmlElement::GetElement(const char* name, ZOR_XmlElement** out) const {
    if (!name || !out) return 0;
    for (const auto& child : m_children) {
        if (child->m_name == name) {
            *out = child.get();
            return 1;
        }
    }
    return 0;
}

int ZOR_XmlElement::GetElementByPos(uint32_t pos, ZOR_XmlElement** out) const {
    if (!out || pos >= m_children.size()) return 0;
    *out = m_children[pos].get();
    return 1;
}

// The returned pointer stays good while more children are added, since a growing vector moves only
// the owning pointers, not the elements.
ZOR_XmlElement* ZOR_XmlElement::AddElement(const char* name) {
    m_children.push_back(std::make_unique<ZOR_XmlElement>(name));
    return m_children.back().get();
}

// Writes *out only on success. A child whose own name holds a dot cannot be reached by a path,
// only through GetElement or GetElementByPos.
int ZOR_XmlElement::FindElement(const char* path, ZOR_XmlElement** out) const {
    if (!path || !*path || !out) return 0;
    const ZOR_XmlElement* current = this;
    std::string rest = path;
    size_t start = 0;
    // The <= lets a trailing dot come round once more as an empty part: for "A." start becomes 2,
    // equal to the size, and the lookup fails instead of returning A.
    while (start <= rest.size()) {
        size_t dot = rest.find('.', start);
        std::string part = rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ZOR_XmlElement* next = nullptr;
        if (part.empty() || !current->GetElement(part.c_str(), &next)) return 0;
        current = next;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    *out = const_cast<ZOR_XmlElement*>(current);
    return 1;
}

const char* ZOR_XmlElement::GetPathValue(const char* path) const {
    ZOR_XmlElement* found = nullptr;
    return FindElement(path, &found) ? found->GetValue() : nullptr;
}

void ZOR_XmlElement::ClearAll() {
    m_name.clear();
    m_value.clear();
    m_attributes.clear();
    m_children.clear();
}

void ZOR_XmlElement::Swap(ZOR_XmlElement& other) {
    m_name.swap(other.m_name);
    m_value.swap(other.m_value);
    m_attributes.swap(other.m_attributes);
    m_children.swap(other.m_children);
}
