// SMTP client on libcurl: plain, STARTTLS (when offered or required) or
// implicit TLS, with or without a login. Server certificates are verified.
// Connect checks the server and the login once; each SendMessage then opens
// a connection of its own with the same settings.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_Event;
class ZOR_StringList;

// Connect modes (used when the secure flag is set)
constexpr uint32_t ZOR_SMTP_TLS_IF_AVAILABLE = 0;  // STARTTLS when the server offers it
constexpr uint32_t ZOR_SMTP_TLS = 1;               // STARTTLS required
constexpr uint32_t ZOR_SMTP_SSL = 2;               // TLS from the first byte

// Body formats
constexpr uint32_t ZOR_SMTP_FORMAT_HTML = 0;
constexpr uint32_t ZOR_SMTP_FORMAT_TEXT = 1;

// Trusted CA file for the server certificate when none is set on the client.
constexpr const char* ZOR_SMTP_CA_FILE_ENV = "KORVELL_SMTP_CA_FILE";

class ZOR_SmtpClient : public ZOR_Object {
public:
    ZOR_SmtpClient();
    ~ZOR_SmtpClient() override;
    ZOR_SmtpClient(const ZOR_SmtpClient&) = delete;
    ZOR_SmtpClient& operator=(const ZOR_SmtpClient&) = delete;

    // Greets the server, secures the connection as asked and logs in when
    // login is set; 1 when all of it succeeded. The settings are kept for
    // SendMessage.
    int Connect(const char* server, uint32_t port, const char* user, const char* password, int login, int secure,
                uint32_t connectMode);
    void Disconnect();
    int IsConnected() const { return m_connected; }

    // One message to one recipient; the body is the pieces of the list in order.
    int SendMessage(const char* from, const char* to, const char* subject, const ZOR_StringList* body, uint32_t format);

    // PEM file of the trusted CAs; empty: $KORVELL_SMTP_CA_FILE, else the system store.
    void SetCaFile(const char* path) { m_caFile = path ? path : ""; }
    // Limits of one connection: to connect, and for the whole exchange.
    void SetTimeouts(uint32_t connectSeconds, uint32_t totalSeconds);
    // An exchange in progress stops soon after this event is set (not owned).
    void SetCancelEvent(ZOR_Event* event) { m_cancel = event; }

    // Why the last call failed; never holds the password.
    const char* GetErrorText() const { return m_error.c_str(); }

private:
    struct Settings {
        std::string server;
        uint32_t port = 25;
        std::string user;
        std::string password;
        int login = 0;
        int secure = 0;
        uint32_t mode = ZOR_SMTP_TLS_IF_AVAILABLE;
    };

    int CheckSettings(const Settings& s);
    int Configure(void* curl, const Settings& s, char* errorBuffer);
    int Fail(const char* method, const std::string& text);
    std::string DescribeFailure(int code, const char* detail) const;
    void ForgetSettings();

    Settings m_settings;
    int m_connected = 0;
    std::string m_caFile;
    ZOR_Event* m_cancel = nullptr;
    uint32_t m_connectTimeout = 30;
    uint32_t m_totalTimeout = 300;
    std::string m_error;
};
