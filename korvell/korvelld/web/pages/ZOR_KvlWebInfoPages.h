// The information pages: "about", "message_console" (the server's debug log),
// "save_message_log" (that log as a text file in the web folder) and "help".
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebInfoPages {
public:
    static int About(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int MessageConsole(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int SaveMessageLog(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Help(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

    // The saved message log's file name in the web folder.
    static std::string MessageLogName(ZOR_KvlWebSrv* srv);
    // Resident memory of this process in bytes; 0 when unknown.
    static uint64_t ProcessMemoryUsage();
    // "http://" + server name [+ "/" + directory] + "/" + file.
    static std::string HelpAddress(const char* serverName, const char* directory, const char* file);
};
