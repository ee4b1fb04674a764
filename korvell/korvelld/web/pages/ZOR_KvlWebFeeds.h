// The XML documents that the pages' scripts poll: "monitors" (one element
// per monitor), "jst" (one job), "jobs_status" (all jobs) and "ptests" (the
// status text of each periodic test). Public, not
// cached; every name and text is escaped, so they stay well formed.
#pragma once

class ZOR_KvlWebSrv;
struct tagZOR_HTTP_WEB_DATA;

class ZOR_KvlWebFeeds {
public:
    static int Monitors(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Jst(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int JobsStatus(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);
    static int Ptests(ZOR_KvlWebSrv* srv, tagZOR_HTTP_WEB_DATA* wd);

private:
    // The resource becomes an uncached XML answer of the list.
    static int Answer(tagZOR_HTTP_WEB_DATA* wd, class ZOR_StringList* list);
};
