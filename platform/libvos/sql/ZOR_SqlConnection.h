// One ODBC environment and connection; disconnects and frees on destruction.
#pragma once
#include <string>
#include "sql/ZOR_SqlHandle.h"

class ZOR_SqlConnection {
public:
    ZOR_SqlConnection();
    ~ZOR_SqlConnection();
    ZOR_SqlConnection(const ZOR_SqlConnection&) = delete;
    ZOR_SqlConnection& operator=(const ZOR_SqlConnection&) = delete;

    int IsReady() const { return m_env && m_dbc; }
    int IsConnected() const { return m_connected; }

    // By data source name, or by connection string (the user and the password
    // are appended as UID and PWD, brace-quoted). Diagnostics go to *diag,
    // as the driver wrote them but for the string's password attributes.
    int ConnectDsn(const char* dsn, const char* user, const char* password, std::string* diag);
    int ConnectString(const char* connStr, const char* user, const char* password, std::string* diag);
    void Disconnect();

    std::string GetInfoText(SQLUSMALLINT info) const;
    SQLHDBC GetDbc() const { return m_dbc.Get(); }
    // Diagnostics of the connection handle.
    std::string GetDiagnostics() const { return m_dbc.GetDiagnostics(); }

    // "{value}" with every "}" doubled.
    static std::string QuoteAttribute(const char* value);

private:
    ZOR_SqlHandle m_env;
    ZOR_SqlHandle m_dbc;
    bool m_connected = false;
};
