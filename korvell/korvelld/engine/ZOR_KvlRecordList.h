// Keyed list of owned records with ids of its own: the shared body of the
// driver, protocol and software lists (records, their configuration-object
// form and the walk of a verify). Records keep insertion order; look-ups by
// name take the first exact (case-sensitive) key.
#pragma once
#include <memory>
#include <new>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_List.h"
#include "core/ZOR_Report.h"
#include "core/ZOR_Types.h"
#include "engine/ZOR_KvlPause.h"

// The messages of one kind of list.
struct tagKVL_RECORD_TEXTS {
    const char* createRecord;  // a record cannot be made or added
    const char* createObject;  // a child of the serialised form cannot be made or added
    const char* invalidName;   // followed by " - <name>"
    const char* invalidId;     // followed by " - <id>"
};

template <typename T>
class ZOR_KvlRecordList : public ZOR_List<T*> {
public:
    using Item = typename ZOR_List<T*>::Item;

    explicit ZOR_KvlRecordList(const tagKVL_RECORD_TEXTS& texts) : ZOR_List<T*>(0), m_texts(texts) {}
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

    // One child object per record, named by its stored name, in list order.
    int Serialize(ZOR_ConfigObj* obj) {
        if (!obj) return 0;
        obj->Clear();
        for (Item* it = this->head; it; it = it->next) {
            std::unique_ptr<ZOR_ConfigObj> child(new (std::nothrow) ZOR_ConfigObj(GetStoredName(*it->item), obj));
            if (!child) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", m_texts.createObject);
                return 0;
            }
            it->item->Serialize(child.get());
            if (!obj->AddField(child.get(), 0, 1)) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", m_texts.createObject);
                return 0;
            }
            child.release();
        }
        return 1;
    }
    // Replaces the content with the child objects of obj, keyed by stored name.
    int Deserialize(ZOR_ConfigObj* obj) {
        ClearAll();
        if (!obj) return 1;
        for (ZOR_Field* f = obj->GetFieldList()->GetHead(); f; f = f->next) {
            if (f->GetKind() != ZOR_FIELD_OBJECT) continue;
            std::unique_ptr<T> record = NewRecord();
            if (!record) return 0;
            record->Deserialize(static_cast<ZOR_ConfigObj*>(f));
            if (!Append(record.get(), record->Id, GetStoredName(*record))) return 0;
            RaiseNextId(record->Id);
            record.release();
        }
        return 1;
    }

protected:
    // The name a record is serialised and verified under.
    virtual const char* GetStoredName(const T& record) const { return record.Name.c_str(); }

    // A new valid record, or NULL (reported).
    std::unique_ptr<T> NewRecord() const {
        std::unique_ptr<T> record(new (std::nothrow) T());
        if (!record || !record->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", m_texts.createRecord);
            return nullptr;
        }
        return record;
    }
    // Appends a filled record under the next id, keyed by its Name.
    int AddRecord(std::unique_ptr<T> record, T** added) {
        record->Id = GetNextId();
        if (!Append(record.get(), record->Id, record->Name.c_str())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%s", m_texts.createRecord);
            return 0;
        }
        TakeNextId();
        if (added) *added = record.get();
        record.release();
        return 1;
    }
    int DeleteRecord(const char* name) {
        Item* it = FindItem(name);
        if (!it) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - %s", m_texts.invalidName, name ? name : "");
            return 0;
        }
        return RemoveRecord(it);
    }
    int DeleteRecord(uint32_t id) {
        Item* it = this->FindById(id);
        if (!it) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "%s - %ld", m_texts.invalidId, static_cast<long>(id));
            return 0;
        }
        return RemoveRecord(it);
    }
    int GetRecord(const char* name, T** record) const {
        T* found = Find(name);
        if (!found) return 0;
        if (record) *record = found;
        return 1;
    }

    // The walk of a verify, this being the learned list. Each learned record
    // is looked up in current by its stored name: without a match
    // missing(learned) runs; with one compare(learned, now) runs and the match
    // leaves current. With reportNew, added(now) runs for every record left
    // in current. The paced stop check comes before each step and ends the
    // walk with success; a step that returns 0 fails it.
    template <typename Missing, typename Compare, typename Added>
    int VerifyRecords(ZOR_KvlRecordList* current, ZOR_Event* stopEvent, uint32_t pause, bool reportNew, Missing missing,
                      Compare compare, Added added) {
        for (Item* it = this->head; it; it = it->next) {
            if (ZOR_KvlIsStopping(stopEvent, pause)) break;
            T* learned = it->item;
            Item* match = current->FindItem(GetStoredName(*learned));
            if (!match) {
                if (!missing(learned)) return 0;
                continue;
            }
            if (!compare(learned, match->item)) return 0;
            current->RemoveRecord(match);
        }
        if (!reportNew) return 1;
        for (Item* it = current->head; it; it = it->next) {
            if (ZOR_KvlIsStopping(stopEvent, pause)) return 1;
            if (!added(it->item)) return 0;
        }
        return 1;
    }

private:
    const tagKVL_RECORD_TEXTS m_texts;
    uint32_t m_nextRecordId = 0;
};
