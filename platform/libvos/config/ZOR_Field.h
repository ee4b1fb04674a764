// Base of every field of a configuration object; every kind keeps its value as text.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;

enum ZOR_FIELD_KIND : uint32_t {
    ZOR_FIELD_STRING = 1,
    ZOR_FIELD_UINT32 = 2,
    ZOR_FIELD_INT32 = 3,
    ZOR_FIELD_UINT16 = 4,
    ZOR_FIELD_UINT64 = 5,
    ZOR_FIELD_OBJECT = 6,
};

class ZOR_Field : public ZOR_Object {
public:
    // Binary framing: a plain field is kind u8, name size u16, value size u32,
    // then the name and the value, each with its NUL.
    static constexpr uint32_t kPlainHeaderSize = 7;

    // A NULL name leaves the field without a name.
    ZOR_Field(uint32_t kind, const char* name, const char* value);
    ~ZOR_Field() override = default;

    virtual uint32_t GetDataSize();
    virtual uint32_t GetFieldCount();
    virtual int GetFieldByIndex(uint32_t index, ZOR_Field** out);
    virtual int GetFieldByName(const char* name, ZOR_Field** out);
    virtual uint32_t GetTotalFieldCount();
    // A new unlinked copy of the field (a whole subtree for an object).
    virtual ZOR_Field* Clone() const;

    uint32_t GetKind() const { return m_kind; }
    const char* GetName() const { return m_hasName ? m_name.c_str() : nullptr; }
    void SetName(const char* name);
    uint32_t GetNameSize() const { return m_hasName ? uint32_t(m_name.size() + 1) : 0; }
    const char* GetValue() const { return m_value.c_str(); }
    void SetValue(const char* value) { m_value = value ? value : ""; }
    uint32_t GetValueSize() const { return uint32_t(m_value.size() + 1); }
    ZOR_ConfigObj* GetParent() const { return m_parent; }
    void SetParent(ZOR_ConfigObj* parent) { m_parent = parent; }

    // Exact name comparison; a field without a name never matches.
    bool HasName(const char* name) const;

    // Decimal value text to a number of the given range; 0 when the text is
    // not a plain decimal number of that range.
    int ReadUnsigned(uint64_t maxValue, uint64_t* out) const;
    int ReadSigned(int64_t minValue, int64_t maxValue, int64_t* out) const;

    ZOR_Field* next = nullptr;
    ZOR_Field* prev = nullptr;

protected:
    uint32_t m_kind;
    std::string m_name;
    bool m_hasName = true;
    ZOR_ConfigObj* m_parent = nullptr;
    std::string m_value;
};
