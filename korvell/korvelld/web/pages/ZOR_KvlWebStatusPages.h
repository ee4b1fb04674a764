// The status pages: the public root page, "status" with its links and
// command buttons, and "monitor" (the report of a monitor's last task).
#pragma once

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebStatusPages {
public:
    static int Root(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Status(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Monitor(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    // Caption, table and toolbar; the public form without a valid session.
    static int AddStatusTable(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, bool withSession);

private:
    static int ShowStatus(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* name, bool withSession);
};
