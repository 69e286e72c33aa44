// platform/heap.cpp: the run time's heap over one reserved arena, and its
// ledger.
//
// Offsets run from 0 (nil) to HeapEnd. The first 16 bytes are never handed out.
// Everything from HeapPtr up is the contiguous free area; below it lie the freed
// blocks. No freed block touches HeapPtr (a freed block reaching it lowers it)
// and no two freed blocks touch each other (they are joined when freed).
//
// The bookkeeping of freed blocks is kept outside the arena, so that freed line
// memory is never written to:
// - two hash tables find a freed block by its start and by its end, which is
//   all that joining neighbours needs;
// - a bitmap with one bit per 8-byte unit marks what is allocated, so that a
//   free of memory that is not wholly allocated can be refused;
// - blocks of up to SmallUnits * 8 bytes sit in one bin per exact size, with a
//   bitmap of the bins in use, so a best fit for a line-sized request is found
//   without a search; larger blocks are kept in an ordered set by size.
//
// All of it is one HeapState. The arena's has memory at HeapBase behind its
// offsets and helpers that fault that memory in; the ledger's is the same
// bookkeeping over the same offsets with nothing behind them. Every operation
// of the algorithm takes the state it works on, so the two cannot drift apart.
#include "platform/heap.h"

#include <sched.h>
#include <sys/mman.h>

#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/helper_threads.h"

uint8_t* HeapBase;

namespace {

constexpr uint32_t HeapFirstOffset = 16;
constexpr uint32_t SmallUnits = 128;  // bins for blocks of 8 .. 1024 bytes
constexpr uint32_t NoPos = 0xFFFFFFFFu;

// Open addressing with linear probing, keyed by a non-zero offset.
struct OffsetTable {
    std::vector<uint32_t> Keys;  // 0 = empty slot
    std::vector<uint64_t> Values;
    size_t Count = 0;
    int Bits = 0;

    size_t Home(uint32_t key) const {
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> (64 - Bits));
    }
    size_t Mask() const { return Keys.size() - 1; }

    void Clear() {
        Bits = 10;
        Keys.assign(size_t(1) << Bits, 0);
        Values.assign(size_t(1) << Bits, 0);
        Count = 0;
    }
    uint64_t* Find(uint32_t key) {
        for (size_t i = Home(key);; i = (i + 1) & Mask()) {
            if (Keys[i] == key) return &Values[i];
            if (Keys[i] == 0) return nullptr;
        }
    }
    void Insert(uint32_t key, uint64_t value) {
        if ((Count + 1) * 2 > Keys.size()) Grow();
        size_t i = Home(key);
        while (Keys[i] != 0) i = (i + 1) & Mask();
        Keys[i] = key;
        Values[i] = value;
        Count++;
    }
    void Erase(uint32_t key) {
        size_t i = Home(key);
        while (Keys[i] != key) {
            if (Keys[i] == 0) return;
            i = (i + 1) & Mask();
        }
        // Shift later members of the probe run back so that no lookup stops early.
        for (size_t j = (i + 1) & Mask(); Keys[j] != 0; j = (j + 1) & Mask()) {
            size_t h = Home(Keys[j]);
            bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            Keys[i] = Keys[j];
            Values[i] = Values[j];
            i = j;
        }
        Keys[i] = 0;
        Count--;
    }
    void Grow() {
        std::vector<uint32_t> keys = std::move(Keys);
        std::vector<uint64_t> values = std::move(Values);
        Bits++;
        Keys.assign(size_t(1) << Bits, 0);
        Values.assign(size_t(1) << Bits, 0);
        Count = 0;
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i]) Insert(keys[i], values[i]);
    }
};

// One heap's bookkeeping: what the algorithm works on, for the arena and the
// ledger alike.
struct alignas(64) HeapState {
    // The fast path's fields first, in one cache line.
    uint32_t HeapPtr = 0, HeapEnd = 0;
    uint64_t FreeBytes = 0;  // sum of the freed blocks
    // The units from here up to HeapPtr were all taken from the top and are
    // all in use (no freed block lies there), and their in-use bits are not
    // set yet: MarkInUseTo sets them in bulk, only as far as a free needs. So
    // a text read whole and freed, if ever, line by line never has the bitmap
    // written more than once, and until then not at all. Never above HeapPtr.
    uint32_t MarkedTo = 0;
    uint64_t* InUse = nullptr;  // bit per 8-byte unit, set while allocated; nil before HeapInit
    size_t InUseBytes = 0;      // its mapping, lazily committed
    OffsetTable ByStart;  // start -> size (low 32 bits) and position in its bin (high 32 bits)
    OffsetTable ByEnd;    // end -> start
    std::set<std::pair<uint32_t, uint32_t>> LargeFree;    // (size, start) of larger blocks
    uint64_t BinsInUse[(SmallUnits + 1 + 63) / 64] = {};  // bit u: Bins[u] is not empty
    std::vector<uint32_t> Bins[SmallUnits + 1];           // by size in 8-byte units: starts
};

HeapState Arena;    // the memory at HeapBase
HeapState Ledger;   // the same offsets with no memory behind them
size_t ArenaBytes;  // the arena at HeapBase; HeapReadPast more bytes are mapped after it
uint32_t CutTo;     // the arena's size when a limit made HeapInitWithin take less, else 0

// Faulting in fresh pages (the kernel clears each one) is most of what loading
// a large text costs, and one core clears pages slower than the viewer fills
// them. Helper threads (up to MaxHelpers, one core left to the viewer) fault
// the arena in ahead of the bump pointer, each taking the next chunk in one
// call, while the viewer fills the pages below; the lead grows with the arena
// in use, so that a small text costs nothing more and a large one at most a
// thirty-second more resident memory. While a file is read (HeapExpect) they
// go as far ahead as the memory its remaining lines will take, and no
// further: pages faulted in past the end of a text count as resident memory
// for nothing. Faulting in only commits pages: the helpers never write to the
// arena.
constexpr uint32_t PopulateChunk = 2u << 20;
// Below this the viewer's own faults cost less than starting the helpers; an
// expected file this large starts them at once.
constexpr uint32_t PopulateFrom = 4u << 20;
constexpr uint32_t MinLead = 4u << 20, MaxLead = 32u << 20;
constexpr uint32_t MaxExpectedLead = 64u << 20;  // ahead of the bump pointer in expected memory
// Beyond the expected memory: the estimate may fall a little short.
constexpr uint32_t ExpectedSlack = 1u << 20;
constexpr int MaxHelpers = 3;

struct PopulatorRec {
    pthread_t Helpers[MaxHelpers];
    int HelperCount = 0;  // started; the host may refuse threads, even all
    std::mutex Lock;
    sem_t Wake;                    // posted for a new target, or Stop
    std::condition_variable Idle;  // a helper has finished a chunk
    uint8_t* Base = nullptr;
    uint32_t Target = 0;   // fault in the arena below this
    uint32_t Claimed = 0;  // the arena below this is faulted in, or a helper is at it
    int Busy = 0;          // helpers faulting in a chunk now
    int Woken = 0;         // posts of Wake no helper has taken yet
    bool Stop = false;
    bool Failed = false;  // the host cannot fault in ahead: give up
};

// Created once, ended by the exit handler (so that nothing runs beside the
// checks a sanitizer makes at exit).
PopulatorRec* Populator;
uint32_t NextRequest;  // the viewer's side: the bump pointer that asks for more

// A file being read into the arena (HeapExpect): the bump pointer when it
// began, its bytes (0: no file is expected), and those the viewer has not
// been given yet.
struct ExpectRec {
    uint32_t From = 0;
    uint64_t Bytes = 0, Left = 0;
};
ExpectRec Expect;

// The arena that the file's remaining lines will take: at least their bytes
// (a line takes its record besides), and once a megabyte is read, what the
// lines read so far took per byte.
uint64_t ExpectedNeed() {
    uint64_t left = Expect.Left < Arena.HeapEnd ? Expect.Left : Arena.HeapEnd;
    uint64_t read = Expect.Bytes - Expect.Left;
    uint64_t used = Arena.HeapPtr > Expect.From ? Arena.HeapPtr - Expect.From : 0;
    if (read < (1u << 20) || used <= read) return left;
    uint64_t per1024 = used * 1024 / read;  // used < 2^32, so no overflow here or below
    return left * per1024 / 1024;
}

void Populate(PopulatorRec* p) {
    std::unique_lock<std::mutex> l(p->Lock);
    for (;;) {
        while (!p->Stop && (p->Failed || p->Claimed >= p->Target)) {
            l.unlock();
            WaitPosted(&p->Wake);
            l.lock();
            if (p->Woken > 0) p->Woken--;
        }
        if (p->Stop) return;
        uint32_t from = p->Claimed, to = from + PopulateChunk;
        if (to > p->Target || to < from) to = p->Target;
        uint8_t* base = p->Base;
        p->Claimed = to;
        p->Busy++;
        l.unlock();
#ifdef MADV_POPULATE_WRITE
        bool ok = madvise(base + from, to - from, MADV_POPULATE_WRITE) == 0;
#else
        bool ok = base && false;
#endif
        l.lock();
        p->Busy--;
        if (!ok) p->Failed = true;
        p->Idle.notify_all();
    }
}

// Waits until no helper faults in anything, so the arena can be unmapped.
void StopPopulating() {
    if (!Populator) return;
    std::unique_lock<std::mutex> l(Populator->Lock);
    Populator->Target = Populator->Claimed = 0;
    Populator->Base = nullptr;
    Populator->Idle.wait(l, [] { return Populator->Busy == 0; });
}

// At exit: the helpers end and are joined.
void EndHelpers() {
    {
        std::lock_guard<std::mutex> l(Populator->Lock);
        Populator->Stop = true;
    }
    for (int i = 0; i < Populator->HelperCount; i++) sem_post(&Populator->Wake);
    for (int i = 0; i < Populator->HelperCount; i++) pthread_join(Populator->Helpers[i], nullptr);
    Populator->HelperCount = 0;
}

void* PopulateMain(void* p) {
    Populate(static_cast<PopulatorRec*>(p));
    return nullptr;
}

void StartHelpers() {
    Populator = new (std::nothrow) PopulatorRec;
    if (!Populator) return;
    sem_init(&Populator->Wake, 0, 0);
    const int cores = UsableProcessors();
    int n = cores > 1 ? cores - 1 : 1;
    if (n > MaxHelpers) n = MaxHelpers;
    for (int i = 0; i < n; i++)
        if (StartHelperThread(&Populator->Helpers[Populator->HelperCount], PopulateMain, Populator))
            Populator->HelperCount++;
    std::atexit(EndHelpers);
}

// Called as the bump pointer passes NextRequest.
void PopulateAhead() {
    NextRequest = Arena.HeapPtr + PopulateChunk / 2;
    const bool expecting = Expect.Bytes > 0;
    const uint64_t need = expecting ? ExpectedNeed() + ExpectedSlack : 0;
    if (Arena.HeapPtr < PopulateFrom && need < PopulateFrom) return;
    uint32_t lead;
    if (expecting) {
        lead = need < MaxExpectedLead ? uint32_t(need) : MaxExpectedLead;
    } else {
        lead = Arena.HeapPtr / 32;
        if (lead < MinLead) lead = MinLead;
        if (lead > MaxLead) lead = MaxLead;
    }
    uint32_t target = Arena.HeapEnd - Arena.HeapPtr > lead ? Arena.HeapPtr + lead : Arena.HeapEnd;
    target &= ~uint32_t(4095);
    if (!Populator) StartHelpers();
    if (!Populator) return;
    int wake = 0;
    {
        std::lock_guard<std::mutex> l(Populator->Lock);
        if (Populator->Failed || Populator->Stop) return;
        if (!Populator->Base) {
            Populator->Base = HeapBase;
            // What the viewer has written is faulted in already.
            Populator->Claimed = Arena.HeapPtr & ~uint32_t(4095);
        }
        if (target <= Populator->Target) return;
        Populator->Target = target;
        // A helper for each chunk still to claim, less those at work (which
        // take the next chunk when they finish theirs) and those woken
        // already: waking a thread costs the viewer more than a page it
        // faults in itself.
        uint32_t left = target - Populator->Claimed;
        uint32_t chunks = (left + PopulateChunk - 1) / PopulateChunk;
        int idle = Populator->HelperCount - Populator->Busy - Populator->Woken;
        if (idle < 0) idle = 0;
        wake = chunks < uint32_t(idle) ? int(chunks) : idle;
        Populator->Woken += wake;
    }
    for (int i = 0; i < wake; i++) sem_post(&Populator->Wake);
}

uint32_t RoundSize(uint32_t size) {
    if (size == 0) size = HeapGranularity;
    return (size + HeapGranularity - 1) & ~(HeapGranularity - 1);
}

uint64_t Entry(uint32_t size, uint32_t pos) {
    return uint64_t(pos) << 32 | size;
}

void AddFree(HeapState& h, uint32_t start, uint32_t size) {
    uint32_t units = size / HeapGranularity, pos = NoPos;
    if (units <= SmallUnits) {
        pos = uint32_t(h.Bins[units].size());
        h.Bins[units].push_back(start);
        h.BinsInUse[units / 64] |= uint64_t(1) << (units % 64);
    } else {
        h.LargeFree.emplace(size, start);
    }
    h.ByStart.Insert(start, Entry(size, pos));
    h.ByEnd.Insert(start + size, start);
    h.FreeBytes += size;
}

void RemoveFree(HeapState& h, uint32_t start) {
    uint64_t e = *h.ByStart.Find(start);
    uint32_t size = uint32_t(e), pos = uint32_t(e >> 32);
    uint32_t units = size / HeapGranularity;
    if (units <= SmallUnits) {
        std::vector<uint32_t>& bin = h.Bins[units];
        uint32_t last = bin.back();
        if (last != start) {
            bin[pos] = last;
            *h.ByStart.Find(last) = Entry(size, pos);
        }
        bin.pop_back();
        if (bin.empty()) h.BinsInUse[units / 64] &= ~(uint64_t(1) << (units % 64));
    } else {
        h.LargeFree.erase({size, start});
    }
    h.ByStart.Erase(start);
    h.ByEnd.Erase(start + size);
    h.FreeBytes -= size;
}

// The smallest non-empty bin of at least units, or 0.
uint32_t SmallestBinFrom(const HeapState& h, uint32_t units) {
    for (uint32_t w = units / 64; w < std::size(h.BinsInUse); w++) {
        uint64_t bits = h.BinsInUse[w];
        if (w == units / 64) bits &= ~uint64_t(0) << (units % 64);
        if (bits) return w * 64 + uint32_t(std::countr_zero(bits));
    }
    return 0;
}

uint32_t LargestBin(const HeapState& h) {
    for (size_t w = std::size(h.BinsInUse); w-- > 0;)
        if (h.BinsInUse[w]) return uint32_t(w * 64 + 63 - size_t(std::countl_zero(h.BinsInUse[w])));
    return 0;
}

// Set or clear the in-use bits of units [first, first + n).
void MarkUnits(HeapState& h, uint32_t first, uint32_t n, bool used) {
    while (n) {
        uint32_t bit = first % 64, take = n < 64 - bit ? n : 64 - bit;
        uint64_t mask = (take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1)) << bit;
        if (used)
            h.InUse[first / 64] |= mask;
        else
            h.InUse[first / 64] &= ~mask;
        first += take;
        n -= take;
    }
}

bool AllUnitsUsed(const HeapState& h, uint32_t first, uint32_t n) {
    while (n) {
        uint32_t bit = first % 64, take = n < 64 - bit ? n : 64 - bit;
        uint64_t mask = (take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1)) << bit;
        if ((h.InUse[first / 64] & mask) != mask) return false;
        first += take;
        n -= take;
    }
    return true;
}

// The in-use bits are exact below `to` (at most HeapPtr).
void MarkInUseTo(HeapState& h, uint32_t to) {
    if (h.MarkedTo >= to) return;
    MarkUnits(h, h.MarkedTo / HeapGranularity, (to - h.MarkedTo) / HeapGranularity, true);
    h.MarkedTo = to;
}

// Empty, over no offsets and with no bitmap (which the caller unmaps).
void ClearState(HeapState& h) {
    h.InUse = nullptr;
    h.InUseBytes = 0;
    h.HeapPtr = h.HeapEnd = h.MarkedTo = 0;
    h.ByStart.Clear();
    h.ByEnd.Clear();
    for (std::vector<uint32_t>& b : h.Bins) b.clear();
    for (uint64_t& w : h.BinsInUse) w = 0;
    h.LargeFree.clear();
    h.FreeBytes = 0;
}

// An in-use bitmap for an arena of `end` bytes, lazily committed; nil if the
// host refused.
uint64_t* MapInUse(uint32_t end, size_t& bytes) {
    bytes = (size_t(end) / HeapGranularity + 63) / 64 * 8;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint64_t*>(p);
}

}  // namespace

bool HeapInit(uint32_t arenaBytes) {
    StopPopulating();
    if (HeapBase) munmap(HeapBase, ArenaBytes + HeapReadPast);
    for (HeapState* h : {&Arena, &Ledger}) {
        if (h->InUse) munmap(h->InUse, h->InUseBytes);
        ClearState(*h);
    }
    HeapBase = nullptr;
    ArenaBytes = 0;
    CutTo = 0;
    NextRequest = 0;
    Expect = ExpectRec();

    uint32_t end = arenaBytes & ~(HeapGranularity - 1);
    if (end < HeapFirstOffset) end = HeapFirstOffset;
    // HeapReadPast bytes more, never handed out (see heap.h): untouched, they
    // cost no memory.
    const size_t mapped = size_t(end) + HeapReadPast;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    size_t arenaBits = 0, ledgerBits = 0;
    uint64_t* arenaInUse = MapInUse(end, arenaBits);
    uint64_t* ledgerInUse = arenaInUse ? MapInUse(end, ledgerBits) : nullptr;
    if (!ledgerInUse) {
        if (arenaInUse) munmap(arenaInUse, arenaBits);
        munmap(p, mapped);
        return false;
    }
#ifdef MADV_NOHUGEPAGE
    // Ordinary pages only. On a virtual machine that hands freed memory back
    // to its host, a huge page is nearly always a block the host has taken
    // back, and faulting one in cost three times what the same memory in
    // ordinary pages did (0.5 against 1.7 GB/s per thread, a few seconds after
    // any program freed memory): a 100 MB text showed in half the time without
    // them. Elsewhere they gain a little at most, and a small text's few pages
    // stay few.
    madvise(p, mapped, MADV_NOHUGEPAGE);
#endif
    HeapBase = static_cast<uint8_t*>(p);
    ArenaBytes = end;
    Arena.InUse = arenaInUse;
    Arena.InUseBytes = arenaBits;
    Ledger.InUse = ledgerInUse;
    Ledger.InUseBytes = ledgerBits;
    for (HeapState* h : {&Arena, &Ledger}) {
        h->HeapPtr = h->MarkedTo = HeapFirstOffset;
        h->HeapEnd = end;
    }
    return true;
}

// Room for the program's other memory beside an arena of the size given: the
// heap's own bookkeeping (which grows with the freed blocks), the helpers'
// stacks, the read-ahead's buffers, the C++ run time's allocations.
static bool HostRoomBeside(uint32_t arenaBytes) {
    size_t bytes = (size_t(64) << 20) + arenaBytes / 4;
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, bytes);
    return true;
}

uint32_t HeapInitWithin(uint32_t wanted, uint32_t least) {
    for (uint32_t bytes = wanted; bytes >= least && bytes >= HeapFirstOffset; bytes /= 2) {
        if (HeapInit(bytes) && HostRoomBeside(bytes)) {
            CutTo = bytes < wanted ? uint32_t(ArenaBytes) : 0;
            return uint32_t(ArenaBytes);
        }
    }
    HeapInit(0);  // gives back what the last try reserved
    return 0;
}

uint32_t HeapCutByLimit() {
    return CutTo;
}

namespace {

// Nothing freed yet (a text being loaded) and a line-sized request: the
// block comes straight from the top, its in-use bits set later in bulk.
// Without an arena HeapEnd - HeapPtr is 0.
inline bool FitsOnTop(const HeapState& h, uint32_t size) {
    constexpr uint32_t FastLimit = 1u << 16;
    return h.FreeBytes == 0 && size - 1 < FastLimit && h.HeapEnd - h.HeapPtr >= RoundSize(size);
}

inline uint32_t TakeFromTop(HeapState& h, uint32_t rounded) {
    uint32_t start = h.HeapPtr;
    h.HeapPtr += rounded;
    return start;
}

// An allocation for everything but the fast path: the best fitting freed
// block, else the top. Each heap has its own copy out of line (below), so
// that its fast path saves no registers and h is a fixed address.
[[gnu::always_inline]] inline uint32_t AllocFromBookkeeping(HeapState& h, uint32_t size) {
    if (!h.InUse || size > h.HeapEnd) return 0;
    size = RoundSize(size);
    uint32_t units = size / HeapGranularity;
    uint32_t start = 0, have = 0;
    if (h.FreeBytes == 0) {
        // Nothing freed yet (a text being loaded): straight from the top.
    } else if (units <= SmallUnits) {
        if (uint32_t b = SmallestBinFrom(h, units)) {
            start = h.Bins[b].back();
            have = b * HeapGranularity;
        }
    }
    if (!start && !h.LargeFree.empty()) {
        auto fit = h.LargeFree.lower_bound({size, 0});
        if (fit != h.LargeFree.end()) {
            have = fit->first;
            start = fit->second;
        }
    }
    if (start) {
        // A freed block, below MarkedTo.
        RemoveFree(h, start);
        if (have > size) AddFree(h, start + size, have - size);
        MarkUnits(h, start / HeapGranularity, units, true);
        return start;
    }
    if (h.HeapEnd - h.HeapPtr < size) return 0;
    return TakeFromTop(h, size);
}

// The arena's allocation past the fast path; the helpers are asked for more
// as the top rises.
[[gnu::noinline]] uint32_t ArenaAllocFromBookkeeping(uint32_t size) {
    uint32_t start = AllocFromBookkeeping(Arena, size);
    if (Arena.HeapPtr > NextRequest) PopulateAhead();
    return start;
}

[[gnu::noinline]] uint32_t LedgerAllocFromBookkeeping(uint32_t size) {
    return AllocFromBookkeeping(Ledger, size);
}

// A block that is not wholly allocated (outside the used area, misaligned, or
// freed before) is ignored, so a wrong free cannot corrupt the bookkeeping.
// Inlined into HeapFree and LedgerFree, each over its fixed state.
[[gnu::always_inline]] inline void FreeBlock(HeapState& h, uint32_t offset, uint32_t size) {
    if (!h.InUse || offset == 0 || size > h.HeapPtr) return;
    size = RoundSize(size);
    if (offset < HeapFirstOffset || offset % HeapGranularity != 0 || offset > h.HeapPtr ||
        size > h.HeapPtr - offset)
        return;
    MarkInUseTo(h, offset + size);
    if (!AllUnitsUsed(h, offset / HeapGranularity, size / HeapGranularity)) return;
    MarkUnits(h, offset / HeapGranularity, size / HeapGranularity, false);
    uint32_t end = offset + size;

    uint32_t start = offset;
    if (uint64_t* above = h.ByStart.Find(end)) {
        uint32_t aboveSize = uint32_t(*above);
        RemoveFree(h, end);
        end += aboveSize;
    }
    if (uint64_t* below = h.ByEnd.Find(offset)) {
        start = uint32_t(*below);
        uint64_t* entry = h.ByStart.Find(start);
        uint32_t oldSize = uint32_t(*entry);
        if (end != h.HeapPtr && oldSize / HeapGranularity > SmallUnits) {
            // Freeing a text line by line lands here: the large block below
            // grows in place.
            auto node = h.LargeFree.extract({oldSize, start});
            node.value().first = end - start;
            h.LargeFree.insert(std::move(node));
            *entry = Entry(end - start, NoPos);
            h.ByEnd.Erase(offset);
            h.ByEnd.Insert(end, start);
            h.FreeBytes += end - offset;
            return;
        }
        RemoveFree(h, start);
    }
    if (end == h.HeapPtr)
        h.HeapPtr = h.MarkedTo = start;  // MarkedTo was HeapPtr, marked for this free
    else
        AddFree(h, start, end - start);
}

HeapMeasurements Measure(const HeapState& h) {
    HeapMeasurements m;
    m.HeapPtr = h.HeapPtr;
    m.HeapEnd = h.HeapEnd;
    m.FreeListBottom = h.HeapEnd;
    m.LargestFree = h.FreeBytes == 0       ? 0
                    : !h.LargeFree.empty() ? h.LargeFree.rbegin()->first
                                           : LargestBin(h) * HeapGranularity;
    m.TotalFree = uint64_t(h.HeapEnd - h.HeapPtr) + h.FreeBytes;
    return m;
}

}  // namespace

void HeapExpect(uint64_t bytes) {
    if (Arena.HeapEnd == 0) return;
    Expect.From = Arena.HeapPtr;
    Expect.Bytes = Expect.Left = bytes;
    NextRequest = Arena.HeapPtr;  // the next allocation from the top asks for it
}

void HeapExpectLeft(uint64_t bytes) {
    if (bytes < Expect.Left) Expect.Left = bytes;
}

uint32_t HeapAlloc(uint32_t size) {
    if (FitsOnTop(Arena, size)) {
        uint32_t start = TakeFromTop(Arena, RoundSize(size));
        if (Arena.HeapPtr > NextRequest) PopulateAhead();
        return start;
    }
    return ArenaAllocFromBookkeeping(size);
}

void HeapFree(uint32_t offset, uint32_t size) {
    FreeBlock(Arena, offset, size);
}

uint32_t LedgerAlloc(uint32_t size) {
    if (FitsOnTop(Ledger, size)) return TakeFromTop(Ledger, RoundSize(size));
    return LedgerAllocFromBookkeeping(size);
}

void LedgerFree(uint32_t offset, uint32_t size) {
    FreeBlock(Ledger, offset, size);
}

HeapMeasurements HeapRoomMeasure() {
    return Measure(Ledger);
}

HeapMeasurements ArenaMeasure() {
    return Measure(Arena);
}
