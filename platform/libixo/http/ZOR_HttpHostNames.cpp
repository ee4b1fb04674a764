/*
 * Keeps a list of lower-case names and decides whether the Host of a request is one of them or an
 * address literal. Names given to Add and Host values to be checked go through the same steps,
 * NamePart, lower case and the loss of one final dot, so both sides compare as equal text. A
 * change to these steps has to be made in both.
 */
#include "http/ZOR_HttpHostNames.h"
#include <arpa/inet.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ZOR_HttpHostNames::ZOR_HttpHostNames() {
    Add("localhost");
    // gethostname may leave a cut name without its NUL; the zeroed buffer and the byte held back
    // supply it.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return;
    std::string full = name;
    Add(full);
    // "alpha.beta" adds "alpha" too; a name without a dot comes out whole and Add drops it as a
    // duplicate.
    Add(full.substr(0, full.find('.')));
}

void ZOR_HttpHostNames::Add(const std::string& name) {
    std::string part = Lower(NamePart(name));
    // A name given with a final dot is the same name.
    if (!part.empty() && part.back() == '.') part.pop_back();
    if (part.empty() || std::find(m_names.begin(), m_names.end(), part) != m_names.end()) return;
    m_names.push_back(part);
}

std::string ZOR_HttpHostNames::NamePart(const std::string& host) {
    // "[::1]:8080" has its ']' at 4 and gives "::1"; a colon with no digits behind it makes the
    // whole value invalid, returned as "".
    if (!host.empty() && host[0] == '[') {
        size_t end = host.find(']');
        if (end == std::string::npos) return "";
        std::string rest = host.substr(end + 1);
        if (!rest.empty() && (rest[0] != ':' || !AllDigits(rest.substr(1)))) return "";
        return host.substr(1, end - 1);
    }
    size_t colon = host.rfind(':');
    if (colon == std::string::npos) return host;
    // A second colon without brackets: not a name with a port.
    if (host.find(':') != colon || !AllDigits(host.substr(colon + 1))) return "";
    return host.substr(0, colon);
}

bool ZOR_HttpHostNames::IsAddressLiteral(const std::string& name) {
    unsigned char addr[16];
    return inet_pton(AF_INET, name.c_str(), addr) == 1 || inet_pton(AF_INET6, name.c_str(), addr) == 1;
}

bool ZOR_HttpHostNames::Accepts(const std::string& host) const {
    std::string name = Lower(NamePart(host));
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;
    if (IsAddressLiteral(name)) return true;
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}
