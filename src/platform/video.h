// platform/video.h: text-mode video memory and the BIOS video services.
//
// Two 80 x 25 segments of character + attribute bytes: 0xB800 (colour) and
// 0xB000 (monochrome). The display shows the segment of the current mode
// (0xB000 for mode 7, else 0xB800). Rows and columns given to the BIOS
// services are 0-based, as in the registers.
#pragma once
#include <cstdint>

constexpr int VideoCols = 80;
constexpr int VideoRows = 25;
constexpr int VideoBytes = VideoCols * VideoRows * 2;

// The segment's 4000 bytes; cell (row, col), both 0-based, is at (row * 80 + col) * 2.
// Any segment other than 0xB000 addresses the colour segment.
uint8_t* VideoMemory(uint16_t segment);

uint8_t BiosGetVideoMode();                // int 10h, AH = 0Fh
void BiosSetVideoMode(uint8_t mode);       // int 10h, AH = 00h
uint16_t BiosEgaInformation(uint16_t cx);  // int 10h, AH = 12h, BL = 10h: CX after the call
void BiosSetCursorShape(uint16_t shape);   // int 10h, AH = 01h: start line high, end line low
uint16_t BiosGetCursorShape();
void BiosSetCursorPosition(uint8_t row, uint8_t col);  // int 10h, AH = 02h, page 0
void BiosGetCursorPosition(uint8_t* row, uint8_t* col);
// int 10h, AH = 06h (up) / 07h (down): scroll the rectangle by lines (0 = clear it),
// filling the rows that come free with blanks in attr.
void BiosScrollUp(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                  uint8_t attr);
void BiosScrollDown(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                    uint8_t attr);

// Port input; 0x3DA is the CGA status port (bit 0 display retrace, bit 3 vertical
// retrace). Other ports read as 0xFF.
uint8_t PortIn(uint16_t port);
void DisableInterrupts();  // no-ops on this machine
void EnableInterrupts();

// The BIOS data area keyboard flag byte at 0040:0017 (bit 7: insert state).
uint8_t& BiosKeyboardFlags();

// Rows of UTF-8 text. The viewer says which screen rows (0-based) show a text
// that the terminal draws as UTF-8 characters; the cells stay bytes as above,
// only what the terminal shows of them changes. Scrolling a rectangle as wide
// as the screen moves the rows' marks with their cells; any other change of a
// row keeps its mark until the viewer sets it again.
//
// Row shows text line line[0..len), whose byte first (0-based) is in column 0.
void VideoSetUtf8Row(uint8_t row, const uint8_t* line, int len, int first);
// Row's own cells are its UTF-8 text (a prompt line).
void VideoSetUtf8OwnRow(uint8_t row);
void VideoClearUtf8Row(uint8_t row);  // the row is plain again: a glyph per byte

// Reset the video state to power-on values (all cells blank 0x07, mode as the
// back-end reports, cursor shape 0x0607 at 0,0). Called by the back-ends.
void VideoReset(uint8_t mode);
// Increments on every change to video memory or cursor; back-ends use it to
// know when a presentation is due.
extern uint32_t VideoChangeCount;
