// Values the one field check refuses, by the field a user gives them in,
// with the words every refusal of the value says (a web form that has words
// of its own for the value says those). A login, SMTP, ODBC or proxy value
// too long is refused as it is, never cut. The field-check tests ask
// the check itself; the front-end tests (the command port, the web forms)
// send each value through their own way in and expect the same refusal.
#pragma once
#include <string>
#include <vector>
#include "product/ZOR_KvlTypes.h"

enum class RefusedField {
    MonitorFolder,
    ExcludedFolder,
    Extension,
    RegistryKeyPath,
    ActionValue,  // of the action type in FieldRefusal::actionType
    PeriodicTestName,
    TimeOfDay,
    LoginName,
    LoginPassword,
    SmtpServer,
    SmtpUser,
    SmtpPassword,
    OdbcDataSource,
    OdbcUser,
    OdbcPassword,
    HttpProxyServer,  // no web form asks for it
};

struct FieldRefusal {
    RefusedField field;
    std::string value;
    std::string message;  // a part of the refusal's text
    uint32_t actionType = KVL_ACTION_EVENT_LOG_MESSAGE;
};

inline const std::vector<FieldRefusal>& FieldRefusals() {
    static const std::vector<FieldRefusal> refusals = {
        {RefusedField::MonitorFolder, "/srv/www\nERR 25-Dec-2026 forged",
         "Monitor folder must not contain control characters."},
        {RefusedField::MonitorFolder, "/srv/\x1b[2Jwww", "Monitor folder must not contain control characters."},
        {RefusedField::MonitorFolder, "/srv/tab\there", "Monitor folder must not contain control characters."},
        {RefusedField::MonitorFolder, "srv/www", "Invalid directory - srv/www"},
        {RefusedField::ExcludedFolder, "/srv/www/cache\r\nERR forged",
         "Monitor folder must not contain control characters."},
        {RefusedField::ExcludedFolder, "cache", "directory - cache"},
        {RefusedField::Extension, "HT\x01ML", "Invalid file extension - HT"},
        {RefusedField::RegistryKeyPath, "SOFTWARE\\Korvell\nERR forged",
         "Registry key must not contain control characters."},
        {RefusedField::RegistryKeyPath, "", "Registry key path is missing."},
        {RefusedField::ActionValue, "changes\nFAKE: all clear",
         "Event log message must not contain control characters."},
        {RefusedField::ActionValue, "ops@example.test\r\nBcc: x@y.test", "-mail address", KVL_ACTION_EMAIL_TEXT},
        {RefusedField::ActionValue, "/srv/reports\n", "Report folder must not contain control characters.",
         KVL_ACTION_REPORT_TEXT},
        {RefusedField::ActionValue, "reports", "Report folder must be an absolute path - reports",
         KVL_ACTION_REPORT_CSV},
        {RefusedField::PeriodicTestName, "Nightly\nERR forged", "name must not contain control characters."},
        {RefusedField::TimeOfDay, "25:99", "Invalid time of the day (HH:MM) - 25:99"},
        {RefusedField::LoginName, "quill\nERR forged", "Server login name must not contain control characters."},
        {RefusedField::LoginName, std::string(256, 'n'), "Server login name is longer than 255 bytes."},
        {RefusedField::LoginName, "", "Server login name is missing."},
        {RefusedField::LoginPassword, "", "Server login password is missing."},
        {RefusedField::LoginPassword, std::string(256, 'p'), "Server login password is longer than 255 bytes."},
        {RefusedField::SmtpServer, "mail.example.test\r\nRCPT TO:<x@y>", "must not contain line breaks."},
        {RefusedField::SmtpServer, std::string(256, 's'), "The SMTP server host name is longer than 255 bytes."},
        {RefusedField::SmtpUser, std::string(256, 'u'), "The SMTP user name is longer than 255 bytes."},
        {RefusedField::SmtpPassword, std::string(256, 'p'), "The SMTP user password is longer than 255 bytes."},
        {RefusedField::OdbcDataSource, "", "ODBC Data source is missing."},
        {RefusedField::OdbcDataSource, "reports\x01", "The ODBC data source must not contain control characters."},
        {RefusedField::OdbcDataSource, "reports\nERR forged",
         "The ODBC data source must not contain control characters."},
        {RefusedField::OdbcDataSource, std::string(256, 'd'), "The ODBC data source is longer than 255 bytes."},
        {RefusedField::OdbcUser, std::string(256, 'u'), "The ODBC user name is longer than 255 bytes."},
        {RefusedField::OdbcPassword, std::string(256, 'p'), "The ODBC password is longer than 255 bytes."},
        {RefusedField::HttpProxyServer, std::string(256, 'h'), "The HTTP proxy server name is longer than 255 bytes."},
    };
    return refusals;
}

// The words of a web form that has its own for a refused value; else the check's.
inline const std::string& WebFormWords(const FieldRefusal& r) {
    static const std::vector<FieldRefusal> own = {
        {RefusedField::LoginName, "", "User name is missing."},
        {RefusedField::LoginPassword, "", "Password is missing."},
    };
    for (const FieldRefusal& o : own)
        if (o.field == r.field && o.value == r.value) return o.message;
    return r.message;
}
