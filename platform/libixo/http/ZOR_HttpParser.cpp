/*
 * Turns the bytes of an HTTP/1.x message into a request object, or those of a reply's header into
 * a client request object. IsHeaderReady finds where the header ends, ParseHttpHeader reads the
 * first line and then the header lines one by one, and ParsePostData splits a complete body into
 * form fields or parts. The header has to be parsed before the body, because the method, content
 * type and boundary it stores decide how the body is read. Values are stored as they are met, so
 * after a result of 0 the object may be partly filled.
 */
#include "http/ZOR_HttpParser.h"
#include <strings.h>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "http/ZOR_HttpClientRequest.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRequest.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A CR that ends no line, or a NUL.
bool HasBadByte(std::string_view line) {
    // The length is given because the literal holds a NUL; without it the view would end after the
    // CR and NULs would go unnoticed.
    return line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The lengths are compared first, so strncasecmp never reads beyond a view, which has no NUL of
// its own at its end.
bool SameText(std::string_view a, const char* b) {
    size_t n = strlen(b);
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

// Lines of the header text, ended by LF (a CR before it is dropped).
class LineReader {
public:
    // Only a view is kept: the text must outlive the reader.
    LineReader(const char* text, uint32_t len) : m_text(text, len) {}
    // 1 with the line, 0 at the end, -1 for a line longer than max.
    int Next(std::string* line, uint32_t max) {
        if (m_pos >= m_text.size()) return 0;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        std::string_view piece = m_text.substr(m_pos, end - m_pos);
        // After a last line without LF this is one past the size, which the test at the top of the
        // next call takes as the end. The position also moves on before the length test, so an
        // overlong line is not met again.
        m_pos = end + 1;
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (piece.size() > max) return -1;
        line->assign(piece);
        return 1;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Hands each remaining header line to take (which returns 1 to go on, 0 to
// refuse the header); 0 for a refused or overlong line.
template <typename Take>
int ForEachHeaderLine(LineReader* lines, Take take) {
    std::string line;
    for (;;) {
        int got = lines->Next(&line, ZOR_HttpParser::kLineMax);
        if (got == 0) return 1;
        if (got < 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ParseHttpHeader: header line too long");
            return 0;
        }
        // The empty line that ends the header arrives here as well, and both callers let it pass.
        if (!take(line)) return 0;
    }
}

// The token behind *pos: leading delimiters skipped, ended by a delimiter.
bool NextToken(std::string_view text, size_t* pos, const char* delims, std::string* out) {
    // On failure *pos keeps its value; on success it stands on the delimiter that ended the token,
    // not behind it. The next call may therefore use another set of delimiters, which has to
    // contain that character if it is to be skipped.
    size_t start = text.find_first_not_of(delims, *pos);
    if (start == std::string_view::npos) return false;
    size_t end = text.find_first_of(delims, start);
    if (end == std::string_view::npos) end = text.size();
    out->assign(text.substr(start, end - start));
    *pos = end;
    return true;
}

}  // namespace

ZOR_HttpParser::ZOR_HttpParser(uint32_t maxContentLength) : m_maxContentLength(maxContentLength) { m_valid = 1; }

int ZOR_HttpParser::IsHeaderReady(const char* buf, uint32_t len, uint32_t* headerLen) {
    if (!buf) return 0;
    std::string_view text(buf, len);
    // Every LF is tested for an empty line behind it, written as LF or as CR LF, so both line ends
    // may be mixed. In "A", CR LF, "B", CR LF, CR LF the LF at 5 is followed by CR LF at 6 and 7,
    // and the header length is 8, the empty line included. If the bytes stop inside that empty
    // line the result is 0, and the same test succeeds once the rest has come.
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        if (at + 1 < len && buf[at + 1] == '\n') {
            *headerLen = uint32_t(at + 2);
            return 1;
        }
        if (at + 2 < len && buf[at + 1] == '\r' && buf[at + 2] == '\n') {
            *headerLen = uint32_t(at + 3);
            return 1;
        }
    }
    return 0;
}

int ZOR_HttpParser::FindPattern(const char* data, uint32_t dataLen, const char* pattern, uint32_t patLen,
                                uint32_t* pos) {
    // An empty pattern would match at once, so it is refused. The position found counts from data,
    // and callers that pass a pointer into a larger buffer have to add their own offset.
    if (!data || !pattern || patLen == 0 || dataLen < patLen) return 0;
    std::string_view hay(data, dataLen);
    size_t at = hay.find(std::string_view(pattern, patLen));
    if (at == std::string_view::npos) return 0;
    *pos = static_cast<uint32_t>(at);
    return 1;
}

int ZOR_HttpParser::GetNextString(const char* text, uint32_t len, uint32_t* pos, std::string* out, uint32_t max) {
    // Runs of separators are skipped before a piece, so "a=1&&b=2" gives "a=1" and then "b=2",
    // with no empty piece between. A NUL ends the text even if len reaches further. For a piece
    // longer than max the result is -1 with *pos already behind it and out unchanged.
    uint32_t i = *pos;
    while (i < len && (text[i] == '\r' || text[i] == '\n' || text[i] == '&')) ++i;
    if (i >= len || text[i] == '\0') {
        *pos = i;
        return 0;
    }
    uint32_t start = i;
    while (i < len && text[i] != '\r' && text[i] != '\n' && text[i] != '&' && text[i] != '\0') ++i;
    *pos = i;
    if (i - start > max) return -1;
    out->assign(text + start, i - start);
    return 1;
}

namespace {

// request-line = method SP request-target SP HTTP-version, one blank each.
bool SplitRequestLine(std::string_view line, std::string* method, std::string* target, std::string* version) {
    // In "GET /a HTTP/1.1" the blanks stand at 3 and 6 and give the three parts. A third blank
    // anywhere refuses the line, and so does a doubled one, since it would make the target empty
    // or add a blank too many.
    size_t first = line.find(' ');
    size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return false;
    if (first == 0 || second == first + 1 || second + 1 == line.size()) return false;
    if (line.find('\t') != std::string_view::npos) return false;
    method->assign(line.substr(0, first));
    target->assign(line.substr(first + 1, second - first - 1));
    version->assign(line.substr(second + 1));
    return true;
}

// "HTTP/" DIGIT "." DIGIT; false when the text is no version at all.
bool ReadVersion(const std::string& text, int* major, int* minor) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The size of 8 is tested first, so the indexes up to 7 exist; it also refuses "HTTP/1.10".
    // The comparison respects case, so "http/1.1" is no version.
    if (text.size() != 8 || text.compare(0, 5, "HTTP/") != 0 || !digit(text[5]) || text[6] != '.' || !digit(text[7]))
        return false;
    *major = text[5] - '0';
    *minor = text[7] - '0';
    return true;
}

// An origin-form target as it stands; an absolute-form one ("http://host/path")
// gives its path and its own authority. False for any other form.
bool ReadTarget(const std::string& target, std::string* path, std::string* authority) {
    // The authority stays empty for this form, which tells ParseHttpHeader to rely on the Host
    // header.
    if (!target.empty() && target[0] == '/') {
        *path = target;
        return true;
    }
    size_t scheme = target.find("://");
    if (scheme == std::string::npos || !(SameText(std::string_view(target).substr(0, scheme), "http") ||
                                         SameText(std::string_view(target).substr(0, scheme), "https")))
        return false;
    size_t start = scheme + 3;
    // The authority ends at a path, a query or a fragment, whichever comes first. If "host" is
    // followed directly by "?x=1", the authority is "host" and the path becomes "/?x=1", so that a
    // path always begins with a slash.
    size_t end = target.find_first_of("/?#", start);
    if (end == std::string::npos) end = target.size();
    *authority = target.substr(start, end - start);
    // A user name in the authority is no part of a request.
    if (authority->empty() || authority->find('@') != std::string::npos) return false;
    *path = end < target.size() && target[end] == '/' ? target.substr(end) : "/" + target.substr(end);
    return true;
}

}  // namespace

int ZOR_HttpParser::ParseHttpHeader(const char* header, uint32_t headerLen, ZOR_HttpRequest* request) {
    LineReader lines(header, headerLen);
    std::string line;
    if (lines.Next(&line, kLineMax) != 1) {
        request->SetMethod(ZOR_HTTP_NO_METHOD);
        return 0;
    }
    std::string method, target, version;
    if (!SplitRequestLine(line, &method, &target, &version)) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpParser::ParseHttpHeader: malformed request line");
        request->SetMethod(ZOR_HTTP_NO_METHOD);
        return 0;
    }
    // Method names respect case. The method has to be stored before the header lines are read,
    // because ParseHeaderLine looks at it to decide which headers matter.
    if (method == "GET") request->SetMethod(ZOR_HTTP_GET);
    else if (method == "POST") request->SetMethod(ZOR_HTTP_POST);
    else {
        request->SetMethod(ZOR_HTTP_NO_METHOD);
        return 0;
    }
    // The line was split at blanks only, so such a byte may sit inside the target. The test must
    // come before SetUrl, which receives a C string and would see the target only up to a NUL.
    if (HasBadByte(line)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ParseHttpHeader: CR or NUL in the request line");
        return 0;
    }
    int major = 0, minor = 0;
    if (!ReadVersion(version, &major, &minor)) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpParser::ParseHttpHeader: invalid HTTP version");
        return 0;
    }
    if (major != 1) {
        // The refusal marks a well-formed request of another major version, which the plain 0 of a
        // malformed one would not tell apart.
        request->SetRefusal(ZOR_HttpRequest::kVersionNotSupported);
        return 0;
    }
    std::string path, authority;
    if (!ReadTarget(target, &path, &authority)) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpParser::ParseHttpHeader: invalid request target");
        return 0;
    }
    request->SetUrl(path.c_str());
    // Lives for the whole header, so that a repeated Host or Content-Length is noticed however
    // many lines lie between.
    Seen seen;
    if (!ForEachHeaderLine(&lines, [&](const std::string& header) {
            return header.empty() || ParseHeaderLine(header, request, &seen);
        }))
        return 0;
    // HTTP/1.1 names its host; a target's own authority stands before it.
    if (!authority.empty()) request->SetHost(authority.c_str());
    else if (!seen.host && minor >= 1) {
        ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_HttpParser::ParseHttpHeader: HTTP/1.1 request without Host");
        return 0;
    }
    // Tested only after all lines have been read: a header that is also malformed or names
    // conflicting lengths has already been refused without this reason.
    if (request->GetTooLargeLength()) {
        request->SetRefusal(ZOR_HttpRequest::kContentTooLarge);
        return 0;
    }
    return 1;
}

namespace {

// A Content-Length value: plain decimal digits (no sign, blank or suffix)
// within max, and the same as an earlier one when seen.
int ReadLength(const std::string& value, uint64_t max, bool seen, uint32_t earlier, uint32_t* length) {
    // Ten digits are enough for the largest 32-bit number, 4294967295, and cannot overflow stoull.
    // It runs only on digits, so it does not throw. Both callers pass a max that fits 32 bits,
    // which keeps the cast below from losing anything.
    bool digits = !value.empty() && value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos;
    uint64_t number = digits ? std::stoull(value) : 0;
    if (!digits || number > max) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Content-Length - %s", ZOR_HttpEscape::HeaderValue(value).c_str());
        return 0;
    }
    // Numbers are compared, not texts: "12" and "012" agree, "12" and "13" do not.
    if (seen && earlier != number) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Conflicting HTTP Content-Length - %s", value.c_str());
        return 0;
    }
    *length = static_cast<uint32_t>(number);
    return 1;
}

int ParseReplyLength(const std::string& value, ZOR_HttpClientRequest* request) {
    uint32_t length = 0;
    if (!ReadLength(value, 0xFFFFFFFFull, request->HasContentLength(), request->GetContentLength(), &length)) return 0;
    request->SetHasContentLength(1);
    request->SetContentLength(length);
    return 1;
}

}  // namespace

int ZOR_HttpParser::ParseHttpHeader(const char* header, uint32_t headerLen, ZOR_HttpClientRequest* request) {
    LineReader lines(header, headerLen);
    std::string line, version, code;
    size_t pos = 0;
    // The status line needs a version and a code of exactly three digits, which also keeps stoul
    // from failing below; the reason phrase behind them is not looked at. On failure the reply
    // code becomes ZOR_INVALID_ID, so no earlier code is taken for this reply's.
    if (lines.Next(&line, kLineMax) != 1 || !NextToken(line, &pos, " \t", &version) ||
        version.compare(0, 5, "HTTP/") != 0 || !NextToken(line, &pos, " \t", &code) || code.size() != 3 ||
        code.find_first_not_of("0123456789") != std::string::npos) {
        request->SetReplyCode(ZOR_INVALID_ID);
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP reply status line");
        return 0;
    }
    request->SetHttpVersion(version.c_str());
    request->SetReplyCode(static_cast<uint32_t>(std::stoul(code)));
    // ParseReplyLength takes HasContentLength as the sign of an earlier length line. Without the
    // reset, a length left from a previous reply on the same object would conflict with this
    // one's.
    request->SetHasContentLength(0);
    request->SetContentLength(0);
    return ForEachHeaderLine(&lines, [&](const std::string& header) {
        size_t colon = header.find(':');
        // A reply line without a usable name is passed over, while ParseHeaderLine refuses a
        // request for the same thing.
        if (colon == std::string::npos || colon == 0) return 1;
        std::string_view name(header.data(), colon);
        if (name.find_first_of(" \t") != std::string_view::npos) return 1;
        std::string value(Trim(std::string_view(header).substr(colon + 1)));
        if (SameText(name, "Content-Type")) request->SetContentType(value.c_str());
        else if (SameText(name, "Date")) request->SetContentDate(value.c_str());
        else if (SameText(name, "Server")) request->SetHttpServer(value.c_str());
        else if (SameText(name, "Last-Modified")) request->SetLastModified(value.c_str());
        else if (SameText(name, "Content-Length")) return ParseReplyLength(value, request);
        else if (SameText(name, "Transfer-Encoding") && strcasecmp(value.c_str(), "identity") != 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported HTTP Transfer-Encoding - %s",
                       ZOR_HttpEscape::HeaderValue(value).c_str());
            return 0;
        }
        return 1;
    });
}

// The line must not be empty, since its first character is read at once; ParseHttpHeader lets
// empty lines pass without calling here. A result of 0 refuses the whole request, and a header of
// unknown name is accepted and ignored.
int ZOR_HttpParser::ParseHeaderLine(const std::string& line, ZOR_HttpRequest* request, Seen* seen) {
    // What a proxy in front might read otherwise is refused: a line folded
    // onto the one before, a CR or NUL inside a line, a blank before the colon.
    if (IsBlank(line.front()) || HasBadByte(line)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ParseHttpHeader: folded header line, or CR or NUL in one");
        return 0;
    }
    // The name runs to its colon: a line without one, or without a name, is
    // no header line.
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP header line - %s", ZOR_HttpEscape::HeaderValue(line).c_str());
        return 0;
    }
    std::string_view name(line.data(), colon);
    std::string value(Trim(std::string_view(line).substr(colon + 1)));
    if (name.find_first_of(" \t") != std::string_view::npos) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP header name - %s", ZOR_HttpEscape::HeaderValue(name).c_str());
        return 0;
    }
    if (SameText(name, "User-Agent")) request->SetUserAgent(value.c_str());
    else if (SameText(name, "Host")) {
        // A second Host is refused even if it repeats the first, unlike a second Content-Length,
        // which may repeat the same number.
        if (seen->host) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Second HTTP Host header - %s", ZOR_HttpEscape::HeaderValue(value).c_str());
            return 0;
        }
        seen->host = true;
        request->SetHost(value.c_str());
    }
    // The headers below describe a body or its origin and are read for a POST only.
    if (request->GetMethod() != ZOR_HTTP_POST) return 1;
    if (SameText(name, "Referer")) request->SetReferer(value.c_str());
    else if (SameText(name, "Content-Type")) return ParseContentType(value, request);
    else if (SameText(name, "Content-Length")) return ParseContentLength(value, request, &seen->length);
    else if (SameText(name, "Transfer-Encoding")) {
        // Bodies are read by their length only.
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unsupported HTTP Transfer-Encoding - %s",
                   ZOR_HttpEscape::HeaderValue(value).c_str());
        return 0;
    }
    return 1;
}

int ZOR_HttpParser::ParseContentType(const std::string& value, ZOR_HttpRequest* request) {
    std::string_view text(value);
    size_t semi = text.find(';');
    // Only the media type is stored, without parameters, so ParsePostData can compare it as a
    // whole. Without a ';' semi is npos and the substr takes the entire value.
    std::string media(Trim(text.substr(0, semi)));
    if (media.empty() || media.size() > ZOR_HttpRequest::kTextMax) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP content type string - %s",
                   ZOR_HttpEscape::HeaderValue(value).c_str());
        return 0;
    }
    request->SetContentType(media.c_str());
    if (strcasecmp(media.c_str(), "multipart/form-data") != 0) return 1;
    // The boundary parameter, quoted or not.
    std::string boundary;
    size_t pos = semi;
    // Each round takes the text between one ';' and the next, and the first boundary that is not
    // empty wins. For "multipart/form-data; charset=x; boundary=ab" the first round finds another
    // name and the second gives "ab". Without any ';' the loop does not run and the missing
    // boundary is refused below.
    while (pos != std::string_view::npos && boundary.empty()) {
        size_t next = text.find(';', pos + 1);
        std::string_view param = Trim(text.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
        size_t eq = param.find('=');
        if (eq != std::string_view::npos && SameText(Trim(param.substr(0, eq)), "boundary")) {
            std::string_view b = Trim(param.substr(eq + 1));
            // The size test keeps a single quote character from counting as both the opening and
            // the closing one.
            if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
            boundary.assign(b);
        }
        pos = next;
    }
    if (boundary.empty() || boundary.size() > ZOR_HttpRequest::kTextMax) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP content type string - %s",
                   ZOR_HttpEscape::HeaderValue(value).c_str());
        return 0;
    }
    request->SetPartBoundary(boundary.c_str());
    return 1;
}

int ZOR_HttpParser::ParseContentLength(const std::string& value, ZOR_HttpRequest* request, bool* lengthSeen) {
    // A length past the bound (of up to 19 digits) is kept to name it; the
    // body is never read.
    const bool digits = !value.empty() && value.size() <= 19 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    // Nineteen digits always fit 64 bits, so stoull cannot overflow. A value that is no such
    // number counts as 0 here; if the conflict test does not refuse it, ReadLength does.
    const uint64_t declared = digits ? std::stoull(value) : 0;
    const uint64_t earlier = request->GetTooLargeLength() ? request->GetTooLargeLength() : request->GetContentLength();
    // This handles pairs in which at least one length is over the limit; ReadLength compares two
    // that are within it. With a limit of 1000, 500 followed by 2000 is refused here, and 500
    // followed by 600 there.
    if (*lengthSeen && (request->GetTooLargeLength() || declared > m_maxContentLength) && earlier != declared) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Conflicting HTTP Content-Length - %s", ZOR_HttpEscape::HeaderValue(value).c_str());
        return 0;
    }
    if (declared > m_maxContentLength) {
        ZOR_REPORT(ZOR_LEVEL_WARNING, "HTTP request body larger than the limit - %s bytes, at most %lu", value.c_str(),
                   static_cast<unsigned long>(m_maxContentLength));
        *lengthSeen = true;
        request->SetTooLargeLength(declared);
        // The result is 1 so that the remaining lines are still checked; ParseHttpHeader refuses
        // the request at its end because the too large length is set.
        return 1;
    }
    uint32_t length = 0;
    if (!ReadLength(value, m_maxContentLength, *lengthSeen, request->GetContentLength(), &length)) return 0;
    *lengthSeen = true;
    request->SetContentLength(length);
    return 1;
}

int ZOR_HttpParser::ParsePostData(const char* buf, uint32_t total, uint32_t headerLen, ZOR_HttpRequest* request) {
    if (request->GetMethod() != ZOR_HTTP_POST || headerLen > total) return 0;
    ZOR_ConfigObj* fields = request->GetPostData();
    int ok = 0;
    if (strcasecmp(request->GetContentType(), "application/x-www-form-urlencoded") == 0) {
        fields->Clear();
        uint32_t pos = 0;
        ok = ExtractPostData(buf + headerLen, total - headerLen, &pos, fields, request);
    } else if (strcasecmp(request->GetContentType(), "multipart/form-data") == 0) {
        fields->Clear();
        ok = ParseMultiPartData(buf, total, headerLen, request);
    } else if (request->GetContentType()[0] == '\0' && total == headerLen) {
        return 1;  // a POST without a body
    } else {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP POST Content Type - %s", request->GetContentType());
        return 0;
    }
    // A handler never finds the fields of a body that was only partly read.
    if (!ok) fields->Clear();
    return ok;
}

int ZOR_HttpParser::ExtractPostData(const char* body, uint32_t len, uint32_t* pos, ZOR_ConfigObj* fields,
                                    ZOR_HttpRequest* request) {
    // A piece is bounded by the body; its decoded value by kFormValueMax.
    std::string piece;
    // Decides what an overlong value means. Without a request to note it in, the parse fails; with
    // one, the field's name and length are marked there, the value is left out and the parse goes
    // on with the next piece.
    auto tooLong = [&](const std::string& name, size_t length) {
        if (!request) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ExtractPostData: form field too long");
            return 0;
        }
        request->MarkTooLong(name, length);
        return 1;
    };
    for (;;) {
        // With the whole body length as the maximum no piece can be too long, so the result is 0
        // or 1 here.
        int got = GetNextString(body, len, pos, &piece, len);
        if (got == 0) return 1;
        size_t eq = piece.find('=');
        // A piece without '=' is a name as a whole, and its value is empty.
        std::string name = piece.substr(0, eq);
        if (name.empty()) return 1;
        if (name.size() > kFormNameMax) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ExtractPostData: form field name too long");
            return 0;
        }
        std::string raw;
        if (eq != std::string::npos) {
            // The value ends at a second '=': "a=b=c" has eq at 1 and end at 3 and gives "b". An
            // equals sign that belongs to the value has to arrive as %3D.
            size_t end = piece.find_first_of("&=", eq + 1);
            raw = piece.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
        }
        // Decoding comes after the splitting, so an encoded '&' or '=' stays part of the value
        // instead of separating pieces.
        std::string value = ZOR_HttpEscape::UrlDecode(raw, true);
        if (value.size() > kFormValueMax) {
            if (!tooLong(name, value.size())) return 0;
            continue;
        }
        // The fields receive C strings, which end at the first NUL; the mark records that the
        // value held more than the field shows.
        if (request && value.find('\0') != std::string::npos) request->MarkNulInField(name.c_str());
        ZOR_Field* field = nullptr;
        if (fields->GetFieldByName(name.c_str(), &field) && field) {
            // Fields of the same name become one, joined by a blank: "a=1&a=2" gives "1 2". The
            // limit holds for the joined text, and if that is too long the field keeps the value
            // it had.
            std::string joined = std::string(field->GetValue()) + " " + value;
            if (joined.size() > kFormValueMax) {
                if (!tooLong(name, joined.size())) return 0;
                continue;
            }
            field->SetValue(joined.c_str());
            continue;
        }
        // Repeated names were joined above, so kMaxFormFields counts different names only.
        if (fields->GetFieldCount() >= kMaxFormFields || !fields->AddField(name.c_str(), value.c_str(), 1)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_HttpParser::ExtractPostData: too many form fields");
            return 0;
        }
    }
}

int ZOR_HttpParser::ParseMultiPartData(const char* buf, uint32_t total, uint32_t headerLen, ZOR_HttpRequest* request) {
    const char* boundary = request->GetPartBoundary();
    uint32_t b = static_cast<uint32_t>(strlen(boundary));
    if (b == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP part boundary");
        return 0;
    }
    if (headerLen > total) return 0;
    uint32_t found = 0;
    if (!FindPattern(buf + headerLen, total - headerLen, boundary, b, &found)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Missing HTTP part boundary - %s", boundary);
        return 0;
    }
    // s is the position of a boundary in buf, behind the "--" that precedes it. The 64-bit type
    // keeps the sums with the boundary length from wrapping near the 32-bit limit.
    uint64_t s = uint64_t(headerLen) + found;
    for (uint32_t parts = 0;; ++parts) {
        uint64_t p = s + b;
        if (p >= total) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Out-of-range data position in HTTP multipart post data.");
            return 0;
        }
        if (!FindPattern(buf + p, static_cast<uint32_t>(total - p), boundary, b, &found)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Missing HTTP part boundary - %s", boundary);
            return 0;
        }
        uint64_t n = p + found;
        // The part lies between the line end behind this boundary and the "--" before the next.
        if (n < 2 || s + b + 2 > n - 2 || parts >= kMaxParts) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Out-of-range data position in HTTP multipart post data.");
            return 0;
        }
        // With boundary "X", no header and the body "--X", CR LF, "H", CR LF, CR LF, "D", CR LF,
        // "--X--", s is 2 and n is 15. The part starts at 2+1+2 = 5 and is 15-2-5 = 8 bytes long:
        // "H", the empty line, "D" and the CR LF before the next boundary, which ParseHttpPart
        // takes off.
        if (!ParseHttpPart(buf + s + b + 2, static_cast<uint32_t>(n - 2 - (s + b + 2)), request)) return 0;
        // Two hyphens directly behind a boundary mark the last one; what follows them is ignored.
        // Otherwise the boundary that ended this part begins the next, so it is not searched for
        // again.
        if (n + b + 2 <= total && buf[n + b] == '-' && buf[n + b + 1] == '-') return 1;
        s = n;
    }
}

int ZOR_HttpParser::ParseHttpPart(const char* part, uint32_t len, ZOR_HttpRequest* request) {
    uint32_t end = 0;
    if (!FindPattern(part, len, "\r\n\r\n", 4, &end)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Part Header");
        return 0;
    }
    // Behind the empty line there must be at least the CR LF that belongs to the next boundary. A
    // part with exactly those two bytes goes on with a data length of 0; without this test the
    // length passed to SetData below would wrap.
    if (end + 4 + 2 > len) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Part End-Of-Header position - %ld", static_cast<long>(end));
        return 0;
    }
    auto created = std::unique_ptr<ZOR_HttpPart>(new (std::nothrow) ZOR_HttpPart());
    if (!created) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create HTTP Part");
        return 0;
    }
    // The reader sees only the bytes before the empty line, so the part's data is never taken for
    // header lines.
    LineReader lines(part, end);
    std::string line;
    for (;;) {
        int got = lines.Next(&line, kLineMax);
        if (got == 0) break;
        size_t pos = 0;
        std::string word;
        if (got < 0 || !NextToken(line, &pos, " \t", &word)) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Part Header");
            return 0;
        }
        if (strcasecmp(word.c_str(), "Content-Disposition:") == 0) {
            std::string disposition, key, name;
            // The name has to be the first parameter behind the disposition type; any other key in
            // its place refuses the part, and with it the whole body.
            if (!NextToken(line, &pos, " \t", &disposition) || !NextToken(line, &pos, " \"=", &key) || key != "name" ||
                !NextToken(line, &pos, " \"=", &name)) {
                ZOR_REPORT(ZOR_LEVEL_ERROR, "Invalid HTTP Part Header");
                return 0;
            }
            created->SetContentDisposition(disposition.c_str());
            created->SetContentName(name.c_str());
            std::string fileName;
            // The position stands on the quote that closes the name. In name="f"; filename="a.txt"
            // the quote, the ';' and the blank are skipped to reach the key, then '=' and a quote
            // to reach a.txt, which is why ';' is a delimiter here. A part without this key is
            // accepted and simply gets no file name.
            if (NextToken(line, &pos, " \"=;", &key) && key == "filename" && NextToken(line, &pos, " \"=;", &fileName))
                created->SetContentFileName(fileName.c_str());
        } else if (strcasecmp(word.c_str(), "Content-Type:") == 0) {
            std::string type;
            if (NextToken(line, &pos, " \t", &type)) created->SetContentType(type.c_str());
        }
    }
    if (!created->SetData(part + end + 4, len - end - 4 - 2)) return 0;
    // Until this point the unique_ptr frees the part on each early return; release hands it to the
    // request.
    return request->AddPart(created.release());
}
