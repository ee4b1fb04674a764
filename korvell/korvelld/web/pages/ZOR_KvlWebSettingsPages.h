// The settings pages: the settings menu, the server ports, the server login,
// the SMTP and ODBC settings with their connection tests, and the restart of
// the servers. A form is checked whole before anything is stored, each change
// is written to the user configuration file before the answer (a failed
// write takes it back), and no stored password is ever written into a page.
#pragma once
#include "core/ZOR_Types.h"

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebSettingsPages {
public:
    static int Settings(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupPorts(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int TestSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SetupOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int TestOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int RestartServer(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    static constexpr uint32_t kSmtpConnectSeconds = 15;
    static constexpr uint32_t kSmtpTotalSeconds = 40;
    static constexpr uint32_t kOdbcErrorSize = 4096;
    // Longest text a setting keeps.
    static constexpr size_t kMaxText = 255;

private:
    static int ShowPortsForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int StorePorts(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ShowLoginForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int StoreLogin(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ShowSmtpForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int StoreSmtp(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int ShowOdbcForm(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int StoreOdbc(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    // The offer to test what was just stored: Yes posts to test, No goes back.
    static int TestOffer(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, const char* name, const char* test,
                         const char* updated, const char* question);
    // The Close button of the test pages, back to the settings menu.
    static int CloseToSettings(tagZOR_HTTP_WEB_DATA* wd);
    static int Saved(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
};
