/*
 * Console menu that manages the server's periodic jobs, which the user sees as periodic tests. Run
 * passes a table of item methods to the shared menu loop. Add and setup both collect a Schedule
 * through AskSchedule and send it with SetupPeriodicJob, while enable, disable and delete share
 * RunOne. Items that work on an existing job first go through PickPeriodicTest, which lists the
 * jobs and checks the entered name with the server. Nothing is changed on the server until the
 * dialog of an item is complete.
 */
#include "menus/ZOR_KvlMenuPeriodicTests.h"
#include <cstdio>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "commands/ZOR_KorvellRefusal.h"
#include "commands/ZOR_KvlListPrinter.h"
#include "protocol/ZOR_KorvellInterface.h"
#include "text/ZOR_ShownName.h"

namespace {

// Only this status means that the job exists; other values are read as a missing job.
constexpr uint32_t kExists = 1;
constexpr const char* kNotFound = "\nThe specified periodic test does not exist.\n\n";
constexpr const char* kNoneDefined = "\nNo periodic tests defined in the Korvell configuration.\n\n";

// Keys 1 to 9 stand in the same order as kItems in Run; the two must be changed together.
const char* const kMenuText[] = {
    "Korvell Periodic Tests:\n\n",
    "[1] - Show Periodic Tests\n",
    "[2] - Add Periodic Test\n",
    "[3] - Setup Periodic Test\n",
    "[4] - Enable Periodic Test\n",
    "[5] - Disable Periodic Test\n",
    "[6] - Enable All Periodic Tests\n",
    "[7] - Disable All Periodic Tests\n",
    "[8] - Delete Periodic Test\n",
    "[9] - Delete All Periodic Tests\n",
    "[0] - Menu\n",
    "ESC - Back\n",
    "\n",
};

// The keys shown are also the unit codes sent to the server, so renumbering these lines would
// change the meaning of a schedule.
const char* const kUnitsText[] = {
    "\nSelect Time Units:\n\n",
    "[1] - Minutes\n",
    "[2] - Hours\n",
    "[3] - Days\n",
    "[4] - Weeks\n",
    "ESC - Cancel\n",
    "\n",
};

const char* const kDayText[] = {
    "\nSelect Day of Week:\n\n", "[0] - Sunday\n", "[1] - Monday\n",   "[2] - Tuesday\n", "[3] - Wednesday\n",
    "[4] - Thursday\n",          "[5] - Friday\n", "[6] - Saturday\n", "ESC - Cancel\n",  "\n",
};

// Unit codes of the schedule. Days and weeks are named because they need further questions;
// minutes and hours are simply keys 1 and 2.
constexpr uint32_t kSeconds = 0;
constexpr uint32_t kDays = 3;
constexpr uint32_t kWeeks = 4;
// Seconds are accepted but not listed in the picker. Their code is 0, so this separate key is
// mapped to it.
constexpr int kSecondsKey = 9;
// Saturday, the highest key of the day picker, which starts at 0 for Sunday.
constexpr int kLastDayKey = 6;

// -1 when the request failed, else 1 when the job exists and 0 when not.
int JobExists(ZOR_KorvellInterface* connection, const char* name) {
    uint32_t status = 0;
    uint32_t enabled = 0;
    // Kept apart from a missing job, so that adding a test does not go on with a name that could
    // not be checked.
    if (!connection->IsPeriodicJobExists(name, &status, &enabled)) return -1;
    return status == kExists ? 1 : 0;
}

}  // namespace

void ZOR_KvlMenuPeriodicTests::ShowMenu() { PrintLines(kMenuText); }

int ZOR_KvlMenuPeriodicTests::Run(ZOR_Korvell* /*korvell*/, ZOR_KorvellInterface* connection, int32_t* next) {
    using M = ZOR_KvlMenuPeriodicTests;
    // One entry per numbered menu line, in key order; the shared signature is what lets them sit
    // in one table.
    static constexpr int (M::*const kItems[])(ZOR_KorvellInterface*) = {
        &M::ShowPeriodicTests,       &M::AddPeriodicTest,     &M::SetupPeriodicTest,
        &M::EnablePeriodicTest,      &M::DisablePeriodicTest, &M::EnableAllPeriodicTests,
        &M::DisableAllPeriodicTests, &M::DeletePeriodicTest,  &M::DeleteAllPeriodicTests,
    };
    return RunItems(this, &ShowMenu, kItems, connection, next);
}

int ZOR_KvlMenuPeriodicTests::ShowPeriodicTests(ZOR_KorvellInterface* connection) {
    // The count is fetched first because the printer needs it to walk the jobs.
    uint32_t count = 0;
    if (!connection->GetPeriodicJobCount(&count)) {
        PrintNoConnection(connection);
        return 0;
    }
    if (!ZOR_KvlListPrinter::PrintPeriodicJobs(connection, count, ZOR_KvlListPrinter::kMenus)) return 0;
    printf("\n");
    return 1;
}

// Asks only what the chosen unit needs: a value for each unit, a time of day for days and weeks, a
// weekday for weeks. Unasked fields keep their defaults. For example key 4, value 2, a time and
// key 1 give timeUnits 4, timeValue 2, that time and dayOfWeek 2, a Monday. Returns 0 as soon as
// an answer is cancelled or refused, and the caller must then drop the half-filled schedule.
int ZOR_KvlMenuPeriodicTests::AskSchedule(Schedule* schedule) {
    PrintLines(kUnitsText);
    int key = kKeyEsc;
    GetDigit(&key);
    // The key is stored as it is: 2 for hours becomes unit code 2.
    if (key >= 1 && key <= 4) schedule->timeUnits = static_cast<uint32_t>(key);
    else if (key == kSecondsKey) schedule->timeUnits = kSeconds;
    else {
        printf("Invalid time units.\n");
        return 0;
    }
    std::string text;
    std::string message;
    // "0" or "abc" would restart the test without a pause: refused as the server refuses it.
    if (!GetString("Please, enter time value:", &text, kNumberSize)) return 0;
    // Checks the text and stores the number in the schedule in one step.
    if (!ZOR_KvlFieldCheck::TimeValueText(text, &schedule->timeValue, &message)) return Refused(message);
    // For seconds, minutes and hours the time of day stays empty and is sent that way.
    if (schedule->timeUnits == kDays || schedule->timeUnits == kWeeks) {
        if (!GetString("\nPlease, specify the time of day:", &schedule->timeOfDay, kNameSize)) return 0;
        if (!ZOR_KvlFieldCheck::TimeOfDay(schedule->timeOfDay, &message)) return Refused(message);
    }
    // Every unit but weeks is complete at this point, with dayOfWeek left at 0, which no weekday
    // uses.
    if (schedule->timeUnits != kWeeks) return 1;
    PrintLines(kDayText);
    int day = kKeyEsc;
    GetDigit(&day);
    // Tested before the range, so that cancelling is not reported as an invalid day.
    if (day == kKeyEsc) return 0;
    // Digits 7 to 9 can be typed but name no day.
    if (day > kLastDayKey) {
        printf("Invalid day of week.\n");
        return 0;
    }
    // The schedule counts the days of the week from 1 for Sunday.
    schedule->dayOfWeek = static_cast<uint32_t>(day) + 1;
    return 1;
}

// Checks the name locally, then asks the server whether it is taken, then collects the schedule.
// The job is created last, so a cancelled dialog leaves no job behind.
int ZOR_KvlMenuPeriodicTests::AddPeriodicTest(ZOR_KorvellInterface* connection) {
    std::string name;
    if (!GetString("Please, specify a unique test name:", &name, kNameSize)) return 0;
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Periodic test", name, &message)) return Refused(message);
    int exists = JobExists(connection, name.c_str());
    if (exists < 0) {
        PrintNoConnection(connection);
        return 0;
    }
    // Names identify jobs in every later request, so a second job of the same name is refused
    // here.
    if (exists) {
        printf("\nThe specified periodic test name is already in use.\n\n");
        return 0;
    }
    Schedule schedule;
    if (!AskSchedule(&schedule)) return 0;
    uint32_t jobId = 0;
    // Creating and scheduling are two requests. The job has to come first, because
    // SetupPeriodicJob finds it by its name.
    if (!connection->AddPeriodicJob(name.c_str(), &jobId)) {
        ZOR_KorvellRefusal::Print(connection, "Cannot add periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    if (!connection->SetupPeriodicJob(name.c_str(), schedule.timeUnits, schedule.timeValue, schedule.dayOfWeek,
                                      schedule.timeOfDay.c_str())) {
        ZOR_KorvellRefusal::Print(connection, "Cannot setup periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - periodic test added.\n\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Shows the jobs before asking, and stops if they cannot be listed. The name is filled in even
// when the check then fails, so callers use it only after a result of 1.
int ZOR_KvlMenuPeriodicTests::PickPeriodicTest(ZOR_KorvellInterface* connection, const char* prompt,
                                               std::string* name) {
    if (!ShowPeriodicTests(connection)) return 0;
    if (!GetString(prompt, name, kNameSize)) return 0;
    return Found(connection, JobExists(connection, name->c_str()), kNotFound);
}

int ZOR_KvlMenuPeriodicTests::SetupPeriodicTest(ZOR_KorvellInterface* connection) {
    std::string name;
    if (!PickPeriodicTest(connection, "Please, specify the periodic test to setup:", &name)) return 0;
    // Starts from defaults, not from the job's present schedule, so setup replaces all of it. A
    // weekly test changed to hours is sent with an empty time of day and dayOfWeek 0.
    Schedule schedule;
    if (!AskSchedule(&schedule)) return 0;
    if (!connection->SetupPeriodicJob(name.c_str(), schedule.timeUnits, schedule.timeValue, schedule.dayOfWeek,
                                      schedule.timeOfDay.c_str())) {
        ZOR_KorvellRefusal::Print(connection, "Cannot setup periodic job - %s\n", ZOR_ShownName(name).c_str());
        return 0;
    }
    printf("%s - periodic test updated.\n\n", ZOR_ShownName(name).c_str());
    return 1;
}

// Runs one by-name request on a picked job. The call is a member pointer of the connection, as
// enable, disable and delete have the same signature there. The done text is a printf format and
// must contain exactly one %s.
int ZOR_KvlMenuPeriodicTests::RunOne(ZOR_KorvellInterface* connection, const char* prompt,
                                     int (ZOR_KorvellInterface::*call)(const char*), const char* done) {
    std::string name;
    if (!PickPeriodicTest(connection, prompt, &name)) return 0;
    if (!(connection->*call)(name.c_str())) {
        PrintNoConnection(connection);
        return 0;
    }
    printf(done, name.c_str());
    return 1;
}

int ZOR_KvlMenuPeriodicTests::EnablePeriodicTest(ZOR_KorvellInterface* connection) {
    // The text, the call and the done format are all that sets the three single-job items apart.
    return RunOne(connection, "Please, specify the periodic test to enable:", &ZOR_KorvellInterface::EnablePeriodicJob,
                  "\n%s - periodic test enabled.\n\n");
}

int ZOR_KvlMenuPeriodicTests::DisablePeriodicTest(ZOR_KorvellInterface* connection) {
    return RunOne(connection,
                  "Please, specify the periodic test to disable:", &ZOR_KorvellInterface::DisablePeriodicJob,
                  "\n%s - periodic test disabled.\n\n");
}

int ZOR_KvlMenuPeriodicTests::DeletePeriodicTest(ZOR_KorvellInterface* connection) {
    return RunOne(connection, "Please, specify the periodic test to delete:", &ZOR_KorvellInterface::DeletePeriodicJob,
                  "\n%s - periodic test deleted.\n\n");
}

int ZOR_KvlMenuPeriodicTests::EnableAllPeriodicTests(ZOR_KorvellInterface* connection) {
    // RunAll gets the count call to find out whether there are jobs at all, and the question to
    // put before the bulk request.
    return RunAll(connection, &ZOR_KorvellInterface::GetPeriodicJobCount, kNoneDefined,
                  "Are you sure you want to enable all periodic tests (Yes/No)?",
                  &ZOR_KorvellInterface::EnableAllPeriodicJobs, "\nAll periodic tests enabled.\n\n");
}

int ZOR_KvlMenuPeriodicTests::DisableAllPeriodicTests(ZOR_KorvellInterface* connection) {
    return RunAll(connection, &ZOR_KorvellInterface::GetPeriodicJobCount, kNoneDefined,
                  "Are you sure you want to disable all periodic tests (Yes/No)?",
                  &ZOR_KorvellInterface::DisableAllPeriodicJobs, "\nAll periodic tests disabled.\n\n");
}

int ZOR_KvlMenuPeriodicTests::DeleteAllPeriodicTests(ZOR_KorvellInterface* connection) {
    // Same path as the two bulk items above, with the delete call in place of the switch.
    return RunAll(connection, &ZOR_KorvellInterface::GetPeriodicJobCount, kNoneDefined,
                  "Are you sure you want to delete all periodic tests (Yes/No)?",
                  &ZOR_KorvellInterface::DeleteAllPeriodicJobs, "\nAll periodic tests deleted.\n\n");
}
