/*
 * Owns the monitors in display order and keeps each one's ID and name in its list item as well, so
 * changes to either must reach both places. New monitors pass through AddMonitor or CopyMonitor,
 * which check the name, take an ID from m_ids and append at the tail. Deserialize instead appends
 * stored monitors with the IDs they carry, without checking for repeats; SeparateSharedIds and
 * SeparateSharedNames resolve those. Edits raise m_monitorsStatus, which marks that the list has
 * changed.
 */
#include "model/ZOR_KvlMonitorList.h"
#include <unistd.h>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorPrt.h"
#include "model/ZOR_KvlMonitorReg.h"
#include "model/ZOR_KvlMonitorSft.h"
#include "os/ZOR_Path.h"
#include "product/libkvl.h"
#include "text/ZOR_ShownName.h"

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr uint32_t kConfigFolder = 0;
constexpr uint32_t kSystemFolder = 1;
// The system folder does not lie inside the configuration folder: it is listed too.
constexpr uint32_t kListedFolders[] = {kSystemFolder, 11, 12};
constexpr uint32_t kAllFileTypes = 1;

}  // namespace

// The list items hold plain pointers, so the monitors are deleted while the items still lead to
// them.
ZOR_KvlMonitorList::~ZOR_KvlMonitorList() {
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
}

// Appends without any check for a repeated name or ID. The key is read from the monitor, so its
// name must be set before this call. On 0 the caller still owns the monitor.
int ZOR_KvlMonitorList::AppendMonitor(ZOR_KvlMonitor* monitor, uint32_t id) {
    if (!AddItemToTail(monitor, id)) return 0;
    tail->key = monitor->GetName();
    tail->hasKey = true;
    return 1;
}

// The list owns the monitor only after a return of 1; on 0 the caller must free it. Both name
// checks come before TakeNextId, so a refused name uses up no ID.
int ZOR_KvlMonitorList::AddMonitor(ZOR_KvlMonitor* monitor, uint32_t* id) {
    if (!monitor) return 0;
    if (!*monitor->GetName()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorList::AddMonitor: monitor name is empty.");
        return 0;
    }
    if (FindByKey(monitor->GetName())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlMonitorList::AddMonitor: duplicate monitor name - %s",
                   ZOR_ShownName(monitor->GetName()).c_str());
        return 0;
    }
    uint32_t next = ZOR_INVALID_ID;
    if (!TakeNextId(m_stateDir, &next)) return NoIdLeft();
    if (!AppendMonitor(monitor, next)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot add kor vell monitor");
        return 0;
    }
    monitor->SetId(next);
    if (id) *id = next;
    ++m_monitorsStatus;
    return 1;
}

// Passes over IDs whose state file exists, so that a new monitor does not pick up another's
// learned state. With 7 next and files for 7 and 8, the counter is raised to 8, then 9, and 9 is
// taken. An empty stateDir skips the file test.
bool ZOR_KvlMonitorList::TakeNextId(const std::string& stateDir, uint32_t* id) {
    std::string path;
    // A state file left by an older server belongs to an id it gave.
    while (!stateDir.empty() && m_ids.Next() != ZOR_INVALID_ID &&
           ZOR_KvlGetStateFilePath(stateDir.c_str(), m_ids.Next(), &path) && access(path.c_str(), F_OK) == 0)
        m_ids.Raise(m_ids.Next() + 1);
    return m_ids.Take(id);
}

// Returns 0 so that callers can report and fail in one statement. ZOR_INVALID_ID itself is not an
// ID, hence the minus 1.
int ZOR_KvlMonitorList::NoIdLeft() {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "No monitor ID is left: every ID up to %" PRIu32 " was given.", ZOR_INVALID_ID - 1);
    return 0;
}

// Falls back to reusing an ID when the counter has run out, so it gives a result where AddMonitor
// would fail.
uint32_t ZOR_KvlMonitorList::FreeId(const std::string& stateDir) {
    uint32_t id = ZOR_INVALID_ID;
    if (TakeNextId(stateDir, &id)) return id;
    // Every id was given: the lowest id no monitor holds.
    std::set<uint32_t> held;
    for (Item* it = head; it; it = it->next) held.insert(it->id);
    // With 0, 1 and 3 held, this stops at 2.
    id = 0;
    while (held.count(id)) ++id;
    return id;
}

// The first monitor with an ID keeps it, and each later one with the same ID gets a new one, as
// does a monitor without a valid ID. With IDs 4, 4, 7 only the second monitor moves. Returns how
// many were moved.
uint32_t ZOR_KvlMonitorList::SeparateSharedIds() {
    uint32_t moved = 0;
    for (Item* it = head; it; it = it->next) {
        // FindById gives the first holder, so finding the item itself means it keeps its ID. A
        // null result marks an invalid ID, which also selects the second warning below.
        Item* first = it->id == ZOR_INVALID_ID ? nullptr : FindById(it->id);
        if (first == it) continue;
        uint32_t id = FreeId(m_stateDir);
        if (first)
            ZOR_REPORT(ZOR_LEVEL_WARNING, "Monitor %s shares the ID %" PRIu32 " of monitor %s: it gets the ID %" PRIu32,
                       ZOR_ShownName(it->item->GetName()).c_str(), it->id,
                       ZOR_ShownName(first->item->GetName()).c_str(), id);
        else
            ZOR_REPORT(ZOR_LEVEL_WARNING, "Monitor %s has no valid ID: it gets the ID %" PRIu32,
                       ZOR_ShownName(it->item->GetName()).c_str(), id);
        // The item's ID serves the look-ups and the monitor's own ID is what it stores, so both
        // change together.
        it->id = id;
        it->item->SetId(id);
        // The state file of its old id is not its own: it starts not learned.
        it->item->KeepUpdateStatus(nullptr);
        it->item->SetLastTaskId(ZOR_INVALID_ID);
        ++moved;
    }
    return moved;
}

namespace {

// name with the suffix, cut so that it fits a monitor name (never within a
// UTF-8 character).
std::string Suffixed(const std::string& name, const std::string& suffix) {
    // Counted in bytes, not characters.
    constexpr size_t kMaxName = 255;
    std::string base = name;
    if (base.size() + suffix.size() > kMaxName) {
        // A 255-byte name with the suffix " (2)" is cut to 251 bytes. Trailing continuation bytes
        // (10xxxxxx) are then dropped, followed by the lead byte they belonged to. A multibyte
        // character that ends exactly at the cut goes too, which keeps the test simple and the
        // result whole.
        base.resize(kMaxName - suffix.size());
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80) base.pop_back();
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) base.pop_back();
    }
    return base + suffix;
}

}  // namespace

// The first monitor keeps a shared name and later ones get a number. For "A", "A", "A (2)" the
// second becomes "A (3)", because "A (2)" is in use further down.
uint32_t ZOR_KvlMonitorList::SeparateSharedNames() {
    std::set<std::string> names;
    // All names are gathered before any renaming, so that a new name cannot clash with a monitor
    // the loop has yet to reach.
    for (Item* it = head; it; it = it->next) names.insert(it->item->GetName());
    uint32_t renamed = 0;
    for (Item* it = head; it; it = it->next) {
        Item* first = FindByKey(it->item->GetName());
        if (first == it) continue;
        std::string name;
        // The empty name forces the first round; counting goes on until a name is free. Suffixed
        // cuts the base again each time, as a longer number leaves less room.
        for (uint32_t n = 2; name.empty() || names.count(name); ++n)
            name = Suffixed(it->item->GetName(), " (" + std::to_string(n) + ")");
        ZOR_REPORT(ZOR_LEVEL_WARNING,
                   "Monitor %s (ID %" PRIu32 ") shares its name with monitor ID %" PRIu32 ": it is renamed %s",
                   ZOR_ShownName(it->item->GetName()).c_str(), it->id, first->id, ZOR_ShownName(name).c_str());
        names.insert(name);
        it->item->SetName(name.c_str());
        it->key = it->item->GetName();
        ++renamed;
    }
    // Raised once for the whole pass, and not at all when no name was shared.
    if (renamed) ++m_monitorsStatus;
    return renamed;
}

// Lets this list take the place of the stored one: monitors whose ID the stored list knows keep
// it, and the others get fresh IDs. The stored counter is copied first so that IDs it already gave
// are not handed out again.
void ZOR_KvlMonitorList::KeepIdsOf(const ZOR_KvlMonitorList& stored) {
    m_ids = stored.m_ids;
    for (Item* it = head; it; it = it->next) {
        if (it->id != ZOR_INVALID_ID && stored.FindById(it->id)) continue;
        // None left: the field check refuses the id.
        if (!TakeNextId(stored.m_stateDir, &it->id)) it->id = ZOR_INVALID_ID;
        it->item->SetId(it->id);
    }
}

// The unique_ptr frees the monitor if the list refuses it and is released only once the list owns
// it.
int ZOR_KvlMonitorList::AddMonitor(const char* name, uint32_t type, uint32_t* id) {
    ZOR_KvlMonitorFactory factory;
    std::unique_ptr<ZOR_KvlMonitor> monitor(factory.CreateMonitor(type));
    if (!monitor) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create monitor (%" PRIu32 ") - %s", type, ZOR_ShownName(name).c_str());
        return 0;
    }
    monitor->SetName(name);
    if (!AddMonitor(monitor.get(), id)) return 0;
    monitor.release();
    return 1;
}

// A null monitor argument makes this a plain test for existence. The pointer handed out still
// belongs to the list and ends with the monitor's removal.
int ZOR_KvlMonitorList::GetMonitor(uint32_t id, ZOR_KvlMonitor** monitor) {
    Item* it = FindById(id);
    if (!it) return 0;
    if (monitor) *monitor = it->item;
    return 1;
}

int ZOR_KvlMonitorList::GetMonitor(const char* name, ZOR_KvlMonitor** monitor) {
    Item* it = FindByKey(name);
    if (!it) return 0;
    if (monitor) *monitor = it->item;
    return 1;
}

int ZOR_KvlMonitorList::IsMonitorExists(const char* name) { return FindByKey(name) ? 1 : 0; }

int ZOR_KvlMonitorList::RenameMonitor(const char* oldName, const char* newName) {
    Item* it = FindByKey(oldName);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor name - %s", ZOR_ShownName(oldName).c_str());
        return 0;
    }
    // The monitor's own present name is also refused, since the look-up finds the monitor itself.
    if (!newName || FindByKey(newName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate monitor name - %s", ZOR_ShownName(newName).c_str());
        return 0;
    }
    it->item->SetName(newName);
    // Look-ups by name use the item's key, so it must follow the rename or the monitor would still
    // be found under the old name.
    it->key = it->item->GetName();
    ++m_monitorsStatus;
    return 1;
}

// The copy is appended at the tail with a new ID, whatever the place of its source. Its name is
// set before AppendMonitor, which takes the key from it, and both names are checked before
// cloning.
int ZOR_KvlMonitorList::CopyMonitor(const char* sourceName, const char* newName) {
    Item* it = FindByKey(sourceName);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor name - %s", ZOR_ShownName(sourceName).c_str());
        return 0;
    }
    if (!newName || FindByKey(newName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Duplicate monitor name - %s", ZOR_ShownName(newName).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_KvlMonitor> copy(it->item->Clone());
    if (!copy) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot copy monitor - %s", ZOR_ShownName(it->item->GetName()).c_str());
        return 0;
    }
    copy->SetName(newName);
    // The copy has no state file of its own yet: it starts not learned.
    copy->KeepUpdateStatus(nullptr);
    copy->SetLastTaskId(ZOR_INVALID_ID);
    uint32_t next = ZOR_INVALID_ID;
    if (!TakeNextId(m_stateDir, &next)) return NoIdLeft();
    if (!AppendMonitor(copy.get(), next)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot add monitor");
        return 0;
    }
    copy.release()->SetId(next);
    ++m_monitorsStatus;
    return 1;
}

// The monitor pointer is saved first because the item cannot be used after RemoveItem.
int ZOR_KvlMonitorList::RemoveMonitorItem(Item* item) {
    ZOR_KvlMonitor* monitor = item->item;
    RemoveItem(item);
    delete monitor;
    ++m_monitorsStatus;
    return 1;
}

int ZOR_KvlMonitorList::DeleteMonitor(const char* name) {
    Item* it = FindByKey(name);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor name - %s", ZOR_ShownName(name).c_str());
        return 0;
    }
    return RemoveMonitorItem(it);
}

int ZOR_KvlMonitorList::DeleteMonitor(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid monitor ID - %" PRIu32, id);
        return 0;
    }
    return RemoveMonitorItem(it);
}

// Exchanges the contents and leaves the links alone, so an Item pointer held across the call now
// leads to the other monitor. All four fields must move together, or look-ups by ID or name would
// reach the wrong one.
void ZOR_KvlMonitorList::SwapItems(Item* a, Item* b) {
    std::swap(a->item, b->item);
    std::swap(a->id, b->id);
    std::swap(a->key, b->key);
    std::swap(a->hasKey, b->hasKey);
}

int ZOR_KvlMonitorList::MoveMonitorUp(const char* name) {
    Item* it = FindByKey(name);
    if (!it) return 0;
    // The first monitor has nowhere to go: the call still succeeds and the status still rises.
    // MoveMonitorDown treats the last one alike.
    if (it->prev) SwapItems(it, it->prev);
    ++m_monitorsStatus;
    return 1;
}

int ZOR_KvlMonitorList::MoveMonitorDown(const char* name) {
    Item* it = FindByKey(name);
    if (!it) return 0;
    if (it->next) SwapItems(it, it->next);
    ++m_monitorsStatus;
    return 1;
}

// Leaves the ID counter as it is, so monitors added later continue with new IDs; ClearAll resets
// it.
int ZOR_KvlMonitorList::DeleteAll() {
    while (head) RemoveMonitorItem(head);
    return 1;
}

int ZOR_KvlMonitorList::ClearAll() {
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
    m_ids.Reset();
    ++m_monitorsStatus;
    return 1;
}

// Fills obj with one child per monitor in list order, which Deserialize restores by reading the
// fields in sequence.
int ZOR_KvlMonitorList::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->Clear();
    for (Item* it = head; it; it = it->next) {
        ZOR_ConfigObj* child = obj->AddConfigObj(it->item->GetName());
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create monitor object");
            return 0;
        }
        if (!it->item->Serialize(child)) {
            // Takes out the half-written child; the monitors written before it stay in obj.
            obj->GetFieldList()->DeleteListItem(child);
            return 0;
        }
    }
    return 1;
}

// Replaces the whole list. A null obj therefore leaves it empty, and a failure part way leaves the
// monitors read so far.
int ZOR_KvlMonitorList::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 0;
    ZOR_KvlMonitorFactory factory;
    for (ZOR_Field* field = obj->GetFieldList()->GetHead(); field; field = field->next) {
        // The kind is tested before the cast, as a plain field here is no ZOR_ConfigObj.
        auto* child = field->GetKind() == ZOR_FIELD_OBJECT ? static_cast<ZOR_ConfigObj*>(field) : nullptr;
        uint32_t type = KVL_INVALID_TYPE;
        if (!child || !child->GetField("Type", &type)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot access monitor type");
            return 0;
        }
        std::unique_ptr<ZOR_KvlMonitor> monitor(factory.CreateMonitor(type));
        if (!monitor || !monitor->Deserialize(child)) return 0;
        uint32_t id = monitor->GetId();
        if (!AppendMonitor(monitor.get(), id)) return 0;
        monitor.release();
        // ClearAll has reset the counter, so it has to learn of every stored ID again.
        m_ids.Hold(id);
    }
    return 1;
}

int ZOR_KvlMonitorList::AddFimMonitor(const char* name, ZOR_KvlMonitorFim** monitor) {
    std::unique_ptr<ZOR_KvlMonitorFim> fim(new (std::nothrow) ZOR_KvlMonitorFim());
    if (!fim || !fim->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create FIM monitor");
        return 0;
    }
    fim->SetName(name);
    fim->SetEnabled(1);
    if (!AddMonitor(fim.get(), nullptr)) return 0;
    // Handed out for further setup by the caller; it stays valid after release() because the list
    // now owns the monitor.
    if (monitor) *monitor = fim.get();
    fim.release();
    return 1;
}

int ZOR_KvlMonitorList::AddRegMonitor(const char* name, ZOR_KvlMonitorReg** monitor) {
    std::unique_ptr<ZOR_KvlMonitorReg> reg(new (std::nothrow) ZOR_KvlMonitorReg());
    if (!reg || !reg->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create REG monitor");
        return 0;
    }
    reg->SetName(name);
    reg->SetEnabled(1);
    if (!AddMonitor(reg.get(), nullptr)) return 0;
    if (monitor) *monitor = reg.get();
    reg.release();
    return 1;
}

int ZOR_KvlMonitorList::AddDrvMonitor(const char* name, uint32_t mode) {
    std::unique_ptr<ZOR_KvlMonitorDrv> drv(new (std::nothrow) ZOR_KvlMonitorDrv());
    if (!drv || !drv->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create DRV monitor");
        return 0;
    }
    drv->SetName(name);
    drv->SetMode(mode);
    drv->SetEnabled(1);
    if (!AddMonitor(drv.get(), nullptr)) return 0;
    drv.release();
    return 1;
}

int ZOR_KvlMonitorList::AddSftMonitor(const char* name) {
    std::unique_ptr<ZOR_KvlMonitorSft> sft(new (std::nothrow) ZOR_KvlMonitorSft());
    if (!sft || !sft->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create SFT monitor");
        return 0;
    }
    sft->SetName(name);
    sft->SetEnabled(1);
    if (!AddMonitor(sft.get(), nullptr)) return 0;
    sft.release();
    return 1;
}

int ZOR_KvlMonitorList::AddPrtMonitor(const char* name) {
    std::unique_ptr<ZOR_KvlMonitorPrt> prt(new (std::nothrow) ZOR_KvlMonitorPrt());
    if (!prt || !prt->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create PRT monitor");
        return 0;
    }
    prt->SetName(name);
    prt->SetEnabled(1);
    if (!AddMonitor(prt.get(), nullptr)) return 0;
    prt.release();
    return 1;
}

// Watches the system folders with their bulky or changing subfolders left out. A folder the
// platform cannot name comes back empty and is passed over.
int ZOR_KvlMonitorList::AddDefaultSystemFiles() {
    ZOR_KvlMonitorFim* fim = nullptr;
    if (!AddFimMonitor("System Files", &fim)) return 0;
    // The folders hold system files of every kind, most without an extension.
    fim->SetFileTypesMode(kAllFileTypes);
    std::string config = ZOR_GetSysDirectory(kConfigFolder);
    if (!config.empty()) fim->AddDir(config.c_str());
    for (uint32_t folder : kListedFolders) {
        std::string dir = ZOR_GetSysDirectory(folder);
        if (!dir.empty()) fim->AddDir(dir.c_str());
    }
    fim->AddExcludeDir(ZOR_JoinPath(config, "assembly").c_str());
    fim->AddExcludeDir(ZOR_JoinPath(config, "winsxs").c_str());
    std::string system = ZOR_GetSysDirectory(kSystemFolder);
    // These two are excluded only when they exist, while the two above are excluded regardless.
    for (const char* sub : {"wdi", "config"}) {
        std::string dir = ZOR_JoinPath(system, sub);
        if (ZOR_IsPathExists(dir.c_str())) fim->AddExcludeDir(dir.c_str());
    }
    return 1;
}

// A root without the Run key is no error: the monitor is simply left without it. Only a failed
// AddKey gives 0.
int ZOR_KvlMonitorList::AddDefaultRegistry() {
    ZOR_KvlMonitorReg* reg = nullptr;
    if (!AddRegMonitor("Registry Database", &reg)) return 0;
    for (uint32_t root : {KVL_ROOT_HKLM, KVL_ROOT_HKCU})
        if (reg->IsKeyExists(root, kRunKey) && !reg->AddKey(root, kRunKey)) return 0;
    return 1;
}

int ZOR_KvlMonitorList::AddDefaultMonitors(uint32_t* count) {
    // The mark for undoing: everything after this item was added by this call. In an empty list it
    // is null, and the undo then removes every item.
    Item* lastBefore = tail;
    ZOR_KvlIdCounter idsBefore = m_ids;
    // Stops at the first failure. If a monitor named "Kernel Drivers" already exists, for example,
    // "System Files" has been added by then and is taken back below.
    bool ok = AddDefaultSystemFiles() && AddDrvMonitor("Kernel Drivers", KVL_DRV_MODE_DRIVERS) &&
              AddDrvMonitor("System Services", KVL_DRV_MODE_SERVICES) && AddPrtMonitor("Network Protocols") &&
              AddDefaultRegistry() && AddSftMonitor("Installed Software");
    if (!ok) {
        // Take back only what this call added: the user's own monitors stay.
        while (tail && tail != lastBefore) RemoveMonitorItem(tail);
        // The removed monitors' IDs become free to give again, as if the call had not been made.
        m_ids = idsBefore;
        if (count) *count = 0;
        return 0;
    }
    // Counts the whole list: with two monitors there before, the six defaults make it 8.
    if (count) *count = Count();
    ++m_monitorsStatus;
    return 1;
}
