/*
 * Allocates an ODBC environment and a connection handle on it, then connects by data source name
 * or by connection string. A failed allocation shows only in IsReady. Both connect methods return
 * 0 and leave diag untouched when a handle is missing or a connection is already open, so a caller
 * disconnects before connecting again. m_connected is set only after the driver reports success,
 * and it decides whether SQLDisconnect and SQLGetInfo are called.
 */
#include "sql/ZOR_SqlConnection.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr SQLULEN kLoginTimeoutSeconds = 15;

bool IsPasswordKey(std::string key) {
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key == "PWD" || key == "PASSWORD";
}

// The password attributes of a connection string as they are written in it
// ("PWD=value", "PWD={value}"): a driver that echoes its connection string
// shows them in its diagnostics.
std::vector<std::string> PasswordAttributes(const std::string& text) {
    // Walks the text attribute by attribute. In "DSN=x;PWD={a;b}}c};UID=u" the second value opens
    // with a brace, so its ";" is passed over and "}}" counts as one literal brace; the attribute
    // kept is "PWD={a;b}}c}".
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ';')) ++at;
        size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        size_t end = eq + 1;
        if (end < text.size() && text[end] == '{') {
            for (++end; end < text.size(); ++end) {
                if (text[end] != '}') continue;
                if (end + 1 < text.size() && text[end + 1] == '}') ++end;
                else break;
            }
            // Steps past the closing brace. When the brace is never closed, end is already the
            // text's size and the attribute runs to the end.
            if (end < text.size()) ++end;
        }
        end = std::min(text.find(';', end), text.size());
        std::string key = text.substr(at, eq - at);
        // Blanks before the "=" are dropped, so "PWD =x" is still found; the attribute itself
        // keeps them, as written.
        key.erase(key.find_last_not_of(' ') + 1);
        if (IsPasswordKey(key)) found.push_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

// The diagnostics without the connection string's password attributes; the
// rest of the driver's text stays as the driver wrote it.
std::string WithoutAttributes(std::string diag, const std::vector<std::string>& attributes) {
    for (const auto& attribute : attributes) {
        if (attribute.empty()) continue;
        for (size_t pos = diag.find(attribute); pos != std::string::npos; pos = diag.find(attribute, pos))
            diag.replace(pos, attribute.size(), "PWD=***");
    }
    return diag;
}

}  // namespace

ZOR_SqlConnection::ZOR_SqlConnection() : m_env(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    if (!m_env) return;
    // ODBC wants the version set before a connection handle is allocated. On failure m_dbc stays
    // null and IsReady gives 0.
    if (!SQL_SUCCEEDED(
            SQLSetEnvAttr(m_env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return;
    m_dbc = ZOR_SqlHandle(SQL_HANDLE_DBC, m_env.Get());
    // Has to be set before connecting, as it limits the wait for the login. The integer travels in
    // the pointer argument itself.
    if (m_dbc)
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
}

ZOR_SqlConnection::~ZOR_SqlConnection() { Disconnect(); }

void ZOR_SqlConnection::Disconnect() {
    if (m_connected) SQLDisconnect(m_dbc.Get());
    m_connected = false;
}

int ZOR_SqlConnection::ConnectDsn(const char* dsn, const char* user, const char* password, std::string* diag) {
    if (!IsReady() || m_connected) return 0;
    // A null argument is passed as an empty string; the cast is there because the ODBC call takes
    // non-const text.
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s ? s : "")); };
    SQLRETURN rc = SQLConnect(m_dbc.Get(), text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        if (diag) *diag = m_dbc.GetDiagnostics();
        return 0;
    }
    m_connected = true;
    return 1;
}

int ZOR_SqlConnection::ConnectString(const char* connStr, const char* user, const char* password, std::string* diag) {
    if (!IsReady() || m_connected || !connStr) return 0;
    // The driver keeps the first occurrence of a key, so the string's own UID/PWD win.
    std::string full = connStr;
    // "DSN=x" with the user "bob" becomes "DSN=x;UID={bob}"; a string that already ends in ";"
    // gets no second one.
    if (user && *user)
        full += std::string(full.empty() || full.back() == ';' ? "" : ";") + "UID=" + QuoteAttribute(user);
    if (password && *password)
        full += std::string(full.empty() || full.back() == ';' ? "" : ";") + "PWD=" + QuoteAttribute(password);
    // Has to be collected before the call, because full is overwritten right after it.
    std::vector<std::string> secrets = PasswordAttributes(full);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc.Get(), nullptr, reinterpret_cast<SQLCHAR*>(full.data()), SQL_NTS, out,
                                    sizeof(out), &outLen, SQL_DRIVER_NOPROMPT);
    // The completed string may hold the password: wipe both copies.
    std::memset(out, 0, sizeof(out));
    std::fill(full.begin(), full.end(), '\0');
    if (!SQL_SUCCEEDED(rc) && diag) *diag = WithoutAttributes(m_dbc.GetDiagnostics(), secrets);
    for (auto& secret : secrets) std::fill(secret.begin(), secret.end(), '\0');
    if (!SQL_SUCCEEDED(rc)) return 0;
    m_connected = true;
    return 1;
}

std::string ZOR_SqlConnection::GetInfoText(SQLUSMALLINT info) const {
    char buf[256] = {0};
    SQLSMALLINT len = 0;
    if (!m_connected || !SQL_SUCCEEDED(SQLGetInfo(m_dbc.Get(), info, buf, sizeof(buf), &len))) return std::string();
    buf[sizeof(buf) - 1] = '\0';
    return std::string(buf);
}

std::string ZOR_SqlConnection::QuoteAttribute(const char* value) {
    // "a}b" becomes "{a}}b}", so that neither a "}" nor a ";" inside the value ends it early. Null
    // gives "{}".
    std::string out = "{";
    for (const char* p = value; p && *p; ++p) {
        out += *p;
        if (*p == '}') out += '}';
    }
    out += "}";
    return out;
}
