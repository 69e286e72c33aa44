// display/layout.h: a line's bytes laid out into screen cells.
//
// One routine decides which cells a line's bytes take, and drawing, cursor
// placement and horizontal scrolling all ask it, so the three never disagree.
// Cells are counted from the line's start, from 1; columns are the line's
// byte positions, from 1, as everywhere else. Past the line's text every
// column takes one blank cell, so a cursor past the end keeps its distance.
//
// A DOS text that is not UTF-8 lays out one byte per cell: cell c is column c.
// A UTF-8 text shows each valid sequence as one character of its width (its
// other bytes take no cell; a combining mark joins the character before, an
// invisible character takes no cell, one the terminal cannot show is U+FFFD).
// A Unix text also expands tabs (to cell stops of 8 from the line's start),
// takes SGR escapes as colours and shows man's overstrike as bold and
// underline. Every other byte, control bytes and an ESC that starts no SGR
// escape included, takes one cell as itself.
#pragma once
#include <cstdint>

// How a text's bytes become cells.
struct LayoutStyle {
    bool Unix;     // tabs, SGR escapes and overstrike are laid out
    bool Utf8;     // valid UTF-8 sequences are characters
    bool Colour;   // SGR colours map to colour attributes; else to the monochrome ones
    uint8_t Attr;  // the text's own attribute: cells without a colour, what SGR 0/39/49 go back to
};

constexpr uint8_t CellUnderline = 0x01;  // the character is underlined
constexpr uint8_t CellWide = 0x02;       // Code takes this cell and the next
constexpr uint8_t CellRightHalf = 0x04;  // the right half of the wide character in the cell before
constexpr uint8_t CellBold = 0x08;       // bold (SGR 1 or overstrike): also drawn bold, not only bright

// One screen cell of a laid-out line.
struct LaidCell {
    uint8_t Char;   // the byte shown as its glyph when Code is 0; below 0x20 a control letter
    uint8_t Attr;   // the text's attribute, or the colour an SGR escape gave
    uint8_t Flags;  // CellUnderline, CellWide, CellRightHalf, CellBold
    uint32_t Code;  // Unicode character shown in place of Char; 0: Char's glyph
    uint32_t Mark;  // a combining mark shown with the character (Code, or Char's glyph); 0: none
    int16_t Col;    // the column whose byte the cell shows (past the text: the column there)
};

// Cells left .. left + width - 1 of text[0..len) into out[0..width). A wide
// character cut by either edge shows as blanks in its cells. The colours of
// the SGR escapes before left hold; cells past the text are blanks in s.Attr.
// The line is read from its start, once.
void LayOutCells(const uint8_t* text, int len, const LayoutStyle& s, int left, int width,
                 LaidCell* out);
// The cell at which column col (from 1, may pass len) starts; for a column
// that takes no cell, the cell of the next column that does.
int CellOfColumn(const uint8_t* text, int len, const LayoutStyle& s, int col);
// The column whose cells include cell c (from 1); past the text, one column a cell.
int ColumnOfCell(const uint8_t* text, int len, const LayoutStyle& s, int c);
// True when column col takes a cell: it begins a character; columns past len do.
bool TakesCell(const uint8_t* text, int len, const LayoutStyle& s, int col);
// The first column after col that takes a cell.
int NextCellColumn(const uint8_t* text, int len, const LayoutStyle& s, int col);
// The last column before col that takes a cell; col itself when none does (col 1).
int PrevCellColumn(const uint8_t* text, int len, const LayoutStyle& s, int col);
