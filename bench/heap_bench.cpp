// bench/heap_bench.cpp: the heap under line-shaped traffic.
//
// MixedTraffic: 10 million allocations of 16..1000 bytes, each followed later
// by its free, in random order over a working set of 200 000 live blocks (about
// 100 MB), then everything left is freed. FreeTextInOrder: a text of two
// million lines (a 16-byte record and a buffer each) built and then freed line
// by line, as closing a window does. Each runs on the arena and on its
// ledger, whose bookkeeping is the same with no memory behind it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/heap.h"

// The allocator a benchmark runs on, called directly as the viewer calls it.
struct Arena {
    static uint32_t Alloc(uint32_t size) { return HeapAlloc(size); }
    static void Free(uint32_t offset, uint32_t size) { HeapFree(offset, size); }
    static HeapMeasurements Measure() { return ArenaMeasure(); }
};
struct Ledger {
    static uint32_t Alloc(uint32_t size) { return LedgerAlloc(size); }
    static void Free(uint32_t offset, uint32_t size) { LedgerFree(offset, size); }
    static HeapMeasurements Measure() { return HeapRoomMeasure(); }
};

template <class Heap>
static void MixedTraffic(benchmark::State& state) {
    constexpr int Allocations = 10'000'000;
    constexpr size_t Live = 200'000;
    for (auto _ : state) {
        state.PauseTiming();
        if (!HeapInit(1u << 30)) {
            state.SkipWithError("cannot reserve the arena");
            return;
        }
        std::mt19937 rng(42);
        std::vector<uint32_t> sizes(1 << 20);
        for (uint32_t& s : sizes) s = 16 + rng() % 985;
        std::vector<std::pair<uint32_t, uint32_t>> live;
        live.reserve(Live);
        state.ResumeTiming();
        size_t k = 0;
        for (int i = 0; i < Allocations; i++) {
            if (live.size() == Live) {
                size_t j = rng() % Live;
                Heap::Free(live[j].first, live[j].second);
                live[j] = live.back();
                live.pop_back();
            }
            uint32_t size = sizes[k++ & (sizes.size() - 1)];
            uint32_t off = Heap::Alloc(size);
            if (!off) {
                state.SkipWithError("arena full");
                return;
            }
            live.push_back({off, size});
        }
        for (auto [off, size] : live) Heap::Free(off, size);
        state.PauseTiming();
        HeapMeasurements m = Heap::Measure();
        if (m.HeapPtr != 16) state.SkipWithError("heap not empty after freeing everything");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Allocations) * 2);
}
BENCHMARK_TEMPLATE(MixedTraffic, Arena)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(MixedTraffic, Ledger)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class Heap>
static void FreeTextInOrder(benchmark::State& state) {
    constexpr int Lines = 2'000'000;
    for (auto _ : state) {
        state.PauseTiming();
        if (!HeapInit(1u << 30)) {
            state.SkipWithError("cannot reserve the arena");
            return;
        }
        std::vector<std::pair<uint32_t, uint32_t>> text;
        text.reserve(Lines);
        for (int i = 0; i < Lines; i++) {
            uint32_t rec = Heap::Alloc(16);
            uint32_t len = 1 + uint32_t(i) * 7919u % 120;
            Heap::Alloc(len);
            text.push_back({rec, len});
        }
        state.ResumeTiming();
        for (auto [rec, len] : text) {
            Heap::Free(rec + 16, len);
            Heap::Free(rec, 16);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Lines));
}
BENCHMARK_TEMPLATE(FreeTextInOrder, Arena)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_TEMPLATE(FreeTextInOrder, Ledger)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
