/*
 * Turns the parts of one e-mail into the text sent over SMTP. Build writes the headers in a fixed
 * order, taking date, message id and subject from the static helpers and the two address headers
 * from ZOR_MailAddress, then an empty line and the body. The constructor stores the parts
 * unchecked; EnvelopeAddress and IsOneLine are static tests that Build does not run itself.
 */
#include "net/ZOR_SmtpMessage.h"
#include <sys/random.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>
#include "core/ZOR_DateTime.h"
#include "net/ZOR_EncodedWords.h"
#include "net/ZOR_MailAddress.h"
#include "net/ZOR_SmtpClient.h"

namespace {
// A multiple of three, so only the last line can end in padding: 57 / 3 * 4 = 76.
constexpr size_t kBase64LineBytes = 57;  // 76 characters a line

// A body of 100 bytes gives two lines, of 57 and 43 bytes (76 and 60 characters); an empty body
// gives no line at all.
std::string Base64Lines(const std::string& data) {
    std::string out;
    for (size_t pos = 0; pos < data.size(); pos += kBase64LineBytes) {
        size_t len = std::min(kBase64LineBytes, data.size() - pos);
        out += ZOR_Base64(std::string_view(data).substr(pos, len));
        out += "\r\n";
    }
    return out;
}

// Control characters fail as well, tab, CR and LF included, so a subject holding them is encoded
// and not copied raw.
bool IsPlainAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}
}  // namespace

ZOR_SmtpMessage::ZOR_SmtpMessage(std::string from, std::string to, std::string subject, std::string body,
                                 uint32_t format)
    : m_from(std::move(from)),
      m_to(std::move(to)),
      m_subject(std::move(subject)),
      m_body(std::move(body)),
      m_format(format) {}

std::string ZOR_SmtpMessage::Build() const {
    std::string text;
    text += "Date: " + DateHeader() + "\r\n";
    text += "From: " + ZOR_MailAddress(m_from).HeaderText() + "\r\n";
    text += "To: " + ZOR_MailAddress(m_to).HeaderText() + "\r\n";
    text += "Subject: " + EncodeHeaderText(m_subject) + "\r\n";
    text += "Message-ID: " + MessageId() + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += std::string("Content-Type: ") + (m_format == ZOR_SMTP_FORMAT_HTML ? "text/html" : "text/plain") +
            "; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; whatever follows it is body.
    text += "\r\n";
    text += Base64Lines(m_body);
    return text;
}

std::string ZOR_SmtpMessage::EnvelopeAddress(const std::string& text) { return ZOR_MailAddress(text).GetAddress(); }

int ZOR_SmtpMessage::IsOneLine(const std::string& text) {
    // The length 3 is given because a string built from the bare literal would stop before its
    // NUL.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos ? 1 : 0;
}

// RFC 2047 encoded word for text beyond printable ASCII.
std::string ZOR_SmtpMessage::EncodeHeaderText(const std::string& text) {
    if (IsPlainAscii(text)) return text;
    return ZOR_EncodedWords(text);
}

std::string ZOR_SmtpMessage::DateHeader() {
    time_t now = ZOR_GetTime();
    struct tm tm {};
    localtime_r(&now, &tm);
    // Minutes east of UTC, with the sign taken off first so that division and remainder stay
    // positive: -12600 seconds is -210 minutes, printed as -0330.
    long offset = tm.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buf[64];
    snprintf(buf, sizeof buf, "%.3s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", ZOR_GetDayName(tm.tm_wday + 1), tm.tm_mday,
             ZOR_GetMonthName(tm.tm_mon + 1), tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
             offset % 60);
    return buf;
}

std::string ZOR_SmtpMessage::MessageId() {
    unsigned char random[12] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        time_t now = time(nullptr);
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>((now >> (i % 8)) ^ i);
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) snprintf(host, sizeof host, "localhost");
    std::string hex;
    char pair[3];
    for (unsigned char c : random) {
        snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    std::string domain;
    // Other characters of the host name are dropped, so that none can break the angle-bracketed
    // id.
    for (char c : std::string(host))
        if (isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') domain += c;
    if (domain.empty()) domain = "localhost";
    return "<" + hex + ".korvell@" + domain + ">";
}
