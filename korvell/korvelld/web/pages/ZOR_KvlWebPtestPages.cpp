/*
 * Builds the periodic test pages: the list, one form for both adding and editing, and the enable,
 * disable and delete commands. A posted form is read into a scratch job, checked there, and only
 * then copied into the stored job, whose own id is put back afterwards. A test that ends up
 * enabled must also pass Reset; if it fails, the test is disabled again and ResetFailed saves that
 * state and reports it. Changing handlers open a ZOR_KvlUserChange before they look a test up and
 * finish through SavedRedirect, while reading ones hold the user lock.
 */
#include "web/pages/ZOR_KvlWebPtestPages.h"
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_ReportCapture.h"
#include "engine/ZOR_KvlUserChange.h"
#include "http/ZOR_HttpRequest.h"
#include "http/ZOR_HttpResource.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlMonitor.h"
#include "model/ZOR_KvlMonitorList.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "product/ZOR_KvlTypes.h"
#include "text/ZOR_Token.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebSrv.h"
#include "web/ZOR_KvlWebText.h"

using T = ZOR_KvlWebText;

namespace {

constexpr uint32_t kStatusSize = 256;

const char* const kUnits[] = {"Seconds", "Minutes", "Hours", "Days", "Weeks"};  // codes 0 to 4
// Days are numbered from 1 for Sunday to 7 for Saturday, so day d is found at d - 1. Day 0 means
// that no day is set and has no entry here.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

unsigned long L(uint32_t value) { return static_cast<unsigned long>(value); }

// The whole text as an unsigned 32-bit decimal number.
bool WholeNumber(const std::string& text, uint32_t* value) {
    // The limit of UINT32_MAX makes the cast below lossless. On failure *value is not written, so
    // callers set it beforehand.
    uint64_t v = 0;
    if (!ZOR_KvlFieldCheck::Decimal(text, UINT32_MAX, &v)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// The texts go into the markup unescaped; value and command are literals at the call sites.
void AddButton(ZOR_HttpPage* page, const char* value, const char* command, const char* sid) {
    page->AddString("<input type='button' value='%s' onClick=\"window.location = '%s?sid=%s';\">", value, command, sid);
}

}  // namespace

// The list page is where each SavedRedirect in these handlers leads.
std::string ZOR_KvlWebPtestPages::ListTarget(tagZOR_HTTP_WEB_DATA* wd) {
    return "periodic_tests?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd));
}

// The caller must have disabled the test already, because Save stores the configuration as it
// stands at this moment.
int ZOR_KvlWebPtestPages::ResetFailed(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlUserChange* change,
                                      uint32_t id) {
    // The test was disabled: that change is kept like any other. A failed
    // save is logged and undone by Save; the page reports the reset failure.
    (void)change->Save();
    return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Cannot reset periodic test ID - %lu", L(id));
}

// Returns the live job, so the caller must hold the user lock or an open change for as long as it
// uses the pointer. On null the error box has already been written, and callers just return 1.
// kind only fills in the message.
ZOR_KvlPeriodicJob* ZOR_KvlWebPtestPages::Find(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* kind) {
    bool present = false;
    uint32_t tid = ZOR_KvlWebSrv::UrlNumber(wd, "tid", &present);
    ZOR_KvlPeriodicJob* test = nullptr;
    // Without "tid" no test is meant, not the test with id 0.
    if (present && srv->GetUserConfig()->GetPeriodicJobs()->GetJob(tid, &test) && test) return test;
    srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 0, "Invalid periodic %s ID - %s", kind,
                  ZOR_KvlWebSrv::UrlIdText(wd, "tid").c_str());
    return nullptr;
}

int ZOR_KvlWebPtestPages::PeriodicTests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    // The script and the onload attribute belong to parts of the HTML ahead of the content, so
    // they are set before OpenPage.
    page->AddScript("resources/ptests.js", "text/javascript");
    page->SetBodyTags("onload=\"schedulePeriodicTestsUpdate();\"");
    if (!srv->OpenPage(wd, "Configure Periodic Tests")) return 0;
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    page->AddString("<div style='margin-top: 100px;' class='caption'>Configure Periodic Tests</div>");
    uint32_t count = 0;
    {
        // The rows read live jobs, so the lock lasts until the table is closed. Only count is used
        // after it.
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlPeriodicJobs* tests = srv->GetUserConfig()->GetPeriodicJobs();
        count = tests->Count();
        if (count == 0) {
            srv->InfoBox(wd, ZOR_KvlWebSrv::kListBoxMargin, 0, "No periodic tests configured.");
        } else {
            page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='ptests' id='ptests_table'>");
            page->AddString("<tr><th width=250>Test Name</th><th>Status</th><th width=120>Commands</th></tr>");
            for (auto* it = tests->head; it; it = it->next) {
                ZOR_KvlPeriodicJob* test = it->item;
                // Zeroed, so the cell is simply empty if no status text is written.
                char status[kStatusSize] = {};
                // Read only: the server itself expires the schedules.
                test->BuildStatusString(status, sizeof status);
                unsigned long tid = L(test->GetJobId());
                page->AddString(
                    "<tr tid='%lu'><td><a class='nf' href='setup_ptest?sid=%s&tid=%lu'>%s</a></td>"
                    "<td>%s</td><td>",
                    tid, sid, tid, T::HShortName(test->GetJobName(), 32).c_str(), T::H(status).c_str());
                if (test->IsEnabled())
                    page->AddString("<a class='nf' href='disable_ptest?sid=%s&tid=%lu'>Disable</a> ", sid, tid);
                else page->AddString("<a class='nf' href='enable_ptest?sid=%s&tid=%lu'>Enable</a> ", sid, tid);
                page->AddString("<a class='nf' href='delete_ptest?sid=%s&tid=%lu'>Delete</a></td></tr>", sid, tid);
            }
            page->AddString("</table>");
        }
    }
    page->AddString("<div class='toolbar'>");
    AddButton(page, "Add", "add_ptest", sid);
    // The commands for the whole list are offered only when it had entries. The count may be out
    // of date by now, but it decides nothing else.
    if (count) {
        AddButton(page, "Enable All", "enable_ptests", sid);
        AddButton(page, "Disable All", "disable_ptests", sid);
        AddButton(page, "Delete All", "delete_ptests", sid);
    }
    AddButton(page, "Close", "setup_monitors", sid);
    page->AddString("</div>");
    return srv->EndPage(wd);
}

// test is a blank job when adding and the stored one otherwise; it is only read here. The caller
// keeps the user lock until this returns, because the monitor list is walked too. The field names
// must match those ParsePeriodicTestForm reads.
int ZOR_KvlWebPtestPages::ShowPeriodicTestForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlPeriodicJob* test,
                                               int adding) {
    ZOR_HttpPage* page = ZOR_KvlWebSrv::Page(wd);
    page->AddScript("resources/ptest_setup.js", "text/javascript");
    page->SetBodyTags("onload=\"ptestTimeUnitsChanged();\"");
    if (!srv->OpenPage(wd, "Periodic Test")) return 0;
    const char* sid = ZOR_KvlWebSrv::Sid(wd);
    unsigned long tid = L(test->GetJobId());
    // A new test has no id in the list yet, so only the setup form carries a "tid" in its action.
    if (adding) {
        page->AddString("<div style='margin-top: 100px;' class='caption'>Add Periodic Test</div>");
        page->AddString("<form method='POST' action='add_ptest?sid=%s'>", sid);
    } else {
        page->AddString("<div style='margin-top: 100px;' class='caption'>Setup Periodic Test - %s</div>",
                        T::HShortName(test->GetJobName(), 40).c_str());
        page->AddString("<form method='POST' action='setup_ptest?sid=%s&amp;tid=%lu'>", sid, tid);
    }
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='ptest'>");
    // The box's value is the job id, but the parser only asks whether it is a number, so ticked
    // means enabled. The name is read-only on the setup form, and the parser does not read it
    // there.
    page->AddString(
        "<tr><td>Enable Periodic Test:</td><td><input type='checkbox' class='menable' name='tenable' "
        "value='%lu'%s> <input type='text' class='ptest_text' name='ptest_name' maxlength=128 "
        "value='%s'%s></td></tr>",
        tid, test->IsEnabled() ? " checked='checked'" : "", T::H(test->GetJobName()).c_str(),
        adding ? "" : " readonly");
    page->AddString(
        "<tr><td>Execute Test Every:</td><td><input type='text' class='ptest_value' name='ptest_tvalue' "
        "maxlength=4 value='%lu'> ",
        L(test->GetTimeValue()));
    page->AddString(
        "<select name='ptest_tunits' class='ptest_tunits' id='ptest_tunits' "
        "onChange=\"ptestTimeUnitsChanged();\">");
    // Seconds, which only the command port sets, is offered to a test that has it.
    for (uint32_t u = test->GetTimeUnits() == KVL_TIME_SECONDS ? 0 : 1; u < std::size(kUnits); ++u)
        page->AddString("<option value='%lu'%s>%s</option>", L(u), test->GetTimeUnits() == u ? " selected" : "",
                        kUnits[u]);
    page->AddString("</select>");
    page->AddString(
        " <span class='ptest_at'>At: <input type='text' class='ptest_value' id='ptest_tday' "
        "name='ptest_tday' maxlength=5 value='%s'></span>",
        T::H(test->GetTimeOfDay()).c_str());
    page->AddString(" <span class='ptest_on'>On: <select name='ptest_wdays' class='ptest_wdays' id='ptest_wdays'>");
    // A test that is not weekly may have no day: the form shows it so.
    if (!adding && test->GetDayOfWeek() == 0) page->AddString("<option value='0' selected>None</option>");
    for (uint32_t d = 1; d <= 7; ++d)
        page->AddString("<option value='%lu'%s>%s</option>", L(d), test->GetDayOfWeek() == d ? " selected" : "",
                        kDays[d - 1]);
    page->AddString("</select></span></td></tr>");
    page->AddString(
        "<tr><td>Advanced Test Options:</td><td><input type='checkbox' class='ptest_option' "
        "name='always_execute_actions'%s>Always Save Reports and Send Notifications</td></tr>",
        test->GetAlwaysExecuteActions() ? " checked='checked'" : "");
    page->AddString("<tr><td valign=top>Test System Monitors:</td><td><ul class='ptest_monitors'>");
    // A job keeps its monitors by name while the form sends ids: the tick comes from a name
    // lookup, the value from the monitor's id. ParsePeriodicTestForm turns the ids back into
    // names.
    for (auto* it = srv->GetUserConfig()->GetMonitorList()->head; it; it = it->next) {
        ZOR_KvlMonitor* m = it->item;
        page->AddString("<li><input type='checkbox' name='ptest_monitors' value='%lu'%s>%s</li>", L(m->GetId()),
                        test->GetMonitors()->IsFieldExists(m->GetName()) ? " checked='checked'" : "",
                        T::HShortName(m->GetName(), 40).c_str());
    }
    page->AddString("</ul></td></tr>");
    page->AddString("</table>");
    page->AddString("<input type=submit value='Save'>");
    page->AddString("<input type='button' value='Cancel' onClick=\"window.location = 'periodic_tests?sid=%s';\">", sid);
    page->AddString("</form>");
    return srv->EndPage(wd);
}

// Writes into test while it is still checking, so a refused form leaves it half changed. Callers
// therefore pass a scratch job, never the stored one. The result is 1 when the job is complete, or
// 0 once an error box is written. An open change is needed, as the job and monitor lists are read.
int ZOR_KvlWebPtestPages::ParsePeriodicTestForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlPeriodicJob* test,
                                                int adding) {
    ZOR_ConfigObj* form = wd->request->GetPostData();
    // Lets a check report and leave in one statement. The text goes through "%s" because it can
    // contain form input with percent signs.
    auto fail = [&](const std::string& text) {
        srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "%s", text.c_str());
        return 0;
    };
    // Gathers the final monitors in their final order. The job's own list stays intact until this
    // one is complete, since its order is needed on the way.
    ZOR_ConfigObj monitors("Monitors");

    // A value holding a NUL would arrive cut short.
    for (const char* field : {"tenable", "ptest_name", "ptest_tvalue", "ptest_tunits", "ptest_tday", "ptest_wdays",
                              "ptest_monitors", "always_execute_actions"})
        if (wd->request->HasNulInField(field))
            return fail(std::string("Form field ") + field + " must not contain NUL characters.");

    const char* enable = form->GetField("tenable");
    uint32_t number = 0;
    // A browser sends nothing for an unticked box, so a missing field means disabled, and so does
    // a value that is not a number. The number itself is not used.
    test->SetEnabled(enable && WholeNumber(enable, &number) ? 1 : 0);

    std::string message;
    // The name is taken from the form only for a new test; an existing one keeps its name whatever
    // is posted.
    if (adding) {
        const char* name = form->GetField("ptest_name");
        if (!name || !*name) return fail("Periodic test name is missing.");
        if (!ZOR_KvlFieldCheck::Name("Periodic test", name, &message)) return fail(message);
        ZOR_KvlPeriodicJob* other = nullptr;
        if (srv->GetUserConfig()->GetPeriodicJobs()->GetJob(name, &other) && other && other != test)
            return fail("The specified periodic test name is already in use.");
        test->SetJobName(name);
    }

    const char* value = form->GetField("ptest_tvalue");
    uint32_t timeValue = 0;
    // A missing value is passed on as empty text, so it goes through the same check as a badly
    // typed one.
    if (!ZOR_KvlFieldCheck::TimeValueText(value ? value : "", &timeValue, &message)) return fail(message);
    test->SetTimeValue(timeValue);

    const char* units = form->GetField("ptest_tunits");
    if (!units) return fail("Periodic test time units is missing.");
    uint32_t timeUnits = 0;
    if (!ZOR_KvlFieldCheck::TimeUnitsText(units, &timeUnits, &message)) return fail(message);
    test->SetTimeUnits(timeUnits);

    // If the field is missing, the time already in the job stays. An unchanged time skips the
    // separate check, so that an old value does not block the edit before the whole schedule is
    // judged.
    if (const char* day = form->GetField("ptest_tday")) {
        // The time as the form showed it is checked with the whole schedule below.
        if (test->GetTimeOfDay() != std::string(day) && !ZOR_KvlFieldCheck::TimeOfDay(day, &message))
            return fail(message);
        test->SetTimeOfDay(day);
    }
    // No day, as the setup form shows it, stays no day.
    const char* weekday = form->GetField("ptest_wdays");
    // Editing a test with day 0 and posting "0" skips this block and leaves the day at 0. Posting
    // "0" for a new test, or for one that has day 3, goes through DayOfWeekText like other input.
    // A missing field leaves the day alone.
    if (weekday && !(!adding && test->GetDayOfWeek() == 0 && std::string(weekday) == "0")) {
        uint32_t dayOfWeek = 0;
        if (!ZOR_KvlFieldCheck::DayOfWeekText(weekday, &dayOfWeek, &message)) return fail(message);
        test->SetDayOfWeek(dayOfWeek);
    }
    // Unit, value, day and time are judged together, so this has to come after all four have been
    // set.
    if (!ZOR_KvlFieldCheck::Schedule(test->GetTimeUnits(), test->GetTimeValue(), test->GetDayOfWeek(),
                                     test->GetTimeOfDay(), &message))
        return fail(message);

    const char* ids = form->GetField("ptest_monitors");
    if (!ids) return fail("Select at least one system monitor to test.");
    ZOR_ConfigObj ticked("Monitors");
    std::string text = ids, word;
    size_t pos = 0;
    // The ticked ids arrive as one text separated by blanks. "3 7 3" gives three words; the last
    // is a repeat and is not added again, so two monitors are ticked.
    while (ZOR_GetToken(text, &pos, " \t", word)) {
        uint32_t mid = 0;
        ZOR_KvlMonitor* m = nullptr;
        // One bad or unknown id refuses the whole form, so a test is not saved with fewer monitors
        // than were ticked.
        if (!WholeNumber(word, &mid) || !srv->GetUserConfig()->GetMonitorList()->GetMonitor(mid, &m) || !m)
            return fail("Invalid monitor Id - " + word);
        if (!ticked.IsFieldExists(m->GetName()) && !ticked.AddField(m->GetName(), "", 0))
            return fail("Cannot update selected system monitors.");
    }
    // Text made up only of blanks passes the null test above but yields no words.
    if (ticked.GetFieldCount() == 0) return fail("Select at least one system monitor to test.");
    // The job runs its monitors in its own order: those it had stay where
    // they were, the newly ticked follow in the order of the page.
    for (ZOR_ConfigObj* from : {test->GetMonitors(), &ticked})
        for (ZOR_Field* f = from->GetFieldList()->GetHead(); f; f = f->next) {
            const char* name = f->GetName();
            // The first pass takes the job's old monitors that are still ticked, the second adds
            // the rest. A job with C, A and a page ticking A, B, C gives C, A and then B. The test
            // against monitors keeps A and C from being added twice.
            if (!name || !ticked.IsFieldExists(name) || monitors.IsFieldExists(name)) continue;
            if (!monitors.AddField(name, "", 0)) return fail("Cannot update selected system monitors.");
        }

    // The form gives this box no value of its own, and browsers then send "on" for a ticked one.
    const char* always = form->GetField("always_execute_actions");
    test->SetAlwaysExecuteActions(always && std::string(always) == "on" ? 1 : 0);

    // The schedule must give a next run, whether the test is enabled now or later.
    std::unique_ptr<ZOR_KvlPeriodicJob> probe(test->Clone());
    // The trial runs on a clone, so the edited job is not touched by it. The handlers reset the
    // stored job only when it is enabled, so a disabled test with an impossible schedule would
    // otherwise go unnoticed until someone enabled it.
    if (!probe || !probe->Reset()) return fail("Invalid periodic test schedule.");

    // The gathered list replaces the old one only now, after the last use of the old order. A
    // failed copy leaves the list incomplete, which is acceptable in a scratch job.
    test->GetMonitors()->Clear();
    if (!test->GetMonitors()->CopyFields(&monitors)) return fail("Cannot update selected system monitors.");
    // The command port's check of the whole job.
    if (!ZOR_KvlFieldCheck::PeriodicJob(test, &message)) return fail(message);
    return 1;
}

// One temporary job serves both methods: for GET it supplies the form's starting values, for POST
// it receives the parsed form, so nothing is added to the list until the form has passed.
int ZOR_KvlWebPtestPages::AddPtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    std::unique_ptr<ZOR_KvlPeriodicJob> temp(new (std::nothrow) ZOR_KvlPeriodicJob(""));
    // The allocation returns null instead of throwing, and IsValid covers a job that was allocated
    // but not set up properly.
    if (!temp || !temp->IsValid())
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot create periodic test.");
    if (method == ZOR_HTTP_GET) {
        // The temporary job needs no lock, but the form also walks the live monitor list.
        ZOR_ScopedLock lock(srv->UserLock());
        return ShowPeriodicTestForm(srv, wd, temp.get(), 1);
    }
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    if (!ParsePeriodicTestForm(srv, wd, temp.get(), 1)) return 1;
    ZOR_KvlPeriodicJob* test = nullptr;
    // Created before AddJob so that RefusalBox can be given what was reported during the call.
    ZOR_ReportCapture reported(ZOR_LEVEL_DEBUG);
    if (!srv->GetUserConfig()->GetPeriodicJobs()->AddJob(temp->GetJobName(), &test) || !test)
        return srv->RefusalBox(wd, "Cannot create periodic test.", reported);
    // The stored job's id is read before SetContent and put back after it, so the id of the
    // temporary job cannot take its place.
    uint32_t id = test->GetJobId();
    int copied = test->SetContent(temp.get());
    test->SetJobId(id);
    if (!copied) {
        // A failed save is logged and undone by Save; the page reports the update failure.
        (void)change.Save();
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot update periodic test.");
    }
    // Only an enabled test needs its next run now. One saved as disabled is reset when EnablePtest
    // or SetAll enables it.
    if (test->IsEnabled() && !test->Reset()) {
        test->SetEnabled(0);
        return ResetFailed(srv, wd, &change, id);
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// GET shows the stored test under the user lock; POST finds it again under a change, because the
// two are separate requests and the test may be gone in between.
int ZOR_KvlWebPtestPages::SetupPtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET) {
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlPeriodicJob* shown = Find(srv, wd, "test");
        return shown ? ShowPeriodicTestForm(srv, wd, shown, 0) : 1;
    }
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlPeriodicJob* test = Find(srv, wd, "test");
    if (!test) return 1;
    // Read into a copy: a refused form leaves the stored test as it was.
    std::unique_ptr<ZOR_KvlPeriodicJob> edited(test->Clone());
    if (!edited) return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot update periodic test.");
    // The parser has already written the error box, so 1 only ends the request.
    if (!ParsePeriodicTestForm(srv, wd, edited.get(), 0)) return 1;
    uint32_t id = test->GetJobId();
    if (!test->SetContent(edited.get())) {
        // The id is restored on the failure path as well, as the copy may have stopped after
        // replacing it.
        test->SetJobId(id);
        return srv->ErrorBox(wd, ZOR_KvlWebSrv::kBoxMargin, 1, "Cannot update periodic test.");
    }
    test->SetJobId(id);
    // The copied content can carry a new schedule, so an enabled test has to work out its next run
    // again.
    if (test->IsEnabled() && !test->Reset()) {
        test->SetEnabled(0);
        return ResetFailed(srv, wd, &change, id);
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// Also resets a test that was enabled already. If Reset fails, the test ends up disabled even when
// it was enabled before the request, and ResetFailed saves that.
int ZOR_KvlWebPtestPages::EnablePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlPeriodicJob* test = Find(srv, wd, "test");
    if (!test) return 1;
    test->SetEnabled(1);
    if (!test->Reset()) {
        test->SetEnabled(0);
        return ResetFailed(srv, wd, &change, test->GetJobId());
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// Needs no Reset, because the schedule is worked out again when the test is next enabled.
int ZOR_KvlWebPtestPages::DisablePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    ZOR_KvlUserChange change(srv->GetController());
    ZOR_KvlPeriodicJob* test = Find(srv, wd, "test");
    if (!test) return 1;
    test->SetEnabled(0);
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

// Works through the list in order under one change, which is saved once at the end or by
// ResetFailed.
int ZOR_KvlWebPtestPages::SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled) {
    ZOR_KvlUserChange change(srv->GetController());
    for (auto* it = srv->GetUserConfig()->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* test = it->item;
        test->SetEnabled(enabled);
        // The first failure ends the walk. With three tests of which the second fails, the first
        // is enabled and reset, the second is disabled, the third is not touched, and this mixed
        // state is saved.
        if (enabled && !test->Reset()) {
            // The tests after it stay as they were.
            test->SetEnabled(0);
            return ResetFailed(srv, wd, &change, test->GetJobId());
        }
    }
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}

int ZOR_KvlWebPtestPages::EnablePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 1); }

int ZOR_KvlWebPtestPages::DisablePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) { return SetAll(srv, wd, 0); }

// The POST branch finds and deletes under a single change. The GET branch only asks, and needs the
// user lock just long enough to read the id and the name.
int ZOR_KvlWebPtestPages::DeletePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    std::string name;
    uint32_t tid = 0;
    if (method == ZOR_HTTP_POST) {
        ZOR_KvlUserChange change(srv->GetController());
        ZOR_KvlPeriodicJob* test = Find(srv, wd, "job");
        if (!test) return 1;
        // Found just above under this change: the delete cannot miss.
        (void)srv->GetUserConfig()->GetPeriodicJobs()->DeleteJob(test->GetJobId());
        return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
    }
    if (method != ZOR_HTTP_GET) return 1;
    {
        ZOR_ScopedLock lock(srv->UserLock());
        ZOR_KvlPeriodicJob* test = Find(srv, wd, "job");
        if (!test) return 1;
        // Copied out because the job must not be used once the lock is released, and Confirm runs
        // after that.
        tid = test->GetJobId();
        name = test->GetJobName();
    }
    // The name is escaped here, before it becomes part of the message.
    std::string warning = T::HName(name) + " - periodic test will be deleted.";
    return srv->Confirm(wd, "Delete Periodic Test",
                        "delete_ptest?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)) + "&tid=" + std::to_string(tid),
                        warning.c_str(), "Are you sure you want to delete the periodic test?");
}

// A GET changes nothing and only asks; the POST empties the periodic list and leaves the monitors
// in place. Other methods return 1 without an effect.
int ZOR_KvlWebPtestPages::DeletePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd) {
    uint32_t method = wd->request->GetMethod();
    if (method == ZOR_HTTP_GET)
        return srv->Confirm(wd, "Delete All Periodic Tests", "delete_ptests?sid=" + std::string(ZOR_KvlWebSrv::Sid(wd)),
                            "All periodic tests will be deleted.",
                            "Are you sure you want to delete all periodic tests?");
    if (method != ZOR_HTTP_POST) return 1;
    ZOR_KvlUserChange change(srv->GetController());
    srv->GetUserConfig()->GetPeriodicJobs()->ClearAll();
    return ZOR_KvlWebSrv::SavedRedirect(srv, wd, &change, ListTarget(wd));
}
