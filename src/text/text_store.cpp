// text/text_store.cpp: the queries on lines and windows that every subsystem
// uses, and the text store's own start-up.
//
// Windows form a circular list from FirstWindow along Next; they are numbered
// 1, 2, ... in that order. At most six are live and seven records exist, so a
// walk round the list never needs more than seven steps; NextOnWalk stops
// every walk there even if the list were damaged.
#include "text/text_store.h"

#include "platform/runtime.h"

constexpr int HeapOverflowError = 203;  // the run time's error when the heap cannot supply a block

// The first line of the text that w shows: Prev followed from its TopLine.
LinePtr FirstLineOf(WindowPtr w) {
    LinePtr l = w->TopLine;
    if (!l) return l;
    while (PrevOf(l)) l = PrevOf(l);
    return l;
}

// The n-th window from FirstWindow; one past the last wraps round to the first.
WindowPtr WindowByNumber(uint8_t n) {
    WindowPtr w = FirstWindow;
    for (int i = 1; i < n && w; i++) w = w->Next;
    return w;
}

// The number of CurrentWindow, counting from 1 at FirstWindow.
uint8_t CurrentWindowNumber() {
    uint8_t n = 1;
    FindWindow(FirstWindow, [&n](WindowPtr w) {
        if (w == CurrentWindow) return true;
        n++;
        return false;
    });
    return n;
}

// Walks count the windows they have passed, so a ring that does not lead back
// to its start still ends.
WindowPtr NextOnWalk(WindowPtr w, WindowPtr start, int steps) {
    if (steps >= WindowRecords || w->Next == start) return WindowPtr();
    return w->Next;
}

// The record whose Id is w's TextId; nil when w has no text.
TextRec* TextOf(WindowPtr w) {
    if (!w || !w->TopLine) return nullptr;
    for (TextRec& t : Texts)
        if (t.LastLine && t.Id == w->TextId) return &t;
    return nullptr;
}

// Edits happen at a text's end or at a window's cursor (or its top line), so
// those are looked at first; only a line elsewhere costs a walk to its text's
// end.
TextRec* TextOfLine(LinePtr l) {
    if (!l) return nullptr;
    for (TextRec& t : Texts)
        if (t.LastLine == l) return &t;
    if (WindowPtr w = FindWindow(FirstWindow,
                                 [l](WindowPtr v) { return v->CurLine == l || v->TopLine == l; }))
        return TextOf(w);
    if (CurrentWindow && (CurrentWindow->CurLine == l || CurrentWindow->TopLine == l))
        return TextOf(CurrentWindow);
    while (NextOf(l)) l = NextOf(l);
    for (TextRec& t : Texts)
        if (t.LastLine == l) return &t;
    return nullptr;
}

// A record for a new text with this id: one left with the id, else a free one,
// else one whose id no live window has (its text was dropped unfreed).
TextRec* ClaimTextRec(int16_t id) {
    for (TextRec& t : Texts)
        if (t.LastLine && t.Id == id) return &t;
    for (TextRec& t : Texts)
        if (!t.LastLine) return &t;
    for (TextRec& t : Texts) {
        bool live = bool(
            FindWindow(FirstWindow, [&t](WindowPtr w) { return w->TopLine && w->TextId == t.Id; }));
        if (!live) return &t;
    }
    return nullptr;
}

void TextStoreInit() {
    LineMemoryInit();
    BlockHidden = true;
    MarkersHidden = false;
    HeapReserve = NormalReserve;
    OpenFileCount = 0;
    // No window exists until the first one is created; nothing may walk a list
    // left over from an earlier start.
    CurrentWindow = WindowPtr();
    FirstWindow = WindowPtr();
    WindowSharesInit();
    FreeWindows = WindowPtr();
    for (int i = 0; i < WindowRecords; i++) {
        uint32_t off = HeapAlloc(sizeof(WindowRec));
        if (off == 0 || LedgerAlloc(sizeof(WindowRec)) == 0) RunError(HeapOverflowError);
        WindowPtr w = FarAt<WindowRec>(off);
        *w = WindowRec{};
        w->Next = FreeWindows;
        FreeWindows = w;
    }
    // Columns count from 1; an unset position keeps a valid one.
    for (TextPos& m : Markers) {
        ClearPos(m);
        m.Col = 1;
    }
    ClearPos(BlockBegin);
    BlockBegin.Col = 1;
    ClearPos(BlockEnd);
    BlockEnd.Col = 1;
    ClearPos(PreviousPos);
    PreviousPos.Col = 1;
    for (TextRec& t : Texts) {
        t.Id = 0;
        t.FirstLine = LinePtr();
        t.LastLine = LinePtr();
        t.LineCount = 0;
    }
    TextEdits = 0;
    ExactLineSize = false;
    NextTextId = 0;
    TextsFreed = 0;
    PreviousPosFreed = false;
}
