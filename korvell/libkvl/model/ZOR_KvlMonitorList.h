// The user's monitors in display order: ids, unique names (exact comparison),
// rename, copy, delete, moves, the configuration-object form and the default
// monitors of a new installation. The list owns its monitors.
#pragma once
#include <string>
#include "core/ZOR_List.h"
#include "model/ZOR_KvlIdCounter.h"
#include "model/ZOR_KvlMonitor.h"

class ZOR_KvlMonitorFim;
class ZOR_KvlMonitorReg;

class ZOR_KvlMonitorList : public ZOR_List<ZOR_KvlMonitor*> {
public:
    ZOR_KvlMonitorList() = default;
    ~ZOR_KvlMonitorList() override;

    // On success the list owns the monitor and its new Id comes back through id.
    [[nodiscard]] int AddMonitor(ZOR_KvlMonitor* monitor, uint32_t* id);
    [[nodiscard]] int AddMonitor(const char* name, uint32_t type, uint32_t* id);
    int GetMonitor(uint32_t id, ZOR_KvlMonitor** monitor);
    int GetMonitor(const char* name, ZOR_KvlMonitor** monitor);
    int IsMonitorExists(const char* name);
    int RenameMonitor(const char* oldName, const char* newName);
    int CopyMonitor(const char* sourceName, const char* newName);
    // Deletes the monitor; its state file stays until the change is saved.
    [[nodiscard]] int DeleteMonitor(const char* name);
    [[nodiscard]] int DeleteMonitor(uint32_t id);
    int MoveMonitorUp(const char* name);
    int MoveMonitorDown(const char* name);
    // Deletes every monitor (their state files stay); the ids given stay given.
    int DeleteAll();
    // Empties the list (state files stay: a configuration being read) and
    // restarts the ids at 0.
    int ClearAll();
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);
    [[nodiscard]] int AddDefaultMonitors(uint32_t* count);

    uint32_t GetMonitorsStatus() const { return m_monitorsStatus; }
    void SetMonitorsStatus(uint32_t status) { m_monitorsStatus = status; }
    uint32_t GetNextMonitorId() const { return m_ids.Next(); }
    // No id below next is given again (an id kept past the highest ever
    // given); all bits set: every id was given.
    void RaiseNextMonitorId(uint32_t next) { m_ids.Raise(next); }
    // A list read from a file: a monitor of no id, or of an id an earlier one
    // holds, gets a new id and starts not learned (the state file of the old
    // id is not its own). Each is logged; the number of monitors given new ids.
    uint32_t SeparateSharedIds();
    // A list read from a file: a monitor of a name an earlier one holds gets
    // a name of its own ("<name> (2)"), logged. The number renamed.
    uint32_t SeparateSharedNames();
    // A list read from a client that replaces stored: ids are the server's.
    // A monitor whose id stored does not hold is new and gets a new id; the
    // next id is stored's.
    void KeepIdsOf(const ZOR_KvlMonitorList& stored);

    // Folder of the monitors' state files; empty (the default) keeps them.
    void SetStateDirectory(const char* dir) { m_stateDir = dir ? dir : ""; }

protected:
    [[nodiscard]] int AddFimMonitor(const char* name, ZOR_KvlMonitorFim** monitor);
    [[nodiscard]] int AddRegMonitor(const char* name, ZOR_KvlMonitorReg** monitor);
    [[nodiscard]] int AddDrvMonitor(const char* name, uint32_t mode);
    [[nodiscard]] int AddSftMonitor(const char* name);
    [[nodiscard]] int AddPrtMonitor(const char* name);

private:
    int AppendMonitor(ZOR_KvlMonitor* monitor, uint32_t id);
    // The next id to give, never one whose state file lies in stateDir;
    // false when every id was given.
    bool TakeNextId(const std::string& stateDir, uint32_t* id);
    // A new id, or when none is left the lowest id no monitor holds.
    uint32_t FreeId(const std::string& stateDir);
    // The refusal of an add once every id was given.
    static int NoIdLeft();
    int RemoveMonitorItem(Item* item);
    [[nodiscard]] int AddDefaultSystemFiles();
    [[nodiscard]] int AddDefaultRegistry();
    static void SwapItems(Item* a, Item* b);

    ZOR_KvlIdCounter m_ids;
    uint32_t m_monitorsStatus = 0;
    std::string m_stateDir;
};
