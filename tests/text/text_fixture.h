// tests/text/text_fixture.h: a fresh text store with one window over the
// window area, and helpers for the text store's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/heap.h"
#include "support/fixture.h"
#include "support/invariants.h"
#include "text/text_store.h"

// The viewer's own start-up when it is there; otherwise the text store's share
// of it done here: the start values of the shared state, seven window records,
// TextStoreInit and the first window over rows 2 to 25.
inline void StartText(uint32_t heapBytes = 64u << 20) {
    FirstWindow = CurrentWindow = FreeWindows = WindowPtr();
    ViewerOptions o;
    o.Machine.HeapBytes = heapBytes;
    StartViewer(o);
    if (!FirstWindow) {
        RedrawPending = CursorPending = InterruptOK = true;
        PendingScroll = 0;
        CommandAborted = CommandFailed = ExitRequested = false;
        BlockHidden = true;
        MarkersHidden = false;
        LastSearchKind = 3;
        HeapReserve = 4000;
        OpenFileCount = 0;
        FreeWindows = WindowPtr();
        for (int i = 0; i < 7; i++) {
            WindowPtr w = FarAt<WindowRec>(HeapAlloc(sizeof(WindowRec)));
            w->Next = FreeWindows;
            FreeWindows = w;
        }
        for (TextPos& m : Markers) ClearPos(m);
        ClearPos(BlockBegin);
        ClearPos(BlockEnd);
        TextStoreInit();
        WindowPtr w = CreateWindow(2, 24, 1, 1, Str<64>("NONAME"));
        CurrentWindow = FirstWindow = w;
        w->Next = w->Prev = w;
        PreviousPos.Line = w->TopLine;
        PreviousPos.Col = 1;
    }
    CommandFailed = false;
}

// SetText after clearing the block and the markers, which may refer to the
// lines that SetText frees.
inline void Fill(WindowPtr w, const std::vector<std::string>& lines) {
    ClearPos(BlockBegin);
    ClearPos(BlockEnd);
    BlockHidden = true;
    for (TextPos& m : Markers) ClearPos(m);
    SetText(w, lines);
}

// Runs f with an Esc waiting, so that an error display can be acknowledged.
template <class F>
inline void WithEsc(F f) {
    HeadlessType(Keys::Esc);
    HeadlessRun(f);
}

// The lines of w's text, in order.
inline std::vector<std::string> TextOf(WindowPtr w) {
    std::vector<std::string> v;
    for (LinePtr l = FirstLineOf(w); l; l = l->Next) v.push_back(LineText(l));
    return v;
}

inline int WindowCount() {
    int n = 0;
    WindowPtr w = FirstWindow;
    do {
        n++;
        w = w->Next;
    } while (w != FirstWindow && n < 8);
    return n;
}

inline int FreeRecordCount() {
    int n = 0;
    for (WindowPtr w = FreeWindows; w && n < 8; w = w->Next) n++;
    return n;
}

// The number (from 1) of line l in w's text, 0 when it is not there.
inline int LineNumberOf(WindowPtr w, LinePtr l) {
    int n = 1;
    for (LinePtr x = FirstLineOf(w); x; x = x->Next, n++)
        if (x == l) return n;
    return 0;
}

#define EXPECT_STORE_OK()                           \
    do {                                            \
        std::string why_;                           \
        EXPECT_TRUE(CheckTextStore(&why_)) << why_; \
    } while (0)

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override { StartText(); }
    WindowPtr W() const { return CurrentWindow; }
};
