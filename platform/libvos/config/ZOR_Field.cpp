/*
 * Implements the base field, a kind with a name and a value held as text, and the answers a plain
 * field gives to the container calls. Numbers are parsed from the text anew at each read:
 * ReadUnsigned and ReadSigned both go through ParseDigits, which refuses signs, blanks and
 * overflow.
 */
#include "config/ZOR_Field.h"
#include <cstring>

ZOR_Field::ZOR_Field(uint32_t kind, const char* name, const char* value) : m_kind(kind) {
    SetName(name);
    SetValue(value);
    m_valid = 1;
}

void ZOR_Field::SetName(const char* name) {
    m_hasName = name != nullptr;
    m_name = name ? name : "";
}

uint32_t ZOR_Field::GetDataSize() { return kPlainHeaderSize + GetNameSize() + GetValueSize(); }

uint32_t ZOR_Field::GetFieldCount() { return 0; }

int ZOR_Field::GetFieldByIndex(uint32_t, ZOR_Field**) { return 0; }

int ZOR_Field::GetFieldByName(const char*, ZOR_Field**) { return 0; }

uint32_t ZOR_Field::GetTotalFieldCount() { return 1; }

ZOR_Field* ZOR_Field::Clone() const { return new ZOR_Field(m_kind, GetName(), GetValue()); }

bool ZOR_Field::HasName(const char* name) const {
    if (!name || !m_hasName) return false;
    if (m_name[0] != name[0]) return false;
    return std::strcmp(m_name.c_str(), name) == 0;
}

namespace {
// Digits only, no sign, no blanks; 0 on overflow past maxValue.
int ParseDigits(const char* text, uint64_t maxValue, uint64_t* out) {
    if (!text || !*text) return 0;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        uint32_t digit = uint32_t(*p - '0');
        // Tested before multiplying, so value cannot wrap: with maxValue 65535, 6553 accepts a 5,
        // but a 6 is refused because (65535 - 6) / 10 is 6552.
        if (value > (maxValue - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    *out = value;
    return 1;
}
}  // namespace

int ZOR_Field::ReadUnsigned(uint64_t maxValue, uint64_t* out) const {
    if (!out) return 0;
    return ParseDigits(m_value.c_str(), maxValue, out);
}

int ZOR_Field::ReadSigned(int64_t minValue, int64_t maxValue, int64_t* out) const {
    if (!out) return 0;
    const char* text = m_value.c_str();
    bool negative = *text == '-';
    if (negative) {
        if (minValue >= 0) return 0;
        ++text;
    }
    uint64_t magnitude = 0;
    // Adding 1 before negating avoids overflow at INT64_MIN; for INT32_MIN it gives 2147483647 + 1
    // = 2147483648.
    uint64_t limit = negative ? uint64_t(-(minValue + 1)) + 1 : uint64_t(maxValue);
    if (!ParseDigits(text, limit, &magnitude)) return 0;
    if (negative) {
        *out = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
    } else {
        *out = int64_t(magnitude);
    }
    return 1;
}
