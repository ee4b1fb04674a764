/*
 * Writes lists to the console from three sources: a field list fetched earlier, a server asked for
 * one item after another, and the change list of a report. Names, statuses and reasons are made
 * fit for a single line before they are printed. A Style carries the wording and the action
 * layout, so that the command line and the menus share the same loops. The methods that ask the
 * server need the item count beforehand and stop at the first refused item, leaving the lines
 * already printed.
 */
#include "commands/ZOR_KvlListPrinter.h"
#include <cstdio>
#include <string>
#include <vector>
#include "commands/ZOR_KorvellRefusal.h"
#include "config/ZOR_ConfigObj.h"
#include "product/libkvl.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "report/ZOR_KvlReport.h"
#include "text/ZOR_OneLine.h"
#include "text/ZOR_ShownName.h"

namespace {

// Passing null to printf for %s is undefined, so a missing text becomes an empty one.
const char* OrEmpty(const char* text) { return text ? text : ""; }
// Each item is one line of the list, whatever its text holds: a name as
// names are shown, a status as the server wrote it (its names escaped).
std::string Line(const char* name) { return ZOR_ShownName(name); }
std::string Status(const char* text) { return ZOR_LineSafe(text ? text : ""); }
// Zero takes the plural too: only a count of 1 drops the "s".
const char* Plural(uint32_t count) { return count == 1 ? "" : "s"; }
unsigned long AsULong(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

// These texts serve as printf formats. The heading must take an unsigned long and then the plural
// ending, and the failure text a long, so a changed wording has to keep these conversions in this
// order.
const ZOR_KvlListPrinter::Style ZOR_KvlListPrinter::kCommandLine = {
    "No periodic jobs defined in the Korvell configuration.\n",
    "%lu Periodic Job%s:\n\n",
    "Cannot get periodic job info for job - %ld\n",
    false,
};

// The same formats with the same arguments as above; the final true selects the aligned columns in
// PrintActions.
const ZOR_KvlListPrinter::Style ZOR_KvlListPrinter::kMenus = {
    "No periodic tests defined in the Korvell configuration.\n",
    "\n%lu Periodic Test%s:\n\n",
    "Cannot get periodic test info for test - %ld\n",
    true,
};

void ZOR_KvlListPrinter::PrintNames(ZOR_ConfigObj* list) {
    for (ZOR_Field* field = list->GetFieldList()->GetHead(); field; field = field->next)
        printf("%s\n", Line(field->GetName()).c_str());
}

void ZOR_KvlListPrinter::PrintMonitors(ZOR_ConfigObj* list) {
    // An empty list prints this text alone, as PrintNames then has no field to walk.
    if (list->GetFieldCount() == 0) printf("%s", kNoMonitors);
    PrintNames(list);
}

int ZOR_KvlListPrinter::PrintPeriodicJobs(ZOR_KorvellInterface* connection, uint32_t count, const Style& style) {
    if (count == 0) {
        printf("%s", style.noPeriodicJobs);
        return 1;
    }
    printf(style.periodicHeading, AsULong(count), Plural(count));
    // The protocol gives each text in a buffer of ZOR_NAME_SIZE bytes.
    std::vector<char> name(ZOR_NAME_SIZE), status(ZOR_NAME_SIZE);
    for (uint32_t index = 0; index < count; ++index) {
        // Both buffers are zeroed before each call, so that nothing of the previous item can
        // remain behind a shorter text.
        name.assign(ZOR_NAME_SIZE, '\0');
        status.assign(ZOR_NAME_SIZE, '\0');
        uint32_t id = 0;
        uint32_t monitors = 0;
        // The id and the monitor count are filled in because the call requires them, but they are
        // not shown. A failure names the index, which starts at 0, and not the job's id.
        if (!connection->GetPeriodicJobInfo(index, name.data(), &id, &monitors, status.data())) {
            ZOR_KorvellRefusal::Print(connection, style.periodicFailed, static_cast<long>(index));
            return 0;
        }
        printf("%-24s %s\n", Line(name.data()).c_str(), Status(status.data()).c_str());
    }
    return 1;
}

int ZOR_KvlListPrinter::PrintActions(ZOR_KorvellInterface* connection, uint32_t count, const Style& style) {
    if (count == 0) {
        printf("%s", kNoActions);
        return 1;
    }
    printf("%lu Action%s:\n\n", AsULong(count), Plural(count));
    std::vector<char> value(ZOR_NAME_SIZE);
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t id = 0;
        uint32_t type = 0;
        uint32_t trigger = 0;
        uint32_t enabled = 0;
        value.assign(ZOR_NAME_SIZE, '\0');
        if (!connection->GetActionInfo(index, &id, &type, &trigger, &enabled, value.data())) {
            ZOR_KorvellRefusal::Print(connection, "Cannot get action info for action - %ld\n",
                                      static_cast<long>(index));
            return 0;
        }
        const char* state = enabled ? "Enabled" : "Disabled";
        const char* typeName = OrEmpty(ZOR_KvlGetActionTypeName(type));
        std::string shown = Line(value.data());
        // Both layouts show the same five values, but the plain one puts the type name before the
        // trigger and the columns put it after.
        if (style.actionColumns)
            printf("%-2lu %-8s TRIGGER:%-3lu %-18s %s\n", AsULong(id), state, AsULong(trigger), typeName,
                   shown.c_str());
        else printf("%lu %s %s %lu %s\n", AsULong(id), state, typeName, AsULong(trigger), shown.c_str());
    }
    return 1;
}

void ZOR_KvlListPrinter::PrintReportEntries(ZOR_KvlReport* report, int failedTasks) {
    for (tagKVL_CHANGE* change = report->GetChangeList()->first; change; change = change->next) {
        // The two are compared for equality, so failedTasks has to be exactly what IsFailedTask
        // returns: callers here pass 0 for changes and 1 for failed tasks.
        if (ZOR_KvlReport::IsFailedTask(change) != failedTasks) continue;
        // A null reason prints the entry without parentheses.
        const char* reason = ZOR_KvlReport::GetFailureReason(change);
        std::string object = Line(change->ObjectName);
        if (reason)
            printf("%-20s %s (%s)\n", OrEmpty(change->Description), object.c_str(), ZOR_OneLine(reason).c_str());
        else printf("%-20s %s\n", OrEmpty(change->Description), object.c_str());
    }
}

// The heading's number comes from the report's counter while the lines come from walking its list,
// so both must agree on what counts as a change.
void ZOR_KvlListPrinter::PrintChangeBlock(ZOR_KvlReport* report) {
    uint32_t count = report->GetChangeCount();
    printf("%lu Change%s Detected:\n\n", AsULong(count), Plural(count));
    PrintReportEntries(report, 0);
}

void ZOR_KvlListPrinter::PrintFailedBlock(ZOR_KvlReport* report) {
    uint32_t count = report->GetFailedTaskCount();
    printf("%lu Task%s Failed:\n\n", AsULong(count), Plural(count));
    // The 1 turns the filter round, leaving just the failed tasks that PrintChangeBlock passes
    // over.
    PrintReportEntries(report, 1);
}
