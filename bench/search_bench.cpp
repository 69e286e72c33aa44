// Searching a text of about 100 MB (1.7 million lines of typical length) for a
// string that stands only on its last line: the scan on its own, with each of
// the options that change the per-line work, and the whole find-next command
// (starting point, scan, going to the occurrence, highlighting it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "search/search.h"
#include "support/fixture.h"

namespace {

constexpr int64_t TextBytes = 100ll * 1000 * 1000;
LinePtr FirstLine, AnchorLine, LastLine;
int64_t BufferBytes;  // what the scan looks at: every line and its two line-end bytes

void BuildText() {
    static bool built = false;
    if (built) return;
    built = true;
    ViewerOptions o;
    o.Machine.HeapBytes = 512u << 20;
    StartViewer(o);
    HeadlessRun([] {
        WindowPtr w = CurrentWindow;
        LinePtr prev = w->TopLine;
        auto add = [&](const char* text, int n) {
            prev = AppendLine(prev, text, n);
            if (!prev) std::abort();
        };
        const char* anchor = "the anchor is here";
        add(anchor, int(std::strlen(anchor)));
        AnchorLine = prev;
        char buf[96];
        int64_t bytes = 2 + int64_t(std::strlen(anchor)) + 2;
        for (int i = 2; bytes < TextBytes; i++) {
            int n = std::snprintf(
                buf, sizeof buf, "%d: the quick brown fox jumps over the lazy dog, then sleeps", i);
            add(buf, n);
            bytes += n + 2;
        }
        const char* needle = "the needle is here";
        add(needle, int(std::strlen(needle)));
        FirstLine = w->TopLine;
        LastLine = prev;
        BufferBytes = bytes + int64_t(std::strlen(needle)) + 2;
    });
}

void SetOptions(const char* options) {
    SearchOptions.Set(options);
    IgnoreCase = std::strchr(options, 'U') != nullptr;
    Backward = std::strchr(options, 'B') != nullptr;
    WholeWords = std::strchr(options, 'W') != nullptr;
    FromEnds = false;
    LimitToBlock = false;
}

// SearchText alone, forward from the first line.
void RunScan(benchmark::State& state, const char* options, const char* pattern) {
    BuildText();
    SetOptions(options);
    PStr<80> p;
    p.Set(pattern);
    for (auto _ : state) {
        HeadlessRun([&] {
            int col = 1;
            LinePtr found = SearchText(FirstLine, p, col);
            benchmark::DoNotOptimize(found);
            if (found != LastLine) state.SkipWithError("not found");
        });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BufferBytes);
}

void BM_ScanForward(benchmark::State& state) {
    RunScan(state, "", "needle");
}
void BM_ScanForwardIgnoreCase(benchmark::State& state) {
    RunScan(state, "U", "NEEDLE");
}
void BM_ScanForwardWholeWords(benchmark::State& state) {
    RunScan(state, "W", "needle");
}
// A first character that occurs on every line many times over.
void BM_ScanForwardCommonFirstByte(benchmark::State& state) {
    RunScan(state, "", "the needle");
}

void BM_ScanBackward(benchmark::State& state) {
    BuildText();
    SetOptions("B");
    PStr<80> p;
    p.Set("anchor");  // on the second line only
    for (auto _ : state) {
        HeadlessRun([&] {
            int col = 999;
            LinePtr found = SearchText(LastLine, p, col);
            benchmark::DoNotOptimize(found);
            if (found != AnchorLine) state.SkipWithError("not found");
        });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BufferBytes);
}

// The whole command as find-next runs it: from the start of the text (G),
// through the scan, GoToPos walking the window down to the last line, and the
// highlight; a key typed beforehand ends the wait at once.
void BM_FindNextFromStart(benchmark::State& state) {
    BuildText();
    for (auto _ : state) {
        HeadlessRun([&] {
            SearchString.Set("needle");
            SearchOptions.Set("G");
            LastSearchKind = 0;
            DiscardTypeahead();
            HeadlessType("x");
            FindNextCommand();
            CommandAborted = false;
            CommandFailed = false;
        });
        if (CurrentWindow->CurLine != LastLine) state.SkipWithError("not found");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BufferBytes);
}

}  // namespace

BENCHMARK(BM_ScanForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanForwardIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanForwardWholeWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanForwardCommonFirstByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextFromStart)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
