// text/line_edits.cpp: the structural edits that inserting a file is built
// from: link a line in, split a line, insert blanks, join a line with the next.
//
// Every edit carries along what refers to the lines it touches: the block ends,
// the ten markers (whether displayed or not), the MarkerBit and BlockBit flags,
// and the TopLine, CurLine and CursorRow of every window on the text. Only the
// join removes a line, and it moves every reference off that line first.
// The pieces of a Unix text's long line stay one line: an edit keeps each
// record's ContinuesBit and kept length, and the text's count of lines.
#include <cstring>

#include "base/errors.h"
#include "text/text_store.h"

// n goes after l in l's text: a new line, or a piece of l's line when l
// goes on in the next record (n then goes on too).
void LinkAfter(LinePtr l, LinePtr n) {
    NoteTextEdit();
    if (Continues(l)) SetFlag(n, ContinuesBit);
    if (TextRec* t = TextOfLine(l)) {
        if (!Continues(l)) t->LineCount++;
        if (t->LastLine == l) t->LastLine = n;
    }
    SetPrev(n, l);
    SetNext(n, NextOf(l));
    SetNext(l, n);
    if (NextOf(n)) SetPrev(NextOf(n), n);
}

// Column of the first non-blank character, 0 for a line of blanks.
int IndentOf(LinePtr l) {
    int len = TextLength(l);
    for (int i = 1; i <= len; i++)
        if (LineBytes(l)[i] != BlankChar) return i;
    return 0;
}

// The characters of l from column c on move to a new line after l, with the
// markers that lie there. The block is left to the caller. Nil after error 35.
//
// The new line is a line of its own: l ends there, and what l's line went on
// with goes on after the new one.
LinePtr SplitLine(LinePtr l, int c) {
    if (c < 1) c = 1;
    int len = TextLength(l);
    int n = c - 1 <= len ? len - c + 1 : 0;
    LinePtr nl = NewLine(n);
    if (!nl) return nl;
    if (TestFlag(l, KeptLengthBit)) {
        KeepLength(nl, n);
        KeepLength(l, len - n);
    }
    if (Continues(l)) {
        SetFlag(nl, ContinuesBit);
        ClearFlag(l, ContinuesBit);
    }
    LinkAfter(l, nl);
    if (n > 0) {
        std::memcpy(&LineBytes(nl)[1], &LineBytes(l)[c], size_t(n));
        std::memset(&LineBytes(l)[c], BlankChar, size_t(n));
    }
    bool moved = false, left = false;
    for (TextPos& m : Markers) {
        if (m.Line != l) continue;
        if (m.Col >= c) {
            m.Line = nl;
            m.Col = int16_t(m.Col - c + 1);
            moved = true;
        } else {
            left = true;
        }
    }
    if (!MarkersHidden) {
        if (moved) SetFlag(nl, MarkerBit);
        if (!left) ClearFlag(l, MarkerBit);
    }
    return nl;
}

// k blanks go in before column c of l; the text from c on, and the markers
// there, move right by k. False after error 41 or 35, with nothing changed.
bool InsertBlanks(LinePtr l, int c, int k) {
    if (c < 1) c = 1;
    if (k <= 0) return true;
    int len = TextLength(l);
    if (!GrowLine(l, (c > len ? c : len) + k + 1)) return false;
    NoteTextEdit();
    // Blanks put in past a kept length fill the gap up to them as well.
    if (TestFlag(l, KeptLengthBit)) KeepLength(l, (c - 1 > len ? c - 1 : len) + k);
    if (c <= len) std::memmove(&LineBytes(l)[c + k], &LineBytes(l)[c], size_t(len - c + 1));
    std::memset(&LineBytes(l)[c], BlankChar, size_t(k));
    for (TextPos& m : Markers)
        if (m.Line == l && m.Col >= c) m.Col = int16_t(m.Col + k);
    // Blanks put in at the block's first column fall inside the block, while a
    // marker there moves on with its character.
    if (BlockBegin.Line == l && BlockBegin.Col > c) BlockBegin.Col = int16_t(BlockBegin.Col + k);
    if (BlockEnd.Line == l && BlockEnd.Col > c) BlockEnd.Col = int16_t(BlockEnd.Col + k);
    return true;
}

// Moves the window references off p, a line with a predecessor, before p leaves
// its text. A window keeps its screen rows: what was below p moves up a row.
void DetachFromWindows(LinePtr p) {
    ForEachWindow(FirstWindow, [p](WindowPtr w) {
        if (!w->TopLine) return;
        if (w->TopLine == p) {
            if (w->CurLine == p) {
                w->CurLine = PrevOf(p);
                w->CursorRow = 1;
            }
            w->TopLine = PrevOf(p);
        } else if (w->CurLine == p) {
            if (!NextOf(p)) {
                w->CurLine = PrevOf(p);
                w->CursorRow = int16_t(w->CursorRow - 1);
            } else {
                w->CurLine = NextOf(p);
            }
        } else {
            LinePtr l = w->TopLine;
            while (l && l != w->CurLine && l != p) l = NextOf(l);
            if (l != p) return;
            if (!NextOf(w->CurLine))
                w->CursorRow = int16_t(w->CursorRow - 1);
            else
                w->CurLine = NextOf(w->CurLine);
        }
    });
}

// The join proper, once room in l is known: every reference moves off x, the
// line after l, then x's text goes to columns a + 1 on of l and x is freed.
static void JoinLines(LinePtr l, LinePtr x, int a) {
    NoteTextEdit();
    if (TextRec* t = TextOfLine(l)) {
        if (!Continues(l)) t->LineCount--;  // else x was a piece of l's line
        if (t->LastLine == x) t->LastLine = l;
    }
    if (BlockBegin.Line == x) {
        BlockBegin.Line = l;
        BlockBegin.Col = int16_t(BlockBegin.Col + a);
        if (!BlockHidden) SetFlag(l, BlockBit);
    }
    if (BlockEnd.Line == x) {
        BlockEnd.Line = l;
        BlockEnd.Col = int16_t(BlockEnd.Col + a);
        // A block from l into x that ends where it begins is empty: no line is
        // drawn as block any more.
        if (BlockBegin.Line == l && NoBlock()) ClearFlag(l, BlockBit);
    }
    if (PreviousPos.Line == x) {
        PreviousPos.Line = l;
        PreviousPos.Col = int16_t(PreviousPos.Col + a);
    }
    DetachFromWindows(x);
    bool moved = false;
    for (TextPos& m : Markers) {
        if (m.Line != x) continue;
        m.Line = l;
        m.Col = int16_t(m.Col + a);
        moved = true;
    }
    if (moved && !MarkersHidden) SetFlag(l, MarkerBit);
    int len = TextLength(x);
    if (len > 0) std::memcpy(&LineBytes(l)[a + 1], &LineBytes(x)[1], size_t(len));
    // l ends where x ended, and goes on where x went on.
    if (TestFlag(l, KeptLengthBit) || TestFlag(x, KeptLengthBit)) KeepLength(l, a + len);
    if (Continues(x))
        SetFlag(l, ContinuesBit);
    else
        ClearFlag(l, ContinuesBit);
    SetNext(l, NextOf(x));
    if (NextOf(l)) SetPrev(NextOf(l), l);
    FreeLine(x);
}

// The line after l is appended at column a + 1 of l and removed. Does nothing
// when l is the last line or l cannot hold the result (error 41 or 35).
void JoinWithNext(LinePtr l, int a) {
    LinePtr x = NextOf(l);
    if (!x) return;
    if (a < 0) a = 0;
    if (!GrowLine(l, a + TextLength(x))) return;
    // The join relinks two lines, which a packed line keeps in the apart table.
    if (!ApartRoom(2)) {
        ShowError(ErrNoMemory);
        return;
    }
    JoinLines(l, x, a);
}

// Joins the current line with the next at the cursor column.
void JoinAtCursor() {
    WindowPtr w = CurrentWindow;
    JoinWithNext(w->CurLine, w->CursorCol - 1);
}

// Splits the current line at the cursor; the cursor goes to the start of the
// new line (indented like the old one with AutoIndent). CursorRow is left for
// the caller to correct. Failure shows as CommandFailed.
void SplitAtCursor() {
    WindowPtr w = CurrentWindow;
    LinePtr l = w->CurLine;
    int c = w->CursorCol < 1 ? 1 : w->CursorCol;
    LinePtr n = SplitLine(l, c);
    if (!n) return;
    int added = 0;
    w->CurLine = n;
    w->CursorCol = 1;
    int i = w->AutoIndent ? IndentOf(l) : 0;
    if (i > 1) {
        // Without room for the indentation the line stays split, unindented;
        // the block is still carried so that its ends stay on their characters.
        if (InsertBlanks(n, 1, i - 1)) {
            added = i - 1;
            w->CursorCol = int16_t(i);
        }
    }
    int d = c - 1 - added;  // column p >= c of l is column p - d of n
    if (!BlockHidden && TestFlag(l, BlockBit)) SetFlag(n, BlockBit);
    if (BlockBegin.Line == l && c <= BlockBegin.Col) {
        BlockBegin.Line = n;
        BlockBegin.Col = int16_t(BlockBegin.Col - d);
        ClearFlag(l, BlockBit);
    }
    if (BlockEnd.Line == l) {
        if (c < BlockEnd.Col) {
            BlockEnd.Line = n;
            BlockEnd.Col = int16_t(BlockEnd.Col - d);
        } else {
            ClearFlag(n, BlockBit);
        }
    }
    InterruptOK = false;  // the next redraw must run to its end
}

// Splits the current line at the cursor and leaves the cursor where it was, at
// the end of the first half; every window's cursor row is then set right.
void OpenLineAtCursor() {
    WindowPtr w = CurrentWindow;
    LinePtr l = w->CurLine;
    int16_t col = w->CursorCol;
    SplitAtCursor();
    if (CommandFailed || w->CurLine == l) return;
    w->CurLine = l;
    w->CursorCol = col;
    SyncAllWindows();
}

// CursorRow counted again from TopLine; if CurLine lies below the last text
// row, the window scrolls so that it is on the last row.
void SyncWindow(WindowPtr w) {
    int rows = TextRows(w);
    w->CursorRow = 1;
    for (LinePtr l = w->TopLine; l && l != w->CurLine;) {
        l = NextOf(l);
        if (!l) break;  // CurLine not below TopLine: leave TopLine on the text
        if (w->CursorRow >= rows)
            w->TopLine = NextOf(w->TopLine);
        else
            w->CursorRow = int16_t(w->CursorRow + 1);
    }
}

void SyncAllWindows() {
    ForEachWindow(FirstWindow, SyncWindow);
}
