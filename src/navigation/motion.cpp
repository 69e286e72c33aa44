// navigation/motion.cpp: the commands that move the cursor and the view of the
// current window: by character, word, line, scrolled line and page, and to the
// ends of a line, of the window and of the text. They change window fields
// only; the screen follows in idle time, apart from the status line that the
// character motions draw at once. The cursor moves over records (the pieces
// of a long line are rows of their own), while LineNo counts lines: a step
// between two pieces of one line leaves it as it is.
#include "display/display.h"
#include "input/input.h"
#include "navigation/navigation.h"

namespace {

// T[k] of the line is a word character. T[0] belongs to no column, and the
// columns past the buffer count as blanks, as those past the text do.
bool WordAt(LinePtr line, int k) {
    return k > 0 && k <= CapacityOf(line) && IsWordChar(LineBytes(line)[k]);
}

// Where the word scans start: the cursor column, or the first column past the
// buffer when the cursor lies beyond it. Clamping to the buffer's last column
// instead would make the result depend on how large the buffer happens to be:
// a text read from a file has buffers that end with the text.
int ScanStart(WindowPtr w) {
    int cap = CapacityOf(w->CurLine);
    return w->CursorCol > cap ? cap + 1 : w->CursorCol;
}

// The status line and cursor follow a character motion at once, unless the
// program is still feeding its own keys.
void ShowCharMotion() {
    if (QueuedKeys != 0) return;
    KeepColumnVisible(CurrentWindow);
    PlaceCursor();
    DrawStatusLine(CurrentWindow);
}

}  // namespace

// Start-up: no scroll step yet.
void NavigationInit() {
    ScrollStep = 0;
}

// One character left, not below column 1.
void CharLeft() {
    WindowPtr w = CurrentWindow;
    if (w->CursorCol <= 1) return;
    w->CursorCol = int16_t(StepColumn(w, w->CursorCol, -1));
    ShowCharMotion();
}

// One character right, past the end of the text if need be, not above MaxColumn.
void CharRight() {
    WindowPtr w = CurrentWindow;
    if (w->CursorCol >= MaxColumn) return;
    int col = StepColumn(w, w->CursorCol, 1);
    w->CursorCol = int16_t(col > MaxColumn ? MaxColumn : col);
    ShowCharMotion();
}

// To the first character of this word, of the previous word on the line, or
// column 1; from column 1 to the end of the previous line.
void WordLeft() {
    WindowPtr w = CurrentWindow;
    if (w->CursorCol <= 1) {
        if (PrevOf(w->CurLine)) {
            LineUp();
            LineEnd();
        }
        return;
    }
    LinePtr t = w->CurLine;
    int k = ScanStart(w);
    if (WordAt(t, k)) {
        k--;
        if (!WordAt(t, k))
            while (k > 0 && !WordAt(t, k)) k--;
        while (k > 0 && WordAt(t, k)) k--;
        k++;
    } else {
        while (k > 0 && !WordAt(t, k)) k--;
        if (k == 0) {
            k = 1;
        } else {
            while (k > 0 && WordAt(t, k)) k--;
            k++;
        }
    }
    w->CursorCol = int16_t(k);
}

// To the first character of the next word on the line, to just after the
// line's text when none follows the current word, or to column 1 of the next
// line. The scans run over the whole buffer: blanks past the text are a gap.
// A word that fills the buffer leaves the cursor just after it.
void WordRight() {
    WindowPtr w = CurrentWindow;
    if (!NextOf(w->CurLine) && TextLength(w->CurLine) <= w->CursorCol) return;
    LinePtr t = w->CurLine;
    const int cap = CapacityOf(t);
    int k = ScanStart(w);
    if (WordAt(t, k)) {
        while (k <= cap && WordAt(t, k)) k++;
        if (k > cap) {
            w->CursorCol = int16_t(k);
            return;
        }
        while (k <= cap && !WordAt(t, k)) k++;
        w->CursorCol = int16_t(k);
        if (k > cap) LineEnd();
    } else {
        while (k <= cap && !WordAt(t, k)) k++;
        w->CursorCol = int16_t(k);
        if (k > cap) {
            LineDown();
            w->CursorCol = 1;
        }
    }
}

// One line up; the view follows from the top row (ScrollStep +1).
void LineUp() {
    WindowPtr w = CurrentWindow;
    ScrollStep = 0;
    if (!PrevOf(w->CurLine)) return;
    if (StartsLine(w->CurLine)) w->LineNo--;
    w->CurLine = PrevOf(w->CurLine);
    if (w->CursorRow == 1) {
        w->TopLine = PrevOf(w->TopLine);
        ScrollStep = 1;
    } else {
        w->CursorRow--;
    }
}

// One line down; the view follows from the bottom row (ScrollStep -1).
void LineDown() {
    WindowPtr w = CurrentWindow;
    ScrollStep = 0;
    if (!NextOf(w->CurLine)) return;
    if (!Continues(w->CurLine)) w->LineNo++;
    w->CurLine = NextOf(w->CurLine);
    if (w->CursorRow > TextRows(w) - 1) {
        w->TopLine = NextOf(w->TopLine);
        ScrollStep = -1;
    } else {
        w->CursorRow++;
    }
}

void LineUpCommand() {
    LineUp();
    PendingScroll = int16_t(PendingScroll + ScrollStep);
}

void LineDownCommand() {
    LineDown();
    PendingScroll = int16_t(PendingScroll + ScrollStep);
}

// The view one line up; the cursor keeps its line unless that leaves the window.
void ScrollUp() {
    WindowPtr w = CurrentWindow;
    if (!PrevOf(w->TopLine)) return;
    w->TopLine = PrevOf(w->TopLine);
    if (w->CursorRow > TextRows(w) - 1) {
        if (StartsLine(w->CurLine)) w->LineNo--;
        w->CurLine = PrevOf(w->CurLine);
    } else {
        w->CursorRow++;
    }
    PendingScroll++;
}

// The view one line down, until the last line is on the top row.
void ScrollDown() {
    WindowPtr w = CurrentWindow;
    if (!NextOf(w->TopLine)) return;
    w->TopLine = NextOf(w->TopLine);
    if (w->CursorRow == 1) {
        if (!Continues(w->CurLine)) w->LineNo++;
        w->CurLine = NextOf(w->CurLine);
    } else {
        w->CursorRow--;
    }
    PendingScroll--;
}

// View and cursor one window height less one line down; at the end of the text
// the cursor stays on the last line as it moves up the window.
void PageDown() {
    WindowPtr w = CurrentWindow;
    const int steps = TextRows(w) - 1;
    for (int i = 0; i < steps && NextOf(w->TopLine); i++) {
        w->TopLine = NextOf(w->TopLine);
        if (!NextOf(w->CurLine)) {
            w->CursorRow--;
        } else {
            if (!Continues(w->CurLine)) w->LineNo++;
            w->CurLine = NextOf(w->CurLine);
        }
    }
}

// View and cursor one window height less one line up; what the top of the text
// leaves of the page moves the cursor up.
void PageUp() {
    WindowPtr w = CurrentWindow;
    const int rows = TextRows(w);
    int i = 1;
    for (; i < rows && PrevOf(w->TopLine); i++) {
        w->TopLine = PrevOf(w->TopLine);
        if (StartsLine(w->CurLine)) w->LineNo--;
        w->CurLine = PrevOf(w->CurLine);
    }
    for (; i < rows; i++) LineUp();
}

void TextStart() {
    WindowPtr w = CurrentWindow;
    const TextRec* t = TextOf(w);
    w->TopLine = t ? t->FirstLine : FirstLineOf(w);
    w->CurLine = w->TopLine;
    w->LineNo = 1;
    w->CursorRow = 1;
    w->CursorCol = 1;
    w->LeftCol = 1;
}

// The last line, after its last character. The result is that of LineDown
// repeated to the end of the text (the last line on the bottom row, or the
// view kept when the text ends inside the window). Only the steps inside the
// window are walked: once the view scrolls, the last line and the line count
// kept for the text give the rest, with the top line counted back from the
// last.
void TextEnd() {
    WindowPtr w = CurrentWindow;
    const int rows = TextRows(w);
    LinePtr cur = w->CurLine;
    int row = w->CursorRow;
    int32_t moved = 0;
    // Steps that only move the cursor down the window...
    while (row <= rows - 1 && NextOf(cur)) {
        moved += !Continues(cur);
        cur = NextOf(cur);
        row++;
    }
    const TextRec* t = TextOf(w);
    if (NextOf(cur) && t) {
        // ...then steps that scroll the view with it, to the last line.
        LinePtr top = t->LastLine;
        for (int i = 1; i < row && PrevOf(top); i++) top = PrevOf(top);
        w->CurLine = t->LastLine;
        w->TopLine = top;
        w->CursorRow = int16_t(row);
        w->LineNo = t->LineCount;
        LineEnd();
        return;
    }
    LinePtr top = w->TopLine;
    while (NextOf(cur)) {  // no record of the text: walked
        moved += !Continues(cur);
        cur = NextOf(cur);
        top = NextOf(top);
    }
    w->CurLine = cur;
    w->TopLine = top;
    w->CursorRow = int16_t(row);
    w->LineNo += moved;
    LineEnd();
}

void LineStart() {
    CurrentWindow->CursorCol = 1;
}

// Just after the line's text, at most MaxColumn.
void LineEnd() {
    WindowPtr w = CurrentWindow;
    int c = TextLength(w->CurLine) + 1;
    w->CursorCol = int16_t(c > MaxColumn ? MaxColumn : c);
}

// The cursor to the top text row; LineNo waits for the idle recount.
void WindowTop() {
    WindowPtr w = CurrentWindow;
    w->CurLine = w->TopLine;
    w->CursorRow = 1;
}

// The cursor to the bottom text row, or to the last line when the text ends
// inside the window; LineNo waits for the idle recount.
void WindowBottom() {
    WindowPtr w = CurrentWindow;
    const int rows = TextRows(w);
    w->CurLine = w->TopLine;
    w->CursorRow = 1;
    while (w->CursorRow <= rows - 1 && NextOf(w->CurLine)) {
        w->CursorRow++;
        w->CurLine = NextOf(w->CurLine);
    }
}
