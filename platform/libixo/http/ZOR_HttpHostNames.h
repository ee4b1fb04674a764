// The names a server answers to, against DNS rebinding: a page of a foreign
// site whose name resolves to this host sends that name as its Host. A Host
// is accepted when it is an address literal, "localhost", one of the
// machine's own names or a name added here; its port is not looked at.
#pragma once
#include <string>
#include <vector>

class ZOR_HttpHostNames {
public:
    // The machine's names: its host name, and the first label of it.
    ZOR_HttpHostNames();

    // Adds a name (a port behind it is dropped; "" adds nothing).
    void Add(const std::string& name);
    // Whether the value of a Host header names this server.
    bool Accepts(const std::string& host) const;

    // The name part of a Host value: without its port, an IPv6 literal without brackets.
    static std::string NamePart(const std::string& host);
    static bool IsAddressLiteral(const std::string& name);

private:
    std::vector<std::string> m_names;  // lower case
};
