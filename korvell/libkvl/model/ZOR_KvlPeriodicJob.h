// A schedule over a set of monitors: every so many seconds, minutes or hours,
// or every so many days or weeks at a time of day. Times are absolute seconds
// of the real local calendar (time_t), so month lengths and daylight-saving
// changes come out right.
#pragma once
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_DateTime.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "product/ZOR_KvlTypes.h"

class ZOR_KvlPeriodicJob : public ZOR_Object {
public:
    explicit ZOR_KvlPeriodicJob(const char* name);
    ZOR_KvlPeriodicJob(const ZOR_KvlPeriodicJob&) = delete;
    ZOR_KvlPeriodicJob& operator=(const ZOR_KvlPeriodicJob&) = delete;

    int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    int IsRunning() const { return m_running; }
    void SetRunning(int running) { m_running = running; }
    int GetStartNow() const { return m_startNow; }
    void SetStartNow(int startNow) { m_startNow = startNow; }
    int GetAlwaysExecuteActions() const { return m_alwaysExecuteActions; }
    void SetAlwaysExecuteActions(int always) { m_alwaysExecuteActions = always; }
    uint32_t GetJobId() const { return m_jobId; }
    void SetJobId(uint32_t id) { m_jobId = id; }
    uint32_t GetTimeUnits() const { return m_timeUnits; }
    void SetTimeUnits(uint32_t units) { m_timeUnits = units; }
    uint32_t GetTimeValue() const { return m_timeValue; }
    void SetTimeValue(uint32_t value) { m_timeValue = value; }
    uint32_t GetDayOfWeek() const { return m_dayOfWeek; }
    void SetDayOfWeek(uint32_t day) { m_dayOfWeek = day; }
    const char* GetJobName() const { return m_jobName.c_str(); }
    void SetJobName(const char* name);
    const char* GetTimeOfDay() const { return m_timeOfDay.c_str(); }
    void SetTimeOfDay(const char* text);
    uint64_t GetAbsStartTime() const { return m_absStartTime; }
    void SetAbsStartTime(uint64_t t) { m_absStartTime = t; }
    // One field per monitor name; the job keeps ownership.
    ZOR_ConfigObj* GetMonitors() { return &m_monitors; }

    int AddMonitor(const char* name);
    int ClearAll();
    ZOR_KvlPeriodicJob* Clone();
    int SetContent(ZOR_KvlPeriodicJob* src);
    int Serialize(ZOR_ConfigObj* obj);
    int Deserialize(ZOR_ConfigObj* obj);

    // Absolute seconds of a local date and time, of a date at 00:00:00, and
    // the seconds of a time of day.
    static uint64_t CalcAbsTime(tagZOR_DATE* date, tagZOR_TIME* time);
    static uint64_t CalcAbsTime(tagZOR_DATE* date);
    static uint64_t CalcAbsTime(tagZOR_TIME* time);

    // Sets AbsStartTime to the next run from now.
    int Reset();
    // The fields the server keeps itself, for a job read from a client: the
    // Running flag and the start time of the stored job (none: a new job, not
    // running). A changed schedule or Enabled flag starts from now instead.
    int KeepRunState(const ZOR_KvlPeriodicJob* stored);
    int CalcTimeLeft(uint64_t* seconds);
    int IsReady();
    // "Disabled", "Running Now" or the time to the next run; the job stays as
    // it is. A schedule whose time passed shows the time to the start its
    // reset gives, "NA" (0) when none can be computed.
    int BuildStatusString(char* buf, uint32_t size) const;
    // 1 when the start time passed beyond the due window of an enabled job
    // that does not run: CalcTimeLeft resets it (or disables it).
    int IsExpired() const;

protected:
    static int FormatAbsTime(uint64_t seconds, char* buf, uint32_t size);

private:
    int ParseTimeOfDay(long* hours, long* minutes) const;
    int ResetDaily(time_t now, const tagZOR_DATE_TIME& dt);
    int ResetWeekly(time_t now, const tagZOR_DATE_TIME& dt);
    int SetLocalStart(const tagZOR_DATE& date, int64_t dayOffset, long hours, long minutes);
    // 1 with the seconds left when the start time is ahead or at most a minute past.
    int TimeLeftNow(uint64_t* seconds) const;

    static constexpr size_t kMaxText = 255;

    int m_enabled = 0;
    int m_running = 0;
    int m_startNow = 0;
    uint32_t m_jobId = 0;
    std::string m_jobName;
    uint32_t m_timeUnits = KVL_TIME_HOURS;
    uint32_t m_timeValue = 24;
    uint32_t m_dayOfWeek = 0;
    std::string m_timeOfDay = "12:00";
    uint64_t m_absStartTime = 0;
    ZOR_ConfigObj m_monitors{"Monitors"};
    int m_alwaysExecuteActions = 0;
};
