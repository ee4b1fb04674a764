// The files the web console serves by path: the web folder's own files
// ("resources/", without a session but the saved message log) and the
// report files of the reports folder ("reports/", with a session). A name
// that would leave its folder, or that resolves outside it, is refused.
#pragma once
#include <string>
#include "http/ZOR_HttpServer.h"

class ZOR_KvlWebSrv;

class ZOR_KvlWebFiles {
public:
    explicit ZOR_KvlWebFiles(ZOR_KvlWebSrv* srv) : m_srv(srv) {}

    int ServeResource(tagZOR_HTTP_WEB_DATA* wd, const std::string& rest);
    int ServeReport(tagZOR_HTTP_WEB_DATA* wd, const std::string& rest);
    // The first '/'-separated name of rest, percent-decoded; "" when it
    // would leave its folder.
    static std::string SafeName(const std::string& rest);

private:
    // folder/name when it is a regular file inside folder (links resolved).
    static bool ResolveInside(const std::string& folder, const std::string& name, std::string* path);

    ZOR_KvlWebSrv* m_srv;
};
