// The named, ordered tree of typed fields behind every configuration file,
// command body and serialised object.
#pragma once
#include <string>
#include <vector>
#include "ZOR_Field.h"
#include "ZOR_FieldList.h"

class ZOR_StringStor;

class ZOR_ConfigObj : public ZOR_Field {
public:
    // An empty object; the parent is recorded, not linked.
    explicit ZOR_ConfigObj(const char* name = "", ZOR_ConfigObj* parent = nullptr);
    ZOR_ConfigObj(const ZOR_ConfigObj& other);  // deep copy
    ZOR_ConfigObj& operator=(const ZOR_ConfigObj&) = delete;
    ~ZOR_ConfigObj() override;

    // Field virtuals
    uint32_t GetDataSize() override;
    uint32_t GetFieldCount() override;
    int GetFieldByIndex(uint32_t index, ZOR_Field** out) override;
    int GetFieldByName(const char* name, ZOR_Field** out) override;
    uint32_t GetTotalFieldCount() override;

    int GetField(const char* name, ZOR_ConfigObj** out);  // child object by name
    int IsFieldExists(const char* name);
    ZOR_FieldList* GetFieldList() { return &m_fields; }

    // Appending existing fields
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
    int GetField(const char* name, char* buf, uint32_t size);
    int GetField(const char* name, std::string* out);
    int GetField(const char* name, int32_t* out);
    int GetField(const char* name, uint32_t* out);
    int GetField(const char* name, uint16_t* out);
    int GetField(const char* name, uint64_t* out);
    const char* GetField(const char* name);  // text of a text field or NULL

    int DeleteField(const char* name);            // unlink and delete
    ZOR_Field* RemoveField(const char* name);     // unlink; the caller owns it
    int Clear();

    // Replaces this object's fields by copies of another's (the name is kept).
    int CopyFields(ZOR_ConfigObj* source);
    // A new deep copy, ready to be appended elsewhere.
    ZOR_ConfigObj* Duplicate();
    // Structural equality: names, order, kinds and values of the whole tree.
    bool IsEqual(ZOR_ConfigObj* other);

    // Protected file: enciphered and authenticated with the key; written atomically, mode 0600.
    int Load(const char* path, const char* key, uint32_t* err);
    int Save(const char* path, const char* key);

    // Binary form of GetDataSize() bytes.
    int Serialize(char* buf, uint32_t size, uint32_t* err);
    int Deserialize(const char* buf, uint32_t* err);
    int Deserialize(const char* buf, uint32_t size, uint32_t* err);  // bounded reader
    std::vector<char> SerializeToBytes();

    // Line-oriented text form (reversible for every byte of names and values).
    virtual int Serialize(ZOR_StringStor* stor);
    virtual int Deserialize(ZOR_StringStor* stor);

private:
    ZOR_FieldList m_fields;
};

// The key that every configuration file is protected with.
const char* ZOR_GetDck();
