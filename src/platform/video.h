// platform/video.h: text-mode video memory and the BIOS video services.
//
// Two segments of character + attribute bytes: 0xB800 (colour) and 0xB000
// (monochrome). The display shows the segment of the current mode (0xB000 for
// mode 7, else 0xB800). The screen is as large as the terminal: VideoCols x
// VideoRows cells, 80 x 25 at the least, laid out row after row. Rows and
// columns given to the BIOS services are 0-based, as in the registers.
//
// Beside each segment lies a plane of glyphs, one per cell: a cell whose glyph
// has a Code shows that Unicode character in place of its byte's CP437 glyph.
// Every store of a cell through VideoMemory leaves the glyph to the caller;
// BiosSetVideoMode, the scroll services and a new size keep the two together.
#pragma once
#include <cstdint>

constexpr int VideoMaxCols = 512;  // the largest screen the machine keeps
constexpr int VideoMaxRows = 256;
constexpr int VideoMinCols = 80;
constexpr int VideoMinRows = 25;
extern int VideoCols;  // 80: columns of the screen (the BIOS data area's 0040:004A)
extern int VideoRows;  // 25: rows of the screen (0040:0084 + 1)
// The bytes of the screen's cells: VideoCols * VideoRows * 2.
inline int VideoBytes() {
    return VideoCols * VideoRows * 2;
}

// The segment's cells; cell (row, col), both 0-based, is at (row * VideoCols + col) * 2.
// Any segment other than 0xB000 addresses the colour segment.
uint8_t* VideoMemory(uint16_t segment);

constexpr uint8_t GlyphUnderline = 0x01;  // the cell is drawn underlined
constexpr uint8_t GlyphWide = 0x02;       // Code takes this cell and the next
constexpr uint8_t GlyphRightHalf = 0x04;  // the right half of the wide character before
constexpr uint8_t GlyphBold = 0x08;       // the cell is drawn bold as well as in its attribute

// What a cell shows in place of its byte's glyph.
struct VideoGlyph {
    uint32_t Code;  // 0: the byte's CP437 glyph; else this Unicode character
    uint32_t Mark;  // a combining mark drawn with Code; 0: none
    uint8_t Flags;  // GlyphUnderline, GlyphWide, GlyphRightHalf, GlyphBold
};
// The glyph plane of a segment, indexed as its cells (row * VideoCols + col).
VideoGlyph* VideoGlyphs(uint16_t segment);

uint8_t BiosGetVideoMode();                // int 10h, AH = 0Fh
void BiosSetVideoMode(uint8_t mode);       // int 10h, AH = 00h
uint16_t BiosEgaInformation(uint16_t cx);  // int 10h, AH = 12h, BL = 10h: CX after the call
void BiosSetCursorShape(uint16_t shape);   // int 10h, AH = 01h: start line high, end line low
uint16_t BiosGetCursorShape();
// int 10h, AH = 02h, page 0; rows and columns past 255 are this machine's own.
void BiosSetCursorPosition(uint16_t row, uint16_t col);
void BiosGetCursorPosition(uint16_t* row, uint16_t* col);
// int 10h, AH = 06h (up) / 07h (down): scroll the rectangle by lines (0 = clear it),
// filling the rows that come free with blanks in attr.
void BiosScrollUp(uint16_t lines, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                  uint8_t attr);
void BiosScrollDown(uint16_t lines, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                    uint8_t attr);

// Port input; 0x3DA is the CGA status port (bit 0 display retrace, bit 3 vertical
// retrace). Other ports read as 0xFF.
uint8_t PortIn(uint16_t port);
void DisableInterrupts();  // no-ops on this machine
void EnableInterrupts();

// The BIOS data area keyboard flag byte at 0040:0017 (bit 7: insert state).
uint8_t& BiosKeyboardFlags();

// Reset the video state to power-on values (80 x 25, all cells blank 0x07, mode
// as the back-end reports, cursor shape 0x0607 at 0,0). Called by the back-ends.
void VideoReset(uint8_t mode);
// The screen becomes cols x rows (cut to VideoMinCols..VideoMaxCols and
// VideoMinRows..VideoMaxRows): the terminal changed size. The cells both sizes
// have keep their place on the screen (an open prompt stays); the others are
// blank 0x07.
// Called by the back-ends; the viewer reads the size and redraws.
void VideoSetSize(int cols, int rows);
// Increments on every change to video memory or cursor; back-ends use it to
// know when a presentation is due.
extern uint32_t VideoChangeCount;
