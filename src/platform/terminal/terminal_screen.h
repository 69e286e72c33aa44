// platform/terminal/terminal_screen.h: how the terminal back-end shows the
// text-mode screen: CP437 glyphs, attributes as SGR, cursor styles, and the
// update that turns the terminal's copy of the screen into the current one.
// Pure: nothing here touches the terminal, so the pieces can be tested alone.
#pragma once
#include <cstdint>
#include <string>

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

enum class TerminalColours { None, Eight, Sixteen };

struct AttrLook {
    char Sgr[40];  // "\x1b[0;...m", terminated
    bool Hidden;   // the cell shows a blank whatever its character
};
// How an attribute looks: fg bits 0-3, bg bits 4-6, blink bit 7. mono selects
// the monochrome adapter's meaning (normal, bright, underline, reverse,
// invisible); otherwise CGA colours are mapped to ANSI for the terminal.
AttrLook AttrToLook(uint8_t attr, bool mono, TerminalColours colours);

enum class CursorStyle { Hidden, Underline, Block };
// A BIOS cursor shape (start scan line high, end low; bit 5 of the start hides
// it): three or more scan lines make a block, fewer an underline.
CursorStyle CursorStyleOfShape(uint16_t shape);

// What the terminal shows now, as far as the updates sent so far know it.
struct FrameState {
    uint8_t Shown[VideoBytes];  // cells on the terminal
    bool Valid;                 // false: unknown, the next update repaints all
    int Style;                  // CursorStyle sent, -1: none yet (the terminal's own)
    int Visible;                // cursor visible: 1, 0, -1 unknown
    int CursorRow, CursorCol;   // where the visible cursor was put, -1 unknown
};

struct FrameSetup {
    bool Utf8;
    TerminalColours Colours;
    std::string StyleBlock;      // sequence that makes the cursor a block
    std::string StyleUnderline;  // ... an underline; both empty: styles are not sent
};

// Everything to present: the displayed cells and the BIOS cursor.
struct FrameInput {
    const uint8_t* Cells;  // VideoBytes bytes
    bool Mono;             // mode 7: monochrome attributes
    uint8_t CursorRow, CursorCol;
    uint16_t CursorShape;
};

// Forget what the terminal shows (the cursor style sent stays known).
void FrameInvalidate(FrameState& f);
// Append to out the bytes that bring the terminal from f to in (only changed
// cells; all of them when f is not valid), and update f. Returns whether a
// cursor style was sent.
bool FrameUpdate(FrameState& f, const FrameSetup& setup, const FrameInput& in, std::string& out);
