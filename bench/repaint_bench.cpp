// A full repaint as the user waits for it: every row of the window drawn by
// the viewer (the lines laid out into cells, the block and markers over them)
// and the whole screen turned into the bytes a terminal gets, at 80 x 25,
// 240 x 70 and 400 x 200, for ASCII, tabbed, coloured and UTF-8 texts. A held
// key at 400 x 200 is one page down plus that repaint.
#include <benchmark/benchmark.h>

#include <clocale>
#include <string>
#include <vector>

#include "display/display.h"
#include "navigation/navigation.h"
#include "platform/headless/headless.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/video_internal.h"
#include "support/fixture.h"

namespace {

enum Kind { Ascii, Tabbed, Coloured, Utf8 };

std::string LineOf(Kind kind, int i) {
    std::string s;
    switch (kind) {
        case Ascii:
            while (s.size() < 420)
                s += "The quick brown fox jumps over the lazy dog " + std::to_string(i) + ". ";
            break;
        case Tabbed:
            while (s.size() < 420) s += "field\t" + std::to_string(i) + "/tcp\t\t# comment\t";
            break;
        case Coloured:
            while (s.size() < 420)
                s += "\x1b[33mcommit\x1b[m \x1b[1;31m" + std::to_string(i) +
                     "\x1b[0m \x1b[01;34mboot\x1b[0m ";
            break;
        case Utf8:
            while (s.size() < 420)
                s += "Gr\xc3\xbc\xc3\x9f"
                     "e aus K\xc3\xb6ln \xe2\x80\x94 caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 ";
            break;
    }
    return s.substr(0, 400);
}

void Start(Kind kind, int cols, int rows) {
    StartViewer();
    HeadlessSetScreenSize(cols, rows);
    HeadlessRun([] { ResizeScreen(); });
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; i++) lines.push_back(LineOf(kind, i));
    SetText(CurrentWindow, lines);
    CurrentWindow->UnixText = kind != Ascii;
    CurrentWindow->Utf8Text = kind == Utf8;
}

// The bytes a terminal gets for the whole screen.
size_t PresentAll() {
    static FrameState f;
    FrameInvalidate(f);
    FrameSetup setup{};
    setup.Utf8 = true;
    setup.Colours = TerminalColours::Sixteen;
    FrameInput in{};
    in.Cells = VideoDisplayedCells();
    in.Glyphs = VideoDisplayedGlyphs();
    in.Cols = VideoCols;
    in.ScreenRows = VideoRows;
    in.CursorShape = 0x0607;
    std::string out;
    FrameUpdate(f, setup, in, out);
    return out.size();
}

void BM_Repaint(benchmark::State& state, Kind kind) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    Start(kind, cols, rows);
    size_t bytes = 0;
    for (auto _ : state) {
        HeadlessRun([] { RedrawScreen(); });
        bytes = PresentAll();
    }
    state.counters["bytes_sent"] = double(bytes);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({80, 25})->Args({240, 70})->Args({400, 200})->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(BM_Repaint, Ascii, Ascii)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Repaint, Tabbed, Tabbed)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Repaint, Coloured, Coloured)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Repaint, Utf8, Utf8)->Apply(Sizes);

// One held page-down key at 400 x 200: the motion, the redraw, the bytes sent.
void BM_HeldKey400x200(benchmark::State& state) {
    Start(Kind(state.range(0)), 400, 200);
    for (auto _ : state) {
        HeadlessRun([] {
            if (!NextOf(NextOf(CurrentWindow->TopLine))) TextStart();
            PageDown();
            RedrawScreen();
        });
        benchmark::DoNotOptimize(PresentAll());
    }
}
BENCHMARK(BM_HeldKey400x200)->Arg(Ascii)->Arg(Coloured)->Arg(Utf8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
