// platform/video_cells.h: what a terminal shows of one screen row, shared by
// both back-ends so that tests see what a user sees.
//
// A row is VideoCols cells of character byte + attribute, with a glyph each.
// Each cell is one terminal cell showing its glyph's character when it has
// one, else the byte's CP437 glyph; a wide character takes its cell and the
// next. The viewer lays text out into cells itself (UTF-8 included), so a
// row's column is always its terminal cell.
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

// One terminal cell: what is sent for it.
struct TermCell {
    uint8_t Attr;
    uint8_t Len;            // bytes in Glyph; 0: the right half of a wide character
    uint8_t Underline : 1;  // drawn underlined
    uint8_t Bold : 1;       // drawn bold
    char Glyph[13];         // the character and the combining marks it carries
};

// The terminal cells of a screen row: cells is its cols * 2 bytes, glyphs its
// glyph plane (nil: none), utf8 whether the terminal takes UTF-8 (else every
// cell shows an ASCII stand-in), hidden a table of the attributes that show no
// character (nil: none). Fills out[cols]: out[col] shows column col, in its
// attribute.
void BuildRowCells(const uint8_t* cells, const VideoGlyph* glyphs, int cols, bool utf8,
                   const bool* hidden, TermCell* out);
