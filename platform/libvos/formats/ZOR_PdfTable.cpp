#include "formats/ZOR_PdfTable.h"
#include <algorithm>
#include <string_view>
#include "formats/ZOR_PdfDocument.h"

namespace {

constexpr float kTextSize = 8.0f;
constexpr float kLineHeight = 10.0f;
constexpr float kPadding = 3.0f;
constexpr float kTitleSize = 11.0f;
constexpr float kTitleGap = 8.0f;
constexpr float kTableGap = 14.0f;
constexpr float kMinRestWidth = 60.0f;
constexpr float kHeaderGray = 0.88f;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte of the escape "\xHH" at text[at], or -1 when there is none.
int EscapedByte(const std::string& text, size_t at) {
    if (at + 4 > text.size() || text[at] != '\\' || text[at + 1] != 'x') return -1;
    const int high = HexValue(text[at + 2]), low = HexValue(text[at + 3]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The length of what a line must keep whole at text[at]: one character, an
// escape ("\\", "\n", "\r", "\t"), or the "\xHH" escapes of one character.
size_t UnitAt(const std::string& text, size_t at) {
    if (text[at] != '\\') {
        size_t end = at + 1;
        while (end < text.size() && IsContinuation(text[end])) ++end;
        return end - at;
    }
    if (at + 1 < text.size() && std::string_view("\\nrt").find(text[at + 1]) != std::string_view::npos) return 2;
    const int lead = EscapedByte(text, at);
    if (lead < 0) return 1;
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t end = at + 4;
    for (size_t i = 1; i < length; ++i, end += 4) {
        const int next = EscapedByte(text, end);
        if (next < 0x80 || next > 0xBF) break;
    }
    return end - at;
}

}  // namespace

ZOR_PdfTable::ZOR_PdfTable(ZOR_PdfDocument* doc, const char* title) : m_doc(doc), m_title(title ? title : "") {
    m_valid = doc ? 1 : 0;
}

int ZOR_PdfTable::OpenHeader(uint32_t height) {
    if (!m_doc || !m_doc->IsInitialized() || m_state != State::Created) return 0;
    m_headerHeight = std::max(static_cast<float>(height), kLineHeight + 2 * kPadding);
    m_state = State::Header;
    return 1;
}

int ZOR_PdfTable::AddColumn(const char* name, uint32_t width) {
    if (m_state != State::Header) return 0;
    m_columns.push_back({name ? name : "", static_cast<float>(width)});
    return 1;
}

int ZOR_PdfTable::CloseHeader() {
    if (m_state != State::Header || m_columns.empty()) return 0;
    if (!LayoutColumns()) return 0;
    float needed = kTitleSize + kTitleGap + m_headerHeight + kLineHeight + 2 * kPadding;
    if (m_doc->GetCursor() - needed < m_doc->GetBottom() && !m_doc->NewPage()) return 0;
    float titleBase = m_doc->GetCursor() - kTitleSize;
    if (!m_doc->DrawText(m_doc->GetLeft(), titleBase, m_title, 1, kTitleSize)) return 0;
    m_doc->SetCursor(titleBase - kTitleGap);
    if (!DrawHeaderRow()) return 0;
    m_state = State::Ready;
    return 1;
}

// Fixed widths as given; columns of width 0 share what is left. Fixed widths
// shrink in proportion when the page is too narrow for them.
int ZOR_PdfTable::LayoutColumns() {
    float available = m_doc->GetRight() - m_doc->GetLeft();
    float fixed = 0;
    size_t shared = 0;
    for (const Column& c : m_columns) {
        if (c.width > 0) fixed += c.width;
        else ++shared;
    }
    float minRest = kMinRestWidth * static_cast<float>(shared);
    if (fixed > 0 && fixed + minRest > available) {
        float scale = (available - minRest) / fixed;
        for (Column& c : m_columns) c.width *= scale;
        fixed = available - minRest;
    }
    float share = shared ? (available - fixed) / static_cast<float>(shared) : 0;
    for (Column& c : m_columns)
        if (c.width <= 0) c.width = share;
    return 1;
}

int ZOR_PdfTable::DrawHeaderRow() {
    float top = m_doc->GetCursor();
    float x = m_doc->GetLeft();
    for (const Column& c : m_columns) {
        if (!m_doc->DrawBox(x, top - m_headerHeight, c.width, m_headerHeight, kHeaderGray)) return 0;
        float base = top - (m_headerHeight + kTextSize) / 2 + 1;
        if (!m_doc->DrawText(x + kPadding, base, c.name, 1, kTextSize)) return 0;
        x += c.width;
    }
    m_doc->SetCursor(top - m_headerHeight);
    return 1;
}

int ZOR_PdfTable::NewTablePage() { return m_doc->NewPage() && DrawHeaderRow(); }

int ZOR_PdfTable::OpenRow() {
    if (m_state != State::Ready) return 0;
    m_cells.clear();
    m_state = State::Row;
    return 1;
}

int ZOR_PdfTable::AddDataText(const char* text) {
    if (m_state != State::Row || m_cells.size() >= m_columns.size()) return 0;
    m_cells.emplace_back(text ? text : "");
    return 1;
}

int ZOR_PdfTable::CloseRow() {
    if (m_state != State::Row) return 0;
    m_state = State::Ready;
    std::vector<std::vector<std::string>> lines(m_columns.size());
    size_t rowLines = 1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (i < m_cells.size()) lines[i] = WrapCell(m_cells[i], m_columns[i].width - 2 * kPadding);
        rowLines = std::max(rowLines, lines[i].size());
    }
    float pageRoom = m_doc->GetTop() - m_doc->GetBottom() - m_headerHeight - 2 * kPadding;
    bool fitsOnPage = static_cast<float>(rowLines) * kLineHeight <= pageRoom;

    // Draw the row in slices: all of it when it fits, else as much as the page holds.
    size_t start = 0;
    while (start < rowLines) {
        float room = m_doc->GetCursor() - m_doc->GetBottom() - 2 * kPadding;
        size_t fit = room > 0 ? static_cast<size_t>(room / kLineHeight) : 0;
        if (fit == 0 || (start == 0 && fit < rowLines && fitsOnPage)) {
            if (!NewTablePage()) return 0;
            continue;
        }
        size_t take = std::min(fit, rowLines - start);
        float top = m_doc->GetCursor();
        float height = static_cast<float>(take) * kLineHeight + 2 * kPadding;
        float x = m_doc->GetLeft();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            if (!m_doc->DrawBox(x, top - height, m_columns[i].width, height, -1.0f)) return 0;
            for (size_t k = start; k < start + take && k < lines[i].size(); ++k) {
                float base = top - kPadding - static_cast<float>(k - start + 1) * kLineHeight + 2;
                if (!m_doc->DrawText(x + kPadding, base, lines[i][k], 0, kTextSize)) return 0;
            }
            x += m_columns[i].width;
        }
        m_doc->SetCursor(top - height);
        start += take;
        if (start < rowLines && !NewTablePage()) return 0;
    }
    return 1;
}

int ZOR_PdfTable::Close() {
    if (m_state == State::Row) CloseRow();
    if (m_state != State::Ready) return 0;
    m_doc->SetCursor(m_doc->GetCursor() - kTableGap);
    m_state = State::Closed;
    return 1;
}

// Lines of a cell: hard breaks at line ends, then word wrap.
std::vector<std::string> ZOR_PdfTable::WrapCell(const std::string& text, float width) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(begin, end - begin);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        WrapParagraph(m_doc->ShownText(paragraph), width, &lines);
        begin = end + 1;
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// A line breaks before a run of blanks, which begins the next line: a blank
// never hangs unseen at a line's end, so texts that differ only in blanks,
// or in a blank where a word is cut, read apart.
void ZOR_PdfTable::WrapParagraph(const std::string& text, float width, std::vector<std::string>* lines) {
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_not_of(' ', pos);
        end = end == std::string::npos ? text.size() : text.find(' ', end);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(pos, end - pos);  // blanks, then a word
        pos = end;

        std::string candidate = line + piece;
        if (m_doc->TextWidth(candidate, 0, kTextSize) <= width) {
            line = candidate;
            continue;
        }
        if (!line.empty()) {
            lines->push_back(line);
            line.clear();
        }
        // A piece wider than the column is cut between characters and escapes.
        while (m_doc->TextWidth(piece, 0, kTextSize) > width) {
            size_t cut = FitPrefix(piece, width);
            lines->push_back(piece.substr(0, cut));
            piece.erase(0, cut);
        }
        line = piece;
    }
    if (!line.empty() || lines->empty() || text.empty()) lines->push_back(line);
}

// Longest prefix (at least one character or escape) of word that fits in width.
size_t ZOR_PdfTable::FitPrefix(const std::string& word, float width) {
    std::vector<size_t> bounds;
    for (size_t i = 0; i < word.size();) {
        i += UnitAt(word, i);
        bounds.push_back(i);
    }
    size_t lo = 0, hi = bounds.size();  // bounds[lo-1] fits; search the largest
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (m_doc->TextWidth(word.substr(0, bounds[mid - 1]), 0, kTextSize) <= width) lo = mid;
        else hi = mid - 1;
    }
    return bounds[lo == 0 ? 0 : lo - 1];
}
