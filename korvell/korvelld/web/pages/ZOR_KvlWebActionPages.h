// The action pages: the list "setup_actions", the action form of
// "add_action" and "setup_action", enabling, disabling and deleting one or
// all actions. A form is read whole into a copy and stored only when all of
// it is valid; every change is written to the user configuration file before
// the answer.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlAction;
class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebActionPages {
public:
    static int SetupActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int AddAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnableAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisableAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int EnableActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DisableActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteAction(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int DeleteActions(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    // The whole form page of one action (isNew: the "add_action" form).
    static int AddActionForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlAction* action, int isNew);
    // Reads the POST form into the action; 0 after writing an error box (the
    // action may then be partly changed: callers parse into a copy).
    static int ParseActionForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlAction* action);

private:
    static int SetOne(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled);
    static int SetAll(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, int enabled);
};
