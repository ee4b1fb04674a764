// One command of the web console: its path, whether it needs a session, and
// the page handler that answers it.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

// 1: the resource holds the answer; 0: the browser gets 404.
using ZOR_KvlWebHandler = int (*)(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

struct tagKVL_WEB_COMMAND {
    std::string path;  // lower case, unique
    uint32_t needsSession = 1;
    ZOR_KvlWebHandler handler = nullptr;  // none yet: 404
};
