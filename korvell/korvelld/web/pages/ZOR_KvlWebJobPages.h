// The job pages: start verify or learn tasks for chosen monitors, reset to
// the default monitors and learn them, follow one job or all jobs, and
// cancel every task. Tasks are posted as client 0 under the client-0 lock.
#pragma once
#include <utility>
#include <vector>
#include "core/ZOR_Types.h"

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebJobPages {
public:
    static int Verify(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Update(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Init(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Job(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Jobs(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int StopAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    // What "verify" and "update" differ in.
    struct RunKind;

private:
    using MonitorRef = std::pair<uint32_t, uint32_t>;  // id, type

    static int ShowSelection(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const RunKind& kind);
    static int StartSelected(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const RunKind& kind);
    // Creates the job and starts one task per monitor; 0 after an error box.
    static int RunJob(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const std::vector<MonitorRef>& monitors,
                      const char* title, const char* operation, uint32_t mode, const char* jobError,
                      const char* taskError);
    static int ResetToDefaults(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, std::vector<MonitorRef>* monitors);
};
