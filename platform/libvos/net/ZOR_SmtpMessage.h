// The text of one e-mail: headers and a base64 body in HTML or plain text.
#pragma once
#include <string>
#include "core/ZOR_Types.h"

class ZOR_SmtpMessage {
public:
    ZOR_SmtpMessage(std::string from, std::string to, std::string subject, std::string body, uint32_t format);

    // The whole message, lines ended by CR LF.
    std::string Build() const;

    // The bare address of "Name <a@b>" or "a@b"; "" when the text is not
    // exactly one address (net/ZOR_MailAddress.h).
    static std::string EnvelopeAddress(const std::string& text);
    // 1 when the text holds no CR, LF or NUL (safe inside one SMTP line).
    static int IsOneLine(const std::string& text);

private:
    static std::string EncodeHeaderText(const std::string& text);
    static std::string DateHeader();
    static std::string MessageId();

    std::string m_from;
    std::string m_to;
    std::string m_subject;
    std::string m_body;
    uint32_t m_format;
};
