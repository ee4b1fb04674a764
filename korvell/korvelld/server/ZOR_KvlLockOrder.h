// The order of the server's locks, top to bottom. Take them in this order,
// never the reverse: a thread that holds one takes only locks below it. The
// recursive ones (task manager, user configuration, report manager) may be
// taken again by the thread that holds them.
//
//   1. client 0         ZOR_KvlWebSrv::LockClient0 (web/ZOR_KvlWebSrv.h)
//                       the web console's one task-manager command object:
//                       its HTTP threads post as client 0, one at a time.
//   2. change           ZOR_KvlUserConfigOwner::ChangesLock (engine/ZOR_KvlUserConfigOwner.h)
//                       one change of the user configuration at a time, from
//                       its start until its file is written or it is put back
//                       (ZOR_KvlUserChange, SaveUserConfig). A change
//                       takes the user lock again after its write, to
//                       show what it saved.
//   3. task manager     ZOR_KvlTaskManager::TasksLock (engine/ZOR_KvlTaskManager.h)
//                       the job and task lists, their counts, the jobs and
//                       the tasks' fields. Just under it: a command's exec
//                       lock (engine/ZOR_KvlTaskCmd.h), held while the
//                       manager's thread runs the command's handler.
//   4. user config      ZOR_KvlUserConfigOwner::UserLock, ZOR_KvlTaskOwner::LockUserConfig
//                       the shared user configuration: monitors, periodic
//                       jobs, actions, settings.
//   5. report manager   ZOR_KvlReportManager::LockReports (reportstore/)
//                       the stored reports, their index and cache.
//   6. task report      ZOR_KvlTask::LockReport (engine/ZOR_KvlTask.h)
//                       the task report that the task's worker appends to.
// Below all of them, taken last with nothing inside: the task manager's
// command-list lock, a task's completion-time lock, a process log's lock.
//
// Never hold the task manager's or the user configuration's lock while
// waiting for a queued task-manager command: the manager's thread needs them
// to run it.
//
// The nestings in the code:
//   client 0 -> change -> user config      web DeleteMonitor -> ZOR_KorvellCtrl::DeleteMonitor
//   client 0 -> task manager -> user config  a saved ZOR_KvlUserChange -> DeleteGoneMonitorFiles
//   client 0 -> exec lock                 PostCommand detaching a command on time-out
//   change -> user config                 ZOR_KvlUserChange, WriteUserConfig
//   task manager -> exec lock -> (4, 5, 6)  ExecuteCommand running a handler
//   task manager -> user config           the manager's handlers, scheduler and learn
//                                         completion (UserConfigScope); the monitor
//                                         rows and details of the web console and
//                                         the command agent's monitor status
//   task manager -> user config -> report manager
//                                         a job completed by a failed start
//                                         (DoStartTask, ZOR_KvlPeriodicScheduler::Start -> FinishJob)
//   task manager -> report manager        FinishJob's SaveReport, ForgetJobReport
//   task manager -> (user config ->) task report
//                                         ZOR_KvlJob::MergeTask, task status and
//                                         change counts, the web task report pages
#pragma once
