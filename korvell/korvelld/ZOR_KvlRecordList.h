// Keyed list of owned records with ids of its own: the shared body of the
// driver, protocol and software lists. Records keep insertion order; look-ups
// by name take the first exact (case-sensitive) key.
#pragma once
#include "ZOR_List.h"
#include "ZOR_Types.h"

template <typename T>
class ZOR_KvlRecordList : public ZOR_List<T*> {
public:
    using Item = typename ZOR_List<T*>::Item;

    ZOR_KvlRecordList() : ZOR_List<T*>(0) {}
    ~ZOR_KvlRecordList() override { ClearAll(); }

    // Removes every item from the head with its record; the next id becomes 0.
    int ClearAll() {
        while (this->head) {
            T* record = this->head->item;
            this->RemoveHead();
            delete record;
        }
        m_nextRecordId = 0;
        return 1;
    }
    int IsExists(const char* name) const { return FindItem(name) ? 1 : 0; }
    Item* FindItem(const char* name) const { return name ? this->FindByKey(name) : nullptr; }
    T* Find(const char* name) const {
        Item* it = FindItem(name);
        return it ? it->item : nullptr;
    }
    // Appends a record with an explicit id, keyed by name (no key when empty).
    int Append(T* record, uint32_t id, const char* name) {
        const char* key = (name && *name) ? name : nullptr;
        if (!this->AddItemToTail(record, key)) return 0;
        this->tail->id = id;
        return 1;
    }
    // Unlinks one item and deletes its record.
    int RemoveRecord(Item* it) {
        if (!it) return 0;
        T* record = it->item;
        this->RemoveItem(it);
        delete record;
        return 1;
    }
    uint32_t TakeNextId() { return m_nextRecordId++; }
    // After loading: one above the highest id seen.
    void RaiseNextId(uint32_t id) {
        if (id != ZOR_INVALID_ID && id >= m_nextRecordId) m_nextRecordId = id + 1;
    }
    uint32_t GetNextId() const { return m_nextRecordId; }

private:
    uint32_t m_nextRecordId = 0;
};
