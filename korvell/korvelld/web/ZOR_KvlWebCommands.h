// The web console's commands, one row each: the path, whether it needs a
// session, and the page handler. The rows are in web/pages/ZOR_KvlWebCommands.cpp,
// beside the page groups whose handlers they name; the dispatcher
// (ZOR_KvlWebSrv) registers them in this order.
#pragma once
#include <span>
#include <string>
#include "web/ZOR_KvlWebCommand.h"

class ZOR_KvlWebCommands {
public:
    // Every command in registration order (also the order of the search). A
    // path that is not here answers 404.
    static std::span<const tagKVL_WEB_COMMAND> All();
    // The page of "/".
    static int Root(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    // The saved message log's name in the web folder: served only with a session.
    static std::string MessageLogName(ZOR_KvlWebSrv* srv);
};
