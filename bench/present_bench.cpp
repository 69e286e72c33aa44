// bench/present_bench.cpp: what presenting a full screen costs, from the
// cells to the bytes sent to the terminal (every cell changed, as after a
// page or a resize): a screen of ASCII text as plain rows, and one of UTF-8
// text (accented letters, dashes and quotes, some wide characters) marked as
// UTF-8 rows and compacted. Utf8OverAscii times both in turns and reports
// their ratio; it fails above 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <string>

#include "platform/terminal/terminal_screen.h"
#include "platform/video_internal.h"

namespace {

FrameSetup Setup() {
    FrameSetup s{};
    s.Utf8 = true;
    s.Colours = TerminalColours::Sixteen;
    return s;
}

// Screen rows 1..24 hold text lines (each from a different offset of
// sample), row 0 a status line; utf8 marks the text rows as UTF-8.
void FillScreen(const std::string& sample, bool utf8) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    VideoReset(3);
    uint8_t* cells = VideoMemory(0xB800);
    for (int r = 0; r < VideoRows; r++) {
        std::string line = r == 0
                               ? std::string(" //PELIX// Reading NOTES.TXT") + std::string(60, ' ')
                               : sample.substr(size_t(r * 7 % 40)) + sample;
        for (int c = 0; c < VideoCols; c++) {
            cells[(r * VideoCols + c) * 2] = uint8_t(line[size_t(c)]);
            cells[(r * VideoCols + c) * 2 + 1] = r == 0 ? 0x38 : (c >= 20 && c < 30 ? 0x30 : 0x1E);
        }
        if (utf8 && r > 0)
            VideoSetUtf8Row(uint8_t(r), reinterpret_cast<const uint8_t*>(line.data()),
                            int(line.size()), 0);
    }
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

// One full repaint of what the video layer holds.
size_t PresentAll(FrameState& f, const FrameSetup& setup) {
    FrameInput in{VideoDisplayedCells(), false, 5, 10, 0x0607};
    in.Texts = VideoRowTexts();
    f.Valid = false;  // every cell is sent, the attribute looks stay known
    std::string out;
    FrameUpdate(f, setup, in, out);
    return out.size();
}

void BM_PresentScreen(benchmark::State& state, const std::string& sample, bool utf8) {
    FillScreen(sample, utf8);
    FrameSetup setup = Setup();
    static FrameState f;
    FrameInvalidate(f);
    size_t bytes = 0;
    for (auto _ : state) bytes = PresentAll(f, setup);
    state.counters["bytes_sent"] = double(bytes);
}
BENCHMARK_CAPTURE(BM_PresentScreen, Ascii, AsciiSample, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PresentScreen, Utf8, Utf8Sample, true)->Unit(benchmark::kMicrosecond);

void BM_Utf8OverAscii(benchmark::State& state) {
    FrameSetup setup = Setup();
    static FrameState f;
    FrameInvalidate(f);
    using Clock = std::chrono::steady_clock;
    double ascii = 0, utf8 = 0;
    for (auto _ : state) {
        for (int kind = 0; kind < 2; kind++) {
            FillScreen(kind ? Utf8Sample : AsciiSample, kind == 1);
            Clock::time_point t0 = Clock::now();
            for (int i = 0; i < 50; i++) benchmark::DoNotOptimize(PresentAll(f, setup));
            double s = std::chrono::duration<double>(Clock::now() - t0).count();
            (kind ? utf8 : ascii) += s;
        }
    }
    double ratio = utf8 / ascii;
    state.counters["utf8_over_ascii"] = ratio;
    if (ratio > 2.0) state.SkipWithError("a UTF-8 screen costs more than twice an ASCII one");
}
BENCHMARK(BM_Utf8OverAscii)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
