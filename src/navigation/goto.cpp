// navigation/goto.cpp: the jumps (to a stored position, a line number, a
// column), setting the ten markers, and the version and free-memory notices.
#include "display/display.h"
#include "input/input.h"
#include "navigation/navigation.h"
#include "text/reading.h"
#include "ui/ui.h"

namespace {

// Does w's text hold line? Searched from w's top line both ways.
bool WindowShowsLine(WindowPtr w, LinePtr line) {
    for (LinePtr l = w->TopLine; l; l = NextOf(l))
        if (l == line) return true;
    for (LinePtr l = PrevOf(w->TopLine); l; l = PrevOf(l))
        if (l == line) return true;
    return false;
}

// The number of line's line in w's text: counted back to the first line, or
// on to the last one and taken from the text's line count, whichever comes
// first. Only the records that start a line count.
int32_t NumberOfLine(WindowPtr w, LinePtr line) {
    const TextRec* t = TextOf(w);
    int32_t backSteps = 0, aheadSteps = 0;
    for (LinePtr back = line, ahead = line;;) {
        if (!PrevOf(back)) return backSteps + 1;
        if (t && ahead && !NextOf(ahead)) return t->LineCount - aheadSteps;
        backSteps += StartsLine(back);
        back = PrevOf(back);
        if (ahead) {
            aheadSteps += !Continues(ahead);
            ahead = NextOf(ahead);
        }
    }
}

}  // namespace

// The cursor to p in the first window, from the current one round the ring,
// whose text holds p's line: a line inside the view keeps the view, one below
// ends on the bottom row, one above on the top row. Errors 29 (p not set) and
// 30 (no window shows it).
void GoToPos(TextPos p) {
    if (!p.Line) {
        ShowError(ErrMarkerNotSet);
        return;
    }
    WindowPtr w =
        FindWindow(CurrentWindow, [&p](WindowPtr v) { return WindowShowsLine(v, p.Line); });
    if (!w) {
        ShowError(ErrMarkerNotViewable);
        return;
    }
    CurrentWindow = w;
    while (PrevOf(w->CurLine) && w->CurLine != w->TopLine && w->CurLine != p.Line) LineUp();
    // Down as LineDown repeated would go, in one walk: the cursor moves down the
    // window until the bottom row, then the view scrolls with it.
    {
        const int rows = w->BottomRow - w->FirstTextRow + 1;
        LinePtr cur = w->CurLine, top = w->TopLine;
        int row = w->CursorRow;
        int32_t moved = 0;
        while (NextOf(cur) && cur != p.Line) {
            moved += !Continues(cur);
            cur = NextOf(cur);
            if (row > rows - 1)
                top = NextOf(top);
            else
                row++;
        }
        if (cur != w->CurLine) {
            w->CurLine = cur;
            w->TopLine = top;
            w->CursorRow = int16_t(row);
            w->LineNo += moved;
        }
    }
    if (w->CurLine != p.Line) {
        // Above the view: the walk down has reached the end of the text. The
        // line's number is counted here rather than left to the idle recount,
        // so that a display that waits at once (a found string) shows it right.
        w->TopLine = p.Line;
        w->CurLine = p.Line;
        w->CursorRow = 1;
        w->LineNo = NumberOfLine(w, p.Line);
    }
    w->CursorCol = p.Col;
}

// What GoToPos does for a line below the cursor: the cursor up to the top row,
// then down to the line, the view scrolling once it reaches the bottom row.
// Rows follow the records, LineNo the lines.
void GoToLineBelow(LinePtr line, int32_t d, int32_t lines, int col) {
    WindowPtr w = CurrentWindow;
    const int rows = w->BottomRow - w->FirstTextRow + 1;
    const int64_t fromTop = int64_t(d) + w->CursorRow - 1;
    if (fromTop <= rows - 1 || w->CursorRow > rows) {
        GoToPos({line, int16_t(col)});  // inside the window: the walk is short
        return;
    }
    LinePtr top = line;
    for (int i = 1; i < rows; i++) top = PrevOf(top);
    w->TopLine = top;
    w->CurLine = line;
    w->CursorRow = int16_t(rows);
    w->LineNo += lines;
    w->CursorCol = int16_t(col);
}

// Back to PreviousPos. One whose text has been freed was set all the same:
// error 30, as for a position that no window shows; 29 only when never set.
void GoToPreviousPos() {
    if (!PreviousPos.Line && PreviousPosFreed) {
        ShowError(ErrMarkerNotViewable);
        return;
    }
    GoToPos(PreviousPos);
}

// Asks for a line number, the exact current one offered, and goes there.
void GoToLineCommand() {
    InterruptOK = false;
    RecountAllWindows();
    InterruptOK = true;
    int32_t n = ReadInteger(MessageText(MsgGoToLinePrompt), CurrentWindow->LineNo);
    if (n == 0) return;
    // A line past those read so far: the read goes on until it is in (or the
    // abort key stops it).
    const TextRec* t = TextOf(CurrentWindow);
    if (ReadingText(t)) WaitForReading([t, n] { return t->LineCount > n + 1; });
    GoToLineNumber(n);
}

// Line n (the last line if the text is shorter, line 1 below 1) on the top row.
void GoToLineNumber(int32_t n) {
    WindowPtr w = CurrentWindow;
    LinePtr line;
    int32_t i = 1;
    const TextRec* t = TextOf(w);
    if (t && (n >= t->LineCount || t->LineCount - n < n)) {
        // Nearer the end: counted back from there, to the line's first piece.
        line = t->LastLine;
        i = t->LineCount;
        if (n < 1) n = 1;
        for (;;) {
            if (StartsLine(line)) {
                if (i <= n) break;
                i--;
            }
            line = PrevOf(line);
        }
    } else {
        line = FirstLineOf(w);
        while (i < n && NextOf(line)) {
            line = NextOf(line);
            i += StartsLine(line);
        }
        while (!StartsLine(line)) line = PrevOf(line);  // no more lines: the last one's start
    }
    w->CurLine = line;
    w->TopLine = line;
    w->CursorRow = 1;
    w->LineNo = i;
}

// Asks for a column; one outside 1..MaxColumn is ignored without a message.
void GoToColumnCommand() {
    int32_t n = ReadInteger(MessageText(MsgGoToColumnPrompt), CurrentWindow->CursorCol);
    if (n >= 1 && n <= MaxColumn) SetColumn(int(n));
}

// LeftCol follows in idle time.
void SetColumn(int n) {
    CurrentWindow->CursorCol = int16_t(n);
}

// Marker n to the cursor, or removed when it stands there already; markers are
// displayed afterwards. Error 28 for n outside 0..9.
void SetMarker(uint8_t n) {
    if (n > 9) {
        ShowError(ErrBadMarkerNumber);
        return;
    }
    WindowPtr w = CurrentWindow;
    TextPos& m = Markers[n];
    if (m.Line) ClearFlag(m.Line, MarkerBit);
    if (m.Line == w->CurLine && m.Col == w->CursorCol) {
        ClearPos(m);
    } else {
        m.Line = w->CurLine;
        m.Col = w->CursorCol;
    }
    // Showing the markers afresh gives MarkerBit back to any other marker on
    // the line whose bit was just cleared.
    MarkersHidden = true;
    ToggleMarkerDisplay();
}

// The version on the message line until Esc (or an abort); other keys are eaten.
void ShowVersion() {
    String text = MessageText(MsgVersion);
    // The version number follows the word directly.
    text.SetLength(text.Length() - 1);
    text.Append(VersionText);
    text.Append("-");
    text.Append(MessageText(MsgPressEsc));
    ShowMessage(text);
    while (WaitKey() != EscKey && !CommandAborted) {
    }
    ShowMessage(String{});
}

// The free heap on the message line until Esc (or an abort).
void ShowFreeMemory() {
    String text = FreeMemoryText();
    text.Append("-");
    text.Append(MessageText(MsgPressEsc));
    AskKeyFromSet(text, KeySetOf({EscKey}));
}
