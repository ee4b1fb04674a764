// Intrusive list of fields, linked through the fields' own next/prev; owns them.
#pragma once
#include "config/ZOR_Field.h"

class ZOR_FieldList : public ZOR_Object {
public:
    ZOR_FieldList() { m_valid = 1; }
    ~ZOR_FieldList() override;
    ZOR_FieldList(const ZOR_FieldList&) = delete;
    ZOR_FieldList& operator=(const ZOR_FieldList&) = delete;

    int AddItemToHead(ZOR_Field* field);
    int AddItemToTail(ZOR_Field* field);
    // ref must be linked in this list.
    int InsertItemBefore(ZOR_Field* field, ZOR_Field* ref);
    int InsertItemAfter(ZOR_Field* field, ZOR_Field* ref);
    int RemoveListItem(ZOR_Field* field);  // unlink only; 0 when not in this list
    int DeleteListItem(ZOR_Field* field);  // unlink and delete; 0 when not in this list
    ZOR_Field* GetListItem(const char* name);
    ZOR_Field* GetListItemByPos(uint32_t pos);
    int GetItem(const char* name, ZOR_Field** out);
    int GetItemByPos(uint32_t pos, ZOR_Field** out);
    const char* GetNameByPos(uint32_t pos);
    int GetHeadItem(ZOR_Field** out);
    ZOR_Field* GetHead() const { return m_head; }
    ZOR_Field* GetTail() const { return m_tail; }
    uint32_t Count() const { return m_count; }
    int IsItemValid(const char* name);
    ZOR_Field* RemoveItem(const char* name);  // unlinked; the caller owns it (NULL when not found)
    int DeleteItem(const char* name);
    int DeleteHeadItem();
    int DeleteTailItem();
    int DeleteItemByPos(uint32_t pos);
    int MoveItemToHead(const char* name);
    int MoveItemToTail(const char* name);
    int MoveItemUp(const char* name);
    int MoveItemDown(const char* name);
    int Clear();

private:
    bool Contains(const ZOR_Field* field) const;
    void Unlink(ZOR_Field* field);
    void LinkBefore(ZOR_Field* field, ZOR_Field* ref);  // ref NULL: at the tail
    void LinkAfter(ZOR_Field* field, ZOR_Field* ref);   // ref NULL: at the head

    ZOR_Field* m_head = nullptr;
    ZOR_Field* m_tail = nullptr;
    uint32_t m_count = 0;
};
