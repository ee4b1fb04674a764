/*
 * Implements a tree node that owns an ordered list of typed fields and nests by holding other
 * objects as fields. Typed adds turn a value into text and append it; typed reads take the first
 * field of the name, check its kind and parse the text back within the range of the type. The
 * binary, text and file readers fill a local object first and move its content in through
 * TakeContent after success, so a failed read leaves this object as it was. Save passes the tree
 * through SerializeToBytes to the protected file writer, and Load goes the reverse way.
 */
#include "config/ZOR_ConfigObj.h"
#include <openssl/crypto.h>
#include <memory>
#include "config/ZOR_ConfigCodec.h"
#include "core/ZOR_Report.h"
#include "crypto/ZOR_ProtectedFile.h"
#include "text/ZOR_StringStor.h"

namespace {
constexpr uint32_t kErrInvalid = 119;

void SetError(uint32_t* err, uint32_t code) {
    if (err) *err = code;
}

// Clears a buffer that held a deciphered file before it is freed.
struct ZeroOnExit {
    // A reference, so the vector must be declared before this guard; locals are destroyed in
    // reverse order and the bytes are still there to be cleared.
    std::vector<char>& bytes;
    ~ZeroOnExit() {
        // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
        // optimised away.
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

// Text form: one record per field, "<kind> <name> <value>" for a plain field
// and "6 <name> <field count>" for an object, its fields following. A name is
// "!" when absent, else ":" and the escaped name; a value is ":" and the escaped value.
std::string NameToken(const ZOR_Field* field) {
    const char* name = field->GetName();
    // An empty name still gets its colon, which keeps it apart from an absent name.
    return name ? ":" + ZOR_EncodeToken(name) : std::string("!");
}

// Accepts exactly two blanks and three non-empty parts: "1 :port :8080" gives "1", ":port" and
// ":8080". An empty value still passes because its colon fills the part. Callers rely on this when
// they look at the first character of a part.
bool SplitRecord(const std::string& record, std::string parts[3]) {
    size_t first = record.find(' ');
    if (first == std::string::npos) return false;
    size_t second = record.find(' ', first + 1);
    if (second == std::string::npos || record.find(' ', second + 1) != std::string::npos) return false;
    parts[0] = record.substr(0, first);
    parts[1] = record.substr(first + 1, second - first - 1);
    parts[2] = record.substr(second + 1);
    return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

// "!" gives no name; ":text" gives the decoded text. A name with a NUL is refused.
bool ParseName(const std::string& token, bool* hasName, std::string* name) {
    if (token == "!") {
        *hasName = false;
        return true;
    }
    if (token[0] != ':') return false;
    *name = ZOR_DecodeToken(token.substr(1));
    *hasName = true;
    // Names travel on as C strings, so a NUL inside would silently shorten the name.
    return name->find('\0') == std::string::npos;
}

bool ParseCount(const std::string& token, uint32_t* out) {
    // Borrows the digit parser of a temporary field, so a sign, a blank or a count above
    // 4294967295 is refused.
    ZOR_Field probe(ZOR_FIELD_UINT32, nullptr, token.c_str());
    uint64_t value = 0;
    if (!probe.ReadUnsigned(0xFFFFFFFFu, &value)) return false;
    *out = uint32_t(value);
    return true;
}

// Writes the header and then the fields depth first, with no closing record, so the count in the
// header alone tells the reader where an object ends. Records written before a failure stay in the
// store.
bool WriteObjectText(ZOR_StringStor* stor, const ZOR_ConfigObj* obj, uint32_t depth) {
    if (depth > ZOR_ConfigCodec::kMaxDepth) return false;
    std::string header = "6 " + NameToken(obj) + " " + std::to_string(obj->GetFieldList()->Count());
    if (!stor->WriteString(header)) return false;
    for (const ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
        if (f->GetKind() == ZOR_FIELD_OBJECT) {
            // The kind is just a number given at construction, so the cast confirms that the field
            // really is an object before its list is used.
            const auto* child = dynamic_cast<const ZOR_ConfigObj*>(f);
            if (!child || !WriteObjectText(stor, child, depth + 1)) return false;
            continue;
        }
        std::string record = std::to_string(f->GetKind()) + " " + NameToken(f) + " :" + ZOR_EncodeToken(f->GetValue());
        if (!stor->WriteString(record)) return false;
    }
    return true;
}

bool ReadObjectText(ZOR_StringStor* stor, const std::string& header, ZOR_ConfigObj* target, uint32_t depth);

// Reads exactly count fields, recursing for each nested object. Nothing is reserved from the
// count, so one that is too large simply fails when the records run out.
bool ReadFieldsText(ZOR_StringStor* stor, ZOR_ConfigObj* target, uint32_t count, uint32_t depth) {
    for (uint32_t i = 0; i < count; ++i) {
        std::string record;
        if (!stor->GetNextString(record)) return false;
        std::string parts[3];
        if (!SplitRecord(record, parts)) return false;
        if (parts[0] == "6") {
            // The child is held by the smart pointer until its whole subtree has been read, so an
            // early return frees it; after that the list owns it.
            auto child = std::make_unique<ZOR_ConfigObj>("", target);
            if (!ReadObjectText(stor, record, child.get(), depth + 1)) return false;
            target->AddField(child.release());
            continue;
        }
        // Just the single digits 1 to 5 are plain kinds; "6" was handled above, and "10" or "0" is
        // refused.
        if (parts[0].size() != 1 || parts[0][0] < '1' || parts[0][0] > '5') return false;
        bool hasName = false;
        std::string name;
        if (!ParseName(parts[1], &hasName, &name) || parts[2][0] != ':') return false;
        std::string value = ZOR_DecodeToken(parts[2].substr(1));
        if (value.find('\0') != std::string::npos) return false;
        target->AddField(new ZOR_Field(uint32_t(parts[0][0] - '0'), hasName ? name.c_str() : nullptr, value.c_str()));
    }
    return true;
}

// The header comes in already read, because the caller had to look at its kind to know that an
// object follows.
bool ReadObjectText(ZOR_StringStor* stor, const std::string& header, ZOR_ConfigObj* target, uint32_t depth) {
    if (depth > ZOR_ConfigCodec::kMaxDepth) return false;
    std::string parts[3];
    if (!SplitRecord(header, parts) || parts[0] != "6") return false;
    bool hasName = false;
    std::string name;
    uint32_t count = 0;
    if (!ParseName(parts[1], &hasName, &name) || !ParseCount(parts[2], &count)) return false;
    target->SetName(hasName ? name.c_str() : nullptr);
    return ReadFieldsText(stor, target, count, depth);
}
}  // namespace

ZOR_ConfigObj::ZOR_ConfigObj(const char* name, ZOR_ConfigObj* parent) : ZOR_Field(ZOR_FIELD_OBJECT, name, "") {
    m_parent = parent;
    m_valid = 1;
}

ZOR_ConfigObj::ZOR_ConfigObj(const ZOR_ConfigObj& other) : ZOR_Field(ZOR_FIELD_OBJECT, other.GetName(), "") {
    // Clone is virtual, so a nested object copies its own subtree, and AddField points each copy
    // at this new parent.
    for (const ZOR_Field* f = other.m_fields.GetHead(); f; f = f->next) AddField(f->Clone());
    m_valid = 1;
}

// The list member deletes the fields in its own destructor, and nested objects delete theirs in
// turn.
ZOR_ConfigObj::~ZOR_ConfigObj() = default;

uint32_t ZOR_ConfigObj::GetDataSize() {
    uint32_t size = GetNameSize() + ZOR_ConfigCodec::kObjectHeaderSize;
    for (ZOR_Field* f = m_fields.GetHead(); f; f = f->next) size += f->GetDataSize();
    return size;
}

uint32_t ZOR_ConfigObj::GetFieldCount() { return m_fields.Count(); }

int ZOR_ConfigObj::GetFieldByIndex(uint32_t index, ZOR_Field** out) { return m_fields.GetItemByPos(index, out); }

int ZOR_ConfigObj::GetFieldByName(const char* name, ZOR_Field** out) { return m_fields.GetItem(name, out); }

uint32_t ZOR_ConfigObj::GetTotalFieldCount() {
    // The object counts itself: two plain fields and a child holding one field make 1 + 1 + 1 + 2
    // = 5.
    uint32_t total = 1;
    for (ZOR_Field* f = m_fields.GetHead(); f; f = f->next) total += f->GetTotalFieldCount();
    return total;
}

ZOR_Field* ZOR_ConfigObj::Clone() const { return new ZOR_ConfigObj(*this); }

int ZOR_ConfigObj::GetField(const char* name, ZOR_ConfigObj** out) {
    ZOR_Field* found = nullptr;
    if (!GetFieldByName(name, &found)) return 0;
    auto* child = dynamic_cast<ZOR_ConfigObj*>(found);
    if (!child) return 0;
    // A null out turns the call into a test for a child object of that name.
    if (out) *out = child;
    return 1;
}

int ZOR_ConfigObj::IsFieldExists(const char* name) {
    ZOR_Field* scratch = nullptr;
    return GetFieldByName(name, &scratch);
}

int ZOR_ConfigObj::IsDuplicate(const char* name) {
    // A null name is no duplicate, so an object can hold several fields without a name.
    if (!name || !m_fields.GetListItem(name)) return 0;
    ZOR_GetReportFunction("ZOR_ConfigObj", __LINE__)(ZOR_LEVEL_DEBUG, "Duplicate field name - %s", name);
    return 1;
}

int ZOR_ConfigObj::AddField(ZOR_Field* field) { return AddField(field, 0, 1); }

int ZOR_ConfigObj::AddField(ZOR_Field* field, int checkDuplicate) { return AddField(field, checkDuplicate, 1); }

// The other adds end here. On 0 the caller still owns the field. The field must not be linked in
// another list, since linking overwrites its next and prev pointers; adding an object to itself is
// refused because the tree would then contain itself.
int ZOR_ConfigObj::AddField(ZOR_Field* field, int checkDuplicate, int setParent) {
    if (!field || field == this) return 0;
    if (checkDuplicate && IsDuplicate(field->GetName())) return 0;
    if (setParent) field->SetParent(this);
    return m_fields.AddItemToTail(field);
}

int ZOR_ConfigObj::AddField(const char* name, ZOR_Field* field, int checkDuplicate) {
    if (!field || field == this) return 0;
    if (checkDuplicate && IsDuplicate(name)) return 0;
    // Renamed after the duplicate check, so a rejected field keeps its old name.
    field->SetName(name);
    return AddField(field, 0, 1);
}

int ZOR_ConfigObj::AddField(const char* name, const char* value, int checkDuplicate) {
    // Checked before the field is created, so a rejection leaves nothing to free.
    if (checkDuplicate && IsDuplicate(name)) return 0;
    return AddField(new ZOR_Field(ZOR_FIELD_STRING, name, value), 0, 1);
}

int ZOR_ConfigObj::AddField(const char* name, const std::string& value, int checkDuplicate) {
    return AddField(name, value.c_str(), checkDuplicate);
}

int ZOR_ConfigObj::AddField(const char* name, int32_t value, int checkDuplicate) {
    if (checkDuplicate && IsDuplicate(name)) return 0;
    return AddField(new ZOR_Field(ZOR_FIELD_INT32, name, std::to_string(value).c_str()), 0, 1);
}

int ZOR_ConfigObj::AddField(const char* name, uint32_t value, int checkDuplicate) {
    if (checkDuplicate && IsDuplicate(name)) return 0;
    return AddField(new ZOR_Field(ZOR_FIELD_UINT32, name, std::to_string(value).c_str()), 0, 1);
}

// The kind is stored with the text, and reads do not widen: a field added here is found by the
// uint16_t read but not by the uint32_t one.
int ZOR_ConfigObj::AddField(const char* name, uint16_t value, int checkDuplicate) {
    if (checkDuplicate && IsDuplicate(name)) return 0;
    return AddField(new ZOR_Field(ZOR_FIELD_UINT16, name, std::to_string(value).c_str()), 0, 1);
}

int ZOR_ConfigObj::AddField(const char* name, uint64_t value, int checkDuplicate) {
    if (checkDuplicate && IsDuplicate(name)) return 0;
    return AddField(new ZOR_Field(ZOR_FIELD_UINT64, name, std::to_string(value).c_str()), 0, 1);
}

// The child belongs to this object and the returned pointer lasts until that field is deleted.
// Duplicates are not checked; a second child of the same name goes to the end, and lookups by name
// go on finding the first.
ZOR_ConfigObj* ZOR_ConfigObj::AddConfigObj(const char* name) {
    auto* child = new ZOR_ConfigObj(name, this);
    AddField(child, 0, 1);
    return child;
}

// The name decides before the kind: if the first field of that name has another kind, a later one
// that would fit is not looked for.
ZOR_Field* ZOR_ConfigObj::FindTyped(const char* name, uint32_t kind) {
    ZOR_Field* found = m_fields.GetListItem(name);
    if (!found || found->GetKind() != kind) return nullptr;
    return found;
}

int ZOR_ConfigObj::GetField(const char* name, char* buf, uint32_t size) {
    // A size of 0 must stop here, since size - 1 below would wrap to 4294967295.
    if (!buf || size == 0) return 0;
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_STRING);
    if (!found) return 0;
    std::string value = found->GetValue();
    // One byte is kept for the NUL: with size 4 the value "abcdef" is stored as "abc", and the
    // result is still 1.
    size_t len = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(buf, len);
    buf[len] = '\0';
    return 1;
}

int ZOR_ConfigObj::GetField(const char* name, std::string* out) {
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_STRING);
    if (!found || !out) return 0;
    *out = found->GetValue();
    return 1;
}

int ZOR_ConfigObj::GetField(const char* name, int32_t* out) {
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_INT32);
    int64_t value = 0;
    // Parsed into a local first, so text that is no number or out of range leaves the output
    // untouched.
    if (!found || !out || !found->ReadSigned(INT32_MIN, INT32_MAX, &value)) return 0;
    *out = int32_t(value);
    return 1;
}

int ZOR_ConfigObj::GetField(const char* name, uint32_t* out) {
    if (!out) return 0;
    ZOR_Field* found = m_fields.GetListItem(name);
    if (!found) return 0;
    // A signed field keeps its 32 bits: "-1" is read as 4294967295.
    if (found->GetKind() == ZOR_FIELD_INT32) {
        int64_t value = 0;
        if (!found->ReadSigned(INT32_MIN, INT32_MAX, &value)) return 0;
        *out = uint32_t(int32_t(value));  // the signed word read as unsigned
        return 1;
    }
    uint64_t value = 0;
    if (found->GetKind() != ZOR_FIELD_UINT32 || !found->ReadUnsigned(UINT32_MAX, &value)) return 0;
    *out = uint32_t(value);
    return 1;
}

int ZOR_ConfigObj::GetField(const char* name, uint16_t* out) {
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_UINT16);
    uint64_t value = 0;
    if (!found || !out || !found->ReadUnsigned(UINT16_MAX, &value)) return 0;
    *out = uint16_t(value);
    return 1;
}

int ZOR_ConfigObj::GetField(const char* name, uint64_t* out) {
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_UINT64);
    uint64_t value = 0;
    if (!found || !out || !found->ReadUnsigned(UINT64_MAX, &value)) return 0;
    *out = value;
    return 1;
}

// The pointer leads into the field's own text, so it lasts only until that value is changed or the
// field is deleted.
const char* ZOR_ConfigObj::GetField(const char* name) {
    ZOR_Field* found = FindTyped(name, ZOR_FIELD_STRING);
    return found ? found->GetValue() : nullptr;
}

int ZOR_ConfigObj::DeleteField(const char* name) { return m_fields.DeleteItem(name); }

ZOR_Field* ZOR_ConfigObj::RemoveField(const char* name) {
    ZOR_Field* field = m_fields.RemoveItem(name);
    // The field has left the tree, so its parent pointer must not go on naming this object.
    if (field) field->SetParent(nullptr);
    return field;
}

int ZOR_ConfigObj::Clear() { return m_fields.Clear(); }

void ZOR_ConfigObj::TakeContent(ZOR_ConfigObj& source) {
    // The old fields are deleted first, so source must be neither this object nor anything inside
    // it; the callers pass local objects.
    Clear();
    SetName(source.GetName());
    while (ZOR_Field* f = source.m_fields.GetHead()) {
        // Unlinked before the add, because linking here rewrites the pointers that the source list
        // still needs. The field is always its head, so the search ends at once.
        source.m_fields.RemoveListItem(f);
        AddField(f, 0, 1);
    }
}

int ZOR_ConfigObj::CopyFields(ZOR_ConfigObj* source) {
    if (!source) return 0;
    if (source == this) return 1;
    // Copy first: the source may live inside this object.
    ZOR_ConfigObj copy(*source);
    // TakeContent also takes over the name of the copy. The own name is saved as a string since
    // the old pointer would not survive that, and hadName tells an absent name from an empty one.
    std::string name = GetName() ? GetName() : "";
    bool hadName = GetName() != nullptr;
    TakeContent(copy);
    SetName(hadName ? name.c_str() : nullptr);
    return 1;
}

ZOR_ConfigObj* ZOR_ConfigObj::Duplicate() { return new ZOR_ConfigObj(*this); }

bool ZOR_ConfigObj::IsEqual(ZOR_ConfigObj* other) {
    if (!other) return false;
    const char* a = GetName();
    const char* b = other->GetName();
    if ((a == nullptr) != (b == nullptr) || (a && std::string(a) != b)) return false;
    // Equal counts here let the loop below reach the end of both lists together.
    if (m_fields.Count() != other->m_fields.Count()) return false;
    ZOR_Field* mine = m_fields.GetHead();
    ZOR_Field* theirs = other->m_fields.GetHead();
    for (; mine && theirs; mine = mine->next, theirs = theirs->next) {
        if (mine->GetKind() != theirs->GetKind()) return false;
        // The recursive call compares the names of nested objects as well, so the name test below
        // serves plain fields.
        if (mine->GetKind() == ZOR_FIELD_OBJECT) {
            auto* x = dynamic_cast<ZOR_ConfigObj*>(mine);
            auto* y = dynamic_cast<ZOR_ConfigObj*>(theirs);
            if (!x || !y || !x->IsEqual(y)) return false;
            continue;
        }
        const char* n1 = mine->GetName();
        const char* n2 = theirs->GetName();
        if ((n1 == nullptr) != (n2 == nullptr) || (n1 && std::string(n1) != n2)) return false;
        // Values are compared as text, so "7" and "07" differ although both read as the same
        // number.
        if (std::string(mine->GetValue()) != theirs->GetValue()) return false;
    }
    return true;
}

int ZOR_ConfigObj::Serialize(char* buf, uint32_t size, uint32_t* err) {
    return ZOR_ConfigCodec::Write(this, buf, size, err);
}

// No length is given, so the caller must provide a readable header and then as many bytes as the
// size found in it; a size of 0 is treated as invalid data.
int ZOR_ConfigObj::Deserialize(const char* buf, uint32_t* err) {
    if (!buf) {
        SetError(err, kErrInvalid);
        return 0;
    }
    uint32_t size = ZOR_ConfigCodec::PeekSize(buf, ZOR_ConfigCodec::kObjectHeaderSize);
    if (size == 0) {
        SetError(err, kErrInvalid);
        return 0;
    }
    return Deserialize(buf, size, err);
}

int ZOR_ConfigObj::Deserialize(const char* buf, uint32_t size, uint32_t* err) {
    ZOR_ConfigObj loaded;
    if (!ZOR_ConfigCodec::Read(buf, size, &loaded, err)) return 0;
    TakeContent(loaded);
    return 1;
}

std::vector<char> ZOR_ConfigObj::SerializeToBytes() {
    uint64_t size = ZOR_ConfigCodec::SizeOf(this);
    // The size is compared in 64 bits before anything is allocated, so a tree above 4294967295
    // bytes gives the empty result instead of a wrapped size.
    if (size > UINT32_MAX) return {};
    std::vector<char> bytes(size);
    uint32_t err = 0;
    if (!ZOR_ConfigCodec::Write(this, bytes.data(), bytes.size(), &err)) return {};
    return bytes;
}

int ZOR_ConfigObj::Serialize(ZOR_StringStor* stor) {
    if (!stor || !stor->IsOpen()) return 0;
    return WriteObjectText(stor, this, 0) ? 1 : 0;
}

// Takes one header and the fields it counts, leaving later records in the store, so objects
// written one after another can be read back in the same order.
int ZOR_ConfigObj::Deserialize(ZOR_StringStor* stor) {
    if (!stor || !stor->IsOpen()) return 0;
    std::string header;
    if (!stor->GetNextString(header)) return 0;
    ZOR_ConfigObj loaded;
    if (!ReadObjectText(stor, header, &loaded, 0)) return 0;
    TakeContent(loaded);
    return 1;
}

int ZOR_ConfigObj::Load(const char* path, const char* key, uint32_t* err) {
    std::vector<char> plain;
    ZeroOnExit wipe{plain};
    if (!ZOR_ProtectedFile::Read(path, key, &plain, err)) return 0;
    ZOR_ConfigObj loaded;
    uint32_t codecErr = 0;
    if (plain.size() > UINT32_MAX || !ZOR_ConfigCodec::Read(plain.data(), plain.size(), &loaded, &codecErr)) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_ConfigObj::Load: invalid contents - %s", path);
        // The codec's own code is dropped: contents that were read but do not form a valid object
        // are reported like a damaged file.
        SetError(err, 102);
        return 0;
    }
    TakeContent(loaded);
    return 1;
}

int ZOR_ConfigObj::Save(const char* path, const char* key) {
    uint32_t err = 0;
    // Passing a local err selects the longer overload with its default mode; the caller learns
    // just success or failure.
    return Save(path, key, &err);
}

int ZOR_ConfigObj::Save(const char* path, const char* key, uint32_t* err, uint32_t mode) {
    std::vector<char> plain = SerializeToBytes();
    ZeroOnExit wipe{plain};
    // An empty vector is how SerializeToBytes reports failure, so nothing is written and an
    // existing file stays as it is.
    if (plain.empty()) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_ConfigObj::Save: object cannot be serialised - %s", path ? path : "");
        SetError(err, kErrInvalid);
        return 0;
    }
    return ZOR_ProtectedFile::Write(path, key, plain, err, mode);
}
