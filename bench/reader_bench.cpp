// bench/reader_bench.cpp: opening a large text file and drawing its first
// screen, headless.
//
// The file is generated once in /tmp: lines of 0 to 119 printable characters
// (words and blanks, a little over 60 bytes a line with the CR LF), 100 MB
// by default (PELIX_BENCH_MB overrides). Each iteration starts the viewer
// afresh, opens the file through OpenFile and redraws the screen. Counters:
// bytes per second, the lines of the text, the heap bytes the text takes per
// file byte, and the process's peak RSS per file byte (over all iterations).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "display/display.h"
#include "files/files.h"
#include "main/main.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "support/fixture.h"

namespace {

const std::string Dir = "/tmp/pelix-reader-bench";

uint64_t FileBytes() {
    const char* mb = std::getenv("PELIX_BENCH_MB");
    return uint64_t(mb ? std::atoi(mb) : 100) << 20;
}

std::string MakeFile() {
    uint64_t want = FileBytes();
    std::string path = Dir + "/big" + std::to_string(want >> 20) + ".txt";
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == want)
        return path;
    std::filesystem::create_directories(Dir, ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    std::mt19937 rng(7);
    static const char* const words[] = {"the",    "viewer", "reads", "a",      "line",
                                        "of",     "text",   "into",  "memory", "block",
                                        "window", "status", "find"};
    std::string line, chunk;
    uint64_t written = 0;
    while (written < want) {
        size_t len = rng() % 120;
        line.clear();
        while (line.size() < len) {
            line += words[rng() % 13];
            line += ' ';
        }
        line.resize(len);
        line += "\r\n";
        if (written + line.size() > want) line.resize(size_t(want - written));
        chunk += line;
        written += line.size();
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            chunk.clear();
        }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    return path;
}

void StartViewerHeadless() {
    ViewerOptions o;
    o.Machine.HeapBytes = 1536u << 20;
    o.Machine.StartDir = Dir;
    StartViewer(o);
}

long PeakRssBytes() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss * 1024L;
}

void OpenLargeFile(benchmark::State& state) {
    std::string path = MakeFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    NameStr name;
    uint64_t lines = 0, heapUsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartViewerHeadless();
        name = Str<64>(DosNameOfHostPath(path.c_str()).c_str());
        uint64_t freeBefore = HeapRoomMeasure().TotalFree;
        state.ResumeTiming();
        HeadlessRun([&] {
            OpenFile(name);
            RedrawScreen();
        });
        state.PauseTiming();
        heapUsed = freeBefore - HeapRoomMeasure().TotalFree;
        lines = 0;
        for (LinePtr l = FirstLineOf(CurrentWindow); l; l = NextOf(l)) lines++;
        if (CommandFailed) state.SkipWithError("the file could not be read whole");
        state.ResumeTiming();
    }
    double bytes = double(FileBytes());
    state.SetBytesProcessed(int64_t(state.iterations() * FileBytes()));
    state.counters["lines"] = double(lines);
    state.counters["heap_per_file_byte"] = double(heapUsed) / bytes;
    state.counters["peak_rss_per_file_byte"] = double(PeakRssBytes()) / bytes;
}

}  // namespace

BENCHMARK(OpenLargeFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
