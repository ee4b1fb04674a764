/*
 * Implements a doubly linked list threaded through the next and prev pointers of the fields
 * themselves, so a field can be in one list at a time. The list owns what it links: the Delete
 * calls, Clear and the destructor free fields, while the Remove calls only unlink them and leave
 * them to the caller. LinkBefore, LinkAfter and Unlink keep head, tail and count in step. Lookups
 * by name walk from the head and give the first match.
 */
#include "config/ZOR_FieldList.h"

ZOR_FieldList::~ZOR_FieldList() { Clear(); }

// Compares addresses along the whole chain, which keeps a field of another list from being
// unlinked or used as a position here.
bool ZOR_FieldList::Contains(const ZOR_Field* field) const {
    for (const ZOR_Field* it = m_head; it; it = it->next)
        if (it == field) return true;
    return false;
}

// The field must be in this list: a null prev is taken to mean the head and a null next the tail.
// Both are cleared so that it can be linked again.
void ZOR_FieldList::Unlink(ZOR_Field* field) {
    if (field->prev) field->prev->next = field->next;
    else m_head = field->next;
    if (field->next) field->next->prev = field->prev;
    else m_tail = field->prev;
    field->next = nullptr;
    field->prev = nullptr;
    --m_count;
}

void ZOR_FieldList::LinkBefore(ZOR_Field* field, ZOR_Field* ref) {
    // No ref means the end of the list; in an empty list the field becomes the head as well.
    if (!ref) {
        field->prev = m_tail;
        field->next = nullptr;
        if (m_tail) m_tail->next = field;
        else m_head = field;
        m_tail = field;
    } else {
        field->next = ref;
        field->prev = ref->prev;
        if (ref->prev) ref->prev->next = field;
        else m_head = field;
        ref->prev = field;
    }
    ++m_count;
}

void ZOR_FieldList::LinkAfter(ZOR_Field* field, ZOR_Field* ref) {
    // No ref means the front, the mirror of LinkBefore.
    if (!ref) {
        field->next = m_head;
        field->prev = nullptr;
        if (m_head) m_head->prev = field;
        else m_tail = field;
        m_head = field;
    } else {
        field->prev = ref;
        field->next = ref->next;
        if (ref->next) ref->next->prev = field;
        else m_tail = field;
        ref->next = field;
    }
    ++m_count;
}

int ZOR_FieldList::AddItemToHead(ZOR_Field* field) {
    if (!field) return 0;
    LinkAfter(field, nullptr);
    return 1;
}

int ZOR_FieldList::AddItemToTail(ZOR_Field* field) {
    if (!field) return 0;
    LinkBefore(field, nullptr);
    return 1;
}

int ZOR_FieldList::InsertItemBefore(ZOR_Field* field, ZOR_Field* ref) {
    // Only ref is looked up; field must be unlinked already, since its pointers are overwritten.
    if (!field || !ref || field == ref || !Contains(ref)) return 0;
    LinkBefore(field, ref);
    return 1;
}

int ZOR_FieldList::InsertItemAfter(ZOR_Field* field, ZOR_Field* ref) {
    if (!field || !ref || field == ref || !Contains(ref)) return 0;
    LinkAfter(field, ref);
    return 1;
}

int ZOR_FieldList::RemoveListItem(ZOR_Field* field) {
    if (!field || !Contains(field)) return 0;
    Unlink(field);
    return 1;
}

int ZOR_FieldList::DeleteListItem(ZOR_Field* field) {
    // Membership is proved first, so a field that is not in this list is not deleted.
    if (!RemoveListItem(field)) return 0;
    delete field;
    return 1;
}

ZOR_Field* ZOR_FieldList::GetListItem(const char* name) {
    if (!name) return nullptr;
    for (ZOR_Field* it = m_head; it; it = it->next)
        if (it->HasName(name)) return it;
    return nullptr;
}

ZOR_Field* ZOR_FieldList::GetListItemByPos(uint32_t pos) {
    if (pos >= m_count) return nullptr;
    ZOR_Field* it = m_head;
    for (uint32_t i = 0; it && i < pos; ++i) it = it->next;
    return it;
}

int ZOR_FieldList::GetItem(const char* name, ZOR_Field** out) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return 0;
    if (out) *out = found;
    return 1;
}

int ZOR_FieldList::GetItemByPos(uint32_t pos, ZOR_Field** out) {
    ZOR_Field* found = GetListItemByPos(pos);
    if (!found) return 0;
    if (out) *out = found;
    return 1;
}

const char* ZOR_FieldList::GetNameByPos(uint32_t pos) {
    ZOR_Field* found = GetListItemByPos(pos);
    return found ? found->GetName() : nullptr;
}

int ZOR_FieldList::GetHeadItem(ZOR_Field** out) {
    if (!m_head) return 0;
    if (out) *out = m_head;
    return 1;
}

int ZOR_FieldList::IsItemValid(const char* name) {
    // An empty name is refused here, although GetListItem would match a field whose name is empty.
    if (!name || !*name) return 0;
    return GetListItem(name) ? 1 : 0;
}

ZOR_Field* ZOR_FieldList::RemoveItem(const char* name) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return nullptr;
    Unlink(found);
    return found;
}

int ZOR_FieldList::DeleteItem(const char* name) {
    ZOR_Field* found = RemoveItem(name);
    if (!found) return 0;
    delete found;
    return 1;
}

int ZOR_FieldList::DeleteHeadItem() {
    if (!m_head) return 0;
    ZOR_Field* head = m_head;
    Unlink(head);
    delete head;
    return 1;
}

int ZOR_FieldList::DeleteTailItem() {
    if (!m_tail) return 0;
    ZOR_Field* tail = m_tail;
    Unlink(tail);
    delete tail;
    return 1;
}

int ZOR_FieldList::DeleteItemByPos(uint32_t pos) {
    ZOR_Field* found = GetListItemByPos(pos);
    if (!found) return 0;
    Unlink(found);
    delete found;
    return 1;
}

int ZOR_FieldList::MoveItemToHead(const char* name) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return 0;
    if (found == m_head) return 1;
    Unlink(found);
    LinkAfter(found, nullptr);
    return 1;
}

int ZOR_FieldList::MoveItemToTail(const char* name) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return 0;
    if (found == m_tail) return 1;
    Unlink(found);
    LinkBefore(found, nullptr);
    return 1;
}

int ZOR_FieldList::MoveItemUp(const char* name) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return 0;
    if (found == m_head) return 1;
    // Kept before Unlink clears the pointer. In A, B, C, moving C up links it before B and gives
    // A, C, B.
    ZOR_Field* before = found->prev;
    Unlink(found);
    LinkBefore(found, before);
    return 1;
}

int ZOR_FieldList::MoveItemDown(const char* name) {
    ZOR_Field* found = GetListItem(name);
    if (!found) return 0;
    if (found == m_tail) return 1;
    // Not null, as the tail has returned above; a null here would send the field to the front. In
    // A, B, C, moving A down gives B, A, C.
    ZOR_Field* after = found->next;
    Unlink(found);
    LinkAfter(found, after);
    return 1;
}

int ZOR_FieldList::Clear() {
    while (m_head) {
        ZOR_Field* it = m_head;
        // The head moves on before the delete, because the next pointer lives in the field being
        // freed.
        m_head = it->next;
        delete it;
    }
    m_tail = nullptr;
    m_count = 0;
    return 1;
}
