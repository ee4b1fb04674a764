// The web console of a running korvelld, for tests: log in, fetch pages and
// feeds with the session id.
#pragma once
#include <string>
#include <utility>
#include "peers/HttpTestClient.h"

class WebConsole {
public:
    // source: the loopback address it comes from ("": 127.0.0.1).
    explicit WebConsole(uint16_t port, std::string source = "") : m_port(port), m_source(std::move(source)) {}

    // Logs in; the session id, or "" when the login was refused.
    std::string Login(const std::string& user = "quill", const std::string& password = "quill") {
        auto answer = HttpTestClient::Post(m_port, "/login", "username=" + user + "&password=" + password, kFormType,
                                           m_source);
        std::string marker = "status\\x3Fsid\\x3D";
        size_t at = answer.Body().find("status?sid=");
        size_t len = 11;
        if (at == std::string::npos) {
            at = answer.Body().find(marker);
            len = marker.size();
        }
        m_sid = at == std::string::npos ? "" : answer.Body().substr(at + len, 32);
        return m_sid;
    }
    const std::string& Sid() const { return m_sid; }
    // path with "?sid=" (or "&sid=") appended.
    std::string WithSid(const std::string& path) const {
        return path + (path.find('?') == std::string::npos ? "?sid=" : "&sid=") + m_sid;
    }
    HttpTestAnswer Get(const std::string& path) const { return HttpTestClient::Get(m_port, path, m_source); }
    HttpTestAnswer GetWithSid(const std::string& path) const { return Get(WithSid(path)); }
    HttpTestAnswer PostWithSid(const std::string& path, const std::string& body) const {
        return HttpTestClient::Post(m_port, WithSid(path), body, kFormType, m_source);
    }
    uint16_t Port() const { return m_port; }

private:
    static constexpr const char* kFormType = "application/x-www-form-urlencoded";
    uint16_t m_port;
    std::string m_source;
    std::string m_sid;
};
