// One e-mail address as a user gives it, checked whole as an RFC 5322 mailbox:
// an address alone ("ann@example.org") or a display name before it in angle
// brackets ("Ann Lee <ann@example.org>", "\"Lee, Ann\" <ann@example.org>").
// The address is a local part (dot-atom or quoted string) "@" a host name of
// letters, digits and hyphens; the display name is words or a quoted string
// and may hold any UTF-8. Never more than one address, no comment, no group,
// no control character.
#pragma once
#include <string>
#include <string_view>

class ZOR_MailAddress {
public:
    explicit ZOR_MailAddress(std::string_view text);

    // 1 when the text is exactly one address.
    int IsValid() const { return m_reason.empty() ? 1 : 0; }
    // Why it is not, for a message ("" when it is).
    const std::string& GetReason() const { return m_reason; }
    // The address the mail is sent to ("ann@example.org"), "" when invalid.
    const std::string& GetAddress() const { return m_address; }
    // The display name as it reads (quotes and quoted pairs undone).
    const std::string& GetDisplayName() const { return m_displayName; }
    // The header value naming that address: the display name (RFC 2047
    // encoded where it is not plain ASCII, quoted where it holds specials)
    // and the address in angle brackets; the address alone without a name.
    std::string HeaderText() const;

private:
    int Parse(std::string_view text);
    int Refuse(const char* reason);

    std::string m_address;
    std::string m_displayName;
    std::string m_reason;
};
