// The lists that the commands and the menus both print: the monitors, the
// periodic jobs, the actions and the entries of a report, one row format each.
// Where the two front ends word a list apart, the style names the words.
#pragma once
#include <cstdint>

class ZOR_ConfigObj;
class ZOR_KorvellInterface;
class ZOR_KvlReport;

class ZOR_KvlListPrinter {
public:
    static constexpr const char* kNoMonitors = "No monitors defined in the Korvell configuration.\n";
    static constexpr const char* kNoActions = "No actions defined in the Korvell configuration.\n";

    // How one front end words its lists.
    struct Style {
        const char* noPeriodicJobs;
        const char* periodicHeading;  // count, plural ending
        const char* periodicFailed;   // index of the job
        bool actionColumns;           // padded columns, the trigger named
    };
    static const Style kCommandLine;
    static const Style kMenus;

    // The names of the list's fields, one a line.
    static void PrintNames(ZOR_ConfigObj* list);
    // The monitor names, or the line that there are none.
    static void PrintMonitors(ZOR_ConfigObj* list);
    // A heading and one "name status" line per job, or the line that there
    // are none; 0 after a line when a job's info cannot be had.
    static int PrintPeriodicJobs(ZOR_KorvellInterface* connection, uint32_t count, const Style& style);
    // A heading and one line per action, or the line that there are none; 0
    // after a line when an action's info cannot be had.
    static int PrintActions(ZOR_KorvellInterface* connection, uint32_t count, const Style& style);
    // The change lines of a report (failed tasks are no changes), or the lines
    // of its failed tasks in the same form.
    static void PrintReportEntries(ZOR_KvlReport* report, int failedTasks);
    // "<n> Change(s) Detected:" and the change lines; "<n> Task(s) Failed:" and
    // the lines of the failed tasks.
    static void PrintChangeBlock(ZOR_KvlReport* report);
    static void PrintFailedBlock(ZOR_KvlReport* report);
};
