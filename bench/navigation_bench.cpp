// Navigation over a text of two million lines: going to its end, paging to its
// end, and how quickly a held-down key is answered there while the idle pass
// still has a full redraw and a recount over the whole text before it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "support/fixture.h"

namespace {

constexpr int LineCount = 2000000;
LinePtr FirstLine;

// A fresh viewer whose one window shows LineCount lines of typical length.
void BuildText() {
    static bool built = false;
    if (built) return;
    built = true;
    ViewerOptions o;
    o.Machine.HeapBytes = 1024u << 20;
    StartViewer(o);
    HeadlessRun([] {
        WindowPtr w = CurrentWindow;
        LinePtr prev = w->TopLine;
        char buf[80];
        for (int i = 2; i <= LineCount; i++) {
            int n = std::snprintf(buf, sizeof buf,
                                  "%d: the quick brown fox jumps over the lazy dog", i);
            prev = AppendLine(prev, buf, n);
            if (!prev) std::abort();
        }
        FirstLine = w->TopLine;
    });
}

void ToTop() {
    WindowPtr w = CurrentWindow;
    w->TopLine = w->CurLine = FirstLine;
    w->CursorRow = 1;
    w->CursorCol = 1;
    w->LeftCol = 1;
    w->LineNo = 1;
}

void BM_TextEnd(benchmark::State& state) {
    BuildText();
    for (auto _ : state) {
        state.PauseTiming();
        ToTop();
        state.ResumeTiming();
        TextEnd();
        benchmark::DoNotOptimize(CurrentWindow->LineNo);
    }
    if (CurrentWindow->LineNo != LineCount) state.SkipWithError("TextEnd missed the last line");
}
BENCHMARK(BM_TextEnd)->Unit(benchmark::kMillisecond);

// All the page-down keystrokes from the first page to the last.
void BM_PageDownToEnd(benchmark::State& state) {
    BuildText();
    int64_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ToTop();
        state.ResumeTiming();
        while (NextOf(CurrentWindow->TopLine)) {
            PageDown();
            pages++;
        }
    }
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
    state.counters["per_page_ns"] = benchmark::Counter(
        double(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageDownToEnd)->Unit(benchmark::kMillisecond);

// A held key at the end of the text: the command, then the idle pass it
// interrupts. The next key arrives after `polls` keyboard tests, so the pass
// has a full redraw pending and a recount of two million lines before it.
void BM_HeldKeyAtEnd(benchmark::State& state) {
    BuildText();
    const int polls = int(state.range(0));
    ToTop();
    TextEnd();
    for (auto _ : state) {
        HeadlessRun([polls] {
            LineUp();
            RedrawPending = true;
            HeadlessTypeAfterPolls(polls, std::string("\0\x48", 2));  // Up
            IdleWork();
            while (PollKeyboard()) GetKey();
            LineDown();
        });
    }
}
BENCHMARK(BM_HeldKeyAtEnd)->Arg(1)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);

// For comparison: the recount at the end of the text when no key comes and
// nothing is known from an earlier one (the first after the file is read).
void BM_FullRecountAtEnd(benchmark::State& state) {
    BuildText();
    ToTop();
    TextEnd();
    for (auto _ : state) {
        CurrentWindow->KnownLine = LinePtr();
        HeadlessRun([] { RecountAllWindows(); });
        benchmark::DoNotOptimize(CurrentWindow->BytePos);
    }
}
BENCHMARK(BM_FullRecountAtEnd)->Unit(benchmark::kMillisecond);

// The recount of every idle pass after a page up and down near the end: it
// walks from the line the previous one counted.
void BM_RecountAfterPageAtEnd(benchmark::State& state) {
    BuildText();
    ToTop();
    TextEnd();
    HeadlessRun([] { RecountAllWindows(); });
    bool up = true;
    for (auto _ : state) {
        if (up)
            PageUp();
        else
            PageDown();
        up = !up;
        HeadlessRun([] { RecountAllWindows(); });
        benchmark::DoNotOptimize(CurrentWindow->BytePos);
    }
}
BENCHMARK(BM_RecountAfterPageAtEnd)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
