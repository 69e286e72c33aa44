// bench/dos_names_bench.cpp: DOS names in a host directory of 1000 entries.
//
// The scratch directory (a fresh one under /tmp, removed at the end) holds
// 1000 files: long names in 26 groups by their first letter, every fifth one
// an 8.3 name. The viewer's start names the file it opens this way: the DOS
// name of its host path, then that name resolved to open it, to ask what it
// is and to show it.
//
// Pinned: the names were shown before (the run's second and later look-ups).
// Fresh: the names are forgotten first, so every look-up computes them.
// NewName: the DOS name of a file not there yet, which must not reach another.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"

namespace {

std::string Dir;

void MakeDirectory() {
    char tmpl[] = "/tmp/pelix-names-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    Dir = tmpl;
    for (int i = 0; i < 1000; i++) {
        char name[64];
        if (i % 5 == 0)
            std::snprintf(name, sizeof name, "f%05d.txt", i);
        else
            std::snprintf(name, sizeof name, "%c-long file name %04d.text", 'a' + i % 26, i);
        int fd = open((Dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0) std::abort();
        close(fd);
    }
}

// One of the last long names of the 'q' group.
const char Target[] = "q-long file name 0978.text";

void Startup(benchmark::State& state, bool pinned) {
    DosInit(Dir.c_str(), "/");
    std::string host = Dir + "/" + Target;
    std::string dos = DosNameOfHostPath(host.c_str());
    if (dos.empty()) {
        state.SkipWithError("no DOS name");
        return;
    }
    for (auto _ : state) {
        if (!pinned) DosForgetNames();
        std::string again = DosNameOfHostPath(host.c_str());
        benchmark::DoNotOptimize(again);
        benchmark::DoNotOptimize(DosKindOfName(again.c_str()));
        benchmark::DoNotOptimize(DosHostPathOf(again.c_str()));
    }
}

void BM_StartupNames(benchmark::State& state) {
    Startup(state, state.range(0) != 0);
}
BENCHMARK(BM_StartupNames)->ArgName("pinned")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ResolvePinned(benchmark::State& state) {
    DosInit(Dir.c_str(), "/");
    std::string dos = DosNameOfHostPath((Dir + "/" + Target).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(DosHostPathOf(dos.c_str()));
}
BENCHMARK(BM_ResolvePinned)->Unit(benchmark::kMicrosecond);

void BM_NewName(benchmark::State& state) {
    DosInit(Dir.c_str(), "/");
    std::string host = Dir + "/q-not there yet.text";
    for (auto _ : state) benchmark::DoNotOptimize(DosNameOfHostPath(host.c_str()));
}
BENCHMARK(BM_NewName)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MakeDirectory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Dir);
    return 0;
}
