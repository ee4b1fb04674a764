/*
 * Writes one form row per stored registry key and turns the posted rows back into a change of the
 * key list. Rows are tied to keys by position alone: AddRows numbers the fields from 0 in list
 * order, and Read walks the same list to find them again. Read alters nothing itself; it checks
 * every field first and then hands out a function that edits the monitor given to it later.
 * LeaveOutKeptKeys compares an edited monitor with the stored one and takes the unchanged keys out
 * of the edited list.
 */
#include "web/monitors/ZOR_KvlWebRegForm.h"
#include <optional>
#include <vector>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "web/ZOR_KvlWebMonitorForm.h"
#include "web/ZOR_KvlWebMonitorSetup.h"
#include "web/ZOR_KvlWebShownText.h"
#include "web/ZOR_KvlWebText.h"

using Setup = ZOR_KvlWebMonitorSetup;

namespace {

// The index is the root number kept in a key's item and posted as the option value, so the order
// must not change. A sixth root also needs the loop bound in AddRows and both choice lists in Read
// extended.
const char* const kRootKeys[] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER",
                                 "HKEY_USERS"};

// The page texts are printf-style with %lu, which needs an unsigned long; a uint32_t may have
// another width on some platforms.
unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// What the form posted of one key, in the order of the keys. A key just
// added, posted with its path still empty, is dropped.
struct Key {
    // Empty when nothing was posted for it; the stored root then stays as it is.
    std::optional<uint32_t> root;
    std::optional<std::string> path;
    bool dropped = false;
};

// A row the Add link put below the stored keys: stored once the form is saved with a path in it.
struct NewKey {
    uint32_t root = 0;
    std::string path;
};

}  // namespace

void ZOR_KvlWebRegForm::AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor) {
    auto* m = static_cast<ZOR_KvlMonitorReg*>(monitor);
    Setup::AddChangeTypes(page, m);
    Setup::AddPerfSelect(page, m->GetPerfMode(), true);
    const unsigned long rows = L(m->GetRegKeys()->Count());
    uint32_t i = 0;
    for (auto* it = m->GetRegKeys()->head; it; it = it->next, ++i) {
        // The label counts from 1 but the field names from 0: the first key shows as "Registry Key
        // 1" and posts root_key_0 and key_name_0.
        page->AddString("<tr><td>Registry Key %lu:</td><td><select class='root_key' name='root_key_%lu'>", L(i + 1),
                        L(i));
        for (uint32_t r = 0; r < 5; ++r)
            page->AddString("<option value='%lu'%s>%s</option>", L(r), it->item == r ? " selected" : "", kRootKeys[r]);
        page->AddString("</select>");
        page->AddString("<input class='key_name' type=text name='key_name_%lu' maxlength=%lu value='%s'>", L(i),
                        L(Setup::kTextMax), ZOR_KvlWebText::H(it->GetKey() ? it->GetKey() : "").c_str());
        // One Add link serves the whole list, so only the first row carries it; an empty list gets
        // its own row after the loop.
        if (i == 0)
            page->AddString("<a href='reg_monitor_add_key?sid=%s&amp;mid=%lu&amp;rows=%lu'>Add</a>", sid, L(m->GetId()),
                            rows);
        page->AddString("<a href='reg_monitor_del_key?sid=%s&amp;mid=%lu&amp;kid=%lu'>Del</a>", sid, L(m->GetId()),
                        L(i));
        page->AddString("</td></tr>");
    }
    if (i == 0)
        page->AddString(
            "<tr><td></td><td><a href='reg_monitor_add_key?sid=%s&amp;mid=%lu'>Add Registry Key</a></td></tr>", sid,
            L(m->GetId()));
}

bool ZOR_KvlWebRegForm::Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* monitor, ZOR_KvlWebApply* apply, std::string* error) {
    auto* keys = static_cast<ZOR_KvlMonitorReg*>(monitor)->GetRegKeys();
    std::vector<Key> posted;
    uint32_t i = 0;
    // Every stored key pushes one entry, even when none of its fields came, so that posted[i]
    // keeps matching the i-th key.
    for (auto* it = keys->head; it; it = it->next, ++i) {
        Key key;
        std::string index = std::to_string(i);
        if (!ZOR_KvlWebMonitorForm::ReadChoice(form, ("root_key_" + index).c_str(), {0, 1, 2, 3, 4}, &key.root,
                                               "Invalid registry root key", error))
            return false;
        if (const char* path = form->GetField(("key_name_" + index).c_str())) {
            std::string stored = it->GetKey() ? it->GetKey() : "";
            std::string back = ZOR_KvlWebShownText::Back(path, stored);
            // Only a key that never had a path is dropped this way. Clearing the path of a stored
            // key still goes through the path check.
            key.dropped = back.empty() && stored.empty();
            if (!key.dropped && !ZOR_KvlFieldCheck::RegistryKeyPath(back, error)) return false;
            key.path = back;
        }
        posted.push_back(key);
    }
    std::vector<NewKey> added;
    // New rows go on from the number of stored keys: with three stored, the first is key_name_3.
    // The first missing number ends the loop, so rows after a gap are not read.
    for (;; ++i) {
        std::string index = std::to_string(i);
        const char* path = form->GetField(("key_name_" + index).c_str());
        if (!path) break;
        std::optional<uint32_t> root;
        if (!ZOR_KvlWebMonitorForm::ReadChoice(form, ("root_key_" + index).c_str(), {0, 1, 2, 3, 4}, &root,
                                               "Invalid registry root key", error))
            return false;
        // A new row left blank is skipped without an error, though its root has been checked by
        // then.
        if (!*path) continue;
        if (!ZOR_KvlFieldCheck::RegistryKeyPath(path, error)) return false;
        added.push_back({root.value_or(0), path});
    }
    *apply = [posted, added](ZOR_KvlMonitor* edited) {
        // Runs after Read has returned, which is why both vectors are captured by value. The keys
        // of the edited monitor must be in the order Read saw them.
        auto* keys = static_cast<ZOR_KvlMonitorReg*>(edited)->GetRegKeys();
        size_t i = 0;
        for (auto* it = keys->head; it && i < posted.size(); ++i) {
            // Taken before the item can be removed, since its own link must not be used
            // afterwards.
            auto* next = it->next;
            if (posted[i].dropped) {
                keys->RemoveItem(it);
            } else {
                if (posted[i].root) it->item = *posted[i].root;
                if (posted[i].path) {
                    it->key = *posted[i].path;
                    it->hasKey = true;
                }
            }
            it = next;
        }
        // Appended last, so that the new keys cannot shift the positions paired above.
        for (const NewKey& key : added) static_cast<ZOR_KvlMonitorReg*>(edited)->AddKey(key.root, key.path.c_str());
    };
    return true;
}

// A key counts as kept when both root and path equal those of some stored key, wherever it stands.
// If the stored keys are A and B and the edited ones A and C, only C remains. This shrinks the
// edited list itself, so the caller must not store that list as the result.
void ZOR_KvlWebRegForm::LeaveOutKeptKeys(ZOR_KvlMonitor* edited, ZOR_KvlMonitor* stored) {
    auto* keys = static_cast<ZOR_KvlMonitorReg*>(edited)->GetRegKeys();
    auto* storedKeys = static_cast<ZOR_KvlMonitorReg*>(stored)->GetRegKeys();
    for (auto* it = keys->head; it;) {
        auto* next = it->next;
        for (auto* was = storedKeys->head; was; was = was->next) {
            if (it->item != was->item || it->key != was->key) continue;
            // The item is gone after this, so the inner loop has to stop at once.
            keys->RemoveItem(it);
            break;
        }
        it = next;
    }
}
