/*
 * Stores a request's parts and bounded texts, and notes form fields with NUL bytes or overlong
 * values.
 */
#include "http/ZOR_HttpRequest.h"

int ZOR_HttpRequest::AddPart(ZOR_HttpPart* part) {
    if (!part) return 0;
    m_parts.emplace_back(part);
    return 1;
}

std::string ZOR_HttpRequest::Cut(const char* text, size_t max) {
    std::string value = text ? text : "";
    if (value.size() > max) value.resize(max);
    return value;
}

int ZOR_HttpRequest::HasNulInField(const char* name) const {
    if (!name) return 0;
    for (const auto& field : m_nulFields)
        if (field == name) return 1;
    return 0;
}

void ZOR_HttpRequest::MarkNulInField(const char* name) {
    if (name && !HasNulInField(name)) m_nulFields.emplace_back(name);
}

const char* ZOR_HttpRequest::GetTooLongField(size_t* length) const {
    // On NULL, *length is left untouched, so callers must test the pointer first.
    if (m_tooLong.empty()) return nullptr;
    if (length) *length = m_tooLongLength;
    return m_tooLong.c_str();
}

void ZOR_HttpRequest::MarkTooLong(const std::string& name, size_t length) {
    // Once a non-empty name is stored, later calls change neither it nor its length.
    if (!m_tooLong.empty()) return;
    m_tooLong = name;
    m_tooLongLength = length;
}
