// display/display.h: video output, window rendering and status lines, and the
// derived state recomputed while the keyboard is idle.
#pragma once
#include <cstdint>

#include "text/text_store.h"

// ---- video output (video_output.cpp) ---------------------------------------------------
extern int16_t ScreenWidth;     // 80: columns per row
extern int16_t ScreenRows;      // 25
extern int16_t MessageRow;      // 1: row of the message and prompt line
extern int16_t FirstWindowRow;  // 2: first row of the window area
extern int16_t WindowAreaRows;  // 24
extern uint8_t VideoMode;       // BIOS video mode found at start-up
extern bool ColourDisplay;      // VideoMode is not 7
extern bool EgaDisplay;         // result of EgaPresent
extern uint16_t VideoSegment;   // 0xB800 colour, 0xB000 monochrome
extern bool RetraceWait;        // every video store waits for a retrace (CGA, NoSnow 0)
extern uint8_t AttrTable[16];   // working copy of the colour or monochrome table
extern uint8_t ControlAttr;     // control characters shown as letters: AttrTable[1]
extern uint16_t NormalCursor;   // cursor shape outside insert mode
extern uint16_t InsertCursor;   // cursor shape in insert mode
extern uint8_t RowChars[82];    // characters of the row being built, position 0 = column 1
extern uint8_t RowAttrs[82];    // attributes of the row being built

inline uint8_t& TextAttr = AttrTable[0];     // text rows, blank cells, scrolled-in rows
inline uint8_t& BlockAttr = AttrTable[1];    // the block's cells
inline uint8_t& StatusAttr = AttrTable[2];   // status lines, marker digits, found string
inline uint8_t& MessageAttr = AttrTable[3];  // the message line and prompt input

void ScreenInit();
bool EgaPresent();
void WriteRow(int row);      // RowChars/RowAttrs to the screen row, raw
void WriteTextRow(int row);  // the same, control characters as letters in ControlAttr
void WriteString(const String& s, int row, int col, uint8_t attr);
void SetAttributes(int count, int row, int col, uint8_t attr);
void SetCursorShape(uint16_t shape);
void SelectCursor(bool insert);
void MoveHardwareCursor(int col, int row);

// ---- window rendering (render.cpp) -------------------------------------------------------
void DrawStatusLine(WindowPtr w);
void DrawTextRow(LinePtr line, int row, int left);  // line may be nil: a blank row
void DrawWindowText(WindowPtr w);
NameStr BareFileName(const NameStr& name);
void RedrawScreen();
void ScrollOneLine();
void RedrawAndPause(int ms);
void PlaceCursor();

// ---- idle recomputation (idle.cpp) ---------------------------------------------------------
void KeepColumnVisible(WindowPtr w);
void KeepColumnsVisible();
void MarkBlockLines();
void RecountPosition(WindowPtr w);
void RecountAllWindows();
