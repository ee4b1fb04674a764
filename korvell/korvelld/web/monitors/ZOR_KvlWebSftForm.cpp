/*
 * Has no rows of its own and passes the work to the shared plain-row writer.
 */
#include "web/monitors/ZOR_KvlWebSftForm.h"
#include "web/ZOR_KvlWebMonitorSetup.h"

void ZOR_KvlWebSftForm::AddRows(ZOR_HttpPage* page, const char* sid, ZOR_KvlMonitor* monitor) {
    ZOR_KvlWebMonitorSetup::AddPlainRows(page, sid, monitor);
}
