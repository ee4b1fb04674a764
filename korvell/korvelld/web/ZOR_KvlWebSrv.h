// The web console: an HTTP server whose command table maps a path to its page
// handler. The dispatcher checks the session of the commands that need one;
// static files come from the web folder and report files (with a session)
// from the reports folder (ZOR_KvlWebFiles). Handlers live in one class per page group
// (ZOR_KvlWeb*Pages) and build their answers with the helpers below.
//
// A new page: a static handler int Xxx(ZOR_KvlWebSrv*, tagZOR_HTTP_WEB_DATA*)
// in the class of its page group, and a row of its path, kSession (kPublic
// when it answers without a session) and handler in the command table of
// web/ZOR_KvlWebSrv.cpp (a path not in the table answers 404). Handlers
// open their page with OpenPage (header included), end it with EndPage,
// answer boxes with ErrorBox/InfoBox, confirmations with Confirm, and on POST
// act and answer with Page(wd)->RedirectTo alone (a change of the user
// configuration with SavedRedirect). Every outside text is escaped
// (ZOR_KvlWebText::H for HTML, X for XML); box texts are plain.
//
// Locks: the client-0 lock (LockClient0, held while one task-manager command
// is posted) comes first in the server's lock order (server/ZOR_KvlLockOrder.h).
#pragma once
#include <mutex>
#include <span>
#include <string>
#include <vector>
#include "core/ZOR_Types.h"
#include "http/ZOR_HttpHostNames.h"
#include "http/ZOR_HttpServer.h"
#include "protocol/ZOR_KvlLoginThrottle.h"
#include "web/ZOR_KvlWebCommand.h"
#include "web/ZOR_KvlWebController.h"
#include "web/ZOR_KvlWebFiles.h"

class ZOR_IxoConfig;
class ZOR_KvlConfigUser;
class ZOR_KvlMonitor;
class ZOR_KvlReportManager;
class ZOR_KvlTaskManager;
class ZOR_KvlUserChange;
class ZOR_ReportCapture;
class ZOR_HttpPage;

// The web console's client id at the task manager.
constexpr uint32_t KVL_WEB_CLIENT_ID = 0;

class ZOR_KvlWebSrv : public ZOR_HttpServer {
public:
    static constexpr uint32_t kMaxUrl = 256;
    static constexpr uint32_t kBoxMargin = 200;
    static constexpr uint32_t kListBoxMargin = 20;

    explicit ZOR_KvlWebSrv(ZOR_KvlWebController* controller);
    ~ZOR_KvlWebSrv() override;

    // The framework's bounds with the settings KORVELL_HTTP_MAX_BODY (bytes
    // of a request body), KORVELL_HTTP_MAX_AGENTS (requests answered at
    // once), KORVELL_HTTP_MAX_CONNECTIONS (connections held open) and
    // KORVELL_HTTP_MAX_PER_ADDRESS (connections held open from one address).
    static tagZOR_HTTP_LIMITS LimitsFromEnvironment();

    int RegisterCommands();
    int AddCommand(const char* path, ZOR_KvlWebHandler handler, uint32_t needsSession);
    int ClearCommands();
    // The rows RegisterCommands adds.
    static std::span<const tagKVL_WEB_COMMAND> CommandTable();

    int HandleHttpRequest(ZOR_HttpRequest* request, ZOR_HttpResource* resource) override;
    // The box that says a form is larger than KORVELL_HTTP_MAX_BODY lets in.
    int TooLargePage(ZOR_HttpRequest* request, ZOR_HttpResource* resource) override;
    // An address literal, "localhost", the machine's names or the configured web server name.
    int AcceptsHost(const ZOR_HttpRequest* request) override;
    int AddPageHeader(tagZOR_HTTP_WEB_DATA* wd) override;
    int AddPageFooter(tagZOR_HTTP_WEB_DATA* wd) override;

    // The server login at one moment, with the count of its changes by then.
    struct Login {
        std::string user;
        std::string password;
        uint64_t changes = 0;
        ~Login();
    };
    Login CurrentLogin();
    // Sessions of the current server login: a session is valid for the
    // login it was issued for and only until the login changes, even when it
    // is changed back later.
    int MakeSessionId(char* buf, uint32_t size);
    int MakeSessionId(const Login& login, char* buf, uint32_t size);
    int CheckSessionId(const char* id);

    // Page helpers. OpenPage opens the page with its name and adds the
    // header; EndPage adds the footer and gives 1.
    static ZOR_HttpPage* Page(tagZOR_HTTP_WEB_DATA* wd);
    int OpenPage(tagZOR_HTTP_WEB_DATA* wd, const char* name);
    int EndPage(tagZOR_HTTP_WEB_DATA* wd);
    // Message boxes that end a request (1); the text is plain.
    int ErrorBox(tagZOR_HTTP_WEB_DATA* wd, uint32_t margin, int withClose, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    int InfoBox(tagZOR_HTTP_WEB_DATA* wd, uint32_t margin, int withClose, const char* fmt, ...)
        __attribute__((format(printf, 5, 6)));
    // The error box of a refused add (with Close): text, then on its line
    // the reason reported while reported lived, as the client shows it; 1.
    int RefusalBox(tagZOR_HTTP_WEB_DATA* wd, const char* text, const ZOR_ReportCapture& reported);
    // Saves the change, then redirects to the target; an error box when the
    // file cannot be written (the change is then undone).
    static int SavedRedirect(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd, ZOR_KvlUserChange* change,
                             const std::string& target);
    // The confirmation form of a command: POST to action, a warning line
    // (none when empty), the question, Yes and No.
    int Confirm(tagZOR_HTTP_WEB_DATA* wd, const char* name, const std::string& action, const char* warning,
                const char* question);
    // A numeric URL parameter; 0 and *present false when absent or not a
    // decimal number (never read from leading digits).
    static uint32_t UrlNumber(tagZOR_HTTP_WEB_DATA* wd, const char* name, bool* present = nullptr);
    // An id URL parameter: true with the id when it is a decimal number.
    static bool UrlId(tagZOR_HTTP_WEB_DATA* wd, const char* name, uint32_t* id);
    // What an invalid-id box names: the parameter as it came, "0" when absent.
    static std::string UrlIdText(tagZOR_HTTP_WEB_DATA* wd, const char* name);
    // The box "Invalid <kind> ID - <parameter>" (no Close button); 1.
    int InvalidIdBox(tagZOR_HTTP_WEB_DATA* wd, const char* kind, const char* name);
    // The monitor that "mid" names; NULL after the invalid-id box when the
    // parameter is absent, not a decimal number or names no monitor. The
    // caller holds the user-configuration lock.
    ZOR_KvlMonitor* FindMonitor(tagZOR_HTTP_WEB_DATA* wd) ZOR_REQUIRES(GetController()->UserLock());
    // Before every monitor is deleted: the task manager ends and deletes
    // their tasks, so that none writes a state file for the ids that new
    // monitors get again. Holds no user-configuration lock while it waits.
    void DeleteAllMonitorTasks();
    // The session id as it goes into links (hexadecimal only).
    static const char* Sid(tagZOR_HTTP_WEB_DATA* wd) { return wd->sessionId; }

    ZOR_KvlWebController* GetController() const { return m_controller; }
    ZOR_IxoConfig* GetProductConfig() const { return m_productConfig; }
    ZOR_KvlConfigUser* GetUserConfig() const ZOR_REQUIRES(GetController()->UserLock()) { return m_userConfig; }
    ZOR_KvlTaskManager* GetTaskManager() const { return m_taskManager; }
    ZOR_KvlReportManager* GetReportManager() const { return m_reportManager; }
    ZOR_RecursiveMutex& UserLock() ZOR_RETURN_CAPABILITY(GetController()->UserLock()) {
        return m_controller->UserLock();
    }
    [[nodiscard]] std::unique_lock<std::mutex> LockClient0() { return std::unique_lock<std::mutex>(m_client0); }
    const char* GetHostName() const { return m_hostName.c_str(); }
    // The web server of the Help and About links: the product
    // configuration's web server name, else the name the browser used for
    // this console (the request's Host), else the host name.
    std::string WebServerName(tagZOR_HTTP_WEB_DATA* wd) const;
    // The folder of the help pages on it: the configured web directory, and
    // for this console's own pages "resources".
    std::string WebDirectory() const;
    // The login brake: the command server's, shared by both ports, once set.
    ZOR_KvlLoginThrottle* GetLoginThrottle() { return m_sharedThrottle ? m_sharedThrottle : &m_loginThrottle; }
    void SetLoginThrottle(ZOR_KvlLoginThrottle* brake) { m_sharedThrottle = brake; }
    // Addresses that logged in right keep their connections against crowds.
    bool IsRememberedAddress(const std::string& key) override { return GetLoginThrottle()->IsRemembered(key); }

private:
    int Dispatch(tagZOR_HTTP_WEB_DATA* wd);
    int CheckSession(tagZOR_HTTP_WEB_DATA* wd);
    // The box of a missing or invalid session, with a link to the login page; 0.
    int SessionBox(tagZOR_HTTP_WEB_DATA* wd, const char* text);

    ZOR_KvlWebController* m_controller;
    ZOR_IxoConfig* m_productConfig;
    ZOR_KvlConfigUser* m_userConfig ZOR_PT_GUARDED_BY(GetController()->UserLock());
    ZOR_KvlTaskManager* m_taskManager;
    ZOR_KvlReportManager* m_reportManager;
    std::vector<tagKVL_WEB_COMMAND> m_commands;
    std::string m_cssFile = "resources/korvell.css";
    std::string m_pageTitle;
    std::string m_hostName;
    ZOR_HttpHostNames m_hostNames;
    std::mutex m_client0;  // lock order: server/ZOR_KvlLockOrder.h
    ZOR_KvlLoginThrottle m_loginThrottle;
    ZOR_KvlLoginThrottle* m_sharedThrottle = nullptr;  // outlives this server
    ZOR_KvlWebFiles m_files{this};
};
