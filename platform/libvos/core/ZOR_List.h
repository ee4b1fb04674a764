// Keyed list template: items with ids and optional text keys, open chain.
#pragma once
#include <new>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

template <typename T>
class ZOR_ListItem : public ZOR_Object {
public:
    ZOR_ListItem(T value, uint32_t itemId, const char* itemKey) : item(value), id(itemId) {
        if (itemKey) {
            key = itemKey;
            hasKey = true;
        }
        m_valid = 1;
    }
    ZOR_ListItem(const ZOR_ListItem&) = delete;
    ZOR_ListItem& operator=(const ZOR_ListItem&) = delete;

    const char* GetKey() const { return hasKey ? key.c_str() : nullptr; }

    ZOR_ListItem* next = nullptr;
    ZOR_ListItem* prev = nullptr;
    T item;
    uint32_t id;  // ZOR_INVALID_ID when added without an id
    std::string key;
    bool hasKey = false;
};

// The list never deletes what its items point to: the owner does. Every add
// returns 1, or 0 with the list unchanged when the item cannot be allocated.
template <typename T>
class ZOR_List : public ZOR_Object {
public:
    using Item = ZOR_ListItem<T>;

    explicit ZOR_List(uint32_t firstId = 0) : nextId(firstId), firstId(firstId) { m_valid = 1; }
    ~ZOR_List() override { Clear(); }
    ZOR_List(const ZOR_List&) = delete;
    ZOR_List& operator=(const ZOR_List&) = delete;

    int AddItemToTail(T value) { return LinkTail(MakeItem(value, ZOR_INVALID_ID, nullptr)); }
    int AddItemToHead(T value) { return LinkHead(MakeItem(value, ZOR_INVALID_ID, nullptr)); }
    int AddItemToTail(T value, const char* key) { return LinkTail(MakeItem(value, ZOR_INVALID_ID, key)); }
    int AddItemToHead(T value, const char* key) { return LinkHead(MakeItem(value, ZOR_INVALID_ID, key)); }
    // Takes the next id and returns it through outId.
    int AddItemToTail(T value, uint32_t* outId) {
        if (!LinkTail(MakeItem(value, nextId, nullptr))) return 0;
        if (outId) *outId = nextId;
        ++nextId;
        return 1;
    }
    // Uses the given id; the next id is left alone.
    int AddItemToTail(T value, uint32_t givenId) { return LinkTail(MakeItem(value, givenId, nullptr)); }

    int RemoveHead() { return RemoveItem(head); }
    int RemoveTail() { return RemoveItem(tail); }
    // Unlinks and deletes one item of this list (not what it points to).
    int RemoveItem(Item* it) {
        if (!it) return 0;
        Unlink(it);
        delete it;
        return 1;
    }

    Item* FindById(uint32_t wanted) const {
        for (Item* it = head; it; it = it->next)
            if (it->id == wanted) return it;
        return nullptr;
    }
    // Exact, case-sensitive comparison.
    Item* FindByKey(const char* wanted) const {
        if (!wanted) return nullptr;
        for (Item* it = head; it; it = it->next)
            if (it->hasKey && it->key == wanted) return it;
        return nullptr;
    }
    Item* FindByPos(uint32_t pos) const {
        Item* it = head;
        for (uint32_t i = 0; it && i < pos; ++i) it = it->next;
        return it;
    }
    Item* FindByValue(const T& value) const {
        for (Item* it = head; it; it = it->next)
            if (it->item == value) return it;
        return nullptr;
    }

    // Deletes every item; the next id goes back to the first id.
    int Clear() {
        while (head) {
            Item* it = head;
            head = it->next;
            delete it;
        }
        tail = nullptr;
        count = 0;
        nextId = firstId;
        return 1;
    }
    uint32_t Count() const { return count; }

    Item* head = nullptr;
    Item* tail = nullptr;
    uint32_t nextId;
    uint32_t firstId;
    uint32_t count = 0;

private:
    static Item* MakeItem(T value, uint32_t itemId, const char* key) {
        try {
            return new Item(value, itemId, key);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    int LinkTail(Item* it) {
        if (!it) return 0;
        it->prev = tail;
        if (tail) tail->next = it;
        else head = it;
        tail = it;
        ++count;
        return 1;
    }
    int LinkHead(Item* it) {
        if (!it) return 0;
        it->next = head;
        if (head) head->prev = it;
        else tail = it;
        head = it;
        ++count;
        return 1;
    }
    void Unlink(Item* it) {
        if (it->prev) it->prev->next = it->next;
        else head = it->next;
        if (it->next) it->next->prev = it->prev;
        else tail = it->prev;
        it->next = it->prev = nullptr;
        --count;
    }
};
