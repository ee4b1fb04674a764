// The named, ordered tree of typed fields behind every configuration file,
// command body and serialised object.
#pragma once
#include <string>
#include <vector>
#include "config/ZOR_Field.h"
#include "config/ZOR_FieldList.h"

class ZOR_StringStor;

// Error codes of the out-parameters (texts in the platform's error table).
//   102 file unreadable, truncated, tampered with or under another key
//   107 path not found, 109 access denied, 113 file not found,
//   103/104/106 cannot create / write / disk full, 119 invalid argument or data
class ZOR_ConfigObj : public ZOR_Field {
public:
    // An empty object; the parent is recorded, not linked.
    explicit ZOR_ConfigObj(const char* name = "", ZOR_ConfigObj* parent = nullptr);
    ZOR_ConfigObj(const ZOR_ConfigObj& other);  // deep copy (unlinked, no parent)
    ZOR_ConfigObj& operator=(const ZOR_ConfigObj&) = delete;
    ~ZOR_ConfigObj() override;

    // Field virtuals
    uint32_t GetDataSize() override;
    uint32_t GetFieldCount() override;
    int GetFieldByIndex(uint32_t index, ZOR_Field** out) override;
    int GetFieldByName(const char* name, ZOR_Field** out) override;
    uint32_t GetTotalFieldCount() override;
    ZOR_Field* Clone() const override;

    // Child object by name: 0 unless the first field of that name is an object.
    int GetField(const char* name, ZOR_ConfigObj** out);
    int IsFieldExists(const char* name);
    ZOR_FieldList* GetFieldList() { return &m_fields; }
    const ZOR_FieldList* GetFieldList() const { return &m_fields; }

    // Appending existing fields (this object takes ownership on success)
    int AddField(ZOR_Field* field);
    int AddField(ZOR_Field* field, int checkDuplicate);
    int AddField(ZOR_Field* field, int checkDuplicate, int setParent);
    int AddField(const char* name, ZOR_Field* field, int checkDuplicate);

    // Typed adds: create a field with a copy of the value; 0 on a rejected duplicate.
    int AddField(const char* name, const char* value, int checkDuplicate = 0);
    int AddField(const char* name, const std::string& value, int checkDuplicate = 0);
    int AddField(const char* name, int32_t value, int checkDuplicate = 0);
    int AddField(const char* name, uint32_t value, int checkDuplicate = 0);
    int AddField(const char* name, uint16_t value, int checkDuplicate = 0);
    int AddField(const char* name, uint64_t value, int checkDuplicate = 0);
    ZOR_ConfigObj* AddConfigObj(const char* name);

    // Typed reads: 1 and the value when a field of that name and kind exists,
    // else 0 with the output untouched. An unsigned 32-bit read accepts a signed field.
    int GetField(const char* name, char* buf, uint32_t size);  // cut to the buffer
    int GetField(const char* name, std::string* out);
    int GetField(const char* name, int32_t* out);
    int GetField(const char* name, uint32_t* out);
    int GetField(const char* name, uint16_t* out);
    int GetField(const char* name, uint64_t* out);
    const char* GetField(const char* name);  // text of a text field or NULL

    int DeleteField(const char* name);         // unlink and delete
    ZOR_Field* RemoveField(const char* name);  // unlink; the caller owns it
    int Clear();

    // Replaces this object's fields by copies of another's (the name is kept).
    virtual int CopyFields(ZOR_ConfigObj* source);
    // A new deep copy, ready to be appended elsewhere.
    virtual ZOR_ConfigObj* Duplicate();
    // Structural equality: names, order, kinds and values of the whole tree.
    bool IsEqual(ZOR_ConfigObj* other);

    // Protected file: enciphered and authenticated with the key; written atomically,
    // mode 0600 (or the mode given). A file that cannot be read or verified leaves
    // the object unchanged.
    int Load(const char* path, const char* key, uint32_t* err);
    int Save(const char* path, const char* key);
    int Save(const char* path, const char* key, uint32_t* err, uint32_t mode = 0600);

    // Binary form of GetDataSize() bytes (layout in ZOR_ConfigCodec.h). The readers
    // replace name and fields only when the whole record is valid.
    int Serialize(char* buf, uint32_t size, uint32_t* err);
    int Deserialize(const char* buf, uint32_t* err);                 // size taken from the record
    int Deserialize(const char* buf, uint32_t size, uint32_t* err);  // bounded reader
    std::vector<char> SerializeToBytes();                            // empty on failure

    // Line-oriented text form (reversible for every byte of names and values).
    virtual int Serialize(ZOR_StringStor* stor);
    virtual int Deserialize(ZOR_StringStor* stor);

private:
    int IsDuplicate(const char* name);
    void TakeContent(ZOR_ConfigObj& source);  // moves name and fields out of source
    ZOR_Field* FindTyped(const char* name, uint32_t kind);

    ZOR_FieldList m_fields;
};

// The key that every configuration file is protected with: KORVELL_DATA_KEY,
// else the trimmed contents of the file named by KORVELL_KEY_FILE, else the
// built-in default. A key file is read once, at its first use, and its key
// kept for the process. The text stays valid for the life of the process.
const char* ZOR_GetDck();
