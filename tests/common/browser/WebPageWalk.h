// A walk of the web console's pages: from a few start URLs through every
// link, form action and location the answers give.
#pragma once
#include <deque>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include "browser/WebConsole.h"

struct WebLinks {
    std::set<std::string> urls;   // to walk: links, form actions, locations
    std::set<std::string> paths;  // every page path named, scripts' too
    std::set<std::string> scripts;
};

inline std::string WebPathOf(const std::string& url) {
    size_t start = url.rfind("/", url.find('?')) == std::string::npos ? 0 : url.rfind("/", url.find('?')) + 1;
    return url.substr(start, url.find_first_of("?#", start) - start);
}

inline WebLinks ReadWebLinks(const std::string& body) {
    static const std::regex kUrl(R"((?:href|action|location)\s*=\s*['"]([^'"<>\s]+)['"])", std::regex::icase);
    static const std::regex kNamed(R"(['"/]([a-z_]+)\?)");
    static const std::regex kScript(R"(src=['"]/?resources/([A-Za-z0-9_.-]+\.js)['"])");
    WebLinks links;
    for (std::sregex_iterator it(body.begin(), body.end(), kUrl), end; it != end; ++it) {
        std::string url = (*it)[1].str();
        if (url.find("://") != std::string::npos || url.rfind("resources/", url[0] == '/' ? 1 : 0) == (url[0] == '/'))
            continue;
        links.urls.insert(url[0] == '/' ? url : "/" + url);
        links.paths.insert(WebPathOf(url));
    }
    for (std::sregex_iterator it(body.begin(), body.end(), kNamed), end; it != end; ++it)
        links.paths.insert((*it)[1].str());
    for (std::sregex_iterator it(body.begin(), body.end(), kScript), end; it != end; ++it)
        links.scripts.insert((*it)[1].str());
    return links;
}

// Asks for each URL once (at most limit), the login page aside, and gives
// visit its answer and links; the scripts the pages name.
inline std::set<std::string> WalkWebPages(
    const WebConsole& web, std::deque<std::string> toWalk,
    const std::function<void(const std::string& url, const HttpTestAnswer& answer, const WebLinks& links)>& visit,
    size_t limit = 600) {
    std::set<std::string> walked, scripts;
    while (!toWalk.empty() && walked.size() < limit) {
        std::string url = toWalk.front();
        toWalk.pop_front();
        if (!walked.insert(url).second || WebPathOf(url) == "login") continue;
        HttpTestAnswer answer = web.Get(url);
        WebLinks links = ReadWebLinks(answer.Body());
        visit(url, answer, links);
        for (const std::string& next : links.urls) toWalk.push_back(next);
        scripts.insert(links.scripts.begin(), links.scripts.end());
    }
    return scripts;
}
