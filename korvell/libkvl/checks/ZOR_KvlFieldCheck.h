// The one check of each value a user gives for a monitor, periodic job,
// action or setting, under one name: the text checks (names, ids, numbers),
// the schedule, action, monitor and settings checks. The server's command
// handlers, the web forms, the menus and the command line all ask here, so
// a value is refused the same way everywhere. A check gives 1 for a good
// value; 0 with a message that names the field and the value. The *Text
// forms read what a user typed or posted.
#pragma once
#include "checks/ZOR_KvlActionCheck.h"
#include "checks/ZOR_KvlScheduleCheck.h"
#include "checks/ZOR_KvlSettingsCheck.h"
#include "model/ZOR_KvlMonitorCheck.h"
#include "model/ZOR_KvlTextCheck.h"

class ZOR_KvlFieldCheck : public ZOR_KvlTextCheck,
                          public ZOR_KvlScheduleCheck,
                          public ZOR_KvlActionCheck,
                          public ZOR_KvlMonitorCheck,
                          public ZOR_KvlSettingsCheck {};
