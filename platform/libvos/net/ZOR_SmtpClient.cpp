/*
 * Sends mail through libcurl, with one connection to prove the settings and a new one for each
 * message. Connect checks the settings, logs in to the server once, drops that connection and
 * keeps the settings; SendMessage needs them and returns an error before a successful Connect.
 * Both build their handle through Configure, so a message goes out under the same TLS, time-out
 * and login rules that were tested. Failures pass through Fail, which stores and reports the text,
 * and ForgetSettings wipes the password on Disconnect, on a new Connect and in the destructor.
 */
#include "net/ZOR_SmtpClient.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Secret.h"
#include "net/ZOR_CurlLibrary.h"
#include "net/ZOR_MailAddress.h"
#include "net/ZOR_SmtpMessage.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_StringList.h"

namespace {
// Gives the handle back through the loaded library table, so the library must have loaded before a
// handle exists.
struct CurlCleanup {
    void operator()(CURL* h) const { ZOR_CurlLibrary::Get()->easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* l) const { ZOR_CurlLibrary::Get()->slist_free_all(l); }
};
using CurlList = std::unique_ptr<curl_slist, SlistCleanup>;

// A host name or an IP address; nothing that could change the URL.
bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    // A colon marks an IPv6 address, which may then hold hex digits, colons and dots alone.
    // Without one, letters, digits, dots, hyphens and underscores pass. Characters such as "/",
    // "@" or "?" fail either way.
    bool colon = host.find(':') != std::string::npos;
    // The ctype functions are undefined for negative values, hence the unsigned char.
    for (unsigned char c : host) {
        if (colon ? (isxdigit(c) || c == ':' || c == '.') : (isalnum(c) || c == '.' || c == '-' || c == '_')) continue;
        return false;
    }
    return true;
}

std::string BuildUrl(const std::string& host, uint32_t port, bool implicitTls) {
    // An IPv6 address needs brackets, or its own colons would run into the one before the port.
    std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(implicitTls ? "smtps://" : "smtp://") + name + ":" + std::to_string(port);
}

// Hands the message text to libcurl piece by piece.
struct UploadSource {
    const std::string* text;
    size_t pos;
};

// libcurl calls this until it returns 0, which ends the message. With 40000 bytes of text and room
// for 16384, the calls give 16384, 16384, 7232 and then 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* src = static_cast<UploadSource*>(user);
    size_t room = size * count;
    size_t left = src->text->size() - src->pos;
    size_t n = std::min(room, left);
    memcpy(buffer, src->text->data() + src->pos, n);
    src->pos += n;
    return n;
}
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* cancel = static_cast<ZOR_Event*>(user);
    // A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which DescribeFailure
    // words as a stopped exchange.
    return cancel && cancel->IsSet() ? 1 : 0;
}
}  // namespace

ZOR_SmtpClient::ZOR_SmtpClient() { m_valid = 1; }

ZOR_SmtpClient::~ZOR_SmtpClient() { ForgetSettings(); }

// To libcurl a 0 would mean its default connect limit or no total limit at all, so 0 becomes one
// second. New values count from the next Connect or SendMessage.
void ZOR_SmtpClient::SetTimeouts(uint32_t connectSeconds, uint32_t totalSeconds) {
    m_connectTimeout = connectSeconds ? connectSeconds : 1;
    m_totalTimeout = totalSeconds ? totalSeconds : 1;
}

int ZOR_SmtpClient::Connect(const char* server, uint32_t port, const char* user, const char* password, int login,
                            int secure, uint32_t connectMode) {
    // The old session ends first, so a failed Connect leaves the client unconnected even if it was
    // connected before.
    ForgetSettings();
    const ZOR_CurlLibrary* lib = ZOR_CurlLibrary::Get();
    if (!lib)
        return Fail("Connect", "the SMTP library could not be initialised (" + ZOR_CurlLibrary::GetLoadError() + ")");
    Settings s;
    s.server = server ? server : "";
    s.port = port;
    s.user = user ? user : "";
    s.password = password ? password : "";
    s.login = login ? 1 : 0;
    s.secure = secure ? 1 : 0;
    s.mode = connectMode;
    // CheckSettings has already recorded its own error, so no second Fail follows.
    if (!CheckSettings(s)) {
        ZOR_SecretWipe(&s.password);
        return 0;
    }

    CurlHandle curl(lib->easy_init());
    char detail[CURL_ERROR_SIZE] = {};
    if (!curl || !Configure(curl.get(), s, detail)) {
        ZOR_SecretWipe(&s.password);
        return Fail("Connect", "cannot prepare the SMTP connection");
    }
    // Greeting, EHLO, STARTTLS and AUTH, then nothing more.
    lib->easy_setopt(curl.get(), CURLOPT_CONNECT_ONLY, 1L);
    CURLcode rc = lib->easy_perform(curl.get());
    // The test connection ends with its handle. The error text stays readable, since libcurl wrote
    // it into the local array.
    curl.reset();
    if (rc != CURLE_OK) {
        // Wiped before the copy below, so the settings lent to DescribeFailure hold the server and
        // account but no password.
        ZOR_SecretWipe(&s.password);
        m_settings = s;  // for the message only
        int result = Fail("Connect", DescribeFailure(rc, detail));
        ForgetSettings();
        return result;
    }
    m_settings = std::move(s);
    m_connected = 1;
    m_error.clear();
    return 1;
}

void ZOR_SmtpClient::Disconnect() { ForgetSettings(); }

// Sends one message to one recipient over a connection of its own. A failure leaves the client
// connected, so the caller can try again without a new Connect.
int ZOR_SmtpClient::SendMessage(const char* from, const char* to, const char* subject, const ZOR_StringList* body,
                                uint32_t format) {
    if (!m_connected) return Fail("SendMessage", "not connected to an SMTP server");
    std::string fromText = from ? from : "", toText = to ? to : "", subjectText = subject ? subject : "";
    if (format != ZOR_SMTP_FORMAT_HTML && format != ZOR_SMTP_FORMAT_TEXT)
        return Fail("SendMessage", "invalid message format - " + std::to_string(format));
    // A line break here could start another header line or SMTP command, so the text is refused
    // before it is parsed or sent.
    if (!ZOR_SmtpMessage::IsOneLine(fromText) || !ZOR_SmtpMessage::IsOneLine(toText) ||
        !ZOR_SmtpMessage::IsOneLine(subjectText))
        return Fail("SendMessage", "line breaks are not allowed in the sender, recipient or subject");
    // The envelope takes the very addresses the headers name.
    const ZOR_MailAddress fromAddress(fromText), toAddress(toText);
    if (!fromAddress.IsValid())
        return Fail("SendMessage", "invalid sender address - '" + ZOR_ShownName(fromText) + "'");
    if (!toAddress.IsValid()) return Fail("SendMessage", "invalid recipient address - '" + ZOR_ShownName(toText) + "'");
    const std::string& sender = fromAddress.GetAddress();
    const std::string& recipient = toAddress.GetAddress();

    // A null body gives an empty message body. The headers get the full texts with display names,
    // while the envelope below gets the bare addresses.
    std::string text =
        ZOR_SmtpMessage(fromText, toText, subjectText, body ? body->CopyStrings() : std::string(), format).Build();
    // The source points into text and keeps the read position; both must live until easy_perform
    // returns.
    UploadSource source{&text, 0};
    const ZOR_CurlLibrary* lib = ZOR_CurlLibrary::Get();  // loaded by Connect

    CurlHandle curl(lib->easy_init());
    char detail[CURL_ERROR_SIZE] = {};
    if (!curl || !Configure(curl.get(), m_settings, detail))
        return Fail("SendMessage", "cannot prepare the SMTP connection");
    std::string envelopeFrom = "<" + sender + ">";
    // libcurl uses this list without copying it, so it has to stay alive during the transfer. A
    // null result means that the entry could not be allocated.
    CurlList rcpt(lib->slist_append(nullptr, ("<" + recipient + ">").c_str()));
    if (!rcpt) return Fail("SendMessage", "out of memory");
    lib->easy_setopt(curl.get(), CURLOPT_MAIL_FROM, envelopeFrom.c_str());
    lib->easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, rcpt.get());
    lib->easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    lib->easy_setopt(curl.get(), CURLOPT_READFUNCTION, &ReadUpload);
    lib->easy_setopt(curl.get(), CURLOPT_READDATA, &source);
    // The size is known in advance, so libcurl can announce it to a server that supports the SIZE
    // extension.
    lib->easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    CURLcode rc = lib->easy_perform(curl.get());
    if (rc != CURLE_OK) return Fail("SendMessage", DescribeFailure(rc, detail));
    m_error.clear();
    return 1;
}

// Runs before a handle is made, so bad settings cost no network traffic. The first rule broken
// decides the message.
int ZOR_SmtpClient::CheckSettings(const Settings& s) {
    if (!ZOR_SmtpMessage::IsOneLine(s.server) || !ZOR_SmtpMessage::IsOneLine(s.user) ||
        !ZOR_SmtpMessage::IsOneLine(s.password))
        return Fail("Connect", "line breaks are not allowed in the SMTP server, account or password");
    if (!IsHostName(s.server)) return Fail("Connect", "invalid SMTP server name - '" + ZOR_ShownName(s.server) + "'");
    if (s.port == 0 || s.port > 65535) return Fail("Connect", "invalid SMTP server port - " + std::to_string(s.port));
    // The mode counts only when secure is on; without it any value passes and Configure ignores
    // it.
    if (s.secure && s.mode > ZOR_SMTP_SSL)
        return Fail("Connect", "invalid SMTP connect mode - " + std::to_string(s.mode));
    if (s.login && s.user.empty()) return Fail("Connect", "SMTP login is on but no account is set");
    return 1;
}

// Applies what Connect and SendMessage have in common. The URL is the one option whose failure is
// passed on. errorBuffer must hold CURL_ERROR_SIZE bytes and outlast the transfer, because libcurl
// writes to it then.
int ZOR_SmtpClient::Configure(void* handle, const Settings& s, char* errorBuffer) {
    CURL* curl = static_cast<CURL*>(handle);
    const ZOR_CurlLibrary* lib = ZOR_CurlLibrary::Get();
    // ZOR_SMTP_SSL starts TLS with the first byte; the other secure modes begin in plain text and
    // switch with STARTTLS.
    bool implicitTls = s.secure && s.mode == ZOR_SMTP_SSL;
    std::string url = BuildUrl(s.server, s.port, implicitTls);
    if (lib->easy_setopt(curl, CURLOPT_URL, url.c_str()) != CURLE_OK) return 0;
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connectTimeout));
    lib->easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_totalTimeout));
    // The certificate must lead to a known CA, and the value 2 also requires it to carry the name
    // of the server.
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // CURLUSESSL_ALL fails when the server offers no STARTTLS; CURLUSESSL_TRY then goes on without
    // encryption.
    if (s.secure && !implicitTls)
        lib->easy_setopt(
            curl, CURLOPT_USE_SSL,
            s.mode == ZOR_SMTP_TLS ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_TRY));
    // The file set on the object wins over the environment variable. If both are empty, libcurl
    // keeps its own default CA store.
    std::string ca = m_caFile;
    if (ca.empty()) {
        const char* env = getenv(ZOR_SMTP_CA_FILE_ENV);
        if (env) ca = env;
    }
    if (!ca.empty()) lib->easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    if (m_cancel) {
        // The progress callback is off by default, so CheckCancel would not be called without
        // this.
        lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        lib->easy_setopt(curl, CURLOPT_XFERINFODATA, m_cancel);
    }
    // With login off, an account that was passed anyway is not handed to libcurl.
    if (s.login) {
        lib->easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
        lib->easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
    }
    return 1;
}

// Words a libcurl code in terms of the mail server. It reads m_settings, so these must be filled
// in before the call, as Connect does for a failed attempt.
std::string ZOR_SmtpClient::DescribeFailure(int code, const char* detail) const {
    const Settings& s = m_settings;
    std::string where = s.server + ":" + std::to_string(s.port);
    std::string text;
    switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST: text = "cannot resolve the SMTP server name " + s.server; break;
    case CURLE_COULDNT_CONNECT: text = "cannot connect to the SMTP server " + where; break;
    case CURLE_OPERATION_TIMEDOUT: text = "the SMTP server " + where + " did not answer in time"; break;
    case CURLE_WEIRD_SERVER_REPLY:
        text = "the server " + where + " refused the SMTP session or is not an SMTP server";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR: text = "the server " + where + " closed the connection without an SMTP answer"; break;
    case CURLE_LOGIN_DENIED:
        text = "the SMTP server " + where + " refused the login of " + ZOR_ShownName(s.user);
        break;
    case CURLE_USE_SSL_FAILED:
        text = "the SMTP server " + where + " does not offer STARTTLS, and a secure connection is required";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        text = "the certificate of the SMTP server " + where + " cannot be verified";
        break;
    case CURLE_SSL_CACERT_BADFILE: text = "cannot read the trusted CA file"; break;
    case CURLE_SSL_CONNECT_ERROR: text = "the TLS handshake with the SMTP server " + where + " failed"; break;
    case CURLE_ABORTED_BY_CALLBACK: text = "the exchange with the SMTP server " + where + " was stopped"; break;
    case CURLE_SEND_ERROR: text = "the SMTP server " + where + " refused the message"; break;
    // Codes without a sentence of their own get the general text of libcurl, so the message still
    // names a cause.
    default:
        text = std::string("SMTP error with ") + where + ": " +
               ZOR_CurlLibrary::Get()->easy_strerror(static_cast<CURLcode>(code));
    }
    // The error buffer is often more exact than the code; when libcurl left it empty, no brackets
    // are added.
    if (detail && detail[0]) text += std::string(" (") + detail + ")";
    return text;
}

// Returns 0 so that a caller can record the error and leave in one statement. The text goes
// through %s, so a percent sign in a server answer is not read as a format.
int ZOR_SmtpClient::Fail(const char* method, const std::string& text) {
    m_error = text;
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SmtpClient::%s: %s", method, text.c_str());
    return 0;
}

void ZOR_SmtpClient::ForgetSettings() {
    // Must come before the assignment, which could release the old string with the password still
    // in its memory.
    ZOR_SecretWipe(&m_settings.password);
    m_settings = Settings();
    m_connected = 0;
}
