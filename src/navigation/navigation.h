// navigation/navigation.h: cursor motion, go-to, markers, version and free memory.
#pragma once
#include <cstdint>

#include "text/text_store.h"

constexpr int MaxColumn = 999;  // the highest cursor column
extern int16_t ScrollStep;      // 0: +1 / -1 when LineUp / LineDown moved the view
void NavigationInit();          // start-up (with the shared state): ScrollStep 0

// ---- cursor motion (motion.cpp) -----------------------------------------------------
// Each moves the cursor or the view of the current window (CurrentWindow set); the screen
// follows in idle time. None fails or shows an error.
//
// One column left, not below 1; status line and cursor are drawn at once unless keys are queued.
void CharLeft();
// One column right, past the text if need be, not above MaxColumn; drawn at once as CharLeft.
void CharRight();
// To the start of this or the previous word on the line, or column 1; from column 1, the end of
// the previous line.
void WordLeft();
// To the next word's start on the line, just after the line's text, or column 1 of the next line.
void WordRight();
// One line up; from the top row the view follows and ScrollStep becomes +1 (else 0).
void LineUp();
// One line down; from the bottom row the view follows and ScrollStep becomes -1 (else 0).
void LineDown();
// The line-up and line-down commands: the step, and the view's move (ScrollStep) added to
// PendingScroll, the one-row scroll the screen makes after the command. LineUp and LineDown
// inside other commands scroll nothing of their own.
void LineUpCommand();
void LineDownCommand();
// The view one line up, the cursor kept on its line unless it leaves the window; PendingScroll + 1.
void ScrollUp();
// The view one line down, until the last line is on the top row; PendingScroll - 1.
void ScrollDown();
// View and cursor one window height less one line down; the cursor stays on the text's last line.
void PageDown();
// View and cursor one window height less one line up; at the text's top the cursor moves up.
void PageUp();
// The first line on the top row, the cursor in column 1, LeftCol and LineNo 1.
void TextStart();
// The last line, after its last character, as LineDown repeated would leave it.
void TextEnd();
// The cursor to column 1.
void LineStart();
// The cursor just after the line's text, at most MaxColumn.
void LineEnd();
// The cursor to the top text row; LineNo waits for the idle recount.
void WindowTop();
// The cursor to the bottom text row (or the last line, above it); LineNo waits for the recount.
void WindowBottom();

// ---- go-to, markers, information (goto.cpp) ------------------------------------------
extern const char VersionText[];  // the version, PELIX_VERSION from CMake ("4.00A")
// The cursor to p in the first window from the current one round the ring whose text holds p's
// line, which becomes current; the view moves only when the line lies outside it.
void GoToPos(TextPos p);  // errors 29 and 30
// GoToPos(PreviousPos); a previous position whose text was freed gives error 30.
void GoToPreviousPos();  // errors 29 and 30
// GoToPos to line, known to lie d >= 0 records and `lines` lines (records that start a line)
// below the current window's cursor, without walking the d records.
void GoToLineBelow(LinePtr line, int32_t d, int32_t lines, int col);
// Asks for a line number (the exact current one offered) and goes there unless 0 or Esc; error 36.
void GoToLineCommand();
// Line n (the last line if the text is shorter, line 1 below 1) on the top row; LineNo set.
void GoToLineNumber(int32_t n);
// Asks for a column and goes there; one outside 1..MaxColumn is ignored silently; error 36.
void GoToColumnCommand();
// The cursor to column n (not checked); LeftCol follows in idle time.
void SetColumn(int n);
// Marker n to the cursor, or removed when it stands there already; the markers are shown after.
void SetMarker(uint8_t n);  // error 28
// The version on the message line until Esc or an abort; other keys are eaten.
void ShowVersion();
// The free heap bytes on the message line until Esc or an abort.
void ShowFreeMemory();
