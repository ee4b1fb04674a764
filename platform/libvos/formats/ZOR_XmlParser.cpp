/*
 * Reads an XML file or buffer with pugixml and copies the result into a ZOR_XmlFile. LoadXmlFile
 * checks and reads the file, then passes its bytes to LoadXmlData, which parses them and builds a
 * separate tree. The caller's object receives that tree only at the end, so a failed load leaves
 * its content alone. Failures go through Fail, which keeps the reason in m_error; a successful
 * load clears it.
 */
#include "formats/ZOR_XmlParser.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <vector>
#include "core/ZOR_FdGuard.h"
#include "formats/ZOR_XmlBytes.h"
#include "formats/ZOR_XmlFile.h"

namespace {

// Changes ASCII letters only, so the bytes of a UTF-8 character stay whole and the locale plays no
// part.
std::string UpperCase(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// 1 when the document says its texts are written as ZOR_XmlBytes writes them.
bool HasEscapedBytes(const pugi::xml_document& doc) {
    // Looks at top-level nodes only; the same instruction inside an element does not count.
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pi && std::strcmp(child.name(), ZOR_XmlBytes::kInstruction) == 0) return true;
    return false;
}

bool IsBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    return true;
}

}  // namespace

ZOR_XmlParser::ZOR_XmlParser(int upperCaseNames, int skipBlankText)
    : m_upperCaseNames(upperCaseNames), m_skipBlankText(skipBlankText) {
    m_valid = 1;
}

int ZOR_XmlParser::Fail(const std::string& text) {
    m_error = text;
    return 0;
}

int ZOR_XmlParser::LoadXmlFile(const char* path, ZOR_XmlFile* file) {
    if (!path || !*path || !file) return Fail("invalid argument");
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the S_ISREG check then
    // turns it away. fstat works on the descriptor, so the file checked is the file read.
    ZOR_FdGuard fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) return Fail(std::string("cannot open file: ") + strerror(errno));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0) return Fail(std::string("cannot read file status: ") + strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
    if (uint64_t(st.st_size) > ZOR_XML_MAX_BYTES) return Fail("file is too large");

    std::vector<char> data(size_t(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
        ssize_t got = read(fd.Get(), data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(std::string("cannot read file: ") + strerror(errno));
        // A file that shrank since fstat ends early; only the bytes counted in done are parsed.
        if (got == 0) break;
        done += size_t(got);
    }
    return LoadXmlData(data.data(), done, file);
}

int ZOR_XmlParser::LoadXmlData(const char* data, size_t size, ZOR_XmlFile* file) {
    if (!file || (!data && size)) return Fail("invalid argument");
    if (size > ZOR_XML_MAX_BYTES) return Fail("document is too large");

    // parse_doctype and parse_pi make pugixml keep nodes it would otherwise drop: the walk needs
    // the first to refuse a document type, HasEscapedBytes the second to find its marker.
    unsigned int flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                         pugi::parse_doctype | pugi::parse_pi;
    if (!m_skipBlankText) flags |= pugi::parse_ws_pcdata;
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(data, size, flags, pugi::encoding_auto);
    if (!result) return Fail(std::string(result.description()) + " at offset " + std::to_string(result.offset));

    const bool escapedBytes = HasEscapedBytes(doc);
    auto bytes = [escapedBytes](const char* text) {
        return escapedBytes ? ZOR_XmlBytes::Unescape(text) : std::string(text);
    };

    // Build the element tree without recursion, bounded in depth and count.
    struct Pending {
        pugi::xml_node node;
        ZOR_XmlElement* elem;
        uint32_t depth;
    };
    ZOR_XmlFile tree;
    std::vector<Pending> stack;
    stack.push_back({doc, &tree, 0});
    uint32_t elements = 0;
    while (!stack.empty()) {
        Pending current = stack.back();
        stack.pop_back();
        std::vector<Pending> children;
        for (pugi::xml_node child = current.node.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_doctype: return Fail("document type definitions are not supported");
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                const char* text = child.value();
                // Leaving out parse_ws_pcdata does not cover CDATA: a blank section still arrives
                // as a node and is dropped here.
                if (m_skipBlankText && IsBlank(text)) break;
                const std::string value = bytes(text);
                current.elem->AppendValue(value.data(), value.size());
                break;
            }
            case pugi::node_element: {
                // The document node has depth 0 and a root element 1, so a depth of exactly
                // ZOR_XML_MAX_DEPTH is still accepted. The limit also bounds the recursion when
                // the nested owning pointers are destroyed.
                if (current.depth + 1 > ZOR_XML_MAX_DEPTH) return Fail("elements are nested too deeply");
                if (++elements > ZOR_XML_MAX_ELEMENTS) return Fail("too many elements");
                std::string name = m_upperCaseNames ? UpperCase(child.name()) : std::string(child.name());
                ZOR_XmlElement* elem = current.elem->AddElement(name.c_str());
                for (pugi::xml_attribute attr = child.first_attribute(); attr; attr = attr.next_attribute()) {
                    std::string attrName = m_upperCaseNames ? UpperCase(attr.name()) : std::string(attr.name());
                    elem->AddAttribute(attrName.c_str(), bytes(attr.value()).c_str());
                }
                children.push_back({child, elem, current.depth + 1});
                break;
            }
            default: break;
            }
        }
        // Pushed in reverse so that the first child is popped first. This sets only the order of
        // the walk; AddElement has already fixed the order of the siblings.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    if (!tree.GetElementCount()) return Fail("no element");

    // tree takes over the caller's former content and frees it on return, so earlier pointers to
    // those elements end here.
    file->Swap(tree);
    m_error.clear();
    return 1;
}
