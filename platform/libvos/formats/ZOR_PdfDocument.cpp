/*
 * Builds an A4 document page by page on libharu. Init loads the two fonts and opens the first
 * page; NewPage adds further ones, each with the same header and footer frame. Text passes through
 * Clean before it is measured or drawn. The first libharu error is kept in the Impl, and from then
 * on drawing and Save fail until Init starts over. Title, date, product texts and font files have
 * to be set before Init, as it already draws page one.
 */
#include "formats/ZOR_PdfDocument.h"
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_fontdef.h>
#include <type_traits>
#include "core/ZOR_Report.h"
#include "text/ZOR_Utf8.h"

namespace {

constexpr const char* kDefaultRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDefaultBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kMargin = 36.0f;
constexpr float kHeaderHeight = 30.0f;
constexpr float kFooterHeight = 22.0f;
constexpr float kHeaderSize = 11.0f;
constexpr float kFooterSize = 7.0f;

struct DocDeleter {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

// Keeps the first error of the document; the drawing calls test it.
void OnHaruError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    // user is the error field of the Impl, passed to HPDF_New in Init.
    auto* status = static_cast<HPDF_STATUS*>(user);
    if (*status == HPDF_OK) *status = error;
    ZOR_REPORT(ZOR_LEVEL_DEBUG, "ZOR_PdfDocument: libharu error 0x%04X (%u)", static_cast<unsigned>(error),
               static_cast<unsigned>(detail));
}

// "\xHH" per byte, as the one-line escaper writes a character it does not
// show; a backslash just before it is doubled, as that escaper doubles one
// before its own escapes, so the two never read alike.
void PutEscape(const std::string& text, size_t pos, size_t len, std::string* out) {
    static const char kHex[] = "0123456789ABCDEF";
    // Clean has already copied that backslash, so this adds its second: a backslash and a bad byte
    // FF become \\\xFF.
    if (pos > 0 && text[pos - 1] == '\\') *out += '\\';
    for (size_t i = pos; i < pos + len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        *out += "\\x";
        *out += kHex[c >> 4];
        *out += kHex[c & 15];
    }
}

// U+FFFD as a name holds it: drawn, it would read like a byte that is not UTF-8.
bool IsReplacement(const std::string& text, size_t pos, size_t len) {
    return len == 3 && text.compare(pos, len, ZOR_UTF8_REPLACEMENT) == 0;
}

std::string Clean(const std::string& text, HPDF_FontDef regular, HPDF_FontDef bold) {
    // Tells whether either font lacks the character. Without font definitions it says no, so
    // CleanText can leave characters that ShownText escapes.
    auto missing = [&](size_t pos, size_t len) {
        if (!regular || !bold) return false;
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        // Decodes two- and three-byte sequences: E2 82 AC gives 2, then 0x82, then 0x20AC.
        // Four-byte ones are sorted out before the call, so 16 bits are enough.
        HPDF_UINT16 code = len == 2 ? lead & 0x1F : lead & 0x0F;
        for (size_t i = 1; i < len; ++i) code = static_cast<HPDF_UINT16>(code << 6 | (text[pos + i] & 0x3F));
        // Glyph 0 is the font's placeholder for a missing one. Both fonts are asked, so a text
        // reads the same in regular and bold.
        return HPDF_TTFontDef_GetGlyphid(regular, code) == 0 || HPDF_TTFontDef_GetGlyphid(bold, code) == 0;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = ZOR_Utf8SequenceLength(text, pos);
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        // Not UTF-8, outside the font's plane, without a glyph in it, or U+FFFD: the escape.
        if (len == 0) PutEscape(text, pos, 1, &out);
        else if (len == 4 || IsReplacement(text, pos, len) || (len > 1 && missing(pos, len)))
            PutEscape(text, pos, len, &out);
        else if (len == 1 && (c < 0x20 || c == 0x7F)) out += ' ';
        else out.append(text, pos, len);
        // A byte that is not UTF-8 has length 0 but must still be stepped over, or the loop would
        // not end.
        pos += len ? len : 1;
    }
    return out;
}

}  // namespace

// doc owns libharu's objects; page, fonts and font definitions are pointers into it and end with
// it.
struct ZOR_PdfDocument::Impl {
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocDeleter> doc;
    HPDF_Page page = nullptr;
    HPDF_Font regular = nullptr;
    HPDF_Font bold = nullptr;
    HPDF_FontDef regularDef = nullptr;
    HPDF_FontDef boldDef = nullptr;
    HPDF_STATUS error = HPDF_OK;
    std::string title, date, productName, productLink;
    std::string regularFile = kDefaultRegularFont;
    std::string boldFile = kDefaultBoldFont;
    uint32_t orientation = ZOR_PDF_PORTRAIT;
    float width = 0, height = 0;
    float cursor = 0;
    uint32_t pageCount = 0;
};

ZOR_PdfDocument::ZOR_PdfDocument() : m_impl(std::make_unique<Impl>()) { m_valid = 1; }

ZOR_PdfDocument::~ZOR_PdfDocument() = default;

void ZOR_PdfDocument::SetTitle(const char* text) { m_impl->title = text ? text : ""; }
void ZOR_PdfDocument::SetDate(const char* text) { m_impl->date = text ? text : ""; }
void ZOR_PdfDocument::SetProductName(const char* text) { m_impl->productName = text ? text : ""; }
void ZOR_PdfDocument::SetProductLink(const char* text) { m_impl->productLink = text ? text : ""; }

void ZOR_PdfDocument::SetFontFiles(const char* regular, const char* bold) {
    m_impl->regularFile = regular ? regular : "";
    m_impl->boldFile = bold ? bold : "";
}

int ZOR_PdfDocument::IsInitialized() const { return m_impl->doc && m_impl->page ? 1 : 0; }

// Can be called again: it drops the earlier document with its pages, and clears the pointers into
// it and the old error.
int ZOR_PdfDocument::Init(uint32_t orientation) {
    m_impl->page = nullptr;
    m_impl->regular = m_impl->bold = nullptr;
    m_impl->regularDef = m_impl->boldDef = nullptr;
    m_impl->error = HPDF_OK;
    m_impl->doc.reset(HPDF_New(OnHaruError, &m_impl->error));
    HPDF_Doc doc = m_impl->doc.get();
    if (!doc) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_PdfDocument::Init: cannot create PDF document");
        return 0;
    }
    m_impl->orientation = orientation;
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    // libharu knows the "UTF-8" encoder only after this call, and the lines below ask for it by
    // name.
    HPDF_UseUTFEncodings(doc);
    HPDF_SetCurrentEncoder(doc, "UTF-8");
    // HPDF_TRUE embeds the font, so the reader's machine does not need it.
    const char* regularName = HPDF_LoadTTFontFromFile(doc, m_impl->regularFile.c_str(), HPDF_TRUE);
    const char* boldName = regularName ? HPDF_LoadTTFontFromFile(doc, m_impl->boldFile.c_str(), HPDF_TRUE) : nullptr;
    if (!regularName || !boldName) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_PdfDocument::Init: cannot load font - %s",
                   regularName ? m_impl->boldFile.c_str() : m_impl->regularFile.c_str());
        m_impl->doc.reset();
        return 0;
    }
    m_impl->regular = HPDF_GetFont(doc, regularName, "UTF-8");
    m_impl->bold = HPDF_GetFont(doc, boldName, "UTF-8");
    m_impl->regularDef = HPDF_GetFontDef(doc, regularName);
    m_impl->boldDef = HPDF_GetFontDef(doc, boldName);
    if (!m_impl->regular || !m_impl->bold || !m_impl->regularDef || !m_impl->boldDef || m_impl->error != HPDF_OK) {
        m_impl->doc.reset();
        return 0;
    }
    // Reset before NewPage counts up, so the first page is "Page 1".
    m_impl->pageCount = 0;
    if (!NewPage()) {
        m_impl->doc.reset();
        // NewPage may have set page before the frame failed; the pointer would otherwise outlive
        // the document.
        m_impl->page = nullptr;
        return 0;
    }
    return 1;
}

int ZOR_PdfDocument::NewPage() {
    if (!m_impl->doc) return 0;
    HPDF_Page page = HPDF_AddPage(m_impl->doc.get());
    if (!page) return 0;
    HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4,
                      m_impl->orientation == ZOR_PDF_LANDSCAPE ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
    // Page, size and count have to be set before DrawPageFrame, which reads them.
    m_impl->page = page;
    m_impl->width = HPDF_Page_GetWidth(page);
    m_impl->height = HPDF_Page_GetHeight(page);
    ++m_impl->pageCount;
    m_impl->cursor = GetTop();
    return DrawPageFrame();
}

int ZOR_PdfDocument::DrawPageFrame() {
    float left = GetLeft();
    float right = GetRight();
    // On a portrait page about 842 points high, the title's baseline is at 795 and the rule under
    // it at 789, above GetTop (776); the lower rule is at 49, below GetBottom (58).
    float headerBase = m_impl->height - kMargin - kHeaderSize;
    if (!DrawText(left, headerBase, m_impl->title, 1, kHeaderSize)) return 0;
    float dateWidth = TextWidth(m_impl->date, 0, kHeaderSize - 2);
    if (!DrawText(right - dateWidth, headerBase, m_impl->date, 0, kHeaderSize - 2)) return 0;

    HPDF_Page page = m_impl->page;
    HPDF_Page_SetLineWidth(page, 0.5f);
    HPDF_Page_SetGrayStroke(page, 0.5f);
    HPDF_Page_MoveTo(page, left, headerBase - 6);
    HPDF_Page_LineTo(page, right, headerBase - 6);
    HPDF_Page_MoveTo(page, left, kMargin + kFooterSize + 6);
    HPDF_Page_LineTo(page, right, kMargin + kFooterSize + 6);
    HPDF_Page_Stroke(page);

    std::string footer = m_impl->productName;
    // The separator appears only when both name and link are given.
    if (!m_impl->productLink.empty()) footer += footer.empty() ? m_impl->productLink : " - " + m_impl->productLink;
    if (!DrawText(left, kMargin, footer, 0, kFooterSize)) return 0;
    std::string pageText = "Page " + std::to_string(m_impl->pageCount);
    if (!DrawText(right - TextWidth(pageText, 0, kFooterSize), kMargin, pageText, 0, kFooterSize)) return 0;
    return m_impl->error == HPDF_OK ? 1 : 0;
}

float ZOR_PdfDocument::GetLeft() const { return kMargin; }
float ZOR_PdfDocument::GetRight() const { return m_impl->width - kMargin; }
// PDF coordinates count upwards from the bottom edge, so content starts at GetTop and goes down to
// GetBottom.
float ZOR_PdfDocument::GetTop() const { return m_impl->height - kMargin - kHeaderHeight; }
float ZOR_PdfDocument::GetBottom() const { return kMargin + kFooterHeight; }
// The cursor is the caller's to move: NewPage sets it to the top, and drawing leaves it alone.
float ZOR_PdfDocument::GetCursor() const { return m_impl->cursor; }
void ZOR_PdfDocument::SetCursor(float y) { m_impl->cursor = y; }

float ZOR_PdfDocument::TextWidth(const std::string& text, int bold, float size) {
    HPDF_Font font = bold ? m_impl->bold : m_impl->regular;
    if (!font || text.empty()) return 0.0f;
    // Measured as DrawText will draw it, escapes included; otherwise right-aligned text would be
    // misplaced.
    std::string clean = ShownText(text);
    HPDF_TextWidth tw = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(clean.data()),
                                            static_cast<HPDF_UINT>(clean.size()));
    // libharu gives widths in thousandths of the font size: 2500 at size 11 is 27.5 points.
    return static_cast<float>(tw.width) * size / 1000.0f;
}

int ZOR_PdfDocument::DrawText(float x, float y, const std::string& text, int bold, float size) {
    HPDF_Page page = m_impl->page;
    HPDF_Font font = bold ? m_impl->bold : m_impl->regular;
    if (!page || !font) return 0;
    if (text.empty()) return 1;
    std::string clean = ShownText(text);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, size);
    HPDF_Page_TextOut(page, x, y, clean.c_str());
    HPDF_Page_EndText(page);
    // The error may stem from an earlier call, so one failure makes later drawing report 0 too.
    return m_impl->error == HPDF_OK ? 1 : 0;
}

// x and y are the lower left corner. A negative fillGray draws the outline alone.
int ZOR_PdfDocument::DrawBox(float x, float y, float width, float height, float fillGray) {
    HPDF_Page page = m_impl->page;
    if (!page) return 0;
    // Colours are set before the path: libharu refuses them inside one.
    HPDF_Page_SetLineWidth(page, 0.5f);
    HPDF_Page_SetGrayStroke(page, 0.6f);
    if (fillGray >= 0.0f) HPDF_Page_SetGrayFill(page, fillGray);
    HPDF_Page_Rectangle(page, x, y, width, height);
    if (fillGray >= 0.0f) {
        HPDF_Page_FillStroke(page);
        // Text is painted with the fill colour, so it goes back to black for what follows.
        HPDF_Page_SetGrayFill(page, 0.0f);
    } else {
        HPDF_Page_Stroke(page);
    }
    return m_impl->error == HPDF_OK ? 1 : 0;
}

int ZOR_PdfDocument::Save(const char* path) {
    // A document with an earlier error is not written at all.
    if (!m_impl->doc || !path || !*path || m_impl->error != HPDF_OK) return 0;
    return HPDF_SaveToFile(m_impl->doc.get(), path) == HPDF_OK ? 1 : 0;
}

std::string ZOR_PdfDocument::CleanText(const std::string& text) { return Clean(text, nullptr, nullptr); }

// Before Init the font definitions are null, and this gives the same as CleanText.
std::string ZOR_PdfDocument::ShownText(const std::string& text) const {
    return Clean(text, m_impl->regularDef, m_impl->boldDef);
}
