// bench/text_bench.cpp: the text store at the sizes a large file gives.
//
// BuildText / FreeText: a text of two million lines of 60 characters made with
// NewLine and LinkAfter, and freed by closing its window's text (with a few
// markers and the block set, so the per-line position checks run).
// LineLength: the backward scan over lines of 999 positions whose text ends
// at different columns. LineMemory: heap bytes per 60-character line, sized as
// the reader sizes it and as edits size it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/headless/headless.h"
#include "platform/heap.h"
#include "text/text_store.h"

namespace {

constexpr int TextLines = 2'000'000;
constexpr int LineChars = 60;

// A fresh text store with one window over the window area.
void StartStore() {
    HeadlessOptions o;
    o.HeapBytes = 768u << 20;
    HeadlessReset(o);
    CommandFailed = false;
    TextStoreInit();
    WindowPtr w = CreateWindow(2, 24, 1, 1, Str<64>("NONAME"));
    CurrentWindow = FirstWindow = w;
    w->Next = w->Prev = w;
}

// Appends n lines of LineChars characters after the window's current line.
bool BuildLines(int n) {
    WindowPtr w = CurrentWindow;
    LinePtr last = w->CurLine;
    static const char text[] = "The quick brown fox jumps over the lazy dog; 0123456789 ab.";
    for (int i = 0; i < n; i++) {
        LinePtr l = NewLine(LineChars);
        if (!l) return false;
        std::memcpy(&LineBytes(l)[1], text, LineChars);
        LinkAfter(last, l);
        last = l;
    }
    return true;
}

void SetSomePositions() {
    LinePtr l = CurrentWindow->TopLine;
    for (int i = 0; i < 1000 && NextOf(l); i++) l = NextOf(l);
    Markers[1] = {l, 3};
    Markers[7] = {NextOf(l), 5};
    BlockBegin = {l, 1};
    BlockEnd = {NextOf(NextOf(l)), 1};
}

void BuildText(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        StartStore();
        ExactLineSize = true;  // as a file is loaded
        state.ResumeTiming();
        if (!BuildLines(TextLines)) {
            state.SkipWithError("heap full");
            return;
        }
        state.PauseTiming();
        ExactLineSize = false;
        FreeText(CurrentWindow);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * TextLines);
}
BENCHMARK(BuildText)->Unit(benchmark::kMillisecond)->Iterations(5);

void FreeTextBench(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        StartStore();
        ExactLineSize = true;
        if (!BuildLines(TextLines)) {
            state.SkipWithError("heap full");
            return;
        }
        ExactLineSize = false;
        SetSomePositions();
        state.ResumeTiming();
        FreeText(CurrentWindow);
    }
    state.SetItemsProcessed(state.iterations() * TextLines);
}
BENCHMARK(FreeTextBench)->Name("FreeText")->Unit(benchmark::kMillisecond)->Iterations(5);

// Lines of 999 positions with the text ending at column state.range(0).
void LineLengthBench(benchmark::State& state) {
    StartStore();
    const int len = int(state.range(0));
    constexpr int Lines = 1024;
    LinePtr lines[Lines];
    for (LinePtr& l : lines) {
        l = NewLine(MaxLineChars);
        std::memset(&LineBytes(l)[1], 'x', size_t(len));
    }
    int64_t sum = 0;
    for (auto _ : state) {
        for (LinePtr l : lines) sum += LineLength(l);
        benchmark::DoNotOptimize(sum);
    }
    if (sum != int64_t(len) * Lines * int64_t(state.iterations()))
        state.SkipWithError("wrong length");
    state.SetItemsProcessed(state.iterations() * Lines);
    state.SetBytesProcessed(state.iterations() * Lines *
                            (MaxLineChars - len));  // the blanks scanned
}
BENCHMARK(LineLengthBench)->Name("LineLength")->Arg(1)->Arg(60)->Arg(500)->Arg(998)->Arg(999);

void LineMemory(benchmark::State& state) {
    StartStore();
    const bool exact = state.range(0) != 0;
    double perLine = 0;
    for (auto _ : state) {
        uint64_t before = HeapRoomMeasure().TotalFree;
        ExactLineSize = exact;
        LinePtr l = NewLine(LineChars);
        ExactLineSize = false;
        perLine = double(before - HeapRoomMeasure().TotalFree);
        FreeLine(l);
    }
    state.counters["bytes_per_line"] = perLine;
    state.SetLabel(exact ? "sized as loaded" : "rounded to 8");
}
BENCHMARK(LineMemory)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
