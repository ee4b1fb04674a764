// Reads HTTP requests from the bytes an agent received: the request line and
// header, URL-encoded form bodies and multipart form bodies. Stateless apart
// from its bounds; every length and offset is checked before it is used, and
// nothing is allocated for a size the client claims before it is bounded.
#pragma once
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_ConfigObj;
class ZOR_HttpClientRequest;
class ZOR_HttpRequest;

class ZOR_HttpParser : public ZOR_Object {
public:
    static constexpr uint32_t kLineMax = 1023;  // one header line
    // A decoded form value (repeated names joined) may be as long as the
    // largest field a form declares; a name, as long as the other texts.
    static constexpr uint32_t kFormValueMax = 4096;
    static constexpr uint32_t kFormNameMax = 255;
    static constexpr uint32_t kMaxFormFields = 1024;  // fields of one URL-encoded body
    static constexpr uint32_t kMaxParts = 256;        // parts of one multipart body
    static constexpr uint32_t kDefaultMaxContentLength = 4u << 20;

    explicit ZOR_HttpParser(uint32_t maxContentLength = kDefaultMaxContentLength);

    // The request line and header lines of the first headerLen bytes. The
    // request line is three words between single blanks, its target a path
    // or an absolute URL (whose authority is then the host, before any Host
    // line), its version HTTP/1.x (another one sets the refusal "505").
    // Header names are matched without regard to case; a Content-Length must
    // be a plain decimal number. One past the bound refuses a header that is
    // good otherwise with the refusal "413" (the declared length kept in the
    // request, the body never read). Refused: an HTTP/1.1
    // request without Host, a second Host, a line without a colon or name, a
    // blank before a colon, a folded line, a CR or NUL inside a line.
    int ParseHttpHeader(const char* header, uint32_t headerLen, ZOR_HttpRequest* request);
    // The status line and header lines of a reply into the client's request.
    // A missing status line or code sets the reply code 0xFFFFFFFF. A
    // Content-Length that is not one plain 32-bit number, conflicting lengths
    // and any transfer coding other than identity are refused.
    int ParseHttpHeader(const char* header, uint32_t headerLen, ZOR_HttpClientRequest* request);
    // The body buf[headerLen, total) of a POST request.
    int ParsePostData(const char* buf, uint32_t total, uint32_t headerLen, ZOR_HttpRequest* request);
    int ParseMultiPartData(const char* buf, uint32_t total, uint32_t headerLen, ZOR_HttpRequest* request);
    int ParseHttpPart(const char* part, uint32_t len, ZOR_HttpRequest* request);
    // The fields of a URL-encoded body from *pos on; a repeated name joins
    // its values with one blank. A value that decodes to a NUL byte is
    // marked in the request (when given); so is a value longer than
    // kFormValueMax, which is left out, so that the page can refuse the
    // form (without a request, such a value refuses the body).
    int ExtractPostData(const char* body, uint32_t len, uint32_t* pos, ZOR_ConfigObj* fields,
                        ZOR_HttpRequest* request = nullptr);

    // Whether the first len bytes hold the empty line that ends a header (CR
    // LF or a bare LF, as HTTP/1.1 allows); *headerLen is the position
    // behind it.
    static int IsHeaderReady(const char* buf, uint32_t len, uint32_t* headerLen);
    static int FindPattern(const char* data, uint32_t dataLen, const char* pattern, uint32_t patLen, uint32_t* pos);
    // The next piece of text ended by CR, LF, '&' or the end: 1 with the
    // piece, 0 when none is left, -1 when it is longer than max.
    static int GetNextString(const char* text, uint32_t len, uint32_t* pos, std::string* out, uint32_t max);

private:
    // The header lines that may come once.
    struct Seen {
        bool host = false;
        bool length = false;
    };
    int ParseHeaderLine(const std::string& line, ZOR_HttpRequest* request, Seen* seen);
    int ParseContentType(const std::string& value, ZOR_HttpRequest* request);
    int ParseContentLength(const std::string& value, ZOR_HttpRequest* request, bool* lengthSeen);

    uint32_t m_maxContentLength;
};
