// libFuzzer target: the HTTP request parser on arbitrary bytes, as an agent
// hands them over (header, then the body behind it), and the same bytes as
// the reply header the HTTP client reads.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "http/ZOR_HttpClientRequest.h"
#include "http/ZOR_HttpParser.h"
#include "http/ZOR_HttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::vector<char> buf(data, data + size);
    buf.push_back('\0');
    uint32_t total = static_cast<uint32_t>(size);
    uint32_t headerLen = 0;
    if (!ZOR_HttpParser::IsHeaderReady(buf.data(), total, &headerLen)) return 0;
    if (headerLen > total) abort();
    ZOR_HttpParser parser(1u << 20);
    ZOR_HttpClientRequest reply;
    if (parser.ParseHttpHeader(buf.data(), headerLen, &reply) && reply.GetReplyCode() > 999) abort();
    ZOR_HttpRequest request;
    if (!parser.ParseHttpHeader(buf.data(), headerLen, &request)) return 0;
    if (request.GetMethod() == ZOR_HTTP_POST) parser.ParsePostData(buf.data(), total, headerLen, &request);
    for (const auto& part : request.GetPartList())
        if (part->GetData() && part->GetData()[part->GetDataLength()] != '\0') abort();
    return 0;
}
