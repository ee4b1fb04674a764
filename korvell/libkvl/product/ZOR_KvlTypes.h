// Numeric codes of the product model: monitor, action, schedule, change and
// report-output types, performance modes and status words.
#pragma once
#include "core/ZOR_Types.h"

using KVL_MONITOR_TYPE = uint32_t;
constexpr KVL_MONITOR_TYPE KVL_MONITOR_FIM = 0;  // files and directories
constexpr KVL_MONITOR_TYPE KVL_MONITOR_DRV = 1;  // services and drivers
constexpr KVL_MONITOR_TYPE KVL_MONITOR_REG = 2;  // registry keys
constexpr KVL_MONITOR_TYPE KVL_MONITOR_SFT = 3;  // installed software
constexpr KVL_MONITOR_TYPE KVL_MONITOR_PRT = 4;  // network protocols
constexpr KVL_MONITOR_TYPE KVL_MONITOR_COUNT = 5;
constexpr uint32_t KVL_INVALID_TYPE = 0xFFFFFFFFu;

using KVL_ACTION_TYPE = uint32_t;
constexpr KVL_ACTION_TYPE KVL_ACTION_EMAIL_HTML = 0;
constexpr KVL_ACTION_TYPE KVL_ACTION_EMAIL_TEXT = 1;
constexpr KVL_ACTION_TYPE KVL_ACTION_EVENT_LOG_ERROR = 2;
constexpr KVL_ACTION_TYPE KVL_ACTION_EVENT_LOG_WARNING = 3;
constexpr KVL_ACTION_TYPE KVL_ACTION_EVENT_LOG_MESSAGE = 4;
// A report-file action's code is in its format's row (report/ZOR_KvlReportFormats.h);
// these name the rows that code refers to.
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_HTML = 5;
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_TEXT = 6;
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_CSV = 7;
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_XML = 8;
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_PDF = 9;
constexpr KVL_ACTION_TYPE KVL_ACTION_REPORT_SQL = 10;
// One past the last action code: one more for each new report format. The action
// kinds table (model/ZOR_KvlActionKinds.cpp) fails to build until it matches.
constexpr KVL_ACTION_TYPE KVL_ACTION_COUNT = 11;

using KVL_TIME_UNITS = uint32_t;
constexpr KVL_TIME_UNITS KVL_TIME_SECONDS = 0;
constexpr KVL_TIME_UNITS KVL_TIME_MINUTES = 1;
constexpr KVL_TIME_UNITS KVL_TIME_HOURS = 2;
constexpr KVL_TIME_UNITS KVL_TIME_DAYS = 3;
constexpr KVL_TIME_UNITS KVL_TIME_WEEKS = 4;

using KVL_CHANGE_TYPE = uint32_t;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_NEW = 1;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_CONTENTS = 2;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_CREATION_DATE = 4;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_MODIFICATION_DATE = 8;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_ATTRIBUTES = 16;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_OWNER = 32;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_STATE = 64;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_START_TYPE = 128;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_SOFTWARE_UPDATE = 256;
constexpr KVL_CHANGE_TYPE KVL_CHANGE_MISSING = 1024;
// Not a change: an entry of a job report that names a task that failed
// (description KVL_REPORT_FAILED_TEXT, report/ZOR_KvlReport.h).
constexpr KVL_CHANGE_TYPE KVL_CHANGE_TASK_FAILED = 0;

// Report output types (KVL_REPORT_TYPE): report/ZOR_KvlReporter.h; their table:
// report/ZOR_KvlReportFormats.h.

// Performance modes of a monitor (field PerfMode)
constexpr uint32_t KVL_PERF_FULL = 0;
constexpr uint32_t KVL_PERF_MEDIUM = 1;
constexpr uint32_t KVL_PERF_LOW = 2;

// Status words of the exporter and the tasks: product/ZOR_ProgressObj.h.

// Root keys of a registry input key (KVL_ROOT_KEY)
using KVL_ROOT_KEY = uint32_t;
constexpr KVL_ROOT_KEY KVL_ROOT_HKLM = 0;
constexpr KVL_ROOT_KEY KVL_ROOT_HKCR = 1;
constexpr KVL_ROOT_KEY KVL_ROOT_HKCC = 2;
constexpr KVL_ROOT_KEY KVL_ROOT_HKCU = 3;
constexpr KVL_ROOT_KEY KVL_ROOT_HKUS = 4;
constexpr KVL_ROOT_KEY KVL_ROOT_COUNT = 5;

// Service-type masks of a services-and-drivers monitor (field Mode)
constexpr uint32_t KVL_DRV_MODE_DRIVERS = 11;
constexpr uint32_t KVL_DRV_MODE_SERVICES = 48;
