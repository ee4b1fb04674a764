// A PDF document over libharu: A4 pages with a header (title, date) and a footer
// (product name, link, page number); text in a TrueType font with UTF-8 text, so
// that non-ASCII names show as written. Tables draw through its services.
#pragma once
#include <memory>
#include <string>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

constexpr uint32_t ZOR_PDF_PORTRAIT = 0;
constexpr uint32_t ZOR_PDF_LANDSCAPE = 1;

class ZOR_PdfDocument : public ZOR_Object {
public:
    ZOR_PdfDocument();
    ~ZOR_PdfDocument() override;
    ZOR_PdfDocument(const ZOR_PdfDocument&) = delete;
    ZOR_PdfDocument& operator=(const ZOR_PdfDocument&) = delete;

    // The four header texts, drawn on every page.
    void SetTitle(const char* text);
    void SetDate(const char* text);
    void SetProductName(const char* text);
    void SetProductLink(const char* text);
    // TrueType files of the regular and the bold face (DejaVu Sans by default).
    void SetFontFiles(const char* regular, const char* bold);

    // Creates the document with its first page; orientation ZOR_PDF_PORTRAIT or
    // ZOR_PDF_LANDSCAPE. 0 when libharu or a font cannot be set up.
    int Init(uint32_t orientation);
    int Save(const char* path);
    int IsInitialized() const;

    // Drawing services, in points with the origin at the bottom left.
    int NewPage();
    float GetLeft() const;
    float GetRight() const;
    float GetTop() const;     // top of the content area
    float GetBottom() const;  // bottom of the content area
    float GetCursor() const;  // where the next item begins (moves down)
    void SetCursor(float y);
    float TextWidth(const std::string& text, int bold, float size);
    int DrawText(float x, float y, const std::string& text, int bold, float size);
    // A rectangle with a thin grey border; fillGray in 0..1, or below 0 for none.
    int DrawBox(float x, float y, float width, float height, float fillGray);

    // Valid UTF-8 without control characters and without U+FFFD: control
    // characters become blanks; a byte that is not UTF-8, U+FFFD and a
    // character outside the font's plane their escape ("\xF0\x9F\x98\x80").
    // A clean text stays as it is.
    static std::string CleanText(const std::string& text);
    // The same, and a character that the fonts have no glyph for is written
    // as its escape too: what the document draws.
    std::string ShownText(const std::string& text) const;

private:
    struct Impl;
    int DrawPageFrame();
    std::unique_ptr<Impl> m_impl;
};
