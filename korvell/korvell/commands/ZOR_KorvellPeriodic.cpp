// The periodic-job commands: list, add, set up, their monitors, enable,
// disable and delete one or all.
#include <cstdio>
#include <memory>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_Korvell.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "product/ZOR_KvlTypes.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_ShownName.h"

namespace {

// Manages periodic jobs: creating them, setting their schedule, attaching monitors, and switching
// or deleting one or all of them. Commands on one existing job go through OpenPeriodicJob, which
// connects and proves that the job exists before anything is changed. The simplest ones are only a
// row of arguments to RunPeriodicJobCall, while commands on all jobs pass kEveryJob to RunOnEvery.
// Options are read and checked before the connection is opened. The value 1 here is the status the
// server gives for an existing job, and it is compared with the status of monitors too.
constexpr uint32_t kExists = 1;

// Defaults of setup_periodic_job.
constexpr uint32_t kDefaultTimeValue = 24;
// Used when day_of_week is absent. It still goes through the Schedule check together with the
// other values.
constexpr uint32_t kDefaultDayOfWeek = 0;
// Kept as text because the time of day is checked and sent as a string, unlike the numeric
// defaults.
constexpr const char* kDefaultTimeOfDay = "12:00";

// Describes "every periodic job" to RunOnEvery: how to count them, what to say when the count
// fails, and what to say when there are none.
const tagKVL_CLI_ITEMS kEveryJob = {&ZOR_KorvellInterface::GetPeriodicJobCount,
                                    "Cannot get the number of periodic jobs.\n",
                                    ZOR_KvlListPrinter::kCommandLine.noPeriodicJobs};

}  // namespace

int ZOR_Korvell::ReadPeriodicJobName(const char* key, std::string* name) {
    if (!GetRequiredTextOption(key, name, "Periodic job name is missing.\n")) return 0;
    return 1;
}

// Hands back an open connection only when the job exists. On failure it has printed the reason and
// left *connection untouched, so callers simply return 0.
int ZOR_Korvell::OpenPeriodicJob(const std::string& name, std::unique_ptr<ZOR_KorvellInterface>* connection) {
    uint32_t status = 0;
    uint32_t enabled = 0;
    auto opened = ConnectAndCall(
        [&](ZOR_KorvellInterface* c) { return c->IsPeriodicJobExists(name.c_str(), &status, &enabled); },
        "Cannot get periodic job status.\n");
    if (!opened) return 0;
    // The request itself worked if this line is reached, so a different status means an unknown
    // job and not a communication problem.
    if (status != kExists) {
        printf("%s - periodic job does not exist.\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    *connection = std::move(opened);
    return 1;
}

// Carries a command that needs nothing but a job name: read the name, open the job, make the call,
// print the result. Both done and failed are used as printf-style formats with the job name as the
// one argument, so each must contain exactly one %s.
int ZOR_Korvell::RunPeriodicJobCall(const char* key, int (ZOR_KorvellInterface::*call)(const char*), const char* done,
                                    const char* failed) {
    std::string name;
    if (!ReadPeriodicJobName(key, &name)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenPeriodicJob(name, &connection)) return 0;
    // The connection is dereferenced first because unique_ptr has no ->* operator, and the inner
    // brackets are needed because a function call binds tighter than .* does.
    if (!((*connection).*call)(name.c_str())) {
        ZOR_KorvellRefusal::Print(connection.get(), failed, ZOR_ShownName(name).c_str());
        return 0;
    }
    printf(done, ZOR_ShownName(name).c_str());
    return 1;
}

int ZOR_Korvell::ListPeriodicJobs() {
    uint32_t count = 0;
    auto connection = ConnectAndCall([&](ZOR_KorvellInterface* c) { return c->GetPeriodicJobCount(&count); },
                                     "Cannot get the number of periodic jobs.\n");
    if (!connection) return 0;
    // Only the count has been fetched so far, so the connection stays open and goes to the printer
    // along with it. The printer's result becomes the command's result.
    return ZOR_KvlListPrinter::PrintPeriodicJobs(connection.get(), count, ZOR_KvlListPrinter::kCommandLine);
}

// Cannot use OpenPeriodicJob, since it needs the opposite outcome: here an existing job is the
// error and an unknown one is the way forward.
int ZOR_Korvell::AddPeriodicJob() {
    std::string name;
    if (!ReadPeriodicJobName("add_periodic_job", &name)) return 0;
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Periodic job", name, &message)) return Refused(message);
    uint32_t status = 0;
    uint32_t enabled = 0;
    auto connection = ConnectAndCall(
        [&](ZOR_KorvellInterface* c) { return c->IsPeriodicJobExists(name.c_str(), &status, &enabled); },
        "Cannot get periodic job status.\n");
    if (!connection) return 0;
    if (status == kExists) {
        printf("%s - periodic job already exists.\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    // The id is filled in by the call but not shown; the success message names the job instead.
    uint32_t id = 0;
    if (!connection->AddPeriodicJob(name.c_str(), &id)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot add periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - periodic job added.\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Collects four schedule values, checks them singly and then together, and only then connects.
// With time_value given as 6 and nothing else, the server gets KVL_TIME_HOURS, 6, 0 and "12:00".
// Options left out go back to these defaults and do not keep the job's present values.
int ZOR_Korvell::SetupPeriodicJob() {
    std::string name;
    if (!ReadPeriodicJobName("setup_periodic_job", &name)) return 0;
    // Each option is checked as the server checks it; an absent one takes its default.
    std::string message;
    std::string text;
    uint32_t timeUnits = KVL_TIME_HOURS;
    // The result has three meanings used by each option below: negative stops the command, 0 means
    // absent and keeps the default, and a positive value means the text must be checked and
    // converted.
    int found = GetTextOption("time_units", &text);
    if (found < 0) return 0;
    // The found test comes first so that text is read only when this option filled it; the same
    // string is reused for the options that follow.
    if (found && !ZOR_KvlFieldCheck::TimeUnitsName(text, &timeUnits, &message)) return Refused(message);
    uint32_t timeValue = kDefaultTimeValue;
    found = GetTextOption("time_value", &text);
    if (found < 0) return 0;
    if (found && !ZOR_KvlFieldCheck::TimeValueText(text, &timeValue, &message)) return Refused(message);
    uint32_t dayOfWeek = kDefaultDayOfWeek;
    found = GetTextOption("day_of_week", &text);
    if (found < 0) return 0;
    if (found && !ZOR_KvlFieldCheck::DayOfWeekText(text, &dayOfWeek, &message)) return Refused(message);
    std::string timeOfDay;
    // Read into its own string and not the shared one, because the text itself is needed later for
    // the check and the request.
    found = GetTextOption("time_of_day", &timeOfDay);
    if (found < 0) return 0;
    if (found == 0) timeOfDay = kDefaultTimeOfDay;
    // Values that are valid alone may not fit together, so the whole set is checked once more,
    // defaults included. This is also the only check the time of day gets here.
    if (!ZOR_KvlFieldCheck::Schedule(timeUnits, timeValue, dayOfWeek, timeOfDay, &message)) return Refused(message);

    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenPeriodicJob(name, &connection)) return 0;
    if (!connection->SetupPeriodicJob(name.c_str(), timeUnits, timeValue, dayOfWeek, timeOfDay.c_str())) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot setup periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - periodic job configured.\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Proves that both the job and the monitor exist before linking them, so the user learns which of
// the two names is wrong. One connection serves all three requests.
int ZOR_Korvell::PeriodicJobAddMonitor() {
    std::string name;
    std::string monitor;
    if (!ReadPeriodicJobName("periodic_job_add_monitor", &name)) return 0;
    if (!ReadMonitorName("monitor", &monitor)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenPeriodicJob(name, &connection)) return 0;
    uint32_t status = 0;
    uint32_t type = 0;
    uint32_t enabled = 0;
    if (!connection->IsMonitorExists(monitor.c_str(), &status, &type, &enabled)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot get monitor status.\n");
        return 0;
    }
    // A zero return from the request was handled above; here the server has answered, and the
    // answer is that it has no such monitor.
    if (status != kExists) {
        printf("%s - monitor does not exist.\n", ZOR_ShownName(monitor).c_str());
        return 0;
    }
    if (!connection->PeriodicJobAddMonitor(name.c_str(), monitor.c_str())) {
        // The format takes the monitor first and the job second, the reverse of the request's
        // argument order.
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot add monitor (%s) to the periodic job - %s\n",
                                  ZOR_ShownName(monitor).c_str(), ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor added to the periodic job - %s\n", ZOR_ShownName(monitor).c_str(),
           ZOR_ShownName(name).c_str());
    return 1;
}

int ZOR_Korvell::ListPeriodicJobMonitors() {
    std::string name;
    if (!ReadPeriodicJobName("periodic_job_monitors", &name)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenPeriodicJob(name, &connection)) return 0;
    ZOR_ConfigObj* raw = nullptr;
    if (!connection->GetPeriodicJobMonitors(name.c_str(), &raw)) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot get monitors for the periodic job - %s\n",
                                  ZOR_ShownName(name).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> monitors(raw);
    // The names are now held locally, so the connection is closed before printing.
    connection.reset();
    // A job without monitors is a normal state, so it gets a message and still returns 1.
    if (monitors->GetFieldCount() == 0) {
        printf("No monitors configured for the periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 1;
    }
    printf("%s - periodic job monitors:\n\n", ZOR_ShownName(name).c_str());
    ZOR_KvlListPrinter::PrintNames(monitors.get());
    return 1;
}

// Checks the job but not the monitor: whether that monitor can be removed from the job is left to
// the server, whose refusal is printed below.
int ZOR_Korvell::PeriodicJobDeleteMonitor() {
    std::string name;
    std::string monitor;
    if (!ReadPeriodicJobName("periodic_job_delete_monitor", &name)) return 0;
    if (!ReadMonitorName("monitor", &monitor)) return 0;
    std::unique_ptr<ZOR_KorvellInterface> connection;
    if (!OpenPeriodicJob(name, &connection)) return 0;
    if (!connection->PeriodicJobDeleteMonitor(name.c_str(), monitor.c_str())) {
        ZOR_KorvellRefusal::Print(connection.get(), "Cannot delete monitor (%s) from the periodic job - %s\n",
                                  ZOR_ShownName(monitor).c_str(), ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - monitor deleted from the periodic job - %s\n", ZOR_ShownName(monitor).c_str(),
           ZOR_ShownName(name).c_str());
    return 1;
}

// Empties the job's monitor list but keeps the job itself; DeletePeriodicJob removes the job.
int ZOR_Korvell::PeriodicJobDeleteAllMonitors() {
    return RunPeriodicJobCall("periodic_job_delete_all_monitors", &ZOR_KorvellInterface::PeriodicJobDeleteAllMonitors,
                              "All monitors deleted from the periodic job - %s\n",
                              "Cannot delete monitors from the periodic job - %s\n");
}

int ZOR_Korvell::EnablePeriodicJob() {
    return RunPeriodicJobCall("enable_periodic_job", &ZOR_KorvellInterface::EnablePeriodicJob,
                              "%s - periodic job enabled.\n", "Cannot enable periodic job - %s\n");
}

int ZOR_Korvell::DisablePeriodicJob() {
    return RunPeriodicJobCall("disable_periodic_job", &ZOR_KorvellInterface::DisablePeriodicJob,
                              "%s - periodic job disabled.\n", "Cannot disable periodic job - %s\n");
}

int ZOR_Korvell::DeletePeriodicJob() {
    return RunPeriodicJobCall("delete_periodic_job", &ZOR_KorvellInterface::DeletePeriodicJob,
                              "%s - periodic job deleted.\n", "Cannot delete periodic job - %s\n");
}

// The texts here contain no %s, unlike those given to RunPeriodicJobCall, because no single job is
// named.
int ZOR_Korvell::EnableAllPeriodicJobs() {
    return RunOnEvery(kEveryJob, &ZOR_KorvellInterface::EnableAllPeriodicJobs, "All periodic job enabled.\n",
                      "Cannot enable periodic jobs\n");
}

int ZOR_Korvell::DisableAllPeriodicJobs() {
    return RunOnEvery(kEveryJob, &ZOR_KorvellInterface::DisableAllPeriodicJobs, "All periodic job disabled.\n",
                      "Cannot disable periodic jobs\n");
}

int ZOR_Korvell::DeleteAllPeriodicJobs() {
    return RunOnEvery(kEveryJob, &ZOR_KorvellInterface::DeleteAllPeriodicJobs, "All periodic job deleted.\n",
                      "Cannot delete periodic jobs\n");
}
