/*
 * Splits a query into named fields and reads numbers back from a request's URL parameters. Number
 * builds on Id, which leaves the decision on what counts as a number to the shared field check.
 * Percent escapes are not decoded here.
 */
#include "web/ZOR_KvlWebParams.h"
#include "checks/ZOR_KvlFieldCheck.h"
#include "config/ZOR_ConfigObj.h"

void ZOR_KvlWebParams::ParseQuery(const std::string& query, ZOR_ConfigObj* params) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        // One past the end stops the loop; a trailing '&' yields an empty pair, which is skipped.
        pos = amp == std::string::npos ? query.size() + 1 : amp + 1;
        size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        // The value ends at a second '=': "a=b=c&d=" adds a as "b" and skips d.
        size_t next = pair.find('=', eq + 1);
        std::string value = pair.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        if (value.empty()) continue;
        params->AddField(pair.substr(0, eq).c_str(), value.c_str());
    }
}

uint32_t ZOR_KvlWebParams::Number(tagZOR_HTTP_WEB_DATA* wd, const char* name, bool* present) {
    uint32_t value = 0;
    bool found = Id(wd, name, &value);
    // Callers for whom 0 and absent are the same may pass null.
    if (present) *present = found;
    return found ? value : 0;
}

bool ZOR_KvlWebParams::Id(tagZOR_HTTP_WEB_DATA* wd, const char* name, uint32_t* id) {
    const char* text = wd->urlParams->GetField(name);
    std::string message;
    return text && ZOR_KvlFieldCheck::IdText("", text, id, &message);
}

std::string ZOR_KvlWebParams::IdText(tagZOR_HTTP_WEB_DATA* wd, const char* name) {
    const char* text = wd->urlParams->GetField(name);
    return text ? text : "0";
}
