// A table of a PDF document: a title, a header row of named columns, and rows of
// text cells that wrap inside their column. A row that does not fit moves to a
// new page (or continues there when it is taller than a page); the header row is
// repeated on every page.
#pragma once
#include <string>
#include <vector>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

class ZOR_PdfDocument;

class ZOR_PdfTable : public ZOR_Object {
public:
    ZOR_PdfTable(ZOR_PdfDocument* doc, const char* title);

    int OpenHeader(uint32_t height);                  // header row height in points
    int AddColumn(const char* name, uint32_t width);  // width 0: a share of the width left over
    int CloseHeader();                                // draws the title and the header row
    int OpenRow();
    int AddDataText(const char* text);
    int CloseRow();  // lays out and draws the row
    int Close();

private:
    enum class State { Created, Header, Ready, Row, Closed };
    struct Column {
        std::string name;
        float width;
    };

    int LayoutColumns();
    int DrawHeaderRow();
    int NewTablePage();
    std::vector<std::string> WrapCell(const std::string& text, float width);
    void WrapParagraph(const std::string& text, float width, std::vector<std::string>* lines);
    size_t FitPrefix(const std::string& word, float width);

    ZOR_PdfDocument* m_doc;
    std::string m_title;
    State m_state = State::Created;
    float m_headerHeight = 18.0f;
    std::vector<Column> m_columns;
    std::vector<std::string> m_cells;
};
