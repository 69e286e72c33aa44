// text/text_store.cpp: the queries on lines and windows that every subsystem
// uses, and the text store's own start-up.
//
// Windows form a circular list from FirstWindow along Next; they are numbered
// 1, 2, ... in that order. At most six are live and seven records exist, so a
// walk round the list never needs more than seven steps; the walks here stop
// there even if the list were damaged.
#include "text/text_store.h"

// The first line of the text that w shows: Prev followed from its TopLine.
LinePtr FirstLineOf(WindowPtr w) {
    LinePtr l = w->TopLine;
    if (!l) return l;
    while (l->Prev) l = l->Prev;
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
    WindowPtr w = FirstWindow;
    uint8_t n = 1;
    while (w && w != CurrentWindow && n < WindowRecords) {
        w = w->Next;
        n++;
    }
    return n;
}

void TextStoreInit() {
    ExactLineSize = false;
    NextTextId = 0;
    TextsFreed = 0;
    PreviousPosFreed = false;
    // No window exists until the first one is created; nothing may walk a list
    // left over from an earlier start.
    CurrentWindow = WindowPtr();
    FirstWindow = WindowPtr();
}
