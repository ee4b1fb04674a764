/*
 * Searches a file's content for one text and matches when it is found or, under the other
 * operator, when it is not. DoProcess calls Find, which reads through a buffer shared by the rules
 * that run on one thread; its content means nothing between two calls. Init refuses an empty or
 * overlong text, and Find tests both again, so the search does not depend on Init having run.
 */
#include "rules/ZOR_SearchRuleText.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "os/ZOR_File.h"
#include "scan/ZOR_FileTask.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

const uint32_t kOperators[] = {ZOR_OP_CS, ZOR_OP_NC};
constexpr size_t kCarryRoom = 4096;  // above ZOR_RULE_MAX_VALUE - 1
static_assert(kCarryRoom >= ZOR_RULE_MAX_VALUE, "room for the carried bytes");
// The block size is rounded up to whole pages: 256000 bytes take 63 pages or 258048 bytes, with
// the carry room 262144. aligned_alloc wants a size that is a multiple of the alignment.
constexpr size_t kBufferSize = kCarryRoom + ((ZOR_TEXT_BLOCK_SIZE + 4095) / 4096) * 4096;

// Memory from aligned_alloc must go back through free; the default deleter would use delete.
struct FreeBuffer {
    void operator()(char* p) const { free(p); }
};

// One page-aligned read buffer per thread, kept for the thread's life: a scan
// evaluates many files in a row. Reads land on a page boundary behind the
// carried bytes' room.
char* ThreadBuffer() {
    thread_local std::unique_ptr<char, FreeBuffer> t_buffer(static_cast<char*>(aligned_alloc(4096, kBufferSize)));
    return t_buffer.get();
}

}  // namespace

int ZOR_SearchRuleText::BuildDescription(ZOR_IxoConfigUser*, char* buf, uint32_t len) {
    if (!buf || !len) return 0;
    buf[0] = '\0';
    if (m_text.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleText::BuildDescription: invalid rule value");
        return 0;
    }
    snprintf(buf, len, "%sContaining Text: %s", m_operator == ZOR_OP_CS ? "" : "Not ", m_text.c_str());
    return 1;
}

int ZOR_SearchRuleText::Init(ZOR_IxoConfig*, ZOR_IxoConfigUser*, ZOR_ConfigObj*) {
    if (m_text.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleText::Init: invalid rule value");
        return 0;
    }
    if (m_text.size() > ZOR_RULE_MAX_VALUE) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleText::Init: text longer than %u bytes", ZOR_RULE_MAX_VALUE);
        return 0;
    }
    m_textLength = uint32_t(m_text.size());
    return 1;
}

int ZOR_SearchRuleText::Serialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Serialize(obj)) return 0;
    if (m_operator != ZOR_OP_CS) obj->AddField("Op", m_operator);
    if (!m_text.empty()) obj->AddField("Text", m_text.c_str());
    return 1;
}

int ZOR_SearchRuleText::Deserialize(ZOR_ConfigObj* obj) {
    if (!ZOR_SearchRule::Deserialize(obj)) return 0;
    obj->GetField("Op", &m_operator);
    return ReadStoredValue(obj, "Text", &m_text, nullptr);
}

int ZOR_SearchRuleText::ImportXml(ZOR_XmlElement* element) {
    m_operator = ZOR_OP_CS;
    return ImportValue(element, kOperators, std::size(kOperators), &m_operator, &m_text);
}

int ZOR_SearchRuleText::ExportXml(uint32_t indent, ZOR_XmlExporter* exporter) {
    if (m_text.empty()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_SearchRuleText::ExportXml: invalid rule value");
        return 0;
    }
    return ExportValue(indent, exporter, m_operator, ZOR_OP_CS, m_text);
}

bool ZOR_SearchRuleText::Find(ZOR_FileTask* task, ZOR_Event* cancel) const {
    const size_t len = m_text.size();
    uint64_t remaining = task->GetSize();
    // An empty text must stop here: memmem would find it at once, and len - 1 would wrap. A file
    // shorter than the text is not opened.
    if (!len || len > ZOR_RULE_MAX_VALUE || remaining == 0 || remaining < len) return false;
    ZOR_File file;
    uint32_t err = 0;
    if (!file.Open(task->GetFullName(), ZOR_FILE_READ | ZOR_FILE_REGULAR, &err)) return false;
    char* buffer = ThreadBuffer();
    if (!buffer) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %zu bytes of memory", kBufferSize);
        return false;
    }
    // Each block is read to buffer + kCarryRoom; the last len - 1 bytes of a
    // block are kept just in front of the next one.
    char* block = buffer + kCarryRoom;
    size_t carried = 0;
    while (remaining) {
        uint32_t want = remaining < ZOR_TEXT_BLOCK_SIZE ? uint32_t(remaining) : ZOR_TEXT_BLOCK_SIZE;
        uint32_t got = 0;
        // Without the test for zero bytes, a file that is now shorter than its recorded size would
        // keep the loop running for ever.
        if (!file.Read(block, want, &got, &err) || got == 0) return false;
        remaining -= got;
        // With a 5-byte text, 4 bytes are carried: if one block ends in "hel" and the next begins
        // with "lo", the search starting 4 bytes before the block sees "hello" whole.
        const char* start = block - carried;
        size_t have = carried + got;
        if (memmem(start, have, m_text.data(), len)) return true;
        if (IsCanceled(cancel)) return false;
        // len - 1 bytes are too few to hold the text, so the carried part alone cannot match.
        // Short reads may leave less: for a 10-byte text, reads of 3 and then 4 bytes keep 3, then
        // 7.
        size_t keep = have < len - 1 ? have : len - 1;
        // Source and destination can overlap after a short read, which memcpy would not allow.
        memmove(block - keep, start + have - keep, keep);
        carried = keep;
    }
    return false;
}

int ZOR_SearchRuleText::DoProcess(ZOR_FileTask* task, ZOR_Event* cancel, tagZOR_SEARCH_RESULT* result) {
    SetMatch(result, false);
    if (!task) return 0;
    bool found = Find(task, cancel);
    // An operator other than ZOR_OP_CS inverts the answer, so a file smaller than the text matches
    // there.
    SetMatch(result, m_operator == ZOR_OP_CS ? found : !found);
    return 1;
}

// The search is bounded by the size the task holds: it needs the size.
void ZOR_SearchRuleText::GetFileInfoFlags(uint32_t* flags) {
    if (flags) *flags |= ZOR_FILE_INFO_SIZE;
}
