// display/idle.cpp: derived display state brought up to date while the keyboard
// is quiet: each window's horizontal scroll, the block flags of the block's
// lines, and each window's line number and byte position. The walks keep no
// state between runs; one that gives way to a key is started afresh next time.
#include "display/display.h"
#include "input/input.h"

// LeftCol of w (a cell) moved just enough to show the cursor's cell.
void KeepColumnVisible(WindowPtr w) {
    const int cell = CursorCell(w);
    if (cell < w->LeftCol)
        w->LeftCol = int16_t(cell);
    else if (cell > w->LeftCol + ScreenWidth - 2)
        // The cursor then rests in the last screen column; a cursor already
        // there gives the same LeftCol, so the view does not creep.
        w->LeftCol = int16_t(cell - ScreenWidth + 1);
}

// KeepColumnVisible for every window, from the current one round the ring.
void KeepColumnsVisible() {
    ForEachWindow(CurrentWindow, KeepColumnVisible);
}

// BlockBit on every line of the displayed block; a bit that had to be set asks
// for a redraw. Gives way after every GiveWayEvery lines, keeping the bits set so far.
void MarkBlockLines() {
    if (NoBlock()) return;
    int count = 0;
    // The block's end follows its begin in one text; the nil test only keeps a
    // broken block from running the walk off its text.
    for (LinePtr line = BlockBegin.Line; line; line = NextOf(line)) {
        if (!TestFlag(line, BlockBit)) {
            SetFlag(line, BlockBit);
            RedrawPending = true;
        }
        if (line == BlockEnd.Line) return;
        if (++count % GiveWayEvery == 0 && KeyWaiting()) return;
    }
}

namespace {

// A record's characters and whether it is a piece that goes on. A DOS text
// has neither pieces nor kept lengths, so its walk is a plain LineLength per
// line; a Unix text's records keep their lengths in their flags.
template <bool Unix>
inline int RecordBytes(LinePtr l, int32_t& pieces) {
    if constexpr (!Unix) {
        return LineLength(l);
    } else {
        const uint16_t f = l->Flags;
        pieces += (f & ContinuesBit) != 0;
        return (f & KeptLengthBit) ? f & LengthMask : LineLength(l);
    }
}

// The walk of RecountPosition: false when it gave way to a key.
template <bool Unix>
bool CountFromCursor(WindowPtr w, LinePtr known, int lineEnd, int32_t& n, int64_t& before) {
    LinePtr back = w->CurLine, ahead = w->CurLine;
    // Records stepped over, the pieces among them that go on (no line of
    // their own, no line end), and their characters.
    int32_t backSteps = 0, aheadSteps = 0;
    int32_t backPieces = 0, aheadPieces = 0;
    int64_t backBytes = 0, aheadBytes = 0;
    for (int step = 1;; step++) {
        if (back == known) {
            const int32_t lines = backSteps - backPieces;
            n = w->KnownLineNo + lines;
            before = w->KnownBytes + backBytes + int64_t(lines) * lineEnd;
            return true;
        }
        if (!PrevOf(back)) {
            const int32_t lines = backSteps - backPieces;
            n = lines + 1;
            before = backBytes + int64_t(lines) * lineEnd;
            return true;
        }
        back = PrevOf(back);
        backSteps++;
        backBytes += RecordBytes<Unix>(back, backPieces);
        if (ahead && known) {
            if (ahead == known) {
                const int32_t lines = aheadSteps - aheadPieces;
                n = w->KnownLineNo - lines;
                before = w->KnownBytes - aheadBytes - int64_t(lines) * lineEnd;
                return true;
            }
            aheadBytes += RecordBytes<Unix>(ahead, aheadPieces);
            ahead = NextOf(ahead);
            aheadSteps++;
        }
        if (step % GiveWayEvery == 0 && KeyWaiting()) return false;
    }
}

}  // namespace

// LineNo and BytePos of w counted afresh from its cursor back to the first
// line, a line end counting as the bytes it takes in the file (1 in a Unix
// text, 2 in a DOS text); a change asks for a redraw. A walk that gives way
// stores nothing. The pieces of one line count as that line, with no line end
// between them.
//
// The line of the last finished count is remembered with its number and the
// bytes before it; while no text has changed since, the walk goes from the
// cursor both ways at once and stops at that line or at the first line,
// whichever it meets first, so it is as long as the cursor's last move. The
// numbers are those of the whole walk.
void RecountPosition(WindowPtr w) {
    const int16_t lineEnd = w->UnixText ? 1 : 2;
    LinePtr cur = w->CurLine;
    LinePtr known = w->KnownLine;
    if (known && (w->KnownEdits != TextEdits || w->KnownLineEnd != lineEnd)) known = LinePtr();
    int32_t n = 0;       // number of cur
    int64_t before = 0;  // bytes of the lines before cur
    if (!(w->UnixText ? CountFromCursor<true>(w, known, lineEnd, n, before)
                      : CountFromCursor<false>(w, known, lineEnd, n, before)))
        return;
    if (n != w->LineNo) RedrawPending = true;
    w->LineNo = n;
    // The first line needs no line remembered: a known line elsewhere (the
    // end, which a read leaves known) stays.
    if (PrevOf(cur) || !known) {
        w->KnownLine = cur;
        w->KnownLineNo = n;
        w->KnownBytes = before;
        w->KnownEdits = TextEdits;
        w->KnownLineEnd = lineEnd;
    }
    // A cursor past the end of its line counts as standing on its last character.
    int len = TextLength(cur);
    int64_t bytes = before + (w->CursorCol > len ? len : w->CursorCol);
    if (bytes != w->BytePos) RedrawPending = true;
    w->BytePos = bytes;
}

// RecountPosition for every window from the current one; stops between windows
// when a key is waiting.
void RecountAllWindows() {
    FindWindow(CurrentWindow, [](WindowPtr w) {
        RecountPosition(w);
        return KeyWaiting();
    });
}
