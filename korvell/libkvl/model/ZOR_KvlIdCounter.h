// The ids one list gives (monitors, actions, periodic jobs): each id once, counting up
// from 0; all bits set is no item's id, so once the counter reaches it no id
// is left and an add is refused. The lists keep their items' ids in their
// list items (Item::id) and in the items themselves (set by setId).
#pragma once
#include <cstdint>
#include <set>
#include "core/ZOR_Types.h"

class ZOR_KvlIdCounter {
public:
    uint32_t Next() const { return m_next; }
    void Reset() { m_next = 0; }
    // The next id to give, or false when every id was given.
    bool Take(uint32_t* id) {
        if (m_next == ZOR_INVALID_ID) return false;
        *id = m_next++;
        return true;
    }
    // No id below next is given (again).
    void Raise(uint32_t next) {
        if (next > m_next) m_next = next;
    }
    // An id an item read from a file or a client holds is not given again.
    void Hold(uint32_t id) {
        if (id != ZOR_INVALID_ID) Raise(id + 1);
    }

    // A list read from a client that replaces stored's: ids are the server's.
    // An item whose id stored does not hold is new and gets a new id
    // (ZOR_INVALID_ID when none is left, which the field check refuses); the
    // next id is stored's.
    template <typename List, typename SetId>
    static void KeepIdsOf(List* list, ZOR_KvlIdCounter* ids, const List& stored, const ZOR_KvlIdCounter& storedIds,
                          SetId setId) {
        *ids = storedIds;
        for (auto* it = list->head; it; it = it->next) {
            if (it->id != ZOR_INVALID_ID && stored.FindById(it->id)) continue;
            if (!ids->Take(&it->id)) it->id = ZOR_INVALID_ID;
            setId(it->item, it->id);
        }
    }

    // A list read from a file that an older server wrote: an item whose id is
    // no id or an earlier one's gets a new id; when none is left, the lowest
    // id no item holds. The number of items given new ids.
    template <typename List, typename SetId>
    static uint32_t SeparateSharedIds(List* list, ZOR_KvlIdCounter* ids, SetId setId) {
        std::set<uint32_t> held;
        for (auto* it = list->head; it; it = it->next) held.insert(it->id);
        std::set<uint32_t> seen;
        uint32_t moved = 0;
        for (auto* it = list->head; it; it = it->next) {
            if (it->id != ZOR_INVALID_ID && seen.insert(it->id).second) continue;
            uint32_t id = 0;
            if (!ids->Take(&id))
                while (held.count(id)) ++id;
            held.insert(id);
            seen.insert(id);
            it->id = id;
            setId(it->item, id);
            ++moved;
        }
        return moved;
    }

private:
    uint32_t m_next = 0;
};
