// text/block.cpp: the block commands, the marker display, the tests on the
// block, and the upkeep of BlockBit and MarkerBit.
//
// The block runs from BlockBegin (its first character) to BlockEnd (just past
// its last). It is valid when BlockEnd lies on a later line of BlockBegin's
// text, or on the same line at a greater column; only a valid block that is
// not hidden is shown.
#include "text/text_store.h"

// True when there is no block to show. Ends on different lines are not
// ordered here; marking the block does that.
bool NoBlock() {
    return BlockHidden || !BlockBegin.Line || !BlockEnd.Line ||
           (BlockBegin.Line == BlockEnd.Line && BlockBegin.Col >= BlockEnd.Col);
}

// True when the block is not valid: an end unset, in another text, above the
// begin, or not after it on the same line.
bool BlockReversed() {
    for (LinePtr l = BlockBegin.Line; l; l = NextOf(l))
        if (l == BlockEnd.Line) return l == BlockBegin.Line && BlockBegin.Col >= BlockEnd.Col;
    return true;
}

// Is (line, col) in the block, both end columns included? Hidden or not.
bool InBlock(LinePtr line, int col) {
    for (LinePtr l = BlockBegin.Line; l; l = NextOf(l)) {
        bool begin = l == BlockBegin.Line, end = l == BlockEnd.Line;
        if (l == line) {
            if (begin && end) return BlockBegin.Col <= col && col <= BlockEnd.Col;
            if (begin) return col >= BlockBegin.Col;
            if (end) return col <= BlockEnd.Col;
            return true;
        }
        if (end) return false;
    }
    return false;
}

// BlockBit off on every line of every text shown. Windows that share a text
// share its lines, so each text is walked once.
void ClearBlockFlags() {
    int16_t done[WindowRecords];
    int nd = 0;
    ForEachWindow(CurrentWindow, [&done, &nd](WindowPtr w) {
        bool seen = false;
        for (int k = 0; k < nd; k++) seen = seen || done[k] == w->TextId;
        if (!seen && w->TopLine) {
            done[nd++] = w->TextId;
            for (LinePtr l = w->TopLine; l; l = PrevOf(l)) ClearFlag(l, BlockBit);
            for (LinePtr l = NextOf(w->TopLine); l; l = NextOf(l)) ClearFlag(l, BlockBit);
        }
    });
}

// This end goes to the cursor, at most one column past the line's text. A
// block that is then not valid loses its other end and stays hidden.
static void MarkEnd(TextPos& self, TextPos& other) {
    ClearBlockFlags();
    WindowPtr w = CurrentWindow;
    int len = TextLength(w->CurLine);
    self.Line = w->CurLine;
    self.Col = int16_t(w->CursorCol > len ? len + 1 : w->CursorCol);
    if (!other.Line) {
        BlockHidden = true;
        return;
    }
    BlockHidden = BlockReversed();
    if (BlockHidden) {
        other.Line = LinePtr();
        other.Col = 0;
    }
}

void MarkBlockBegin() {
    MarkEnd(BlockBegin, BlockEnd);
}
void MarkBlockEnd() {
    MarkEnd(BlockEnd, BlockBegin);
}

// Hides a shown block; shows a hidden one again if it is valid.
void ToggleBlockDisplay() {
    if (BlockHidden) {
        BlockHidden = BlockReversed();
    } else {
        BlockHidden = true;
        ClearBlockFlags();
    }
}

// The word under the cursor, or the next one on the line, becomes the shown
// block. No word after the cursor gives an empty block at the line's end; an
// empty line changes nothing.
void MarkWord() {
    WindowPtr w = CurrentWindow;
    LinePtr l = w->CurLine;
    int len = TextLength(l);
    if (len == 0) return;
    BlockBegin.Line = BlockEnd.Line = l;
    int i = w->CursorCol > len ? len : w->CursorCol;
    if (i < 1) i = 1;
    if (IsWordChar(LineBytes(l)[i])) {
        while (i > 0 && IsWordChar(LineBytes(l)[i])) i--;
        i++;
    } else {
        while (i <= len && !IsWordChar(LineBytes(l)[i])) i++;
    }
    BlockBegin.Col = int16_t(i);
    while (i <= len && IsWordChar(LineBytes(l)[i])) i++;
    BlockEnd.Col = int16_t(i);
    ClearBlockFlags();
    BlockHidden = false;
}

// Shows or hides the markers: MarkerBit on every set marker's line, or off.
void ToggleMarkerDisplay() {
    MarkersHidden = !MarkersHidden;
    for (TextPos& m : Markers) {
        if (!m.Line) continue;
        if (MarkersHidden)
            ClearFlag(m.Line, MarkerBit);
        else
            SetFlag(m.Line, MarkerBit);
    }
}
