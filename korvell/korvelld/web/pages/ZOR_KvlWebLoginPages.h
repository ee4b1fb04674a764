// The login page: the form, the check of the server login, the new session
// id; and the end of a session (the header's Logout link).
#pragma once

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebLoginPages {
public:
    static int Login(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

private:
    static int ShowForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int CheckLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
};
