/*
 * Finds the HTTP proxy that the environment asks for. ZOR_GetHttpProxyInfo takes the first proxy
 * variable that is set, lets ZOR_IsNoProxyHost exempt the target host, and has ZOR_ParseProxyUrl
 * split the URL into host, port and login. The exemption is checked before parsing, so a malformed
 * URL is not reported for an exempt host.
 */
#include "net/ZOR_HttpProxy.h"
#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "core/ZOR_Report.h"
#include "text/ZOR_Hex.h"

namespace {

constexpr uint16_t kDefaultProxyPort = 1080;

// A variable that is set but empty counts as unset, and the next name is tried. The result points
// into the environment and is not to be freed.
const char* FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// %HH decoded; false for a bad escape or a control character in the result.
bool PercentDecode(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape cut short by the end of the text gives -1 and is refused, as in "a%4".
            // "%41" gives 4 * 16 + 1 = 65, "A".
            int hi = i + 1 < text.size() ? ZOR_HexDigitValue(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? ZOR_HexDigitValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so "%0A" is refused just like a raw line feed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        out->push_back(c);
    }
    return true;
}

bool IsHostText(const std::string& host) {
    if (host.empty() || host.size() >= ZOR_NAME_SIZE) return false;
    // The cast keeps bytes above 0x7F from turning negative where char is signed and being refused
    // as blanks.
    for (char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '/' || c == '@' || c == '?' || c == '#')
            return false;
    return true;
}

// Only ASCII letters change, whatever the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Host, port and login are written only after every check has passed, so a refused URL leaves them
// as they were.
uint32_t ZOR_ParseProxyUrl(const std::string& url, std::string* host, uint16_t* port, ZOR_HttpProxyLogin* login) {
    std::string rest = url;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        if (strcasecmp(rest.substr(0, scheme).c_str(), "http") != 0) return ZOR_PROXY_INVALID;
        rest = rest.substr(scheme + 3);
    }
    // The path is cut off before the login is looked for, so an "@" in the path is not mistaken
    // for its end. A "/" inside a password therefore has to be written as "%2F".
    size_t slash = rest.find('/');
    if (slash != std::string::npos) rest.resize(slash);
    // The last "@" ends the login, so a raw "@" in the password stays part of it.
    size_t at = rest.rfind('@');
    std::string user, password;
    if (at != std::string::npos) {
        std::string userInfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The split comes before decoding and at the first colon: "u:p:q" gives user "u" and
        // password "p:q", and "%3A" in a user name does not split it.
        size_t colon = userInfo.find(':');
        if (!PercentDecode(userInfo.substr(0, colon), &user)) return ZOR_PROXY_INVALID;
        if (colon != std::string::npos && !PercentDecode(userInfo.substr(colon + 1), &password))
            return ZOR_PROXY_INVALID;
    }
    std::string name;
    std::string portText;
    // Brackets enclose an IPv6 address, whose own colons must not be read as the start of the
    // port. They are not part of the host returned.
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos) return ZOR_PROXY_INVALID;
        name = rest.substr(1, close - 1);
        std::string tail = rest.substr(close + 1);
        if (!tail.empty()) {
            if (tail[0] != ':') return ZOR_PROXY_INVALID;
            portText = tail.substr(1);
        }
    } else {
        size_t colon = rest.rfind(':');
        name = rest.substr(0, colon);
        if (colon != std::string::npos) portText = rest.substr(colon + 1);
    }
    if (!IsHostText(name)) return ZOR_PROXY_INVALID;
    uint32_t number = kDefaultProxyPort;
    // A URL without a port, or one ending in a bare colon, keeps the default.
    if (!portText.empty()) {
        // Digits only, as strtoul would also accept signs and leading blanks. Five digits at most
        // keep the number within 99999, and the range check then refuses 0 and 65536 upwards.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return ZOR_PROXY_INVALID;
        number = static_cast<uint32_t>(strtoul(portText.c_str(), nullptr, 10));
        if (number == 0 || number > 65535) return ZOR_PROXY_INVALID;
    }
    *host = name;
    *port = static_cast<uint16_t>(number);
    if (login) {
        login->user = user;
        login->password = password;
    }
    return ZOR_PROXY_FOUND;
}

int ZOR_IsNoProxyHost(const std::string& list, const std::string& host) {
    std::string target = Lower(host);
    // List entries are matched without brackets, so those of an IPv6 target are taken off.
    if (!target.empty() && target.front() == '[' && target.back() == ']') target = target.substr(1, target.size() - 2);
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string entry = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // After the last entry pos goes one past the size, which ends the loop.
        pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
        size_t first = entry.find_first_not_of(" \t");
        size_t last = entry.find_last_not_of(" \t");
        if (first == std::string::npos) continue;
        entry = Lower(entry.substr(first, last - first + 1));
        if (entry == "*") return 1;
        while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        // An entry of dots alone names no domain and is skipped.
        if (entry.empty()) continue;
        if (target == entry) return 1;
        // A suffix counts only after a dot: "example.com" covers "a.example.com" but not
        // "badexample.com". The size test comes first because it keeps the offsets in range.
        if (target.size() > entry.size() && target.compare(target.size() - entry.size(), entry.size(), entry) == 0 &&
            target[target.size() - entry.size() - 1] == '.')
            return 1;
    }
    return 0;
}

uint32_t ZOR_GetHttpProxyInfo(const char* targetHost, char* host, uint32_t size, uint16_t* port,
                              ZOR_HttpProxyLogin* login) {
    const char* url = FirstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (!url) return ZOR_PROXY_NONE;
    const char* noProxy = FirstSet({"no_proxy", "NO_PROXY"});
    // Without a target host the exemption list is not consulted.
    if (noProxy && targetHost && *targetHost && ZOR_IsNoProxyHost(noProxy, targetHost)) return ZOR_PROXY_NONE;
    std::string name;
    uint16_t number = 0;
    // The name must be shorter than the buffer to leave room for its terminating zero. When only
    // that test fails, login has already been filled.
    if (ZOR_ParseProxyUrl(url, &name, &number, login) != ZOR_PROXY_FOUND || !host || name.size() >= size) {
        // The variable may hold a password: it is not repeated.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP proxy setting in the environment");
        return ZOR_PROXY_INVALID;
    }
    memcpy(host, name.c_str(), name.size() + 1);
    if (port) *port = number;
    return ZOR_PROXY_FOUND;
}
