/*
 * Keeps jobs as raw pointers in list nodes, so the methods here delete the jobs themselves besides
 * dropping the nodes. Jobs enter through AddJob or Deserialize, and both hold the new job in a
 * unique_ptr until a node has taken it. Lookups by id go through the node, while lookups by name
 * read the job's own name. The counter m_ids ties these paths together: AddJob takes ids from it,
 * Deserialize reports loaded ids to it, and ClearAll resets it.
 */
#include "model/ZOR_KvlPeriodicJobs.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "core/ZOR_Report.h"
#include "text/ZOR_ShownName.h"

ZOR_KvlPeriodicJobs::~ZOR_KvlPeriodicJobs() {
    // Only the jobs are deleted in the loop; the nodes must last until Clear, because the loop
    // still reads it->next.
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
}

ZOR_KvlPeriodicJobs::Item* ZOR_KvlPeriodicJobs::FindByName(const char* name) const {
    if (!name) return nullptr;
    for (Item* it = head; it; it = it->next)
        if (strcmp(it->item->GetJobName(), name) == 0) return it;
    return nullptr;
}

int ZOR_KvlPeriodicJobs::AddJob(const char* name, ZOR_KvlPeriodicJob** job) {
    // FindByName finds nothing for null, so a null name is looked up as the empty name.
    if (FindByName(name ? name : "")) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::AddJob: duplicate periodic job name - %s",
                   ZOR_ShownName(name).c_str());
        return 0;
    }
    std::unique_ptr<ZOR_KvlPeriodicJob> created(new (std::nothrow) ZOR_KvlPeriodicJob(name));
    if (!created || !created->IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create job object");
        return 0;
    }
    // The id is taken only after the name check and the construction, so a refused duplicate uses
    // up none.
    uint32_t id = ZOR_INVALID_ID;
    if (!m_ids.Take(&id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "No periodic job ID is left: every ID up to %" PRIu32 " was given.",
                   ZOR_INVALID_ID - 1);
        return 0;
    }
    if (!AddItemToTail(created.get(), id)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create job object");
        return 0;
    }
    // The append made the new node the tail, so the key belongs there. FindByName does not read
    // this key.
    tail->key = created->GetJobName();
    tail->hasKey = true;
    // The id is held twice, on the node and in the job, whose copy Serialize and
    // GetMonitorPeriodicJobs use; the two must agree.
    created->SetJobId(id);
    if (job) *job = created.get();
    created.release();
    return 1;
}

int ZOR_KvlPeriodicJobs::GetJob(uint32_t id, ZOR_KvlPeriodicJob** job) {
    Item* it = FindById(id);
    if (!it) return 0;
    if (job) *job = it->item;
    return 1;
}

int ZOR_KvlPeriodicJobs::GetJob(const char* name, ZOR_KvlPeriodicJob** job) {
    Item* it = FindByName(name);
    if (!it) return 0;
    if (job) *job = it->item;
    return 1;
}

int ZOR_KvlPeriodicJobs::RemoveJobItem(Item* item) {
    // The job pointer is read first, because the node must not be used after RemoveItem.
    ZOR_KvlPeriodicJob* job = item->item;
    RemoveItem(item);
    delete job;
    return 1;
}

int ZOR_KvlPeriodicJobs::DeleteJob(const char* name) {
    Item* it = FindByName(name);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::DeleteJob: Invalid periodic job name - %s",
                   ZOR_ShownName(name).c_str());
        return 0;
    }
    return RemoveJobItem(it);
}

int ZOR_KvlPeriodicJobs::DeleteJob(uint32_t id) {
    Item* it = FindById(id);
    if (!it) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::DeleteJob: Invalid periodic job ID - %" PRIu32, id);
        return 0;
    }
    return RemoveJobItem(it);
}

int ZOR_KvlPeriodicJobs::ClearAll() {
    for (Item* it = head; it; it = it->next) delete it->item;
    Clear();
    m_ids.Reset();
    return 1;
}

uint32_t ZOR_KvlPeriodicJobs::ClearRunning() {
    uint32_t cleared = 0;
    for (Item* it = head; it; it = it->next) {
        if (!it->item->IsRunning()) continue;
        ZOR_REPORT(ZOR_LEVEL_INFO, "Periodic job %s was left running; no job holds it now",
                   ZOR_ShownName(it->item->GetJobName()).c_str());
        // Only the flag changes; the start time and the schedule stay as they were.
        it->item->SetRunning(0);
        ++cleared;
    }
    return cleared;
}

int ZOR_KvlPeriodicJobs::Serialize(ZOR_ConfigObj* obj) {
    if (!obj) return 0;
    for (Item* it = head; it; it = it->next) {
        // The largest id, 4294967295, has 10 digits, so 16 bytes hold it with its terminator.
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, it->item->GetJobId());
        ZOR_ConfigObj* child = obj->AddConfigObj(name);
        if (!child) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::Serialize: unable to create Job object");
            return 0;
        }
        if (!it->item->Serialize(child)) return 0;
    }
    return 1;
}

// The old jobs go before obj is looked at, so a null obj still empties the list. A failure midway
// returns 0 and leaves the jobs read up to then in place. Ids are not compared with each other
// here; SeparateSharedIds does that afterwards.
int ZOR_KvlPeriodicJobs::Deserialize(ZOR_ConfigObj* obj) {
    ClearAll();
    if (!obj) return 0;
    for (ZOR_Field* field = obj->GetFieldList()->GetHead(); field; field = field->next) {
        if (field->GetKind() != ZOR_FIELD_OBJECT) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::Deserialize: invalid Job object - %s",
                       ZOR_ShownName(field->GetName()).c_str());
            return 0;
        }
        std::unique_ptr<ZOR_KvlPeriodicJob> job(new (std::nothrow) ZOR_KvlPeriodicJob(nullptr));
        if (!job || !job->IsValid()) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_KvlPeriodicJobs::Deserialize: cannot create Job object");
            return 0;
        }
        if (!job->Deserialize(static_cast<ZOR_ConfigObj*>(field))) return 0;
        // The id comes from the job's own fields, not from the name of the child object.
        uint32_t id = job->GetJobId();
        if (!AddItemToTail(job.get(), id)) return 0;
        tail->key = job->GetJobName();
        tail->hasKey = true;
        job.release();
        m_ids.Hold(id);
    }
    return 1;
}

// Counts enabled jobs only: three jobs with one enabled give "1 Periodic Job", and a list of
// disabled jobs gives "No Periodic Jobs". The text and the count are each optional.
int ZOR_KvlPeriodicJobs::BuildStatusString(uint32_t* enabledCount, char* buf, uint32_t size) {
    uint32_t enabled = 0;
    for (Item* it = head; it; it = it->next)
        if (it->item->IsEnabled()) ++enabled;
    if (buf && size) {
        if (enabled == 0) snprintf(buf, size, "No Periodic Jobs");
        else snprintf(buf, size, "%" PRIu32 " Periodic Job%s", enabled, enabled == 1 ? "" : "s");
    }
    if (enabledCount) *enabledCount = enabled;
    return 1;
}

// A missing argument counts as success with nothing added. If an append fails, the ids added
// before it stay in jobs.
int ZOR_KvlPeriodicJobs::GetMonitorPeriodicJobs(const char* monitorName, ZOR_List<uint32_t>* jobs) {
    if (!monitorName || !jobs) return 1;
    for (Item* it = head; it; it = it->next)
        if (it->item->GetMonitors()->IsFieldExists(monitorName) && !jobs->AddItemToTail(it->item->GetJobId())) return 0;
    return 1;
}

void ZOR_KvlPeriodicJobs::RemoveMonitor(const char* monitorName) {
    if (!monitorName) return;
    for (Item* it = head; it; it = it->next)
        while (it->item->GetMonitors()->IsFieldExists(monitorName)) it->item->GetMonitors()->DeleteField(monitorName);
}

// Jobs that do not list oldName are skipped, so none gains newName by accident. The old entries go
// before newName is tested: equal names end as one entry, and a job listing both ends with newName
// once.
void ZOR_KvlPeriodicJobs::RenameMonitor(const char* oldName, const char* newName) {
    if (!oldName || !newName) return;
    for (Item* it = head; it; it = it->next) {
        ZOR_ConfigObj* names = it->item->GetMonitors();
        if (!names->IsFieldExists(oldName)) continue;
        while (names->IsFieldExists(oldName)) names->DeleteField(oldName);
        if (!names->IsFieldExists(newName)) names->AddField(newName, "");
    }
}

void ZOR_KvlPeriodicJobs::KeepIdsOf(const ZOR_KvlPeriodicJobs& stored) {
    // SetId lets the shared id code write a changed id into the job's own copy.
    ZOR_KvlIdCounter::KeepIdsOf(this, &m_ids, stored, stored.m_ids, &SetId);
}

uint32_t ZOR_KvlPeriodicJobs::SeparateSharedIds() { return ZOR_KvlIdCounter::SeparateSharedIds(this, &m_ids, &SetId); }
