// The product's user configuration: the platform's per-user settings plus the
// monitor list, the periodic jobs, the action list and the reports folder.
// It has no lock: its users serialise their access.
#pragma once
#include <string>
#include <vector>
#include "model/ZOR_KvlActionList.h"
#include "model/ZOR_KvlConfigParts.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "settings/ZOR_IxoConfigUser.h"

class ZOR_KvlConfigUser : public ZOR_IxoConfigUser {
public:
    // Initial value of the server's login (user name and password): a setting
    // of every new configuration, changed like any other.
    static constexpr const char* kInitialLogin = "quill";

    explicit ZOR_KvlConfigUser(ZOR_IxoConfig* productConfig);
    ~ZOR_KvlConfigUser() override = default;

    int SaveConfig() override;
    int InitDefConfig() override;
    int GetDefaultAdvancedOptions(tagZOR_ADVANCED_OPTION* options, uint32_t max, uint32_t* count) override;

    // Loads the file fixed by Init; on failure the configuration keeps what it
    // held. No periodic job runs yet: a Running flag in the file is cleared.
    int LoadConfig(ZOR_IxoConfig* productConfig);
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_IxoConfig* productConfig, ZOR_ConfigObj* obj);
    // A whole configuration from a client: as Deserialize, but a list that
    // cannot be read fails the read instead of being emptied.
    int DeserializeWhole(ZOR_IxoConfig* productConfig, ZOR_ConfigObj* obj);
    // A configuration read from a client that replaces stored: what only the
    // server gives stays the server's (monitor ids and update status, see
    // ZOR_KvlMonitorList::KeepIdsOf), and a stored monitor that it leaves
    // out leaves the periodic jobs it was in there. The ids of the monitors
    // left out come back in gone.
    void KeepServerOwn(ZOR_KvlConfigUser* stored, std::vector<uint32_t>* gone);
    // The one delete of a monitor from the configuration: it leaves the list
    // and every periodic job (its state file stays until the change is saved).
    [[nodiscard]] int DeleteMonitor(uint32_t monitorId);
    int DeleteAllMonitors();
    // A rename that the periodic jobs follow.
    int RenameMonitor(const char* oldName, const char* newName);
    // A new, independent copy; the caller owns it.
    ZOR_KvlConfigUser* Clone(ZOR_IxoConfig* productConfig);
    // The settings and lists, as the checks read them.
    ZOR_KvlConfigParts Parts();
    int SetConfig(ZOR_IxoConfig* productConfig, ZOR_KvlConfigUser* src);

    ZOR_KvlMonitorList* GetMonitorList() { return &m_monitorList; }
    ZOR_KvlPeriodicJobs* GetPeriodicJobs() { return &m_periodicJobs; }
    ZOR_KvlActionList* GetActionList() { return &m_actionList; }
    const char* GetReportsDir() const { return m_reportsDir.c_str(); }
    void SetReportsDir(const char* dir);

protected:
    int FixConfigVersion(const char* savedVersion, ZOR_ConfigObj* obj, int* resave);
    int ValidateVersionChange(ZOR_IxoConfig* productConfig);

private:
    // Sets ReportsDir to "<root folder>/reports" and creates that folder.
    int UseDefaultReportsDir(ZOR_IxoConfig* productConfig);

    ZOR_KvlMonitorList m_monitorList;
    ZOR_KvlPeriodicJobs m_periodicJobs;
    ZOR_KvlActionList m_actionList;
    std::string m_reportsDir;
    // While the base reads its fields, a save it asks for waits until the
    // lists are read too, so that no half-read configuration is written.
    bool m_reading = false;
    bool m_savePending = false;
    bool m_whole = false;
};
