// platform/video_cells.h: what a terminal shows of one screen row, shared by
// both back-ends so that tests see what a user sees.
//
// A row is 80 cells of character byte + attribute. Normally each cell is one
// terminal cell showing the byte's CP437 glyph. A row the viewer marked as
// UTF-8 text is compacted: each valid UTF-8 sequence of its text becomes one
// character, as wide as wcwidth says (combining marks join the cell before),
// its other bytes taking no cell; every other byte keeps its glyph. The
// terminal cells left over at the right end are blanks.
#pragma once
#include <cstdint>

#include "platform/video.h"

// Unicode code point shown for CP437 byte c (0x00 as a blank, 0xFF as a
// no-break space).
uint32_t Cp437CodePoint(uint8_t c);
// The CP437 byte in 0x80..0xFF whose glyph is code point cp; 0 when none.
// (Glyphs below 0x80 are not mapped back: they would be control keys.)
uint8_t Cp437FromCodePoint(uint32_t cp);
// The bytes sent for c: UTF-8 of its glyph, or a printable ASCII stand-in when
// the locale is not UTF-8. Never a control byte. Returns the length (1..3).
int Cp437Glyph(uint8_t c, bool utf8, char out[4]);

// Cells the terminal gives code point cp: 1 or 2; 0 for a combining mark;
// -1 for a character it cannot show; -2 for one that takes no cell and must
// never be sent (zero-width spaces and joiners, direction marks, the byte
// order mark, tags), as it could make the terminal join, hide or reorder cells.
int CodePointWidth(uint32_t cp);

// Length of the valid UTF-8 sequence that starts p[0..n) (1 for ASCII) and its
// code point; 0 when p starts none. *prefix is set when p[0..n) is the valid
// start of a longer sequence that n cuts.
int Utf8Sequence(const uint8_t* p, int n, uint32_t* cp, bool* prefix);

enum VideoRowKind : uint8_t {
    RowPlain,  // one terminal cell per byte
    RowText,   // a text line's bytes, given below
    RowOwn,    // the row's own bytes are its UTF-8 text (a prompt line)
};

// The text behind a UTF-8 row: the line's bytes shown in its cells, and up to
// three bytes on either side, so that a character cut by either edge of the
// view is known as cut. The cells may differ from Bytes where the viewer
// replaced a byte (a control character shown as a letter, a marker digit).
struct VideoRowText {
    uint8_t Kind;    // VideoRowKind
    uint8_t Before;  // bytes of Bytes left of column 0 (0..3)
    uint8_t Shown;   // bytes of the line in columns 0.. (0..80)
    uint8_t After;   // bytes right of column 79 (0..3; only when Shown is 80)
    uint8_t Bytes[3 + VideoCols + 3];
};

// One terminal cell: what is sent for it.
struct TermCell {
    uint8_t Attr;
    uint8_t Len;     // bytes in Glyph; 0: the right half of a wide character
    char Glyph[14];  // the character and the combining marks it carries
};

// The terminal cells of a screen row: cells is its 160 bytes, text what the
// viewer said of it (nil: plain), utf8 whether the terminal takes UTF-8 (else
// every row is plain, in ASCII stand-ins), hidden a table of the attributes
// that show no character (nil: none). Fills out[80], and cellOf[col]: the
// terminal cell that shows the byte in column col.
void BuildRowCells(const uint8_t* cells, const VideoRowText* text, bool utf8, const bool* hidden,
                   TermCell out[VideoCols], uint8_t cellOf[VideoCols]);
