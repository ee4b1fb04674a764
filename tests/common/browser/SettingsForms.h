// Form bodies for the web console's settings pages: fields in order,
// percent-encoded, with single fields replaced or left out.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Keeps a form as an ordered list of name and value pairs and turns it into a POST body. With and
// Without change a copy, so one base form can serve many variants, and encoding waits until Body.
class SettingsForm {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit SettingsForm(Fields fields) : m_fields(std::move(fields)) {}

    static std::string Encode(const std::string& text) {
        std::string out;
        // Unsigned, because a negative char would print as more than two hex digits and is not
        // valid for isalnum. A blank becomes %20.
        for (unsigned char c : text) {
            if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
                continue;
            }
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
        return out;
    }

    // The body with name set to value (added when missing).
    SettingsForm With(const std::string& name, const std::string& value) const {
        SettingsForm copy = *this;
        for (auto& f : copy.m_fields)
            if (f.first == name) {
                f.second = value;
                return copy;
            }
        copy.m_fields.emplace_back(name, value);
        return copy;
    }
    SettingsForm Without(const std::string& name) const {
        SettingsForm copy = *this;
        // Drops every field of that name, whereas With replaces just the first.
        std::erase_if(copy.m_fields, [&](const auto& f) { return f.first == name; });
        return copy;
    }
    std::string Body() const {
        std::string body;
        // Names go in unencoded. Fields a="x y" and b="" give a=x%20y&b=.
        for (const auto& [name, value] : m_fields) body += (body.empty() ? "" : "&") + name + "=" + Encode(value);
        return body;
    }

private:
    Fields m_fields;
};
