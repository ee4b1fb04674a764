// The periodic-job commands: count, info, setup, monitors, get, set, add, enable, disable and delete one or all.
#include <memory>
#include <string>
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "engine/ZOR_KvlUserChange.h"
#include "model/ZOR_KvlConfigUser.h"
#include "model/ZOR_KvlPeriodicJob.h"
#include "model/ZOR_KvlPeriodicJobs.h"
#include "server/ZOR_KorvellAgent.h"
#include "server/ZOR_KorvellCtrl.h"
#include "text/ZOR_ShownName.h"

// Carries out the periodic-job commands on the job list kept in m_userConfig. Queries hold
// UserLock while they read. Edits open a ZOR_KvlUserChange before they look anything up and end in
// its Save, whose result becomes the reply. Most commands find their job through FindPeriodicJob,
// which takes a null name as "" and gives null for an unknown one. The pointer it returns is the
// stored job itself, so it may be used only while the caller's lock or change object is in scope.
ZOR_KvlPeriodicJob* ZOR_KorvellAgent::FindPeriodicJob(const char* jobName) {
    ZOR_KvlPeriodicJob* job = nullptr;
    if (!m_userConfig->GetPeriodicJobs()->GetJob(jobName ? jobName : "", &job)) return nullptr;
    return job;
}

// The count is a snapshot. A job deleted after the lock is released makes it too high, so a client
// that walks the indexes from 0 to count - 1 can still have its last call refused by
// GetPeriodicJobInfo.
int ZOR_KorvellAgent::GetPeriodicJobCount(uint32_t* count) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    *count = m_userConfig->GetPeriodicJobs()->Count();
    return 1;
}

// The index is a position in the list and not a job id. Positions move when an earlier job is
// deleted, so a client that wants to keep hold of a job should note the id or name given here.
int ZOR_KorvellAgent::GetPeriodicJobInfo(uint32_t index, char* jobName, uint32_t* jobId, uint32_t* monitorCount,
                                         char* statusString) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlPeriodicJobs* jobs = m_userConfig->GetPeriodicJobs();
    // This must stay ahead of FindByPos, whose result is dereferenced without a test. With three
    // jobs, indexes 0 to 2 pass and 3 is refused; an empty list refuses every index.
    if (index >= jobs->Count()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobInfo: invalid periodic job index - %ld",
                   AsLong(index));
        return 0;
    }
    ZOR_KvlPeriodicJob* job = jobs->FindByPos(index)->item;
    // The text is built in a zeroed local buffer, so that the client gets an empty string, and not
    // stray bytes, if nothing is written to it.
    char status[kTextSize] = {};
    // A schedule without a next start reads "NA"; the reply still goes.
    job->BuildStatusString(status, sizeof status);
    CopyText(jobName, job->GetJobName());
    *jobId = job->GetJobId();
    *monitorCount = job->GetMonitors()->GetFieldCount();
    CopyText(statusString, status);
    return 1;
}

// Only timeOfDay is given a value before the lookup, so a refused call returns an empty time text.
// The three numbers are written on success alone and mean nothing when the result is 0.
int ZOR_KorvellAgent::GetPeriodicJobSetup(const char* jobName, uint32_t* timeUnits, uint32_t* timeValue,
                                          uint32_t* dayOfWeek, char* timeOfDay) {
    CopyText(timeOfDay, "");
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid periodic job name - %s", ZOR_ShownName(jobName).c_str());
        return 0;
    }
    *timeUnits = job->GetTimeUnits();
    *timeValue = job->GetTimeValue();
    *dayOfWeek = job->GetDayOfWeek();
    CopyText(timeOfDay, job->GetTimeOfDay());
    return 1;
}

// An unknown job is an answer here and not an error: the call returns 1 with status 0 and enabled
// 0, and reports nothing. A job that exists but is disabled gives status 1 and enabled 0.
int ZOR_KorvellAgent::IsPeriodicJobExists(const char* jobName, uint32_t* status, uint32_t* enabled) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    *status = job ? 1 : 0;
    *enabled = job ? static_cast<uint32_t>(job->IsEnabled() ? 1 : 0) : 0;
    return 1;
}

// The job's own monitors object stays inside the configuration. The client gets a duplicate, which
// it owns and can go on reading after UserLock is released.
int ZOR_KorvellAgent::GetPeriodicJobMonitors(const char* jobName, ZOR_ConfigObj** monitorsObj) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobMonitors: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> copy(job->GetMonitors()->Duplicate());
    if (!copy) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobMonitors: Cannot copy monitors object");
        return 0;
    }
    *monitorsObj = copy.release();
    return 1;
}

// Writes the job into a new "Job" object, the same form that SetPeriodicJobObj reads back. The
// unique_ptr frees the object on a failed return, and *jobObj is set only once serializing has
// succeeded, when ownership passes to the caller.
int ZOR_KorvellAgent::GetPeriodicJobObj(const char* jobName, ZOR_ConfigObj** jobObj) {
    ZOR_ScopedLock lock(m_controller->UserLock());
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: periodic job does not exist - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_ConfigObj> obj(NewObject("Job"));
    if (!obj) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: cannot create periodic job config object");
        return 0;
    }
    if (!job->Serialize(obj.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::GetPeriodicJobObj: cannot serialize periodic job");
        return 0;
    }
    *jobObj = obj.release();
    return 1;
}

// Replaces the content of an existing job in stages: clone it, read the client's object into the
// clone, put back what the client may not change, check the result, and only then copy it into the
// stored job. A return of 0 at any stage before SetContent leaves the stored job untouched.
int ZOR_KorvellAgent::SetPeriodicJobObj(const char* jobName, ZOR_ConfigObj* jobObj) {
    Log("Set periodic job - %s", ZOR_ShownName(jobName).c_str());
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    // Read into a copy first, so that a refused object leaves the job as it was.
    std::unique_ptr<ZOR_KvlPeriodicJob> edited(job->Clone());
    // The order of the tests matters: a failed clone or a null object from the client ends the
    // test before Deserialize is called.
    if (!edited || !jobObj || !edited->Deserialize(jobObj)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: cannot deserialize periodic job");
        return 0;
    }
    // Whatever id and name the client's object carried are overwritten here, so this command can
    // neither rename a job nor give it another job's id. It has to come after Deserialize, which
    // could otherwise bring them back, and before the checks, so that they see the final values.
    edited->SetJobId(job->GetJobId());
    edited->SetJobName(jobName);
    std::string message;
    // The job's own fields are checked first, and its monitors only if those pass, so message
    // holds the reason from the check that failed. The monitor check also gets the current monitor
    // list and the job as stored.
    if (!ZOR_KvlFieldCheck::PeriodicJob(edited.get(), &message) ||
        !ZOR_KvlFieldCheck::JobMonitors(edited.get(), m_userConfig->GetMonitorList(), job, &message))
        return Refused("SetPeriodicJobObj", message);
    // Whether it runs and when it starts next are the server's own.
    if (!edited->KeepRunState(job)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: cannot reset periodic job - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    // This is the first step that touches the stored job. It is filled in place and not swapped
    // for the clone, so its entry in the list stays the same object.
    if (!job->SetContent(edited.get())) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetPeriodicJobObj: cannot deserialize periodic job");
        return 0;
    }
    return change.Save(1);
}

// Creates a job from a name alone; the schedule and the monitors come through later calls such as
// SetupPeriodicJob and PeriodicJobAddMonitor. The name is checked before the change is opened, so
// a refused name never gets as far as the configuration. The id is written to *jobId before the
// save, so only a return of 1 confirms it.
int ZOR_KorvellAgent::AddPeriodicJob(const char* jobName, uint32_t* jobId) {
    Log("Add periodic job - %s", ZOR_ShownName(jobName).c_str());
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Periodic job", jobName ? jobName : "", &message))
        return Refused("AddPeriodicJob", message);
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = nullptr;
    // Both the result and the pointer are tested because the new job's id is read through the
    // pointer right after.
    if (!m_userConfig->GetPeriodicJobs()->AddJob(jobName, &job) || !job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::AddPeriodicJob: cannot add periodic job");
        return 0;
    }
    *jobId = job->GetJobId();
    return change.Save(1);
}

// Sets the schedule as a whole: all four values are replaced on each call, so a client that wants
// to change one must send the other three again, for instance as read with GetPeriodicJobSetup.
int ZOR_KorvellAgent::SetupPeriodicJob(const char* jobName, uint32_t timeUnits, uint32_t timeValue, uint32_t dayOfWeek,
                                       const char* timeOfDay) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupPeriodicJob: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Setup periodic job: %s, TU:%lu, TV:%lu, DOW:%lu, TOD:%s", ZOR_ShownName(jobName).c_str(), AsULong(timeUnits),
        AsULong(timeValue), AsULong(dayOfWeek), timeOfDay);
    // A refused schedule leaves the job as it was.
    std::string message;
    // The four values are checked together before any setter runs, so a bad one cannot leave the
    // job with half of a new schedule.
    if (!ZOR_KvlFieldCheck::Schedule(timeUnits, timeValue, dayOfWeek, timeOfDay ? timeOfDay : "", &message))
        return Refused("SetupPeriodicJob", message);
    job->SetTimeUnits(timeUnits);
    job->SetTimeValue(timeValue);
    job->SetDayOfWeek(dayOfWeek);
    job->SetTimeOfDay(timeOfDay);
    // Reset has to follow the setters so that it works from the new schedule. When it fails the
    // new values are already in the job, so the command ends through Save with 0 and not with a
    // plain return.
    if (!job->Reset()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::SetupPeriodicJob: cannot reset periodic job - %s",
                   ZOR_ShownName(jobName).c_str());
        return change.Save(0);
    }
    return change.Save(1);
}

// A job refers to its monitors by name. The name must pass the field check and must also be in the
// configuration's monitor list before it is added, so a job cannot be given a monitor that was
// never defined.
int ZOR_KorvellAgent::PeriodicJobAddMonitor(const char* jobName, const char* monitorName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobAddMonitor: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Add monitor '%s' to periodic job - %s", ZOR_ShownName(monitorName).c_str(), ZOR_ShownName(jobName).c_str());
    std::string message;
    if (!ZOR_KvlFieldCheck::Name("Monitor", monitorName ? monitorName : "", &message))
        return Refused("PeriodicJobAddMonitor", message);
    if (!m_userConfig->GetMonitorList()->IsMonitorExists(monitorName))
        return Refused("PeriodicJobAddMonitor", std::string(monitorName) + " - monitor does not exist.");
    if (!job->AddMonitor(monitorName)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobAddMonitor: cannot add monitor - %s",
                   ZOR_ShownName(monitorName).c_str());
        return 0;
    }
    return change.Save(1);
}

// Removing a monitor the job does not have counts as success: nothing is deleted, and the change
// is saved and returns 1. The monitor list is not consulted, so a name that is no longer defined
// there can still be taken out of the job.
int ZOR_KorvellAgent::PeriodicJobDeleteMonitor(const char* jobName, const char* monitorName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobDeleteMonitor: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Delete monitor '%s' from periodic job - %s", ZOR_ShownName(monitorName).c_str(),
        ZOR_ShownName(jobName).c_str());
    ZOR_ConfigObj* monitors = job->GetMonitors();
    if (monitors->IsFieldExists(monitorName)) monitors->DeleteField(monitorName);
    return change.Save(1);
}

// The result of ClearAll is handed to Save instead of being tested here, so a failure to clear
// also ends through the change object.
int ZOR_KorvellAgent::PeriodicJobDeleteAllMonitors(const char* jobName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::PeriodicJobDeleteAllMonitors: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Delete all monitors from periodic job - %s", ZOR_ShownName(jobName).c_str());
    return change.Save(job->ClearAll());
}

// Enabling also resets the job, in that order, so Reset sees a job that is already enabled. If it
// fails, the flag has been set all the same, which is why that path ends in Save with 0.
int ZOR_KorvellAgent::EnablePeriodicJob(const char* jobName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnablePeriodicJob: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Enable periodic job - %s", ZOR_ShownName(jobName).c_str());
    job->SetEnabled(1);
    if (!job->Reset()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnablePeriodicJob: cannot reset periodic job - %s",
                   ZOR_ShownName(jobName).c_str());
        return change.Save(0);
    }
    return change.Save(1);
}

// Only the flag changes. The schedule and monitors stay as they are, and no Reset is needed
// because EnablePeriodicJob does one when the job is switched on again.
int ZOR_KorvellAgent::DisablePeriodicJob(const char* jobName) {
    ZOR_KvlUserChange change(m_controller);
    ZOR_KvlPeriodicJob* job = FindPeriodicJob(jobName);
    if (!job) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::DisablePeriodicJob: invalid periodic job name - %s",
                   ZOR_ShownName(jobName).c_str());
        return 0;
    }
    Log("Disable periodic job - %s", ZOR_ShownName(jobName).c_str());
    job->SetEnabled(0);
    return change.Save(1);
}

// Stops at the first job that cannot be reset. With jobs A, B and C and a failure at B, A is
// enabled and reset, B is marked enabled, C is left as it was, and the call ends in Save with 0.
// An empty list skips the loop and is saved as a success.
int ZOR_KorvellAgent::EnableAllPeriodicJobs() {
    Log("Enable all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetPeriodicJobs()->head; it; it = it->next) {
        ZOR_KvlPeriodicJob* job = it->item;
        job->SetEnabled(1);
        if (!job->Reset()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KorvellAgent::EnableAllPeriodicJobs: cannot reset periodic job - %s",
                       ZOR_ShownName(job->GetJobName()).c_str());
            return change.Save(0);
        }
    }
    return change.Save(1);
}

// Unlike enabling, this has no step that can stop the loop, so the flag is cleared on every job in
// the list before the single save.
int ZOR_KorvellAgent::DisableAllPeriodicJobs() {
    Log("Disable all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    for (auto* it = m_userConfig->GetPeriodicJobs()->head; it; it = it->next) it->item->SetEnabled(0);
    return change.Save(1);
}

// There is no lookup through FindPeriodicJob here: the list searches for the name itself, and its
// result goes through Save to become the reply.
int ZOR_KorvellAgent::DeletePeriodicJob(const char* jobName) {
    Log("Delete periodic job - %s", ZOR_ShownName(jobName).c_str());
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->GetPeriodicJobs()->DeleteJob(jobName));
}

// Empties the job list only. Monitors are kept in a list of their own, so the ones these jobs
// named remain defined.
int ZOR_KorvellAgent::DeleteAllPeriodicJobs() {
    Log("Delete all periodic jobs");
    ZOR_KvlUserChange change(m_controller);
    return change.Save(m_userConfig->GetPeriodicJobs()->ClearAll());
}
