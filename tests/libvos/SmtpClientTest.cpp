// The SMTP client against a real aiosmtpd server on 127.0.0.1.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <thread>
#include "core/ZOR_Sync.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedEnv.h"
#include "net/ZOR_MailAddress.h"
#include "net/ZOR_SmtpClient.h"
#include "net/ZOR_SmtpMessage.h"
#include "peers/LineTcpServer.h"
#include "peers/SmtpTestServer.h"
#include "text/ZOR_StringList.h"
#include "waits/WaitUntil.h"

namespace {

using Tls = SmtpTestServer::Tls;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ZOR_StringList Body(std::initializer_list<const char*> lines) {
    ZOR_StringList list;
    for (const char* line : lines) list.AddString(line);
    return list;
}

// The CA file variable is cleared so that a setting of the machine running the tests cannot make a
// certificate pass. The client is declared after the server and is therefore destroyed first.
class SmtpClientTest : public ::testing::Test {
protected:
    void SetUp() override { client.SetTimeouts(5, 20); }

    ScopedEnv noCaFile{ZOR_SMTP_CA_FILE_ENV, nullptr};
    SmtpTestServer server;
    ZOR_SmtpClient client;
};

TEST_F(SmtpClientTest, PlainServerReceivesTextAndHtmlMessages) {
    ASSERT_TRUE(server.Start()) << server.Error();
    struct Case {
        uint32_t format;
        const char* type;
        const char* subject;
    };
    const Case cases[] = {{ZOR_SMTP_FORMAT_TEXT, "text/plain", "Korvell Notification - 2 Changes Detected"},
                          {ZOR_SMTP_FORMAT_HTML, "text/html", "Grüße ✓ – Änderungen"}};
    // A leading dot has a special meaning in SMTP data, and the last line holds markup and text
    // beyond ASCII. All of it must arrive unchanged in both formats.
    ZOR_StringList body = Body({"first line", ".a line with a leading dot", "<b>Ünïcødé</b>"});
    for (const Case& c : cases) {
        // The same client connects anew for each message, with no disconnect by the caller in
        // between.
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 0, 0)) << client.GetErrorText();
        ASSERT_TRUE(
            client.SendMessage("Korvell <korvell@example.test>", "admin@example.test", c.subject, &body, c.format))
            << client.GetErrorText();
    }
    auto messages = server.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    // Message i is compared with case i, so the server must have them in the order of sending.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The envelope holds the bare address, although the sender was given with a display name.
        EXPECT_EQ(messages[i].from, "korvell@example.test");
        EXPECT_EQ(messages[i].to, "admin@example.test");
        EXPECT_EQ(messages[i].subject, cases[i].subject);
        EXPECT_EQ(messages[i].type, cases[i].type);
        EXPECT_EQ(messages[i].body, body.CopyStrings());
        EXPECT_FALSE(messages[i].tls);
        EXPECT_EQ(messages[i].login, "");
    }
}

TEST_F(SmtpClientTest, StartTlsWithLogin) {
    ASSERT_TRUE(server.Start(Tls::StartTls, "bob:s3cret")) << server.Error();
    // The server's certificate is its own authority here; without this file the verification would
    // fail before the login.
    client.SetCaFile(server.CertFile().c_str());
    ZOR_StringList body = Body({"secured"});
    // With a server that offers STARTTLS both modes must end up encrypted: "if available" may not
    // stay in the clear when it has the choice.
    for (uint32_t mode : {ZOR_SMTP_TLS, ZOR_SMTP_TLS_IF_AVAILABLE}) {
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "bob", "s3cret", 1, 1, mode)) << client.GetErrorText();
        ASSERT_TRUE(client.SendMessage("k@example.test", "a@example.test", "s", &body, ZOR_SMTP_FORMAT_TEXT))
            << client.GetErrorText();
    }
    auto messages = server.WaitForMessages(2);
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_TRUE(m.tls);
        EXPECT_EQ(m.login, "bob");
        // Each line of the list reaches the server ended by CRLF, the last one included.
        EXPECT_EQ(m.body, "secured\r\n");
    }
}

TEST_F(SmtpClientTest, ImplicitTlsVerifiesTheCertificate) {
    ASSERT_TRUE(server.Start(Tls::Implicit)) << server.Error();
    ReportCapture log;
    // No CA file is set yet, so nothing vouches for the server's certificate. The client must fail
    // and hold no connection, rather than go on unverified.
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 1, ZOR_SMTP_SSL));
    EXPECT_TRUE(Contains(client.GetErrorText(), "cannot be verified")) << client.GetErrorText();
    EXPECT_FALSE(client.IsConnected());

    // The CA file comes from the client or, unset there, from the environment.
    ScopedEnv ca(ZOR_SMTP_CA_FILE_ENV, server.CertFile().c_str());
    // The client existed before the variable was set, so it has to look the variable up when it
    // connects, not when it is constructed.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 1, ZOR_SMTP_SSL)) << client.GetErrorText();
    ZOR_StringList body = Body({"tls"});
    ASSERT_TRUE(client.SendMessage("k@example.test", "a@example.test", "s", &body, ZOR_SMTP_FORMAT_TEXT));
    auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].tls);
}

TEST_F(SmtpClientTest, RefusedLoginIsClearAndHidesThePassword) {
    ASSERT_TRUE(server.Start(Tls::None, "bob:s3cret")) << server.Error();
    // Collects what is reported from here on, so that the password can be searched for in the
    // reports as well as in the error text.
    ReportCapture log;
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), "bob", "wrong-pass", 1, 0, 0));
    EXPECT_TRUE(Contains(client.GetErrorText(), "refused the login of bob")) << client.GetErrorText();
    for (const std::string& text : log.Texts()) EXPECT_FALSE(Contains(text, "wrong-pass")) << text;
    EXPECT_FALSE(Contains(client.GetErrorText(), "wrong-pass"));
    ZOR_StringList body = Body({"x"});
    // A refused login leaves no usable connection: sending fails with "not connected" instead of
    // trying without a login.
    EXPECT_FALSE(client.SendMessage("k@example.test", "a@example.test", "s", &body, ZOR_SMTP_FORMAT_TEXT));
    EXPECT_TRUE(Contains(client.GetErrorText(), "not connected"));

    // Login required by the server, but switched off in the client: the message is refused.
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 0, 0)) << client.GetErrorText();
    // Connect succeeds because no login is attempted. The server's refusal comes only with the
    // message and must reach the caller as a failed send.
    EXPECT_FALSE(client.SendMessage("k@example.test", "a@example.test", "s", &body, ZOR_SMTP_FORMAT_TEXT));
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpClientTest, RequiredTlsFailsOnAServerWithoutStartTls) {
    ASSERT_TRUE(server.Start()) << server.Error();
    ReportCapture log;
    // This mode demands encryption, so a missing STARTTLS offer has to end the attempt instead of
    // falling back to plain text.
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 1, ZOR_SMTP_TLS));
    EXPECT_TRUE(Contains(client.GetErrorText(), "does not offer STARTTLS")) << client.GetErrorText();
    // "If available" goes on in the clear.
    EXPECT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 1, ZOR_SMTP_TLS_IF_AVAILABLE))
        << client.GetErrorText();
}

TEST_F(SmtpClientTest, WrongServersGiveClearErrors) {
    // The HTTP line is no SMTP reply at all, while 554 is a well-formed reply that turns the
    // session down. The client has to tell the two apart in its error.
    LineTcpServer http("HTTP/1.0 400 Bad Request\r\n\r\n", false);
    LineTcpServer refusing("554 no mail service here\r\n", false);
    struct Case {
        std::string server;
        uint32_t port;
        uint32_t mode;
        std::string error;
    };
    // The last three cases are wrong arguments. Port 25 may or may not have a listener on the test
    // machine, so the host name and the mode must be refused before a connection is tried for the
    // result to be the same everywhere.
    const Case cases[] = {
        {"127.0.0.1", LineTcpServer::ClosedPort(), 0, "cannot connect to the SMTP server 127.0.0.1:"},
        {"127.0.0.1", http.Port(), 0, "closed the connection without an SMTP answer"},
        {"127.0.0.1", refusing.Port(), 0, "refused the SMTP session or is not an SMTP server"},
        {"bad host/name", 25, 0, "invalid SMTP server name"},
        {"127.0.0.1", 0, 0, "invalid SMTP server port - 0"},
        {"127.0.0.1", 25, 7, "invalid SMTP connect mode - 7"},
    };
    ReportCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server + ":" + std::to_string(c.port));
        EXPECT_FALSE(client.Connect(c.server.c_str(), c.port, "", "", 0, 1, c.mode));
        EXPECT_TRUE(Contains(client.GetErrorText(), c.error)) << client.GetErrorText();
        EXPECT_FALSE(log.Texts().empty());
    }
}

TEST_F(SmtpClientTest, CancelEventStopsASilentServer) {
    LineTcpServer silent("", true);
    ZOR_Event cancel(1, 0);
    client.SetCancelEvent(&cancel);
    // Raised above the fixture's limits, so that the quick return checked below comes from the
    // event and not from a timeout.
    client.SetTimeouts(30, 60);
    // Waits until the server has accepted the connection. Set earlier, the event could stop the
    // client before it connects, and the wait for the greeting would go untested.
    std::thread stopper([&] {
        WaitUntil([&] { return silent.Accepted() != 0; }, 5000, 5);
        cancel.Set();  // while the client waits for the greeting
    });
    ReportCapture log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1", silent.Port(), "", "", 0, 0, 0));
    // Must be reached on every path, because destroying a thread that was not joined ends the
    // process. The check before it is therefore an EXPECT, which does not leave the test.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(Contains(client.GetErrorText(), "was stopped")) << client.GetErrorText();
}

TEST_F(SmtpClientTest, LineBreaksInArgumentsAreRefused) {
    ASSERT_TRUE(server.Start()) << server.Error();
    ReportCapture log;
    // SMTP commands end at a line break, so one inside an argument would let the rest of it pass
    // as a command of its own.
    EXPECT_FALSE(client.Connect("127.0.0.1\r\nHELO x", server.Port(), "", "", 0, 0, 0));
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), "bob\r\nQUIT", "p", 1, 0, 0));
    EXPECT_TRUE(Contains(client.GetErrorText(), "line breaks are not allowed"));

    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 0, 0)) << client.GetErrorText();
    ZOR_StringList body = Body({"x"});
    const char* ok = "a@example.test";
    // A break in the subject would add a Bcc header, and one in the recipient a further RCPT
    // command. Both are refused as a whole, not cut at the break.
    EXPECT_FALSE(client.SendMessage(ok, ok, "hi\r\nBcc: evil@example.test", &body, ZOR_SMTP_FORMAT_TEXT));
    EXPECT_FALSE(
        client.SendMessage(ok, "a@example.test\nRCPT TO:<evil@example.test>", "s", &body, ZOR_SMTP_FORMAT_TEXT));
    EXPECT_FALSE(client.SendMessage("", ok, "s", &body, ZOR_SMTP_FORMAT_TEXT));
    EXPECT_TRUE(Contains(client.GetErrorText(), "invalid sender address"));
    // 9 is neither the text nor the HTML format; an unknown format is refused rather than sent as
    // plain text.
    EXPECT_FALSE(client.SendMessage(ok, ok, "s", &body, 9));
    EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpMessageTest, EnvelopeAddresses) {
    // An empty result stands for both empty and refused input. Two addresses, an unclosed bracket
    // or text after the bracket are refused; no part of such a field is picked out as the address.
    const std::pair<const char*, const char*> cases[] = {
        {"a@b.test", "a@b.test"},
        {"  a@b.test ", "a@b.test"},
        {"Korvell Server <k@b.test>", "k@b.test"},
        {"", ""},
        {"<>", ""},
        {"a b@c.test", ""},
        {"a@b.test, c@d.test", ""},
        {"Name <a@b.test", ""},
        {"<a@b.test> trailing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZOR_SmtpMessage::EnvelopeAddress(c.first), c.second) << c.first;
}

// One address per field, checked whole; the header names exactly the
// address the mail goes to, its display name encoded beyond ASCII.
TEST(MailAddressTest, OneWholeAddressAndTheHeaderThatNamesIt) {
    // The header column shows what is rewritten: outer spaces go, brackets without a name are
    // dropped, a quoted ASCII name keeps its quotes, and a name beyond ASCII becomes an encoded
    // word. The address itself is never encoded, so one with a letter beyond ASCII is refused.
    const struct {
        const char* text;
        const char* address;  // "" when refused
        const char* header;
    } cases[] = {
        {"a2@example.org", "a2@example.org", "a2@example.org"},
        {" Ann Lee <ann@example.org> ", "ann@example.org", "Ann Lee <ann@example.org>"},
        {"<ann@example.org>", "ann@example.org", "ann@example.org"},
        {"\"Lee, Ann\" <ann@example.org>", "ann@example.org", "\"Lee, Ann\" <ann@example.org>"},
        {"\"say \\\"hi\\\"\" <a@example.org>", "a@example.org", "\"say \\\"hi\\\"\" <a@example.org>"},
        {"first.last+tag@mail.example.org", "first.last+tag@mail.example.org", "first.last+tag@mail.example.org"},
        {"\"q x\"@example.org", "\"q x\"@example.org", "\"q x\"@example.org"},
        {"J\xC3\xBCrgen <j@example.org>", "j@example.org", "=?UTF-8?B?SsO8cmdlbg==?= <j@example.org>"},
        {"Evil\xE2\x80\xAE <e@example.org>", "e@example.org", "=?UTF-8?B?RXZpbOKArg==?= <e@example.org>"},
        {"victim@other.org, <a2@example.org>", "", ""},
        {"a@example.org, b@example.org", "", ""},
        {"a@example.org; b@example.org", "", ""},
        {"q\"x@example.org", "", ""},
        {"a b@example.org", "", ""},
        {"a..b@example.org", "", ""},
        {".a@example.org", "", ""},
        {"a@example..org", "", ""},
        {"a@-example.org", "", ""},
        {"a@exa_mple.org", "", ""},
        {"a@", "", ""},
        {"@example.org", "", ""},
        {"a@b@example.org", "", ""},
        {"j\xC3\xBC@example.org", "", ""},
        {"Ann <ann@example.org> <b@example.org>", "", ""},
        {"<ann@example.org> trailing", "", ""},
        {"Ann <ann@example.org", "", ""},
        {"\"Ann <x@example.org>", "", ""},
        {"Ann (boss) <ann@example.org>", "", ""},
        {"Friends: a@example.org;", "", ""},
        {"bad\xFF <a@example.org>", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ZOR_MailAddress address(c.text);
        // An empty address column marks a refused case, and its header must be empty as well, so
        // that no part of a bad field can get into a mail.
        EXPECT_EQ(address.IsValid(), *c.address ? 1 : 0) << address.GetReason();
        EXPECT_EQ(address.GetAddress(), c.address);
        EXPECT_EQ(address.HeaderText(), c.header);
    }
    // A long name in several encoded words, none longer than 75 characters.
    const std::string header =
        ZOR_MailAddress(std::string(30, 'a') + "\xC3\xA4" + std::string(30, 'b') + " <x@example.org>").HeaderText();
    // The name has 30 + 2 + 30 = 62 bytes, which take 84 characters in base64. The frame
    // =?UTF-8?B? and ?= takes 12 of the 75, so one word cannot hold them. The first space must lie
    // between two encoded words.
    EXPECT_EQ(header.find(' '), header.find("?= =?UTF-8?B?") + 2) << header;
    // Measures each piece that ends at a space, which covers the encoded words; the address after
    // the last space is not measured.
    for (size_t at = 0, end; (end = header.find(' ', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 75u) << header;
}

// The headers name the addresses of the envelope, and a mail reader takes
// the display names back as they were given.
TEST_F(SmtpClientTest, TheHeadersNameTheAddressesTheMailGoesTo) {
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), "", "", 0, 0, 0)) << client.GetErrorText();
    ZOR_StringList body = Body({"x"});
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the b and e of the next word are such digits.
    ASSERT_TRUE(
        client.SendMessage("Korvell \xC3\x9C"
                           "berwacher <korvell@example.test>",
                           "\"Lee, Ann\xE2\x80\xAE\" <a2@example.org>", "s", &body, ZOR_SMTP_FORMAT_TEXT))
        << client.GetErrorText();
    auto messages = server.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].from, "korvell@example.test");
    EXPECT_EQ(messages[0].to, "a2@example.org");
    // The test server gives the decoded name and the address joined without a space. The sender
    // name must come back with its umlaut, and the recipient's without the quotes that only
    // protected its comma.
    EXPECT_EQ(messages[0].fromHeader,
              "Korvell \xC3\x9C"
              "berwacher<korvell@example.test>");
    EXPECT_EQ(messages[0].toHeader, "Lee, Ann\xE2\x80\xAE<a2@example.org>");
    // The loop variable is unsigned because plain char may be signed; a byte from 0x80 up would
    // then be negative and pass the check.
    for (unsigned char c : messages[0].toHeaderRaw) EXPECT_LT(c, 0x80) << messages[0].toHeaderRaw;

    ReportCapture log;
    for (const char* to : {"victim@other.org, <a2@example.org>", "q\"x@example.org"}) {
        EXPECT_FALSE(client.SendMessage("korvell@example.test", to, "s", &body, ZOR_SMTP_FORMAT_TEXT)) << to;
        EXPECT_TRUE(Contains(client.GetErrorText(), "invalid recipient address")) << client.GetErrorText();
    }
    // Still only the first message: both bad recipients were refused before the server took
    // anything.
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(SmtpMessageTest, HeadersAndBase64Body) {
    std::string text =
        ZOR_SmtpMessage("k@b.test", "a@b.test", "Plain subject", "line\r\n", ZOR_SMTP_FORMAT_HTML).Build();
    // The line break in front of each pattern makes sure that the header starts its own line. Date
    // is the first header and has no break before it, so it is looked for at position 0.
    EXPECT_TRUE(Contains(text, "\r\nSubject: Plain subject\r\n"));
    EXPECT_TRUE(Contains(text, "\r\nContent-Type: text/html; charset=UTF-8\r\n"));
    // The blank line ends the headers, and what follows is the body "line" with its CRLF, encoded
    // as a whole.
    EXPECT_TRUE(Contains(text, "\r\nContent-Transfer-Encoding: base64\r\n\r\nbGluZQ0K\r\n"));
    EXPECT_EQ(text.rfind("Date: ", 0), 0u);
    // Only a subject beyond ASCII is encoded; the plain one above stays readable.
    std::string encoded = ZOR_SmtpMessage("k@b.test", "a@b.test", "ä", "", ZOR_SMTP_FORMAT_TEXT).Build();
    EXPECT_TRUE(Contains(encoded, "\r\nSubject: =?UTF-8?B?w6Q=?=\r\n"));
}

}  // namespace
