// Keyed list template: items with ids and optional text keys, open chain.
#pragma once
#include <cstring>
#include <string>
#include "ZOR_Object.h"
#include "ZOR_Types.h"

// One link of a ZOR_List: the value, an id, an optional text key and pointers to both neighbours,
// null at the ends of the chain. The key is the item's own copy, so the caller's text need not
// outlive the add.
template <typename T>
class ZOR_ListItem : public ZOR_Object {
public:
    // An empty text still counts as a key: hasKey is set for it, and GetKey returns null only when
    // a null itemKey was passed.
    ZOR_ListItem(T value, uint32_t itemId, const char* itemKey) : item(value), id(itemId) {
        if (itemKey) {
            key = itemKey;
            hasKey = true;
        }
        m_valid = 1;
    }
    const char* GetKey() const { return hasKey ? key.c_str() : nullptr; }

    ZOR_ListItem* next = nullptr;
    ZOR_ListItem* prev = nullptr;
    T item;
    uint32_t id;
    std::string key;
    bool hasKey = false;
};

// The list never deletes what its items point to: the owner does.
template <typename T>
class ZOR_List : public ZOR_Object {
public:
    using Item = ZOR_ListItem<T>;

    explicit ZOR_List(uint32_t firstId = 0) : nextId(firstId), firstId(firstId) { m_valid = 1; }
    ~ZOR_List() override { Clear(); }
    ZOR_List(const ZOR_List&) = delete;
    ZOR_List& operator=(const ZOR_List&) = delete;

    int AddItemToTail(T value) { LinkTail(new Item(value, ZOR_INVALID_ID, nullptr)); return 1; }
    int AddItemToHead(T value) { LinkHead(new Item(value, ZOR_INVALID_ID, nullptr)); return 1; }
    int AddItemToTail(T value, const char* key) { LinkTail(new Item(value, ZOR_INVALID_ID, key)); return 1; }
    int AddItemToHead(T value, const char* key) { LinkHead(new Item(value, ZOR_INVALID_ID, key)); return 1; }
    // Takes the next id and returns it.
    int AddItemToTail(T value, uint32_t* outId) {
        // With firstId 5, two such adds get 5 and 6. Removing an item does not free its id; Clear
        // restarts the numbering at firstId.
        uint32_t assigned = nextId++;
        LinkTail(new Item(value, assigned, nullptr));
        if (outId) *outId = assigned;
        return 1;
    }
    // Uses the given id; the next id is left alone.
    int AddItemToTail(T value, uint32_t givenId) { LinkTail(new Item(value, givenId, nullptr)); return 1; }

    int RemoveHead() { return RemoveItem(head); }
    int RemoveTail() { return RemoveItem(tail); }
    // Unlinks and deletes one item of this list (not what it points to).
    int RemoveItem(Item* it) {
        // This test also covers RemoveHead and RemoveTail on an empty list, which then return 0.
        if (!it) return 0;
        Unlink(it);
        delete it;
        return 1;
    }

    // The match nearest the head wins, as ids are not checked for duplicates. Items added without
    // an id carry ZOR_INVALID_ID, so a search for that value finds the first of them.
    Item* FindById(uint32_t wanted) const {
        for (Item* it = head; it; it = it->next)
            if (it->id == wanted) return it;
        return nullptr;
    }
    Item* FindByKey(const char* wanted) const {
        if (!wanted) return nullptr;
        for (Item* it = head; it; it = it->next)
            if (it->hasKey && it->key == wanted) return it;
        return nullptr;
    }
    Item* FindByPos(uint32_t pos) const {
        Item* it = head;
        // Position 0 is the head; a position equal to Count or beyond it runs off the end and
        // gives null.
        for (uint32_t i = 0; it && i < pos; ++i) it = it->next;
        return it;
    }
    Item* FindByValue(const T& value) const {
        for (Item* it = head; it; it = it->next)
            if (it->item == value) return it;
        return nullptr;
    }

    int Clear() {
        while (head) {
            Item* it = head;
            // The successor must be read before the item is deleted.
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
    void LinkTail(Item* it) {
        it->prev = tail;
        if (tail) tail->next = it; else head = it;
        tail = it;
        ++count;
    }
    void LinkHead(Item* it) {
        it->next = head;
        if (head) head->prev = it; else tail = it;
        head = it;
        ++count;
    }
    void Unlink(Item* it) {
        // A missing neighbour means the item sits at that end, so head or tail moves instead. For
        // a sole item both become null.
        if (it->prev) it->prev->next = it->next; else head = it->next;
        if (it->next) it->next->prev = it->prev; else tail = it->prev;
        it->next = it->prev = nullptr;
        --count;
    }
};
