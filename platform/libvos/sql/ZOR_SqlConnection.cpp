#include "sql/ZOR_SqlConnection.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr SQLULEN kLoginTimeoutSeconds = 15;
}

ZOR_SqlConnection::ZOR_SqlConnection() : m_env(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
    if (!m_env) return;
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(m_env.Get(), SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return;
    m_dbc = ZOR_SqlHandle(SQL_HANDLE_DBC, m_env.Get());
    if (m_dbc)
        SQLSetConnectAttr(m_dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
}

ZOR_SqlConnection::~ZOR_SqlConnection() { Disconnect(); }

void ZOR_SqlConnection::Disconnect() {
    if (m_connected) SQLDisconnect(m_dbc.Get());
    m_connected = false;
}

int ZOR_SqlConnection::ConnectDsn(const char* dsn, const char* user, const char* password, std::string* diag) {
    if (!IsReady() || m_connected) return 0;
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s ? s : "")); };
    SQLRETURN rc = SQLConnect(m_dbc.Get(), text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        if (diag) *diag = m_dbc.GetDiagnostics();
        return 0;
    }
    m_connected = true;
    return 1;
}

int ZOR_SqlConnection::ConnectString(const char* connStr, const char* user, const char* password,
                                     std::string* diag) {
    if (!IsReady() || m_connected || !connStr) return 0;
    // The driver keeps the first occurrence of a key, so the string's own UID/PWD win.
    std::string full = connStr;
    if (user && *user) full += std::string(full.empty() || full.back() == ';' ? "" : ";") + "UID=" + QuoteAttribute(user);
    if (password && *password)
        full += std::string(full.empty() || full.back() == ';' ? "" : ";") + "PWD=" + QuoteAttribute(password);
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc.Get(), nullptr, reinterpret_cast<SQLCHAR*>(full.data()), SQL_NTS, out,
                                    sizeof(out), &outLen, SQL_DRIVER_NOPROMPT);
    // The completed string may hold the password: wipe both copies.
    std::memset(out, 0, sizeof(out));
    std::fill(full.begin(), full.end(), '\0');
    if (!SQL_SUCCEEDED(rc)) {
        if (diag) *diag = m_dbc.GetDiagnostics();
        return 0;
    }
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
    std::string out = "{";
    for (const char* p = value; p && *p; ++p) {
        out += *p;
        if (*p == '}') out += '}';
    }
    out += "}";
    return out;
}
