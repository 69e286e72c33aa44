// platform/heap.cpp: the run time's heap over one reserved arena.
//
// Offsets run from 0 (nil) to HeapEnd. The first 16 bytes are never handed out.
// Everything from HeapPtr up is the contiguous free area; below it, freed blocks
// are kept outside the arena in two indexes: by offset (to coalesce with the
// neighbours) and by size (best fit). No freed block ever touches HeapPtr and no
// two freed blocks touch each other: a freed block reaching HeapPtr lowers it.
#include "platform/heap.h"

#include <sys/mman.h>

#include <map>
#include <set>
#include <utility>

uint8_t* HeapBase;

static size_t ArenaBytes;  // what is mapped at HeapBase
static uint32_t HeapPtr, HeapEnd;
static std::map<uint32_t, uint32_t> FreeByOffset;           // offset -> size
static std::set<std::pair<uint32_t, uint32_t>> FreeBySize;  // (size, offset)
static uint64_t FreeBytes;                                  // sum of the freed blocks

constexpr uint32_t HeapFirstOffset = 16;

static uint32_t RoundSize(uint32_t size) {
    if (size == 0) size = HeapGranularity;
    return (size + HeapGranularity - 1) & ~(HeapGranularity - 1);
}

static void AddFree(uint32_t off, uint32_t size) {
    FreeByOffset.emplace(off, size);
    FreeBySize.emplace(size, off);
    FreeBytes += size;
}

static void RemoveFree(std::map<uint32_t, uint32_t>::iterator it) {
    FreeBySize.erase({it->second, it->first});
    FreeBytes -= it->second;
    FreeByOffset.erase(it);
}

// Give the freed block at it the new size (larger than before).
static void Resize(std::map<uint32_t, uint32_t>::iterator it, uint32_t size) {
    auto bySize = FreeBySize.extract({it->second, it->first});
    bySize.value() = {size, it->first};
    FreeBySize.insert(std::move(bySize));
    FreeBytes += size - it->second;
    it->second = size;
}

bool HeapInit(uint32_t arenaBytes) {
    if (HeapBase) munmap(HeapBase, ArenaBytes);
    HeapBase = nullptr;
    ArenaBytes = 0;
    HeapPtr = HeapEnd = 0;
    FreeByOffset.clear();
    FreeBySize.clear();
    FreeBytes = 0;

    uint32_t end = arenaBytes & ~(HeapGranularity - 1);
    if (end < HeapFirstOffset) end = HeapFirstOffset;
    void* p = mmap(nullptr, end, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    HeapBase = static_cast<uint8_t*>(p);
    ArenaBytes = end;
    HeapPtr = HeapFirstOffset;
    HeapEnd = end;
    return true;
}

uint32_t HeapAlloc(uint32_t size) {
    if (!HeapBase || size > HeapEnd) return 0;
    size = RoundSize(size);
    auto fit = FreeBySize.lower_bound({size, 0});
    if (fit != FreeBySize.end()) {
        uint32_t off = fit->second, have = fit->first;
        auto at = FreeByOffset.find(off);
        if (have == size) {
            FreeBySize.erase(fit);
            FreeByOffset.erase(at);
        } else {
            // The rest stays free where it lies: move both index nodes instead
            // of making new ones.
            auto bySize = FreeBySize.extract(fit);
            bySize.value() = {have - size, off + size};
            FreeBySize.insert(std::move(bySize));
            auto hint = std::next(at);
            auto byOffset = FreeByOffset.extract(at);
            byOffset.key() = off + size;
            byOffset.mapped() = have - size;
            FreeByOffset.insert(hint, std::move(byOffset));
        }
        FreeBytes -= size;
        return off;
    }
    if (HeapEnd - HeapPtr < size) return 0;
    uint32_t off = HeapPtr;
    HeapPtr += size;
    return off;
}

// A block that is not wholly allocated (outside the used area, misaligned, or
// overlapping a freed block) is ignored, so a wrong free cannot corrupt the
// bookkeeping.
void HeapFree(uint32_t offset, uint32_t size) {
    if (!HeapBase || offset == 0 || size > HeapPtr) return;
    size = RoundSize(size);
    if (offset < HeapFirstOffset || offset % HeapGranularity != 0 || offset > HeapPtr ||
        size > HeapPtr - offset)
        return;
    auto next = FreeByOffset.lower_bound(offset);
    if (next != FreeByOffset.end() && next->first < offset + size) return;
    auto prev = next == FreeByOffset.begin() ? FreeByOffset.end() : std::prev(next);
    if (prev != FreeByOffset.end() && prev->first + prev->second > offset) return;

    bool joinPrev = prev != FreeByOffset.end() && prev->first + prev->second == offset;
    bool joinNext = next != FreeByOffset.end() && next->first == offset + size;
    uint32_t start = joinPrev ? prev->first : offset;
    uint32_t end = joinNext ? next->first + next->second : offset + size;
    if (end == HeapPtr) {
        // Touching the contiguous area: everything from start up becomes part of it.
        if (joinPrev) RemoveFree(prev);
        if (joinNext) RemoveFree(next);
        HeapPtr = start;
        return;
    }
    if (joinPrev) {
        // Grow the block below in place; its offset key stays.
        if (joinNext) RemoveFree(next);
        Resize(prev, end - start);
    } else if (joinNext) {
        // The block above now starts lower: re-key its nodes.
        auto bySize = FreeBySize.extract({next->second, next->first});
        bySize.value() = {end - start, start};
        FreeBySize.insert(std::move(bySize));
        auto hint = std::next(next);
        auto byOffset = FreeByOffset.extract(next);
        byOffset.key() = start;
        byOffset.mapped() = end - start;
        FreeByOffset.insert(hint, std::move(byOffset));
        FreeBytes += size;
    } else {
        AddFree(start, end - start);
    }
}

HeapMeasurements HeapRoomMeasure() {
    HeapMeasurements m;
    m.HeapPtr = HeapPtr;
    m.HeapEnd = HeapEnd;
    m.FreeListBottom = HeapEnd;
    m.LargestFree = FreeBySize.empty() ? 0 : FreeBySize.rbegin()->first;
    m.TotalFree = uint64_t(HeapEnd - HeapPtr) + FreeBytes;
    return m;
}
