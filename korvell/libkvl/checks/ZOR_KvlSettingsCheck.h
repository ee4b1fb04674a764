// The checks of the server's settings: the e-mail server, the report
// database, the proxy, the login, the ports and the product configuration.
// A check gives 1 for a good value; 0 with a message that names the field
// and the value.
#pragma once
#include <string>
#include "core/ZOR_Types.h"
#include "model/ZOR_KvlStoredRules.h"

class ZOR_IxoConfig;

class ZOR_KvlSettingsCheck {
public:
    // The e-mail server settings: one line each of at most 255 bytes, a known
    // connect mode; with mail on, a server and a sender address, and with a
    // login a user name and a password.
    struct SmtpSettings {
        int enabled = 0;
        std::string server;
        int login = 0;
        std::string user;
        std::string password;
        uint32_t connectMode = 0;
        std::string sender;
        ~SmtpSettings();
        bool operator==(const SmtpSettings&) const = default;
    };
    static int Smtp(const SmtpSettings& settings, std::string* message);
    // The SMTP port to store for a port given: 0 is the default port, 25; a
    // stored 0 given back as it was shown stays 0.
    static constexpr uint16_t kDefaultSmtpPort = ZOR_KvlStoredRules::kDefaultSmtpPort;
    static uint16_t SmtpPort(uint16_t given, uint16_t stored);
    // The ODBC data source of the report database: at most 255 bytes, no
    // control characters.
    static int OdbcDataSource(const std::string& source, std::string* message);
    // The ODBC settings: the data source as above, and not empty while the
    // interface is on.
    static int Odbc(int enabled, const std::string& source, std::string* message);
    // The ODBC user name and password: at most 255 bytes each.
    static int OdbcAccount(const std::string& user, const std::string& password, std::string* message);
    // The HTTP proxy server of the updates: at most 255 bytes.
    static int ProxyServer(const std::string& server, std::string* message);
    // The server's login name: not empty, at most 255 bytes, no control characters.
    static int LoginName(const std::string& name, std::string* message);
    // The server's login password: not empty, at most 255 bytes.
    static int LoginPassword(const std::string& password, std::string* message);
    // A product configuration that replaces the stored one: the same product;
    // ports that change are not 0 and two; a root or web folder that changes
    // is an absolute path to a folder that exists.
    static int ProductConfig(const ZOR_IxoConfig& config, const ZOR_IxoConfig& stored, std::string* message);
};
