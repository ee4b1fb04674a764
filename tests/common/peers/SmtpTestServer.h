// A real SMTP server on 127.0.0.1 for one test: Debian's aiosmtpd run by
// /usr/bin/python3, plain, with STARTTLS or with implicit TLS (a certificate
// for 127.0.0.1 made by openssl), with or without AUTH. Each received message
// is saved decoded (envelope, subject, content type, login, TLS, body).
#pragma once
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "peers/PythonServerProcess.h"
#include "waits/WaitUntil.h"

// Runs a Python mail server as a child process and reads back what it received through files in a
// temporary folder. Start builds the arguments, makes a certificate if TLS is wanted and lets
// PythonServerProcess run kScript until the port file appears. For each message the script writes
// a numbered file of "key: value" lines, a blank line and the body; Messages reads these files in
// order and Parse turns each into a SmtpTestMessage. File names and keys are thus a contract
// between the script and the C++ code.
struct SmtpTestMessage {
    // Sender and recipients come from the SMTP envelope, not from the headers, so they can differ
    // from fromHeader and toHeader. Several recipients are joined by commas.
    std::string from;
    std::string to;
    std::string subject;
    // The From and To headers as a mail reader takes them: each address as
    // "display name<address>", joined by "|"; and the To header as sent.
    std::string fromHeader;
    std::string toHeader;
    std::string toHeaderRaw;
    std::string type;
    // Empty when the client did not log in.
    std::string login;
    bool tls = false;
    // Transfer encoding such as base64 is already undone. A multipart message gives an empty body,
    // because Python returns no payload for it when asked to decode.
    std::string body;
};

class SmtpTestServer {
public:
    // StartTls begins in plain text and offers the upgrade; a client that does not take it is
    // still served, and its message has tls false. Implicit speaks TLS from the first byte.
    enum class Tls { None, StartTls, Implicit };

    SmtpTestServer() = default;
    ~SmtpTestServer() { Stop(); }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    // auth: "user:password" makes AUTH required; "" accepts mail without it.
    bool Start(Tls tls = Tls::None, const std::string& auth = "") {
        if (!m_dir.Ok()) return Fail("no temporary folder");
        // The script compares its parent process with this id twice a second and exits when they
        // differ, so a crashed test leaves no server running.
        std::vector<std::string> args = {"--out", m_dir.Path(), "--parent", std::to_string(getpid())};
        if (tls != Tls::None) {
            // MakeCertificate has already stored the error text.
            if (!MakeCertificate()) return false;
            args.insert(args.end(), {"--tls", tls == Tls::StartTls ? "starttls" : "implicit", "--cert", CertFile(),
                                     "--key", m_dir.File("key.pem")});
        }
        // The script splits at the first colon: "a:b:c" is user "a" with password "b:c", so a user
        // name cannot contain a colon.
        if (!auth.empty()) args.insert(args.end(), {"--auth", auth});
        std::string error = m_process.Start(m_dir.Path(), kScript, args, "SMTP");
        return error.empty() || Fail(error);
    }

    // The folder stays until the object goes, so Messages still works after this.
    void Stop() { m_process.Stop(); }

    uint32_t Port() const { return m_process.Port(); }
    // The certificate is self-signed, so a client that verifies the server has to trust this file.
    // It exists after a Start with TLS.
    std::string CertFile() const { return m_dir.File("cert.pem"); }
    const std::string& Error() const { return m_error; }

    std::vector<SmtpTestMessage> Messages() const {
        std::vector<SmtpTestMessage> list;
        // The script counts from 1, so the first missing number ends the list. It renames a file
        // into place once written, so a file found here is complete.
        for (int n = 1;; ++n) {
            std::string path = m_dir.File("msg" + std::to_string(n) + ".txt");
            if (!std::filesystem::exists(path)) break;
            list.push_back(Parse(ReadFile(path)));
        }
        return list;
    }
    // Waits until at least count messages arrived.
    std::vector<SmtpTestMessage> WaitForMessages(size_t count, int ms = 10000) const {
        std::vector<SmtpTestMessage> list;
        WaitUntil(
            [&] {
                list = Messages();
                return list.size() >= count;
            },
            ms, 20);
        // After a timeout this is the shorter list from the last look, so the caller has to check
        // its size. It can also hold more than count.
        return list;
    }

private:
    // Returns false so that callers can store the reason and leave in one statement.
    bool Fail(const std::string& text) {
        m_error = text;
        return false;
    }

    bool MakeCertificate() {
        // The address is given as a subjectAltName because TLS clients match an IP address against
        // that entry. The key has no passphrase (-nodes), so the script can load it unattended.
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            m_dir.File("key.pem") + "' -out '" + CertFile() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return Fail("openssl cannot make a certificate");
        return true;
    }

    // Reads lines up to the first blank one and takes the rest as the body. "subject: a: b" splits
    // at the first ": ", so the subject is "a: b". Unknown keys are ignored.
    static SmtpTestMessage Parse(const std::string& text) {
        SmtpTestMessage m;
        size_t pos = 0;
        for (;;) {
            size_t end = text.find('\n', pos);
            // A text that ends before the blank line gives the fields read so far and an empty
            // body.
            if (end == std::string::npos) return m;
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (line.empty()) break;
            size_t colon = line.find(": ");
            std::string key = line.substr(0, colon), value = colon == std::string::npos ? "" : line.substr(colon + 2);
            if (key == "from") m.from = value;
            else if (key == "to") m.to = value;
            else if (key == "subject") m.subject = value;
            else if (key == "header-from") m.fromHeader = value;
            else if (key == "header-to") m.toHeader = value;
            else if (key == "raw-to") m.toHeaderRaw = value;
            else if (key == "type") m.type = value;
            else if (key == "login") m.login = value;
            else if (key == "tls") m.tls = value == "1";
        }
        // Taken unsplit, so line breaks and blank lines within the body are kept.
        m.body = text.substr(pos);
        return m;
    }

    // A key added to lines here needs a branch in Parse. The two empty strings at the end of lines
    // produce the blank line: joined, they give "tls: 1", two line breaks and then the body.
    // Messages and the port are written under a dot name and renamed, so the reading side does not
    // see half a file. The server binds port 0 and reports the number the system chose. A failed
    // login is answered with handled=False, which leaves the reply to aiosmtpd.
    static constexpr const char* kScript = R"PY(
import asyncio, os, ssl, sys, email, email.header, email.policy
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

def arg(name, default=None):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default

out_dir = arg('--out')
mode = arg('--tls', 'none')          # none | starttls | implicit
cert, key = arg('--cert'), arg('--key')
auth = arg('--auth')                 # user:password
parent = int(arg('--parent', os.getppid()))
count = 0

class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        msg = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
        body = msg.get_payload(decode=True) or b''
        def named(header):
            value = msg.get(header)
            return '|'.join(a.display_name + '<' + a.addr_spec + '>' for a in value.addresses) if value else ''
        raw_to = ''.join(v for k, v in msg.raw_items() if k.lower() == 'to')
        lines = ['from: ' + (envelope.mail_from or ''), 'to: ' + ','.join(envelope.rcpt_tos),
                 'subject: ' + str(msg.get('Subject', '')), 'type: ' + msg.get_content_type(),
                 'header-from: ' + named('From'), 'header-to: ' + named('To'), 'raw-to: ' + raw_to,
                 'login: ' + (session.auth_data.decode() if isinstance(session.auth_data, bytes) else str(session.auth_data or '')),
                 'tls: ' + ('1' if session.ssl or server.transport.get_extra_info('ssl_object') else '0'), '', '']
        data = ('\n'.join(lines)).encode() + body
        tmp = os.path.join(out_dir, '.msg%d' % count)
        with open(tmp, 'wb') as f:
            f.write(data)
        os.rename(tmp, os.path.join(out_dir, 'msg%d.txt' % count))
        return '250 OK'

def authenticator(server, session, envelope, mechanism, auth_data):
    if auth and isinstance(auth_data, LoginPassword):
        user, pw = auth.split(':', 1)
        if auth_data.login == user.encode() and auth_data.password == pw.encode():
            return AuthResult(success=True, auth_data=auth_data.login)
    return AuthResult(success=False, handled=False)

async def watch_parent():
    while os.getppid() == parent:
        await asyncio.sleep(0.5)
    os._exit(0)

def main():
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    ctx = None
    if mode != 'none':
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert, key)
    kw = dict(hostname='korvell-test', auth_require_tls=False, authenticator=authenticator if auth else None,
              auth_required=bool(auth))
    if mode == 'starttls':
        kw['tls_context'] = ctx
    def factory():
        return SMTP(Handler(), **kw)
    server = loop.run_until_complete(loop.create_server(factory, host='127.0.0.1', port=0,
                                                        ssl=ctx if mode == 'implicit' else None))
    port = server.sockets[0].getsockname()[1]
    tmp = os.path.join(out_dir, '.port')
    with open(tmp, 'w') as f:
        f.write(str(port))
    os.rename(tmp, os.path.join(out_dir, 'port'))
    loop.create_task(watch_parent())
    loop.run_forever()

main()
)PY";

    // Declared before m_process and so destroyed after it, because the child keeps its script, log
    // and messages in this folder.
    ScopedTempDir m_dir;
    PythonServerProcess m_process;
    std::string m_error;
};
