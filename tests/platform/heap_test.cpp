// tests/platform/heap_test.cpp: allocation, freeing, coalescing and the room
// measurements of the heap arena and of its ledger, which must agree call for
// call; faulting in ahead and reading past a block, which only the arena does.
#include "platform/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t Arena = 4096;

// The two heaps that run one allocator: the arena, with memory behind its
// offsets, and the ledger, with none. The ledger is measured by what the room
// test reads; in a test that gives the arena nothing, that is the ledger's
// from its first allocation on and until then equal to it.
struct HeapCalls {
    const char* name;
    uint32_t (*alloc)(uint32_t size);
    void (*free)(uint32_t offset, uint32_t size);
    HeapMeasurements (*measure)();
    bool memory;  // the offsets address HeapBase
};
const HeapCalls Heaps[] = {
    {"Arena", HeapAlloc, HeapFree, ArenaMeasure, true},
    {"Ledger", LedgerAlloc, LedgerFree, HeapRoomMeasure, false},
};

class Allocator : public ::testing::TestWithParam<HeapCalls> {
  protected:
    static uint32_t Alloc(uint32_t size) { return GetParam().alloc(size); }
    static void Free(uint32_t offset, uint32_t size) { GetParam().free(offset, size); }
    static HeapMeasurements Measure() { return GetParam().measure(); }
    static bool HasMemory() { return GetParam().memory; }
};
INSTANTIATE_TEST_SUITE_P(Heap, Allocator, ::testing::ValuesIn(Heaps),
                         [](const ::testing::TestParamInfo<HeapCalls>& i) {
                             return std::string(i.param.name);
                         });

// One step of a scenario: allocate `size` bytes under a name, or free the block
// of that name (size 0).
struct Step {
    char name;
    uint32_t size;  // 0 = free the block called name
};

struct RoomCase {
    const char* what;
    std::vector<Step> steps;
    uint32_t heapPtr, largestFree;
    uint64_t totalFree;
};

TEST_P(Allocator, MeasurementsAfterAllocationsAndFrees) {
    const RoomCase cases[] = {
        {"empty arena", {}, 16, 0, Arena - 16},
        {"sizes round up to 8", {{'a', 1}, {'b', 9}}, 16 + 8 + 16, 0, Arena - 40},
        {"a freed block in the middle",
         {{'a', 16}, {'b', 16}, {'c', 16}, {'b', 0}},
         64,
         16,
         Arena - 64 + 16},
        {"freeing the top block lowers HeapPtr",
         {{'a', 16}, {'b', 16}, {'b', 0}},
         32,
         0,
         Arena - 32},
        {"coalescing with the block above",
         {{'a', 8}, {'b', 16}, {'c', 8}, {'b', 0}, {'a', 0}},
         48,
         24,
         Arena - 48 + 24},
        {"coalescing with the block below",
         {{'a', 8}, {'b', 16}, {'c', 8}, {'a', 0}, {'b', 0}},
         48,
         24,
         Arena - 48 + 24},
        {"coalescing with both neighbours",
         {{'a', 8}, {'b', 8}, {'c', 8}, {'d', 8}, {'a', 0}, {'c', 0}, {'b', 0}},
         48,
         24,
         Arena - 48 + 24},
        {"top block freed after the one below it lowers HeapPtr past both",
         {{'a', 8}, {'b', 16}, {'c', 24}, {'b', 0}, {'c', 0}},
         24,
         0,
         Arena - 24},
        {"everything freed in any order gives the empty arena",
         {{'a', 8}, {'b', 16}, {'c', 24}, {'d', 32}, {'c', 0}, {'a', 0}, {'d', 0}, {'b', 0}},
         16,
         0,
         Arena - 16},
        {"allocation reuses a freed block and leaves the rest free",
         {{'a', 32}, {'b', 8}, {'a', 0}, {'c', 8}},
         56,
         24,
         Arena - 56 + 24},
        {"best fit takes the smaller freed block",
         {{'a', 32}, {'x', 8}, {'b', 16}, {'y', 8}, {'a', 0}, {'b', 0}, {'c', 16}},
         80,
         32,
         Arena - 80 + 32},
        {"double free is ignored",
         {{'a', 16}, {'b', 16}, {'a', 0}, {'a', 0}},
         48,
         16,
         Arena - 48 + 16},
    };
    for (const RoomCase& c : cases) {
        ASSERT_TRUE(HeapInit(Arena));
        std::map<char, std::pair<uint32_t, uint32_t>> blocks;
        for (const Step& s : c.steps) {
            if (s.size) {
                uint32_t off = Alloc(s.size);
                ASSERT_NE(off, 0u) << c.what;
                blocks[s.name] = {off, s.size};
            } else {
                Free(blocks[s.name].first, blocks[s.name].second);
            }
        }
        HeapMeasurements m = Measure();
        EXPECT_EQ(m.HeapPtr, c.heapPtr) << c.what;
        EXPECT_EQ(m.HeapEnd, Arena) << c.what;
        EXPECT_EQ(m.FreeListBottom, Arena) << c.what;
        EXPECT_EQ(m.LargestFree, c.largestFree) << c.what;
        EXPECT_EQ(m.TotalFree, c.totalFree) << c.what;
    }
}

TEST_P(Allocator, BestFitReturnsTheFreedOffset) {
    ASSERT_TRUE(HeapInit(Arena));
    uint32_t big = Alloc(32), x = Alloc(8), small = Alloc(16), y = Alloc(8);
    (void)x;
    (void)y;
    Free(big, 32);
    Free(small, 16);
    EXPECT_EQ(Alloc(16), small);
    EXPECT_EQ(Alloc(24), big);
    EXPECT_EQ(Alloc(8), big + 24);
}

TEST_P(Allocator, RefusesWhatDoesNotFitAndHandsOutEveryByte) {
    ASSERT_TRUE(HeapInit(Arena));
    EXPECT_EQ(Alloc(Arena), 0u);
    EXPECT_EQ(Alloc(0xFFFFFFFFu), 0u);
    uint32_t all = Alloc(Arena - 16);
    ASSERT_EQ(all, 16u);
    EXPECT_EQ(Alloc(1), 0u);
    EXPECT_EQ(Measure().TotalFree, 0u);
    if (HasMemory()) {
        // The whole block is writable memory, up to the last byte of the arena.
        HeapBase[all] = 1;
        HeapBase[Arena - 1] = 2;
    }
    Free(all, Arena - 16);
    EXPECT_EQ(Measure().HeapPtr, 16u);
    EXPECT_EQ(Alloc(8), 16u);
}

// A scan may read HeapReadPast bytes past any block: past the last one, in an
// arena of whole pages, those bytes are mapped too, and never handed out.
TEST(Heap, TheBytesPastTheTopBlockCanBeRead) {
    ASSERT_TRUE(HeapInit(Arena));
    ASSERT_EQ(Arena % 4096, 0u);
    uint32_t all = HeapAlloc(Arena - 16);
    ASSERT_EQ(all, 16u);
    volatile const uint8_t* past = HeapBase + Arena;
    unsigned sum = 0;
    for (uint32_t i = 0; i < HeapReadPast; i++) sum += past[i];
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(HeapAlloc(8), 0u);
    EXPECT_EQ(ArenaMeasure().HeapEnd, Arena);
}

TEST_P(Allocator, FreesOutsideTheUsedAreaChangeNothing) {
    ASSERT_TRUE(HeapInit(Arena));
    uint32_t a = Alloc(16), b = Alloc(16);
    (void)b;
    Free(a, 16);
    HeapMeasurements before = Measure();
    struct Bad {
        uint32_t off, size;
    };
    const Bad bad[] = {{0, 16},  {8, 8},  {20, 8},  {48, 8},
                       {40, 16}, {16, 8}, {24, 16}, {32, 0xFFFFFFFFu}};
    for (const Bad& x : bad) {
        Free(x.off, x.size);
        HeapMeasurements m = Measure();
        EXPECT_EQ(m.HeapPtr, before.HeapPtr) << x.off << "+" << x.size;
        EXPECT_EQ(m.TotalFree, before.TotalFree) << x.off << "+" << x.size;
        EXPECT_EQ(m.LargestFree, before.LargestFree) << x.off << "+" << x.size;
    }
}

// While nothing is freed, blocks come from the top and their in-use bits are
// set later, in bulk: every free must still see exactly what is allocated.
TEST_P(Allocator, BlocksFromTheTopAreFreedOnceAndOnlyOnce) {
    ASSERT_TRUE(HeapInit(Arena));
    uint32_t a = Alloc(24), b = Alloc(40), c = Alloc(8);
    ASSERT_EQ(b, a + 24);
    ASSERT_EQ(c, b + 40);
    Free(c, 8);  // the top: HeapPtr comes down
    EXPECT_EQ(Measure().HeapPtr, c);
    Free(c, 8);  // twice: ignored
    EXPECT_EQ(Measure().HeapPtr, c);
    uint32_t d = Alloc(16);
    EXPECT_EQ(d, c);
    uint64_t total = Measure().TotalFree;
    EXPECT_EQ(total, uint64_t(Arena - d - 16));
    Free(b, 40);
    EXPECT_EQ(Measure().TotalFree, total + 40);
    Free(b, 40);  // twice: ignored
    EXPECT_EQ(Measure().TotalFree, total + 40);
    Free(d, 16);
    Free(a, 24);
    EXPECT_EQ(Measure().HeapPtr, a);
    EXPECT_EQ(Measure().TotalFree, uint64_t(Arena - a));

    // The middle one of three first, then the top one: it joins the hole.
    a = Alloc(24), b = Alloc(40), c = Alloc(8);
    Free(b, 40);
    Free(b, 40);
    EXPECT_EQ(Measure().TotalFree, uint64_t(Arena - c - 8 + 40));
    EXPECT_EQ(Measure().LargestFree, 40u);
    Free(c, 8);
    EXPECT_EQ(Measure().HeapPtr, b);
    EXPECT_EQ(Measure().LargestFree, 0u);
    Free(a, 24);
    EXPECT_EQ(Measure().HeapPtr, a);
}

TEST_P(Allocator, ReinitStartsEmpty) {
    ASSERT_TRUE(HeapInit(Arena));
    uint32_t a = Alloc(64), b = Alloc(8);
    Free(a, 64);
    if (HasMemory()) HeapBase[b] = 0xAA;
    ASSERT_TRUE(HeapInit(2 * Arena));
    HeapMeasurements m = Measure();
    EXPECT_EQ(m.HeapPtr, 16u);
    EXPECT_EQ(m.HeapEnd, 2 * Arena);
    EXPECT_EQ(m.LargestFree, 0u);
    EXPECT_EQ(m.TotalFree, 2 * Arena - 16u);
    if (HasMemory()) {
        EXPECT_EQ(HeapBase[b], 0) << "the memory is fresh";
    }
    // Nothing of the freed block is left: the next block comes from the top.
    EXPECT_EQ(Alloc(8), 16u);
    EXPECT_EQ(Measure().HeapPtr, 24u);
    EXPECT_EQ(Measure().LargestFree, 0u);
}

// Memory faulted in ahead by the helpers, with or without a file size
// expected (larger than the arena too), is fresh and changes no measurement:
// every block of a filled arena reads zero before it is written, and the
// arena is re-made while the helpers may still be at it.
TEST(Heap, FaultingInAheadChangesNothingTheViewerSees) {
    constexpr uint32_t Big = 24u << 20, Block = 60000;
    std::vector<HeapMeasurements> seen;
    for (uint64_t expected : {uint64_t(0), uint64_t(3) << 20, uint64_t(1) << 32}) {
        SCOPED_TRACE("expected " + std::to_string(expected));
        ASSERT_TRUE(HeapInit(Big));
        HeapExpect(expected);
        int blocks = 0;
        bool fresh = true;
        while (uint32_t off = HeapAlloc(Block)) {
            fresh = fresh && HeapBase[off] == 0 && HeapBase[off + Block - 1] == 0;
            HeapBase[off] = HeapBase[off + Block - 1] = 0x5A;
            blocks++;
        }
        EXPECT_TRUE(fresh);
        EXPECT_EQ(blocks, int((Big - 16) / Block));
        seen.push_back(ArenaMeasure());
        ASSERT_TRUE(HeapInit(Big));
        HeapExpect(expected);
        EXPECT_NE(HeapAlloc(Block), 0u);
    }
    for (const HeapMeasurements& m : seen) {
        EXPECT_EQ(m.HeapPtr, seen[0].HeapPtr);
        EXPECT_EQ(m.TotalFree, seen[0].TotalFree);
    }
}

// Resident pages of the arena from `from` to its end, once the helpers have
// stopped faulting in (or a second has passed).
size_t ResidentFrom(uint32_t from, uint32_t arenaBytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    uint32_t first = uint32_t((from + page - 1) / page * page);
    std::vector<unsigned char> in((arenaBytes - first) / page);
    size_t last = SIZE_MAX, same = 0;
    for (int i = 0; i < 50 && same < 3; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (mincore(HeapBase + first, in.size() * page, in.data()) != 0) {
            ADD_FAILURE() << "mincore: " << errno;
            return 0;
        }
        size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        same = n == last ? same + 1 : 0;
        last = n;
    }
    return last * page;
}

// A file read into the arena 4096 bytes at a time, its lines taking a given
// number of arena bytes per 4096 of the file: the helpers fault in ahead as far
// as the lines will reach, and at the end of the text at most a megabyte more
// is resident (the least lead without a file expected is 4 MiB).
TEST(Heap, FaultingInAheadOfAFileStopsWhereItsLinesEnd) {
    constexpr uint32_t Big = 96u << 20, File = 24u << 20, Block = 4096;
    for (uint32_t perBlock : {4300u, 5456u, 12288u}) {
        SCOPED_TRACE("arena bytes per block " + std::to_string(perBlock));
        ASSERT_TRUE(HeapInit(Big));
        HeapExpect(File);
        for (uint32_t read = Block; read <= File; read += Block) {
            HeapExpectLeft(File - read);
            ASSERT_NE(HeapAlloc(perBlock), 0u);
        }
        HeapExpectLeft(0);
        for (int i = 0; i < 1000; i++) ASSERT_NE(HeapAlloc(64), 0u);  // what the viewer does next
        uint32_t top = ArenaMeasure().HeapPtr;
        EXPECT_LE(ResidentFrom(top, Big), size_t(1u << 20) + 4096);
    }
}

// Random allocations and frees against a map of which 8-byte units are in use:
// blocks never overlap, HeapPtr is just above the highest block in use, the
// freed blocks are exactly the maximal free runs below it, and the totals agree.
TEST_P(Allocator, RandomTrafficKeepsTheBookkeepingExact) {
    constexpr uint32_t Size = 64 * 1024;
    ASSERT_TRUE(HeapInit(Size));
    std::mt19937 rng(12345);
    std::vector<bool> used(Size / 8, false);
    std::vector<std::pair<uint32_t, uint32_t>> live;
    for (int step = 0; step < 20000; step++) {
        if (live.empty() || rng() % 100 < 55) {
            uint32_t size = 1 + rng() % 300;
            uint32_t off = Alloc(size);
            if (!off) continue;
            uint32_t units = (size + 7) / 8;
            for (uint32_t u = off / 8; u < off / 8 + units; u++) {
                ASSERT_FALSE(used[u]) << "overlap at " << off << " step " << step;
                used[u] = true;
            }
            live.push_back({off, size});
        } else {
            size_t i = rng() % live.size();
            auto [off, size] = live[i];
            live[i] = live.back();
            live.pop_back();
            Free(off, size);
            for (uint32_t u = off / 8; u < off / 8 + (size + 7) / 8; u++) used[u] = false;
        }
        if (step % 97 != 0) continue;
        uint32_t top = 2;
        for (uint32_t u = 2; u < used.size(); u++)
            if (used[u]) top = u + 1;
        uint32_t largest = 0, run = 0;
        uint64_t freeBelow = 0;
        for (uint32_t u = 2; u < top; u++) {
            run = used[u] ? 0 : run + 1;
            if (!used[u]) freeBelow += 8;
            if (run * 8 > largest) largest = run * 8;
        }
        HeapMeasurements m = Measure();
        ASSERT_EQ(m.HeapPtr, top * 8) << "step " << step;
        ASSERT_EQ(m.LargestFree, largest) << "step " << step;
        ASSERT_EQ(m.TotalFree, uint64_t(Size - top * 8) + freeBelow) << "step " << step;
    }
    // Whatever is left, freed lowest first, joins into one block that finally
    // meets HeapPtr and empties the arena.
    std::sort(live.begin(), live.end());
    for (auto [off, size] : live) Free(off, size);
    HeapMeasurements m = Measure();
    EXPECT_EQ(m.HeapPtr, 16u);
    EXPECT_EQ(m.LargestFree, 0u);
    EXPECT_EQ(m.TotalFree, uint64_t(Size - 16));
}

// Lines as the text store lays them out (a 16-byte record, then its buffer),
// freed buffer first and then record, in text order: one growing block that
// is handed out again in full.
TEST_P(Allocator, FreeingATextInOrderLeavesOneBlock) {
    ASSERT_TRUE(HeapInit(1 << 20));
    uint32_t keep = Alloc(16);
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    for (uint32_t i = 0; i < 3000; i++) {
        uint32_t rec = Alloc(16);
        uint32_t len = 1 + i * 37 % 200;
        ASSERT_EQ(Alloc(len), rec + 16);
        lines.push_back({rec, len});
    }
    uint32_t top = Alloc(8);  // keeps the freed text below HeapPtr
    uint64_t used = Measure().HeapPtr - 16 - 16 - 8;
    for (auto [rec, len] : lines) {
        Free(rec + 16, len);
        Free(rec, 16);
    }
    HeapMeasurements m = Measure();
    EXPECT_EQ(m.LargestFree, used);
    EXPECT_EQ(m.TotalFree, uint64_t(m.HeapEnd - m.HeapPtr) + used);
    EXPECT_EQ(Alloc(uint32_t(used)), keep + 16);
    EXPECT_EQ(Measure().LargestFree, 0u);
    Free(top, 8);
    EXPECT_EQ(Measure().HeapPtr, keep + 16 + used);
}

std::string Show(const HeapMeasurements& m) {
    return "HeapPtr " + std::to_string(m.HeapPtr) + " HeapEnd " + std::to_string(m.HeapEnd) +
           " FreeListBottom " + std::to_string(m.FreeListBottom) + " LargestFree " +
           std::to_string(m.LargestFree) + " TotalFree " + std::to_string(m.TotalFree);
}

// The same random calls on the arena and on the ledger, refused frees and
// full heaps among them: the ledger hands out the arena's offsets and
// measures as it does after every call. A map of the 8-byte units in use
// picks the wrong frees (a block freed again, or one 8 bytes off its start)
// that must be refused because some of their units are not allocated.
TEST(Heap, TheLedgerGivesTheArenasOffsetsForTheSameCalls) {
    constexpr uint32_t Size = 256 * 1024;
    ASSERT_TRUE(HeapInit(Size));
    std::mt19937 rng(4711);
    std::vector<bool> used(Size / 8, false);
    auto mark = [&](uint32_t off, uint32_t size, bool to) {
        for (uint32_t u = off / 8; u < (off + size + 7) / 8; u++) used[u] = to;
    };
    auto wholly = [&](uint32_t off, uint32_t size) {
        for (uint32_t u = off / 8; u < (off + size + 7) / 8; u++)
            if (u >= used.size() || !used[u]) return false;
        return true;
    };
    std::vector<std::pair<uint32_t, uint32_t>> live, freed;
    int full = 0, refused = 0;
    for (int step = 0; step < 40000; step++) {
        const uint32_t r = rng() % 100;
        if (live.empty() || r < 52) {
            uint32_t size = 8 + rng() % 1993;
            uint32_t off = HeapAlloc(size);
            ASSERT_EQ(LedgerAlloc(size), off) << "step " << step << " size " << size;
            if (off) {
                live.push_back({off, size});
                mark(off, size, true);
            } else {
                full++;
            }
        } else if (r < 96 || freed.empty()) {
            size_t i = rng() % live.size();
            auto [off, size] = live[i];
            live[i] = live.back();
            live.pop_back();
            HeapFree(off, size);
            LedgerFree(off, size);
            mark(off, size, false);
            freed.push_back({off, size});
        } else {
            auto [off, size] = freed[rng() % freed.size()];
            if (r >= 98) off += 8;
            if (wholly(off, size)) continue;
            HeapFree(off, size);
            LedgerFree(off, size);
            refused++;
        }
        const HeapMeasurements arena = ArenaMeasure(), ledger = HeapRoomMeasure();
        ASSERT_EQ(Show(ledger), Show(arena)) << "step " << step;
    }
    EXPECT_GT(full, 100) << "the heaps were full now and then";
    EXPECT_GT(refused, 100);
    std::shuffle(live.begin(), live.end(), rng);
    for (auto [off, size] : live) {
        HeapFree(off, size);
        LedgerFree(off, size);
    }
    EXPECT_EQ(Show(HeapRoomMeasure()), Show(ArenaMeasure()));
    EXPECT_EQ(HeapRoomMeasure().TotalFree, uint64_t(Size - 16)) << "every refused free was wrong";
}

// The two heaps are apart: what the room test reads is the ledger's,
// whatever the arena holds.
TEST(Heap, TheRoomTestReadsTheLedgerWhateverTheArenaHolds) {
    ASSERT_TRUE(HeapInit(Arena));
    const uint32_t a = HeapAlloc(100);
    EXPECT_EQ(HeapRoomMeasure().HeapPtr, 16u);
    const uint32_t l = LedgerAlloc(8);
    EXPECT_EQ(l, 16u) << "the ledger's first block, whatever the arena holds";
    EXPECT_EQ(HeapRoomMeasure().HeapPtr, 24u);
    EXPECT_EQ(ArenaMeasure().HeapPtr, 16u + 104);
    LedgerFree(l, 8);
    HeapFree(a, 100);
    EXPECT_EQ(HeapRoomMeasure().HeapPtr, 16u);
    EXPECT_EQ(ArenaMeasure().HeapPtr, 16u);
}

// Without a memory limit the arena is the size wanted, and nothing says it was
// cut. (Under one, the end-to-end test memory_limit.sh runs the binary: a
// limit cannot be lifted again inside the test process.)
TEST(Heap, WithoutALimitTheArenaIsTheSizeWanted) {
    ASSERT_EQ(HeapInitWithin(64u << 20, 16u << 20), 64u << 20);
    EXPECT_EQ(ArenaMeasure().HeapEnd, 64u << 20);
    EXPECT_EQ(HeapCutByLimit(), 0u);
    ASSERT_EQ(LedgerAlloc(8), 16u);
    EXPECT_EQ(HeapRoomMeasure().HeapEnd, 64u << 20) << "the ledger is as large as the arena";
    HeapInit(Arena);
    EXPECT_EQ(HeapCutByLimit(), 0u);
}

}  // namespace
