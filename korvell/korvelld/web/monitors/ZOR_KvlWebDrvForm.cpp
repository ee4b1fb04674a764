/*
 * Draws the mode row of the settings form and reads it back. Read changes no monitor itself: it
 * checks the posted mode and hands back a function that sets it on the monitor being edited.
 */
#include "web/monitors/ZOR_KvlWebDrvForm.h"
#include <optional>
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlMonitorDrv.h"
#include "web/ZOR_KvlWebMonitorForm.h"
#include "web/ZOR_KvlWebMonitorSetup.h"

using Setup = ZOR_KvlWebMonitorSetup;

void ZOR_KvlWebDrvForm::AddRows(ZOR_HttpPage* page, const char* /*sid*/, ZOR_KvlMonitor* monitor) {
    // The cast is unchecked and relies on Row tying this form to KVL_MONITOR_DRV.
    auto* m = static_cast<ZOR_KvlMonitorDrv*>(monitor);
    const bool drivers = m->GetMode() == KVL_DRV_MODE_DRIVERS;
    // The word fills the %s of the change-type labels, as in "Detect Created Drivers".
    Setup::AddChangeTypes(page, m, drivers ? "Drivers" : "Services");
    page->AddString("<tr><td>Monitor Mode:</td><td><select name='mode' id='mode' class='mselect'>");
    page->AddString("<option value='%lu'%s>Monitor Kernel Drivers</option>",
                    static_cast<unsigned long>(KVL_DRV_MODE_DRIVERS), drivers ? " selected" : "");
    page->AddString("<option value='%lu'%s>Monitor System Services</option>",
                    static_cast<unsigned long>(KVL_DRV_MODE_SERVICES),
                    m->GetMode() == KVL_DRV_MODE_SERVICES ? " selected" : "");
    page->AddString("</select></td></tr>");
    Setup::AddPerfSelect(page, m->GetPerfMode(), false);
}

bool ZOR_KvlWebDrvForm::Read(ZOR_ConfigObj* form, ZOR_KvlMonitor* /*monitor*/, ZOR_KvlWebApply* apply,
                             std::string* error) {
    std::optional<uint32_t> mode;
    if (!ZOR_KvlWebMonitorForm::ReadChoice(form, "mode", {KVL_DRV_MODE_DRIVERS, KVL_DRV_MODE_SERVICES}, &mode,
                                           "Invalid monitor mode", error))
        return false;
    *apply = [mode](ZOR_KvlMonitor* edited) {
        // The mode is captured by value, so the function does not depend on the form. An empty one
        // leaves the monitor's mode alone.
        if (mode) static_cast<ZOR_KvlMonitorDrv*>(edited)->SetMode(*mode);
    };
    return true;
}
