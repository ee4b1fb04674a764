// The monitor commands: list, add, export, import, enable, disable, delete.
#include <cstdio>
#include <memory>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorFactory.h"
#include "model/ZOR_KvlMonitorFim.h"
#include "model/ZOR_KvlMonitorKinds.h"
#include "product/libkvl.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_ShownName.h"

namespace {

// Runs the monitor commands against the server, each giving 1 for success and 0 for failure. A
// command first reads its options, then opens a connection, then sends its requests, so a missing
// option costs no round trip; only the folder of a new monitor is read after connecting. Raw
// pointers filled in by the interface go straight into a unique_ptr, which frees them on every
// later return. Import joins the two ways of storing a monitor: an unknown name is added, a known
// one goes through UpdateFromXml. Names and paths pass through ZOR_ShownName before they are
// printed.
constexpr uint32_t kMonitorExists = 1;

// Takes ownership of a list the interface handed out as a raw pointer, so the caller must not
// delete it as well.
std::unique_ptr<ZOR_ConfigObj> Adopt(ZOR_ConfigObj* obj) { return std::unique_ptr<ZOR_ConfigObj>(obj); }

// -1 when the request failed, else 1 when the monitor exists and 0 when not.
int MonitorExists(ZOR_KorvellInterface* connection, const char* name) {
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t enabled = 0;
    // The return value only says whether the request worked; the answer itself is in status, so
    // the two must not be mixed up. The type and enabled values are required by the call and
    // dropped here.
    if (!connection->IsMonitorExists(name, &status, &type, &enabled)) return -1;
    return status == kMonitorExists ? 1 : 0;
}

// 1 when the named monitor exists; 0 after a message.
int RequireMonitor(ZOR_KorvellInterface* connection, const std::string& name) {
    int exists = MonitorExists(connection, name.c_str());
    // The failure value has to be tested before the plain truth test below: -1 counts as true in
    // C++, so a lost connection would otherwise pass as an existing monitor.
    if (exists < 0) {
        ZOR_KorvellRefusal::Print(connection, "Cannot communicate with Korvell server.\n");
        return 0;
    }
    if (!exists) {
        printf("Invalid monitor name - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    return 1;
}

}  // namespace

// 1 with the name; 0 after "Monitor name is missing." or an over-long value.
int ZOR_Korvell::ReadMonitorName(const char* key, std::string* name) {
    if (!GetRequiredTextOption(key, name, "Monitor name is missing.\n")) return 0;
    return 1;
}

int ZOR_Korvell::ListMonitors() {
    ZOR_ConfigObj* rawList = nullptr;
    // The lambda writes rawList through its reference capture, so the pointer may be used only
    // once the returned connection has proved non-null.
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetMonitorStatusList(&rawList); },
                                     "Cannot get monitor status list.\n");
    if (!connection) return 0;
    auto list = Adopt(rawList);
    // The list now belongs to this function, so the connection can be closed before the printing
    // starts.
    connection.reset();
    ZOR_KvlListPrinter::PrintMonitors(list.get());
    return 1;
}

// Checks the name and the type on the client, then asks the server whether the name is free, and
// only then hands over to the type's own method. The exists answer has three values, and -1 must
// be handled before the "already exists" test, which it would also satisfy.
int ZOR_Korvell::AddMonitor() {
    std::string name;
    std::string typeName;
    if (!ReadMonitorName("add_monitor", &name)) return 0;
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Monitor", name, &message)) return Refused(message);
    if (!GetRequiredTextOption("type", &typeName, "Monitor type is missing.\n")) return 0;
    uint32_t type = ZOR_KvlGetMonitorType(typeName.c_str());
    if (type == KVL_INVALID_TYPE) {
        printf("Invalid monitor type - %s\n", ZOR_ShownName(typeName).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    int exists = MonitorExists(connection.get(), name.c_str());
    if (exists < 0) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot communicate with Korvell server.\n");
        return 0;
    }
    if (exists) {
        printf("%s - monitor already exists.\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    // A type name can be known to ZOR_KvlGetMonitorType and still have no add method here. Support
    // for a further type needs its own branch before this refusal.
    if (type != KVL_MONITOR_FIM) {
        printf("Unsupported monitor type - %ld\n", static_cast<long>(type));
        return 0;
    }
    return AddMonitorFim(connection.get(), name.c_str());
}

// Expects a name that has already been checked and found free on the server, as AddMonitor does.
// It reads and checks the folder, builds the monitor locally and sends it in a single request.
int ZOR_Korvell::AddMonitorFim(ZOR_KorvellInterface* connection, const char* monitorName) {
    std::string dir;
    if (!GetRequiredTextOption("dir", &dir, "Monitor directory is missing.\n")) return 0;
    std::string message;
    if (!ZOR_KvlFieldCheck::MonitorFolder(dir, &message)) return Refused(message);
    ZOR_KvlMonitorFim monitor;
    monitor.SetName(monitorName);
    // Nothing has been sent at this point, so the message is printed directly and not through
    // ZOR_KorvellRefusal, which takes the connection.
    if (!monitor.AddDir(dir.c_str())) {
        printf("Cannot add monitor - %s\n", ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    uint32_t id = 0;
    if (!connection->AddMonitor(monitorName, &monitor, &id)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot add monitor - %s\n", ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    printf("%ld - FIM monitor added.\n", static_cast<long>(id));
    return 1;
}

// Fetches the monitor from the server and lets the object write itself to the file. Both options
// are read first, so a missing file name is reported without connecting.
int ZOR_Korvell::ExportMonitor() {
    std::string name;
    std::string file;
    if (!ReadMonitorName("export_monitor", &name)) return 0;
    if (!GetRequiredTextOption("xml_file", &file, "XML file name is missing.\n")) return 0;
    ZOR_KvlMonitor* rawMonitor = nullptr;
    // A call that succeeds but leaves a null monitor is turned into a failure by the second
    // condition. The code below relies on this when it calls GetType without a null test.
    auto connection = ConnectAndCall(
        [&](ZOR_KorvellInterface* c) { return c->GetMonitor(name.c_str(), &rawMonitor) && rawMonitor; },
        "Cannot get monitor - " + ZOR_ShownName(name) + "\n");
    if (!connection) return 0;
    std::unique_ptr<ZOR_KvlMonitor> monitor(rawMonitor);
    if (!ZOR_KvlMonitorKinds::HasXmlForm(monitor->GetType())) {
        printf("Cannot export monitor - %s: only file integrity monitors have an XML form.\n",
               ZOR_ShownName(name).c_str());
        return 0;
    }
    if (!monitor->ExportXml(&m_config, file.c_str())) {
        printf("Cannot export monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor exported to - %s\n", ZOR_ShownName(name).c_str(), ZOR_ShownName(file).c_str());
    return 1;
}

// Works from the file inward: find the type, create an object of that type, let it load the file,
// then connect. A file that cannot be loaded therefore never leads to a partial change on the
// server.
int ZOR_Korvell::ImportMonitor() {
    std::string file;
    if (!GetRequiredTextOption("import_monitor", &file, "XML file name is missing.\n")) return 0;
    // The whole file is read and checked before the server is asked anything.
    uint32_t type = KVL_INVALID_TYPE;
    // The type has to be known before loading, because the factory needs it to choose the class
    // whose ImportXml reads the file.
    if (!ZOR_KvlGetXmlFileType(file.c_str(), &type)) return 0;
    if (!ZOR_KvlMonitorKinds::HasXmlForm(type)) {
        printf("Cannot import monitor - %s: only file integrity monitors have an XML form.\n",
               ZOR_ShownName(file).c_str());
        return 0;
    }
    ZOR_KvlMonitorFactory factory;
    std::unique_ptr<ZOR_KvlMonitor> monitor(factory.CreateMonitor(type));
    if (!monitor) {
        printf("Cannot create monitor object.\n");
        return 0;
    }
    // The file's name is checked there as a typed name is.
    if (!monitor->ImportXml(file.c_str())) {
        printf("Cannot load monitor XML file - %s\n", ZOR_ShownName(file).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    std::string name = monitor->GetName();
    int exists = MonitorExists(connection.get(), name.c_str());
    if (exists < 0) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot communicate with Korvell server.\n");
        return 0;
    }
    // A name already on the server makes the import an update and not an error, unlike AddMonitor,
    // which refuses it.
    if (exists) return UpdateFromXml(connection.get(), monitor.get());
    uint32_t id = 0;
    if (!connection->AddMonitor(name.c_str(), monitor.get(), &id)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot add monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor added.\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Fetches the stored monitor, merges the imported content into it and sends the merged object
// back. Sending the imported object itself would replace the settings that the file does not
// carry.
int ZOR_Korvell::UpdateFromXml(ZOR_KorvellInterface* connection, ZOR_KvlMonitor* imported) {
    // The server's monitor takes what the file carries; its other settings
    // (enabled, file types, extensions, performance mode, ...) stay.
    const char* name = imported->GetName();
    ZOR_KvlMonitor* rawMonitor = nullptr;
    if (!connection->GetMonitor(name, &rawMonitor) || !rawMonitor) {
        ZOR_KorvellRefusal::Print(connection, "Cannot update monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_KvlMonitor> stored(rawMonitor);
    // The order matters: SetMonitor runs only when the merge succeeded, so a half-merged object is
    // not sent. Both failures share one message.
    if (!stored->SetXmlContent(imported) || !connection->SetMonitor(name, stored.get())) {
        ZOR_KorvellRefusal::Print(connection, "Cannot update monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor updated.\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Shared body of enable and disable. The key is the option that holds the monitor name, and
// enabled also selects the texts, so a new caller must pass 1 or 0 to match them.
int ZOR_Korvell::SetMonitorEnabled(const char* key, uint32_t enabled) {
    std::string name;
    if (!ReadMonitorName(key, &name)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    // Asking first gives an unknown name its own "Invalid monitor name" message instead of a
    // general failure to enable or disable.
    if (!RequireMonitor(connection.get(), name)) return 0;
    if (!connection->EnableMonitor(name.c_str(), enabled)) {
        ZOR_KorvellRefusal::Print(connection.get(),
                                  enabled ? "Cannot enable monitor - %s\n" : "Cannot disable monitor - %s\n",
                                  ZOR_ShownName(name).c_str());
        return 0;
    }
    printf(enabled ? "%s - monitor enabled.\n" : "%s - monitor disabled.\n", ZOR_ShownName(name).c_str());
    return 1;
}

int ZOR_Korvell::EnableMonitor() { return SetMonitorEnabled("enable_monitor", 1); }

int ZOR_Korvell::DisableMonitor() { return SetMonitorEnabled("disable_monitor", 0); }

int ZOR_Korvell::DeleteMonitor() {
    std::string name;
    if (!ReadMonitorName("delete_monitor", &name)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection = Connect();
    if (!connection) return 0;
    if (!RequireMonitor(connection.get(), name)) return 0;
    if (!connection->DeleteMonitor(name.c_str())) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot delete monitor - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor deleted.\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Deletes the monitors one by one from a list fetched beforehand, so that each gets its own result
// line. With three monitors and the second refused, two are reported deleted, one is reported as
// not deleted, and the command returns 0.
int ZOR_Korvell::DeleteAllMonitors() {
    ZOR_ConfigObj* rawList = nullptr;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetMonitorStatusList(&rawList); },
                                     "Cannot get monitor status list.\n");
    if (!connection) return 0;
    auto list = Adopt(rawList);
    // Having nothing to delete counts as success, so the command can be repeated without failing.
    if (list->GetFieldCount() == 0) {
        printf("%s", ZOR_KvlListPrinter::kNoMonitors);
        return 1;
    }
    // Each is tried; one refused makes the command fail.
    int result = 1;
    // The loop walks the local copy of the list, so deleting on the server does not disturb the
    // iteration.
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next) {
        // A field without a name becomes an empty string, which keeps a null pointer away from the
        // request and the message.
        const char* name = field->GetName() ? field->GetName() : "";
        if (connection->DeleteMonitor(name)) {
            printf("%s - monitor deleted.\n", ZOR_ShownName(name).c_str());
            continue;
        }
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot delete monitor - %s\n", ZOR_ShownName(name).c_str());
        result = 0;
    }
    return result;
}
