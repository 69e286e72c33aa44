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

// A fresh viewer: the start-up steps and the first window over rows 2 to 25.
inline void StartText(uint32_t heapBytes = 64u << 20) {
    ViewerOptions o;
    o.Machine.HeapBytes = heapBytes;
    StartViewer(o);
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

inline int FreeRecordCount() {
    int n = 0;
    for (WindowPtr w = FreeWindows; w && n < 8; w = w->Next) n++;
    return n;
}

// The number (from 1) of line l in w's text, 0 when it is not there.
inline int LineNumberOf(WindowPtr w, LinePtr l) {
    int n = 1;
    for (LinePtr x = FirstLineOf(w); x; x = NextOf(x), n++)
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
