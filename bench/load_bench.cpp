// bench/load_bench.cpp: the whole viewer, headless, on large text files.
//
// Two files of typical text (about 10 MB and 100 MB, lines of 0 to 120
// characters, 57 on average, CR LF line ends) are generated with a fixed seed
// in a scratch directory (PELIX_BENCH_DIR, default /tmp/pelix-load-bench).
// Every iteration starts a fresh machine with a 1 GiB heap and the viewer with
// the file on its command line, then runs the main loop until it waits for a
// key: the real open path, the first screen drawn and the idle pass done.
// Further benchmarks go to the end of the loaded text and find a string that
// stands only on its last line, both as the keys a user types.
//
// Counters: heap bytes taken per file byte, resident bytes gained per file
// byte, the lines read, and MB/s over the file.
//
// `bench_load_bench --write-files DIR [MB...]` only writes files into DIR (the
// two by default; the side-by-side comparison with other viewers uses the very
// same files, and 500 and 2000 MB ones beside them).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "platform/headless/headless.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "search/search.h"
#include "support/fixture.h"

namespace {

// Texts the comparison script polls for; none of them occurs anywhere else.
const char FirstLineText[] = "FIRSTLINE of the generated text: words, punctuation and blanks.";
const char LastLineText[] = "LASTLINE here the zebrafinch ends the generated text.";
const char Needle[] = "zebrafinch";

// One line of 0 to 120 characters: an empty line now and then, otherwise
// words with the punctuation of ordinary prose, cut to a uniform length.
void TypicalLine(std::mt19937& rng, std::string& line) {
    static const char* const words[] = {
        "the",    "of",   "and",    "a",      "to",     "in",     "is",      "you",    "that",
        "it",     "he",   "was",    "for",    "on",     "are",    "as",      "with",   "his",
        "they",   "at",   "be",     "this",   "have",   "from",   "or",      "one",    "had",
        "by",     "word", "but",    "not",    "what",   "all",    "were",    "we",     "when",
        "your",   "can",  "said",   "there",  "use",    "an",     "each",    "which",  "she",
        "do",     "how",  "their",  "if",     "will",   "up",     "other",   "about",  "out",
        "many",   "then", "them",   "these",  "so",     "some",   "her",     "would",  "make",
        "like",   "file", "screen", "window", "line",   "memory", "command", "viewer", "block",
        "cursor", "text", "search", "page",   "status", "marker", "column",  "number",
    };
    static const char* const marks[] = {",", ",", ".", ".", ";", ":", "?", "!", " -"};
    line.clear();
    if (rng() % 100 < 6) return;  // empty lines: 6 in 100
    size_t want = 1 + rng() % 120;
    bool sentenceStart = true;
    while (line.size() < want) {
        std::string w = words[rng() % (sizeof words / sizeof *words)];
        if (sentenceStart) w[0] = char(w[0] - 'a' + 'A');
        uint32_t r = rng() % 100;
        if (r < 3) w = "(" + w + ")";
        if (r >= 3 && r < 5) w += "'s";
        sentenceStart = false;
        if (rng() % 100 < 14) {
            const char* m = marks[rng() % (sizeof marks / sizeof *marks)];
            w += m;
            sentenceStart = m[0] == '.' || m[0] == '?' || m[0] == '!';
        }
        line += w;
        line += ' ';
    }
    line.resize(want);
}

// The whole file in memory: about `target` bytes.
std::string MakeText(uint64_t target) {
    std::mt19937 rng(57);
    std::string text, line;
    text.reserve(size_t(target) + 256);
    text += FirstLineText;
    text += "\r\n";
    uint64_t tail = sizeof LastLineText + 1;
    while (text.size() + tail < target) {
        TypicalLine(rng, line);
        if (text.size() + line.size() + 2 + tail > target)
            line.resize(size_t(target - tail - text.size() - 2));
        text += line;
        text += "\r\n";
    }
    text += LastLineText;
    text += "\r\n";
    return text;
}

std::string Dir() {
    const char* d = std::getenv("PELIX_BENCH_DIR");
    return d && *d ? d : "/tmp/pelix-load-bench";
}

std::string FileName(int mb) {
    return "typ" + std::to_string(mb) + ".txt";
}

// Writes the file unless one with the same bytes is there already.
bool WriteFile(const std::string& dir, int mb) {
    std::string text = MakeText(uint64_t(mb) * 1000 * 1000);
    std::string path = dir + "/" + FileName(mb);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == text.size()) {
        std::ifstream in(path, std::ios::binary);
        std::string old(text.size(), '\0');
        if (in.read(old.data(), std::streamsize(old.size())) && old == text) return true;
    }
    std::string tmp = path + ".new";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::filesystem::rename(tmp, path, ec);
    return ok && !ec;
}

std::string FilePath(int mb) {
    static bool written[2001];
    std::string dir = Dir();
    if (!written[mb]) {
        if (!WriteFile(dir, mb)) return "";
        written[mb] = true;
    }
    return dir + "/" + FileName(mb);
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096L;
}

// A fresh machine with a 1 GiB heap (3.5 GiB for a file past 500 MB), the
// viewer started with the file as its one argument and the open command queued
// as keys; not yet run.
void StartOn(const std::string& path) {
    ViewerOptions o;
    o.Machine.HeapBytes = std::filesystem::file_size(path) > 500000000u ? 3500u << 20 : 1u << 30;
    o.Machine.StartDir = Dir();
    o.Args = {path};
    o.QueueArgs = true;
    StartViewer(o);
}

const std::string Enter = "\r", CtrlQ = "\x11", CtrlPgDn = std::string("\0\x76", 2);

bool ShowsFirstScreen() {
    return ScreenRow(3).compare(0, std::strlen(FirstLineText), FirstLineText) == 0;
}

bool ScreenShows(const char* text) {
    for (int row = 3; row <= 25; row++)
        if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
}

// The text ends with a line end, so its last line is the empty one after it.
bool AtLastLine() {
    return CurrentWindow && CurrentWindow->CurLine && !NextOf(CurrentWindow->CurLine);
}

bool OnNeedleLine() {
    LinePtr l = CurrentWindow ? CurrentWindow->CurLine : LinePtr();
    return l && LineLength(l) >= 8 && std::memcmp(&LineBytes(l)[1], "LASTLINE", 8) == 0;
}

// The viewer with the file loaded and its first screen drawn (untimed set-up).
bool Loaded(benchmark::State& state, const std::string& path) {
    StartOn(path);
    RunKeys("");
    if (!ShowsFirstScreen() || CommandFailed) {
        state.SkipWithError("the file was not loaded and shown");
        return false;
    }
    return true;
}

void BM_Load(benchmark::State& state) {
    int mb = int(state.range(0));
    std::string path = FilePath(mb);
    if (path.empty()) return state.SkipWithError("cannot write the file");
    uint64_t bytes = std::filesystem::file_size(path);
    uint64_t heapUsed = 0, arenaUsed = 0, lines = 0;
    long rssGain = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartOn(path);
        long rssBefore = ResidentBytes();
        uint64_t freeBefore = HeapRoomMeasure().TotalFree, arenaBefore = ArenaMeasure().TotalFree;
        state.ResumeTiming();
        HeadlessEnd end = RunKeys("");
        state.PauseTiming();
        if (end != HeadlessEnd::Blocked || !ShowsFirstScreen()) {
            state.SkipWithError("the first screen is not the file's");
            break;
        }
        heapUsed = freeBefore - HeapRoomMeasure().TotalFree;
        arenaUsed = arenaBefore - ArenaMeasure().TotalFree;
        rssGain = ResidentBytes() - rssBefore;
        lines = 0;
        for (LinePtr l = FirstLineOf(CurrentWindow); l; l = NextOf(l)) lines++;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["lines"] = double(lines);
    // The heap as the room test counts it, the arena as the lines lie there.
    state.counters["heap_per_file_byte"] = double(heapUsed) / double(bytes);
    state.counters["arena_per_file_byte"] = double(arenaUsed) / double(bytes);
    state.counters["rss_per_file_byte"] = double(rssGain) / double(bytes);
}
BENCHMARK(BM_Load)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

// The viewer as a user starts it (the main loop reads a large file on after
// its first screen) and the end key sent at once: the whole text read and
// its last line shown, what the side-by-side comparison calls "whole".
void BM_ReadOnToEnd(benchmark::State& state) {
    std::string path = FilePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        state.PauseTiming();
        StartOn(path);
        ReadInBackground = true;
        state.ResumeTiming();
        HeadlessEnd end = RunKeys(CtrlPgDn);
        state.PauseTiming();
        if (end != HeadlessEnd::Blocked || !AtLastLine() || !ScreenShows("LASTLINE")) {
            state.SkipWithError("the end key did not show the last line");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadOnToEnd)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

// Times body on the loaded text, from its first screen; each iteration loads
// the file afresh (untimed). ok tells whether body did its work; countBytes
// reports the rate over the file.
template <class Body, class Ok>
void FromFirstScreen(benchmark::State& state, Body body, Ok ok, const char* failure,
                     bool countBytes = false) {
    std::string path = FilePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        state.PauseTiming();
        if (!Loaded(state, path)) break;
        state.ResumeTiming();
        body();
        state.PauseTiming();
        if (!ok()) {
            std::fprintf(stderr, "%s; the screen:\n%s\n", failure, HeadlessScreenDump().c_str());
            state.SkipWithError(failure);
            break;
        }
        state.ResumeTiming();
    }
    if (countBytes)
        state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(path)));
}

// The end-of-text command and the screen drawn at the end: what the user waits
// for after the key.
void BM_TextEnd(benchmark::State& state) {
    FromFirstScreen(
        state, [] { HeadlessRun([] { TextEnd(), RedrawScreen(); }); },
        [] { return AtLastLine() && ScreenShows("LASTLINE"); },
        "TextEnd did not show the last line");
}
BENCHMARK(BM_TextEnd)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The end key through the main loop: the command, the redraw and the idle
// recount of the line and byte positions over the whole text, until the viewer
// waits for the next key.
void BM_EndKeyUntilIdle(benchmark::State& state) {
    FromFirstScreen(
        state, [] { RunKeys(CtrlPgDn); }, [] { return AtLastLine() && ScreenShows("LASTLINE"); },
        "the end key did not show the last line");
}
BENCHMARK(BM_EndKeyUntilIdle)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// ^Q F, the needle, Enter, Enter (no options), from the first line: the search
// over the whole text, going there and showing the occurrence, until the
// viewer waits for the key that ends the highlight.
void BM_FindLastLine(benchmark::State& state) {
    FromFirstScreen(
        state, [] { RunKeys(CtrlQ + "f" + Needle + Enter + Enter); },
        [] { return OnNeedleLine() && ScreenShows(Needle); },
        "the string on the last line was not found", true);
}
BENCHMARK(BM_FindLastLine)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// ^Q F with B, the text's first string, Enter, from the last line (the end
// key and its idle recount untimed): the backward search over the whole text,
// going there and showing the occurrence, until the viewer waits for the key
// that ends the highlight.
void BM_FindFirstLineBackward(benchmark::State& state) {
    std::string path = FilePath(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("cannot write the file");
    for (auto _ : state) {
        state.PauseTiming();
        if (!Loaded(state, path)) break;
        RunKeys(CtrlPgDn);
        if (!AtLastLine()) {
            state.SkipWithError("the end key did not reach the last line");
            break;
        }
        state.ResumeTiming();
        RunKeys(CtrlQ + "f" + "FIRSTLINE" + Enter + "B" + Enter);
        state.PauseTiming();
        if (CurrentWindow->CurLine != FirstLineOf(CurrentWindow) || !ShowsFirstScreen()) {
            std::fprintf(stderr, "the first line was not found; the screen:\n%s\n",
                         HeadlessScreenDump().c_str());
            state.SkipWithError("the string on the first line was not found");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_FindFirstLineBackward)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// The scan alone over the loaded text, as the reader laid its lines out:
// SearchText from the first line for the needle on the last one.
void BM_ScanLoadedText(benchmark::State& state) {
    FromFirstScreen(
        state,
        [] {
            HeadlessRun([] {
                PStr<80> p;
                p.Set(Needle);
                IgnoreCase = Backward = WholeWords = FromEnds = LimitToBlock = false;
                int col = 1;
                LinePtr found = SearchText(FirstLineOf(CurrentWindow), p, col);
                benchmark::DoNotOptimize(found);
            });
        },
        [] { return true; }, "", true);
}
BENCHMARK(BM_ScanLoadedText)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// `--load FILE [N]`: N loads (default 5) of one existing file to its first
// screen, untouched by the generator; prints each wall time, the main thread's
// CPU time and page faults (those the populate helpers did not take), the heap and resident bytes
// per file byte, then the medians.
static int LoadOnly(const char* path, int n) {
    if (n < 1) n = 1;
    std::error_code ec;
    uint64_t bytes = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    std::vector<double> wall, cpu;
    for (int i = 0; i < n; i++) {
        ViewerOptions o;
        o.Machine.HeapBytes = DefaultHeapBytes;
        o.Machine.StartDir = std::filesystem::path(path).parent_path().string();
        o.Args = {path};
        o.QueueArgs = true;
        StartViewer(o);
        long rssBefore = ResidentBytes();
        uint64_t freeBefore = HeapRoomMeasure().TotalFree, arenaBefore = ArenaMeasure().TotalFree;
        timespec w0, w1, c0, c1;
        rusage u0, u1;
        getrusage(RUSAGE_THREAD, &u0);
        clock_gettime(CLOCK_MONOTONIC, &w0);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        HeadlessEnd end = RunKeys("");
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        clock_gettime(CLOCK_MONOTONIC, &w1);
        getrusage(RUSAGE_THREAD, &u1);
        if (end != HeadlessEnd::Blocked || !ShowsFirstScreen() || CommandFailed) {
            std::fprintf(stderr, "the file was not loaded whole:\n%s\n",
                         HeadlessScreenDump().c_str());
            return 1;
        }
        auto ms = [](timespec a, timespec b) {
            return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
        };
        wall.push_back(ms(w0, w1));
        cpu.push_back(ms(c0, c1));
        std::printf(
            "load %d: %.1f ms wall, %.1f ms main-thread CPU, %ld page faults on it, heap %.3f "
            "(arena %.3f) and resident %.3f bytes per file byte\n",
            i + 1, wall.back(), cpu.back(), u1.ru_minflt - u0.ru_minflt,
            double(freeBefore - HeapRoomMeasure().TotalFree) / double(bytes),
            double(arenaBefore - ArenaMeasure().TotalFree) / double(bytes),
            double(ResidentBytes() - rssBefore) / double(bytes));
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("median of %d: %.1f ms wall, %.1f ms main-thread CPU\n", n, wall[wall.size() / 2],
                cpu[cpu.size() / 2]);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--load") == 0)
        return LoadOnly(argv[2], argc >= 4 ? std::atoi(argv[3]) : 5);
    // --write-files DIR [MB...]: the sizes named, 10 and 100 by default.
    if (argc >= 3 && std::strcmp(argv[1], "--write-files") == 0) {
        std::vector<int> sizes;
        for (int i = 3; i < argc; i++) sizes.push_back(std::atoi(argv[i]));
        if (sizes.empty()) sizes = {10, 100};
        for (int mb : sizes) {
            if (mb <= 0 || mb > 2000) {
                std::fprintf(stderr, "sizes go from 1 to 2000 MB\n");
                return 2;
            }
            if (!WriteFile(argv[2], mb)) {
                std::fprintf(stderr, "cannot write %s/%s\n", argv[2], FileName(mb).c_str());
                return 1;
            }
            std::printf("%s/%s\n", argv[2], FileName(mb).c_str());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // PELIX_BENCH_BIG=1: the end of text and the recount after it on 2 GB as well.
    if (const char* big = std::getenv("PELIX_BENCH_BIG"); big && std::strcmp(big, "1") == 0) {
        benchmark::RegisterBenchmark("BM_TextEnd", BM_TextEnd)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark("BM_EndKeyUntilIdle", BM_EndKeyUntilIdle)
            ->Arg(2000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
