/*
 * Converts one service or driver record to and from its config object. Both directions use the
 * same field names, and an empty text travels as "NA". Serialize also marks kernel drivers, and
 * Deserialize uses that mark to decide whether the learned dependencies may be compared.
 */
#include "monitors/services/ZOR_KvlDrv.h"
#include "host/ZOR_ServiceData.h"

namespace {

// Marks a kernel driver whose dependencies are the modules it needs.
constexpr const char* kOwnDependencies = "OwnDependencies";

// Leaves the target untouched when there is no usable text, so a new record keeps its empty
// string.
void ReadText(ZOR_ConfigObj* obj, const char* name, std::string* out) {
    std::string text;
    if (!obj->GetField(name, &text) || text.empty() || text == "NA") return;
    *out = text;
}

}  // namespace

ZOR_KvlDrv::ZOR_KvlDrv() { m_valid = Dependencies.IsValid() ? 1 : 0; }

int ZOR_KvlDrv::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    obj->AddField("Id", Id);
    obj->AddField("Type", Type);
    obj->AddField("State", State);
    obj->AddField("StartType", StartType);
    obj->AddField("ErrorControl", ErrorControl);
    obj->AddField("Name", TextOrNA(Name));
    obj->AddField("DisplayName", TextOrNA(DisplayName));
    obj->AddField("BinaryPath", TextOrNA(BinaryPath));
    obj->AddField("LoadOrderGroup", TextOrNA(LoadOrderGroup));
    obj->AddField("ServiceStartName", TextOrNA(ServiceStartName));
    if (Type == ZOR_SERVICE_KERNEL_DRIVER) obj->AddField(kOwnDependencies, uint32_t(1));
    // An empty list is not written; Deserialize clears its list first, so it reads back as empty.
    if (Dependencies.GetFieldCount() > 0) {
        ZOR_ConfigObj* deps = Dependencies.Duplicate();
        // The duplicate belongs to obj once it is added; if it is refused, it has to be deleted
        // here.
        if (deps && !obj->AddField(deps, 0, 1)) delete deps;
    }
    return 1;
}

int ZOR_KvlDrv::Deserialize(ZOR_ConfigObj* obj) {
    Dependencies.Clear();
    if (!obj) return 1;
    obj->GetField("Id", &Id);
    obj->GetField("Type", &Type);
    obj->GetField("State", &State);
    obj->GetField("StartType", &StartType);
    obj->GetField("ErrorControl", &ErrorControl);
    ReadText(obj, "Name", &Name);
    ReadText(obj, "DisplayName", &DisplayName);
    ReadText(obj, "BinaryPath", &BinaryPath);
    ReadText(obj, "LoadOrderGroup", &LoadOrderGroup);
    ReadText(obj, "ServiceStartName", &ServiceStartName);
    ZOR_ConfigObj* deps = nullptr;
    if (obj->GetField("Dependencies", &deps) && deps) Dependencies.CopyFields(deps);
    // Relies on Type having been read above. A kernel driver without the mark gets false, and
    // ZOR_KvlDrvList::Verify then skips its dependencies; other types always get true.
    DependenciesKnown = Type != ZOR_SERVICE_KERNEL_DRIVER || obj->IsFieldExists(kOwnDependencies);
    return 1;
}
