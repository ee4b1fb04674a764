// The periodic test pages: the list "periodic_tests", the add and setup
// forms with the schedule of each kind, enabling, disabling and deleting one
// or all tests. A form is read whole into a copy and checked before the
// stored test changes; every change is written to the user configuration
// file before the answer.
#pragma once
#include <string>
#include "core/ZOR_ThreadSafety.h"
#include "core/ZOR_Types.h"
#include "web/ZOR_KvlWebSrv.h"

class ZOR_KvlPeriodicJob;
class ZOR_KvlUserChange;
class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebPtestPages {
public:
    static int PeriodicTests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int AddPtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupPtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnablePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisablePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnablePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisablePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeletePtest(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeletePtests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

private:
    // The form page of the test (user-configuration lock held).
    static int ShowPeriodicTestForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlPeriodicJob* test, int adding)
        ZOR_REQUIRES(srv->UserLock());
    // Reads the posted form into test and checks it whole (lock held); 0
    // after the error box. The name is read only when adding: a test keeps
    // the name it was added under.
    static int ParsePeriodicTestForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlPeriodicJob* test, int adding)
        ZOR_REQUIRES(srv->UserLock());
    // The test "tid" (lock held); nullptr after the error box when "tid" is
    // absent or names no test.
    static ZOR_KvlPeriodicJob* Find(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* kind)
        ZOR_REQUIRES(srv->UserLock());
    static int SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled);
    static std::string ListTarget(tagZOR_HTTP_WEB_DATA* wd);
    // The configuration saved, then the error box "Cannot reset periodic test ID - <id>".
    static int ResetFailed(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlUserChange* change, uint32_t id);
};
