// platform/terminal/terminal_screen.h: how the terminal back-end shows the
// text-mode screen: attributes as SGR, cursor styles, and the update that
// turns the terminal's copy of the screen into the current one (the cells of
// each row as video_cells.h makes them).
// Pure: nothing here touches the terminal, so the pieces can be tested alone.
#pragma once
#include <cstdint>
#include <string>

#include "platform/video.h"
#include "platform/video_cells.h"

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
    TermCell Shown[VideoMaxRows][VideoMaxCols];  // cells on the terminal, by terminal row
    bool Valid;                                  // false: unknown, the next update repaints all
    int Style;                 // CursorStyle sent, -1: none yet (the terminal's own)
    int Visible;               // cursor visible: 1, 0, -1 unknown
    int CursorRow, CursorCol;  // where the visible cursor was put, -1 unknown
    int HiddenFor;             // mono and colours Hidden was made for; -1: not made
    bool Hidden[256];          // the attributes whose look shows no character
    AttrLook Looks[256];       // each attribute's look, made with Hidden
};

struct FrameSetup {
    bool Utf8;
    TerminalColours Colours;
    std::string StyleBlock;      // sequence that makes the cursor a block
    std::string StyleUnderline;  // ... an underline; both empty: styles are not sent
};

// Everything to present: the displayed cells and the BIOS cursor.
struct FrameInput {
    const uint8_t* Cells;                // Cols * ScreenRows * 2 bytes
    const VideoGlyph* Glyphs = nullptr;  // their glyphs; nil: none
    bool Mono;                           // mode 7: monochrome attributes
    uint16_t CursorRow, CursorCol;
    uint16_t CursorShape;
    int Rows = 0;                   // the terminal's rows (0: ScreenRows); one fewer: see below
    int Cols = VideoMinCols;        // the screen's columns
    int ScreenRows = VideoMinRows;  // the screen's rows
};

// The screen row shown on terminal row termRow (-1: none). A terminal one row
// shorter than the screen shows rows 1.. (the text area), and row 0 (the
// message line) in place of row 1 whenever the message line holds anything
// but blanks.
int ScreenRowOnTerminal(const FrameInput& in, int termRow);

// Forget what the terminal shows (the cursor style sent stays known).
void FrameInvalidate(FrameState& f);
// Append to out the bytes that bring the terminal from f to in (only changed
// cells; all of them when f is not valid), and update f. The cursor is drawn
// on the terminal cell of its column, and hidden when its row is not on the
// terminal. Returns whether a cursor style was sent.
bool FrameUpdate(FrameState& f, const FrameSetup& setup, const FrameInput& in, std::string& out);
