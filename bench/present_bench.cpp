// bench/present_bench.cpp: what presenting a full screen costs, from the
// cells and their glyph plane to the bytes sent to the terminal (every cell
// changed, as after a page or a resize), at 80 x 25 and 240 x 70: ASCII text
// as plain rows, UTF-8 text given as glyph codes (accented letters, dashes
// and quotes, some wide characters), and ASCII text whose attribute changes
// every few cells. BM_PresentOverAscii times the three in turns and reports
// how the other two compare with ASCII; it only reports.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <string>

#include "platform/terminal/terminal_screen.h"
#include "platform/video_internal.h"

namespace {

enum Kind { Ascii, Utf8, Coloured };

FrameSetup Setup() {
    FrameSetup s{};
    s.Utf8 = true;
    s.Colours = TerminalColours::Sixteen;
    return s;
}

const std::string AsciiSample =
    "The quick brown fox jumps over the lazy dog; 0123456789 ab. Pack my box with five "
    "dozen liquor jugs, and so on until the row is full of plain text of the kind. ";
const std::string Utf8Sample =
    "Gr\xc3\xbc\xc3\x9f"
    "e aus K\xc3\xb6ln \xe2\x80\x94 na\xc3\xafve caf\xc3\xa9, \xe2\x80\x9cquoted\xe2\x80\x9d "
    "\xe2\x80\x93 d\xc3\xa9j\xc3\xa0 vu\xe2\x80\xa6 \xe4\xb8\xad\xe6\x96\x87 "
    "\xc3\xa5\xc3\xa4\xc3\xb6 "
    "\xc5\x93uvre, \xc3\xa9t\xc3\xa9 \xe2\x86\x92 r\xc3\xa9sum\xc3\xa9 \xc2\xbboui\xc2\xab "
    "fa\xc3\xa7"
    "ade. ";

// The attributes a coloured row runs through.
const uint8_t Colours[] = {0x1E, 0x1F, 0x1C, 0x1A, 0x4F, 0x30, 0x07, 0x70, 0x2E, 0x5B};

// Screen rows 1.. hold text (each from a different offset of the sample), row
// 0 a status line. UTF-8 text goes into the cells as the viewer lays it out:
// a character's first byte with its code point as the glyph, a wide
// character over two cells.
void FillScreen(Kind kind, int cols, int rows) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    VideoReset(3);
    VideoSetSize(cols, rows);
    uint8_t* cells = VideoMemory(0xB800);
    VideoGlyph* glyphs = VideoGlyphs(0xB800);
    const std::string& sample = kind == Utf8 ? Utf8Sample : AsciiSample;
    for (int r = 0; r < rows; r++) {
        std::string line = r == 0 ? " //PELIX// Reading NOTES.TXT" + std::string(size_t(cols), ' ')
                                  : sample.substr(size_t(r * 7 % 40));
        while (int(line.size()) < cols * 4) line += sample;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(line.data());
        uint8_t attr = r == 0 ? 0x38 : 0x1E;
        for (int c = 0; c < cols; c++) {
            int i = r * cols + c;
            if (kind == Coloured && r > 0 && (c * 7 + r) % 3 == 0)
                attr = Colours[size_t(c + r) % sizeof Colours];
            uint32_t cp;
            bool prefix;
            int len = Utf8Sequence(p, 4, &cp, &prefix);
            bool wide = len > 1 && CodePointWidth(cp) == 2;
            if (len <= 1 || (wide && c + 1 == cols)) {
                cells[i * 2] = len <= 1 ? p[0] : ' ';
                cells[i * 2 + 1] = attr;
                glyphs[i] = VideoGlyph{};
                p += len > 1 ? len : 1;
                continue;
            }
            cells[i * 2] = p[0];
            cells[i * 2 + 1] = attr;
            glyphs[i] = VideoGlyph{cp, 0, uint8_t(wide ? GlyphWide : 0)};
            p += len;
            if (wide) {
                c++;
                cells[(i + 1) * 2] = ' ';
                cells[(i + 1) * 2 + 1] = attr;
                glyphs[i + 1] = VideoGlyph{0, 0, GlyphRightHalf};
            }
        }
    }
}

// One full repaint of what the video layer holds.
size_t PresentAll(FrameState& f, const FrameSetup& setup) {
    FrameInput in{};
    in.Cells = VideoDisplayedCells();
    in.Glyphs = VideoDisplayedGlyphs();
    in.Cols = VideoCols;
    in.ScreenRows = VideoRows;
    in.CursorRow = 5;
    in.CursorCol = 10;
    in.CursorShape = 0x0607;
    f.Valid = false;  // every cell is sent, the attribute looks stay known
    std::string out;
    FrameUpdate(f, setup, in, out);
    return out.size();
}

void BM_PresentScreen(benchmark::State& state, Kind kind) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    FillScreen(kind, cols, rows);
    FrameSetup setup = Setup();
    static FrameState f;
    FrameInvalidate(f);
    size_t bytes = 0;
    for (auto _ : state) bytes = PresentAll(f, setup);
    state.SetItemsProcessed(int64_t(state.iterations()) * cols * rows);  // cells a second
    state.counters["bytes_sent"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_PresentScreen, Ascii, Ascii)
    ->Args({80, 25})
    ->Args({240, 70})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentScreen, Utf8, Utf8)
    ->Args({80, 25})
    ->Args({240, 70})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentScreen, Coloured, Coloured)
    ->Args({80, 25})
    ->Args({240, 70})
    ->Unit(benchmark::kMicrosecond);

// The three kinds in turns, so that they share the machine's state: the cost
// of glyph codes and of attribute changes over plain ASCII rows.
void BM_PresentOverAscii(benchmark::State& state) {
    const int cols = int(state.range(0)), rows = int(state.range(1));
    FrameSetup setup = Setup();
    static FrameState f;
    FrameInvalidate(f);
    using Clock = std::chrono::steady_clock;
    double seconds[3] = {};
    for (auto _ : state) {
        for (Kind kind : {Ascii, Utf8, Coloured}) {
            FillScreen(kind, cols, rows);
            Clock::time_point t0 = Clock::now();
            for (int i = 0; i < 20; i++) benchmark::DoNotOptimize(PresentAll(f, setup));
            seconds[kind] += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    state.counters["utf8_over_ascii"] = seconds[Utf8] / seconds[Ascii];
    state.counters["coloured_over_ascii"] = seconds[Coloured] / seconds[Ascii];
}
BENCHMARK(BM_PresentOverAscii)->Args({80, 25})->Args({240, 70})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
