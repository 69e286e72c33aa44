// display/display.h: video output, window rendering and status lines, and the
// derived state recomputed while the keyboard is idle.
#pragma once
#include <cstdint>

#include "display/layout.h"
#include "platform/video.h"
#include "text/text_store.h"

// ---- video output (video_output.cpp) ---------------------------------------------------
extern int16_t ScreenWidth;     // 80: columns per row, the terminal's (VideoCols)
extern int16_t ScreenRows;      // 25: rows of the screen, the terminal's (VideoRows)
extern int16_t MessageRow;      // 1: row of the message and prompt line
extern int16_t FirstWindowRow;  // 2: first row of the window area
extern int16_t WindowAreaRows;  // 24: rows of the window area, FirstWindowRow to ScreenRows
extern uint8_t VideoMode;       // BIOS video mode found at start-up
extern bool ColourDisplay;      // true: VideoMode is not 7 (colour segment and table)
extern bool EgaDisplay;         // true: an EGA-class adapter answered (EgaPresent)
extern uint16_t VideoSegment;   // 0xB800 colour, 0xB000 monochrome
extern bool RetraceWait;        // true: every video store waits for a retrace (CGA, NoSnow 0)
extern uint8_t AttrTable[16];   // working copy of the colour or monochrome table
extern uint8_t ControlAttr;     // control characters shown as letters: AttrTable[1]
extern uint16_t NormalCursor;   // cursor shape outside insert mode
extern uint16_t InsertCursor;   // cursor shape in insert mode
extern uint8_t RowChars[VideoMaxCols + 2];      // characters of the row being built, 0 = column 1
extern uint8_t RowAttrs[VideoMaxCols + 2];      // attributes of the row being built
extern VideoGlyph RowGlyphs[VideoMaxCols + 2];  // glyphs of a text row being built (WriteTextRow)

inline uint8_t& TextAttr = AttrTable[0];     // text rows, blank cells, scrolled-in rows
inline uint8_t& BlockAttr = AttrTable[1];    // the block's cells
inline uint8_t& StatusAttr = AttrTable[2];   // status lines, marker digits, found string
inline uint8_t& MessageAttr = AttrTable[3];  // the message line and prompt input

// Every store into video memory is cut to the screen: a cell past its row's end,
// or a row outside 1..ScreenRows, is not written. With RetraceWait each cell waits.
//
// Start-up: geometry, adapter, AttrTable from the screen area, cursor shapes; an EGA sets NoSnow 1.
void ScreenInit();
// True when the BIOS answers the EGA information request (it changes CX).
bool EgaPresent();
void WriteRow(int row);  // RowChars/RowAttrs to the screen row, raw, no glyphs
void WriteTextRow(
    int row);  // the same with RowGlyphs, control characters as letters in ControlAttr
// n laid-out cells from (row, col) on, with their glyphs; control characters as
// letters in ControlAttr.
void WriteCells(const LaidCell* cells, int n, int row, int col);
// The characters of s in attr from (row, col) on.
void WriteString(const String& s, int row, int col, uint8_t attr);
// attr into count cells from (row, col) on; their characters stay.
void SetAttributes(int count, int row, int col, uint8_t attr);
// The BIOS cursor shape: first scan line in the high byte, last in the low byte.
void SetCursorShape(uint16_t shape);
// InsertCursor or NormalCursor, and the BIOS keyboard flags' insert bit to match.
void SelectCursor(bool insert);
// The hardware cursor to 1-based (col, row); only the low byte of each counts on a
// screen of at most 255 columns and rows.
void MoveHardwareCursor(int col, int row);
// True when the terminal's size is no longer ScreenWidth x ScreenRows.
bool ScreenSizeChanged();
// The geometry to the terminal's size; the windows shared out again over the
// new window area (see windows' RelayWindows), columns kept visible, all redrawn.
void ResizeScreen();
// While a command waits for a key (a prompt, a question, a found string): a new
// terminal size is taken on and the windows are drawn again at once; the message
// row (the prompt's or question's own) stays as it is, and RedrawPending asks
// for the rest once the command ends.
void TakeNewScreenSize();

// ---- window rendering (render.cpp) -------------------------------------------------------
// Start-up: no window's host path looked up yet (the status line keeps each one it shows).
void ShownPathsInit();
// How w's text is laid out into cells (its style, the display's colours).
LayoutStyle TextLayout(WindowPtr w);
// The cell (from 1) of w's cursor in its line; the cell of column col of line.
int CursorCell(WindowPtr w);
int CellOfLineColumn(WindowPtr w, LinePtr line, int col);
// w's cursor, on a byte that takes no cell, moved back to the character before it (at the
// line's start, on to the first that takes one).
void KeepCursorOnCell(WindowPtr w);
// The column a character motion reaches from col of w's cursor line: the next
// (dir > 0) or previous one that takes a cell.
int StepColumn(WindowPtr w, int col, int dir);
// A redraw, a scroll and the cursor need the window ring (CurrentWindow set). "Gives way":
// returns early when KeyWaiting, that is when a key is waiting and InterruptOK allows it.
//
// Rows drawn or lines walked between two such looks by the walks that give way (the text
// rows, the block flags, the recount): a key typed waits for this much work at most, and
// the keyboard is not asked after every row.
constexpr int GiveWayEvery = 4;
//
// w's status line on its TopRow (numbers never cut); draws nothing while a key is waiting.
void DrawStatusLine(WindowPtr w);
// Row `row` from line's columns left.. on, the block in BlockAttr, marker digits in StatusAttr.
void DrawTextRow(LinePtr line, int row, int left);  // line may be nil: a blank row
// w's text rows, those below the cursor row first; gives way after every GiveWayEvery rows.
void DrawWindowText(WindowPtr w);
// The part of name after its last ':' or backslash (its last character is not tested).
NameStr BareFileName(const NameStr& name);
// The cursor row, every window from the current one, then the message line; gives way, leaving
// RedrawPending set. Done: RedrawPending false, PendingScroll 0, InterruptOK true, and presented.
void RedrawScreen();
// RedrawScreen without presenting the picture (a command that goes on working
// draws first): true when it is complete.
bool DrawScreen();
// The current window's text scrolled one row towards PendingScroll's sign, the new row drawn, the
// cursor placed if CursorPending; PendingScroll one step nearer 0.
void ScrollOneLine();
// RedrawScreen, then a pause of ms milliseconds cut short by a key (left in the ring) or an abort.
void RedrawAndPause(int ms);
// The hardware cursor to the current window's cursor, in its window's shape; CursorPending false.
void PlaceCursor();

// ---- idle recomputation (idle.cpp) ---------------------------------------------------------
// Each needs the window ring; the walks keep no state and give way to a waiting key.
//
// w's LeftCol moved just enough to show its cursor column.
void KeepColumnVisible(WindowPtr w);
// KeepColumnVisible for every window.
void KeepColumnsVisible();
// BlockBit on each line of the shown block (a new bit sets RedrawPending); gives way after
// every GiveWayEvery lines.
void MarkBlockLines();
// LineNo and BytePos of w counted afresh (a change sets RedrawPending); giving way changes nothing.
void RecountPosition(WindowPtr w);
// RecountPosition for every window from the current one; stops between windows for a waiting key.
void RecountAllWindows();
