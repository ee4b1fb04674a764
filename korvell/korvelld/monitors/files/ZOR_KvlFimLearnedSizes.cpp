/*
 * Reads a state file forward, one directory block at a time, and turns a block into file names
 * with their learned sizes. PeekBlock keeps the next block's head in m_path and m_count until Find
 * takes the block or SkipBlock reads past it. Nothing is read twice, so Seek and Find have to be
 * called in the order of the file. The list that Find returns serves SizeKept as its user data.
 */
#include "monitors/files/ZOR_KvlFimLearnedSizes.h"
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include "monitors/files/ZOR_KvlFimPrefetch.h"
#include "os/ZOR_DirList.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-delimited field of text at *pos.
bool NextField(std::string_view text, size_t* pos, std::string_view* field) {
    size_t p = *pos;
    while (p < text.size() && IsBlank(text[p])) ++p;
    // At the end of the text neither *pos nor *field is changed.
    if (p == text.size()) return false;
    size_t start = p;
    while (p < text.size() && !IsBlank(text[p])) ++p;
    *field = text.substr(start, p - start);
    *pos = p;
    return true;
}

// "1 <count> <path>"
bool ParseDirLine(std::string_view line, std::string* path, unsigned long* count) {
    // "1 5 /etc" gives the count 5 and the path "/etc". The path is the whole rest of the line,
    // decoded.
    size_t pos = 0;
    std::string_view type, number;
    if (!NextField(line, &pos, &type) || type != "1" || !NextField(line, &pos, &number)) return false;
    if (std::from_chars(number.data(), number.data() + number.size(), *count).ec != std::errc()) return false;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    *path = ZOR_DecodeToken(std::string(line.substr(pos)));
    return true;
}

// "0 0 <size> <attributes> <date> <time> <date> <time> '<owner>' <signature> <name>"
bool ParseFileLine(std::string_view line, uint64_t* size, std::string* name) {
    size_t pos = 0;
    std::string_view field;
    // The second 0 is the item kind of a file, so the lines of subdirectories are refused here.
    if (!NextField(line, &pos, &field) || field != "0" || !NextField(line, &pos, &field) || field != "0") return false;
    if (!NextField(line, &pos, &field)) return false;
    std::from_chars(field.data(), field.data() + field.size(), *size);
    // Passes over the attributes and the two pairs of date and time.
    for (int i = 0; i < 5; ++i)
        if (!NextField(line, &pos, &field)) return false;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size() || line[pos] != '\'') return false;
    // The owner is skipped by its closing quote, not as a field, so blanks inside it do no harm.
    size_t close = line.find('\'', pos + 1);
    if (close == std::string_view::npos) return false;
    pos = close + 1;
    if (!NextField(line, &pos, &field)) return false;  // the signature
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return false;
    // The name runs to the end of the line and may hold blanks; it is decoded only when it
    // contains a "%".
    std::string_view rest = line.substr(pos);
    *name = rest.find('%') == std::string_view::npos ? std::string(rest) : ZOR_DecodeToken(std::string(rest));
    return true;
}

}  // namespace

ZOR_KvlFimLearnedSizes::ZOR_KvlFimLearnedSizes(const char* stateFilePath) {
    m_open = stateFilePath && m_file.Open(stateFilePath) && m_file.GetNextString(m_line);  // the descriptor
}

// Lines that do not parse as a directory head, such as not-entered records, are passed over. A
// block already peeked is kept as it is.
int ZOR_KvlFimLearnedSizes::PeekBlock() {
    while (!m_peeked) {
        if (!m_open || !m_file.GetNextString(m_line)) {
            m_open = false;
            return 0;
        }
        m_peeked = ParseDirLine(m_line, &m_path, &m_count);
    }
    return 1;
}

// Reads past the m_count lines after the head; a file that ends sooner closes the stream for good.
void ZOR_KvlFimLearnedSizes::SkipBlock() {
    m_peeked = false;
    for (unsigned long i = 0; i < m_count; ++i)
        if (!m_file.GetNextString(m_line)) {
            m_open = false;
            return;
        }
}

void ZOR_KvlFimLearnedSizes::Seek(const std::string& root) {
    while (PeekBlock() && m_path != root) SkipBlock();
}

std::shared_ptr<const ZOR_KvlFimLearnedSizes::tagSIZES> ZOR_KvlFimLearnedSizes::Find(const std::string& root,
                                                                                     const std::string& path) {
    while (PeekBlock()) {
        if (m_path == path) break;
        // The pending block lies outside root or after path, so path has no block ahead. It stays
        // peeked for a later call: asked for /etc/b with /etc/c pending, the answer is NULL,
        // whereas a pending /etc/a would be skipped.
        if (!ZOR_KvlFimPrefetch::IsInside(m_path, root) || ZOR_KvlFimPrefetch::ComparePaths(m_path, path) > 0)
            return nullptr;
        SkipBlock();
    }
    if (!m_peeked) return nullptr;
    auto sizes = std::make_shared<tagSIZES>();
    sizes->reserve(m_count);
    m_peeked = false;
    uint64_t size = 0;
    std::string name;
    for (unsigned long i = 0; i < m_count; ++i) {
        if (!m_file.GetNextString(m_line)) {
            // A block cut short still yields the sizes read so far.
            m_open = false;
            break;
        }
        if (ParseFileLine(m_line, &size, &name)) sizes->emplace_back(std::move(name), size);
    }
    // Learned in name order already, unless the file comes from elsewhere.
    auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    // SizeKept searches by halving, which needs this order.
    if (!std::is_sorted(sizes->begin(), sizes->end(), byName)) std::sort(sizes->begin(), sizes->end(), byName);
    return sizes;
}

int ZOR_KvlFimLearnedSizes::SizeKept(const tagZOR_DIR_ENTRY* entry, void* userData) {
    auto* sizes = static_cast<const tagSIZES*>(userData);
    if (!sizes || !entry || entry->size == 0) return 0;
    // A file that is new since the learn is not found and gives 0, as does one learned with 120
    // bytes that now has 121.
    auto it = std::lower_bound(sizes->begin(), sizes->end(), entry->name,
                               [](const auto& a, const std::string& name) { return a.first < name; });
    return it != sizes->end() && it->first == entry->name && it->second == entry->size ? 1 : 0;
}
