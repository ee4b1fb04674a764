// One parsed HTTP request: method, target, the header values the server
// uses, and the fields or parts of a form body. Owns its parts.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"
#include "http/ZOR_HttpPart.h"

constexpr uint32_t ZOR_HTTP_GET = 0;
constexpr uint32_t ZOR_HTTP_POST = 1;
constexpr uint32_t ZOR_HTTP_NO_METHOD = 0xFFFFFFFFu;

class ZOR_HttpRequest : public ZOR_Object {
public:
    static constexpr size_t kTextMax = 255;
    // The target may be longer than the other texts, so that the server can
    // tell a long target from a cut one.
    static constexpr size_t kUrlMax = 1023;
    static constexpr const char* kVersionNotSupported = "505 HTTP Version Not Supported";
    static constexpr const char* kContentTooLarge = "413 Content Too Large";

    ZOR_HttpRequest() : m_fields("HttpRequestData") { m_valid = 1; }

    uint32_t GetMethod() const { return m_method; }
    void SetMethod(uint32_t method) { m_method = method; }
    uint32_t GetContentLength() const { return m_contentLength; }
    void SetContentLength(uint32_t length) { m_contentLength = length; }
    const char* GetUrl() const { return m_url.c_str(); }
    void SetUrl(const char* text) { m_url = Cut(text, kUrlMax); }
    const char* GetUserAgent() const { return m_userAgent.c_str(); }
    void SetUserAgent(const char* text) { m_userAgent = Cut(text, kTextMax); }
    const char* GetHost() const { return m_host.c_str(); }
    void SetHost(const char* text) { m_host = Cut(text, kTextMax); }
    const char* GetReferer() const { return m_referer.c_str(); }
    void SetReferer(const char* text) { m_referer = Cut(text, kTextMax); }
    const char* GetContentType() const { return m_contentType.c_str(); }
    void SetContentType(const char* text) { m_contentType = Cut(text, kTextMax); }
    const char* GetPartBoundary() const { return m_boundary.c_str(); }
    void SetPartBoundary(const char* text) { m_boundary = Cut(text, kTextMax); }

    // The form fields of a URL-encoded body, one text field each.
    ZOR_ConfigObj* GetPostData() { return &m_fields; }
    // 1 when the decoded value of that form field held a NUL byte (its
    // text field stops there), so that a page can refuse it.
    int HasNulInField(const char* name) const;
    void MarkNulInField(const char* name);
    // The first form field whose decoded value passed the parser's bound
    // (it is left out of the fields) and that value's length; NULL when none.
    const char* GetTooLongField(size_t* length = nullptr) const;
    void MarkTooLong(const std::string& name, size_t length);
    // Numeric address of the client ("" when unknown).
    const char* GetPeerAddress() const { return m_peer.c_str(); }
    void SetPeerAddress(const char* text) { m_peer = Cut(text, kTextMax); }
    const std::vector<std::unique_ptr<ZOR_HttpPart>>& GetPartList() const { return m_parts; }
    // Takes the part.
    int AddPart(ZOR_HttpPart* part);
    // The status a refused request is answered with when it is not "400 Bad Request".
    const char* GetRefusal() const { return m_refusal; }
    void SetRefusal(const char* status) { m_refusal = status; }
    // The Content-Length of a body past the server's bound, which is not
    // read (the request is refused kContentTooLarge); 0 for none.
    uint64_t GetTooLargeLength() const { return m_tooLargeLength; }
    void SetTooLargeLength(uint64_t length) { m_tooLargeLength = length; }

private:
    static std::string Cut(const char* text, size_t max);

    uint32_t m_method = ZOR_HTTP_NO_METHOD;
    uint32_t m_contentLength = 0;
    std::string m_url;
    std::string m_userAgent;
    std::string m_host;
    std::string m_referer;
    std::string m_contentType;
    std::string m_boundary;
    ZOR_ConfigObj m_fields;
    std::vector<std::string> m_nulFields;
    std::string m_tooLong;
    size_t m_tooLongLength = 0;
    std::string m_peer;
    std::vector<std::unique_ptr<ZOR_HttpPart>> m_parts;
    const char* m_refusal = nullptr;  // a constant text
    uint64_t m_tooLargeLength = 0;
};
