// platform/heap.h: the run time's heap, one arena addressed by 32-bit offsets,
// and its ledger.
//
// The arena is reserved once (lazily committed virtual memory). Offset 0 is nil;
// the first 16 bytes are never handed out. Blocks carry no header: the caller
// passes the size to HeapFree, as it did to HeapAlloc. Sizes are rounded up to
// the granularity of 8 bytes. Freed blocks are coalesced with their neighbours;
// a freed block that touches the highest allocation lowers it instead.
//
// The ledger is the arena's twin without memory: the same allocator over the
// same offsets (best fit among the freed blocks, coalescing, the top, the
// first 16 bytes and the granularity of 8), keeping only the bookkeeping.
// Given the same calls with the same sizes, LedgerAlloc returns the offsets
// HeapAlloc would and the two measure alike. The viewer lays its lines out in
// the arena as tightly as it likes and tells the ledger each line as it
// describes it (a 16-byte record and its buffer), so the room test, the
// free-memory figure and the point where memory runs out count lines by that
// description, whatever the arena holds. A ledger offset is only a receipt
// to free with: no memory lies behind it.
//
// Reading past a block: the arena's mapping goes HeapReadPast bytes beyond
// HeapEnd, readable from HeapInit on and never handed out, so any block may be
// read up to HeapReadPast bytes past its end without leaving the mapping. What
// those bytes hold (a neighbour, freed memory, zeros) means nothing: a scan
// that reads them masks them off.
#pragma once
#include <cstdint>

constexpr uint32_t HeapGranularity = 8;
constexpr uint32_t HeapReadPast = 256;
static_assert(PELIX_HEAP_MB > 0 && PELIX_HEAP_MB < 4096, "arena offsets are 32-bit");
constexpr uint32_t DefaultHeapBytes = uint32_t(PELIX_HEAP_MB) * 1024u * 1024u;
constexpr uint32_t MinHeapBytes = 16u * 1024u * 1024u;  // the least arena a memory limit may leave

// The four measurements the viewer's room test needs, plus the total free.
struct HeapMeasurements {
    uint32_t HeapPtr;  // start of the contiguous free area (just above the highest allocation)
    uint32_t HeapEnd;  // top of the arena
    uint32_t FreeListBottom;  // bottom of the freed-block bookkeeping; HeapEnd when kept apart
    uint32_t LargestFree;     // size of the largest freed block below HeapPtr, 0 if none
    uint64_t TotalFree;       // the contiguous area plus every freed block
};

// Reserve (or re-reserve) an arena of the given size and make it and the
// ledger (of the same size) empty. Every earlier offset of either becomes
// invalid. Returns false if the host refused.
bool HeapInit(uint32_t arenaBytes);
// HeapInit with the largest size the host allows: wanted, else halved as
// often as needed (a memory limit, ulimit -v) but not below least, leaving
// the host room for the program's other memory. The size reserved, or 0 when
// not even least could be.
uint32_t HeapInitWithin(uint32_t wanted, uint32_t least);
// The arena's size when HeapInitWithin had to take less than it wanted, else
// 0 (also after a plain HeapInit).
uint32_t HeapCutByLimit();
// A block of at least size bytes, or 0 when the arena has no room for it.
uint32_t HeapAlloc(uint32_t size);
// Give back a block obtained from HeapAlloc with the same size.
void HeapFree(uint32_t offset, uint32_t size);
// The ledger's block of at least size bytes: the offset the arena would give
// for the same sequence of calls, or 0 when the ledger has no room for it.
uint32_t LedgerAlloc(uint32_t size);
// Give back a block obtained from LedgerAlloc with the same size; a block
// not wholly allocated is ignored, as by HeapFree.
void LedgerFree(uint32_t offset, uint32_t size);
// What the room test reads: the ledger's measurements.
HeapMeasurements HeapRoomMeasure();
// The arena's own measurements, whatever the ledger says.
HeapMeasurements ArenaMeasure();
// For the platform: a file of `bytes` is about to be read into the arena
// from the top (0: none is), and, as it is read, how many of its bytes the
// viewer has still to be given. The helpers fault in ahead about as much as
// its remaining lines will take. Only a hint: nothing is reserved, and the
// room tests do not change.
void HeapExpect(uint64_t bytes);
void HeapExpectLeft(uint64_t bytes);

extern uint8_t* HeapBase;  // address of offset 0; valid after HeapInit

// A far pointer: a 32-bit arena offset that reads like a pointer. Nil is 0.
template <class T>
struct FarPtr {
    uint32_t Off = 0;

    T* operator->() const { return reinterpret_cast<T*>(HeapBase + Off); }
    T& operator*() const { return *reinterpret_cast<T*>(HeapBase + Off); }
    T& operator[](int i) const { return reinterpret_cast<T*>(HeapBase + Off)[i]; }
    T* Raw() const { return Off ? reinterpret_cast<T*>(HeapBase + Off) : nullptr; }
    explicit operator bool() const { return Off != 0; }
    bool operator==(const FarPtr&) const = default;
};

template <class T>
inline FarPtr<T> FarAt(uint32_t off) {
    FarPtr<T> p;
    p.Off = off;
    return p;
}
