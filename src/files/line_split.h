// files/line_split.h: the lines of a stretch of a text's bytes, found in parts
// that may run side by side on several processors (the reader's wide steps).
//
// The lines are cut as the reader cuts them block by block: from the start of
// a line, the first line end at most MaxLoadedLine positions on ends it (in a
// DOS text the CR of a CR LF, in a Unix text an LF); without one the next
// MaxLoadedLine bytes are a piece of it. Where a line starts depends only on
// the bytes since the line before, so a part that begins right after a line
// end cuts its lines exactly as a read from the text's start would.
#pragma once
#include <bit>
#include <cstdint>

#include "text/text_store.h"

// A run of found lines that go to one block of the arena, and where the block
// goes (set by the reader between finding and writing).
struct FoundBlock {
    uint32_t First;      // its first line, an index into the part's Lines
    uint32_t Count;      // its lines
    uint32_t Packed;     // their PackedBytes added up
    uint32_t Ledger;     // their bytes in the ledger (LedgerBytesFor) added up
    uint32_t At;         // the block's arena offset
    uint32_t LedgerRec;  // where the ledger holds its first record
    LinePtr FirstPrev;   // the record before its first one
    LinePtr Next;        // the record after its last one
};

// What the position count and the text's line count need of some found lines.
struct FoundCounts {
    int64_t Chars = 0;    // their characters as the position count takes them
    int32_t Ends = 0;     // those that end a line (have no ContinuesBit)
    int32_t Follows = 0;  // those after the first that follow no piece going on
};
// The counts of lines[0..count), found in bytes.
FoundCounts CountFound(const uint8_t* bytes, const ReadLine* lines, uint32_t count);

// One part of a stretch of bytes: bytes From .. To - 1, From the start of a
// line. Its lines (Lines and Blocks have room for To - From + 1 entries, Bits
// for (To - From) / 64 + 3 words) and what the counts need of them.
struct SplitPart {
    uint32_t From, To;
    bool Last;  // To is where the bytes end: a line they do not decide yet is left
    ReadLine* Lines;
    FoundBlock* Blocks;
    uint64_t* Bits;  // room for the line ends found, a bit per position
    // Found:
    uint32_t LineCount, BlockCount;
    uint32_t Stop;       // the first byte no found line holds: To, or an undecided line's start
    FoundCounts Counts;  // of its lines
    bool High;           // a byte from 0x80 up may lie in the part
};

// The stretch bytes[0..end) cut into at most parts parts (at most
// MaxParallelParts), each from right after a line end, the last to end, into
// out: each part's Lines, Blocks and Bits taken from lines and blocks (room
// for end + parts + 1 entries each) and bits (end / 64 + 3 * parts + 3
// words). Returns how many parts there are (fewer where line ends are far
// apart).
int CutIntoParts(const uint8_t* bytes, uint32_t end, bool unixText, int parts, ReadLine* lines,
                 FoundBlock* blocks, uint64_t* bits, SplitPart* out);

// The lines of part in bytes[part.From .. part.To - 1]; bytes are read up to
// 66 past part.To. Touches nothing but part and the memory it points to.
void SplitLines(const uint8_t* bytes, bool unixText, SplitPart& part);

// The line ends among positions 0 .. limit - 1 of p, one pass, 16 positions
// at a time (in a DOS text the CR of each CR LF whose LF lies among them, in
// a Unix text each LF): bit r % 64 of bits[r / 64], with the two words after
// the last one 0, so that a look at the 128 positions from any of them reads
// no stale bits. Reads p up to 65 bytes past limit. True when a byte from
// 0x80 up may lie among them (or among those read past).
bool MarkLineEndBits(const uint8_t* p, uint32_t limit, bool unixText, uint64_t* bits);

// The first line end in i .. last (last < the limit the bits were marked
// for); -1 if none. The 128 positions from i are looked at without a loop,
// as most lines are shorter, with a choice between their two halves that
// needs no branch.
inline int NextLineEndBit(const uint64_t* bits, uint32_t i, uint32_t last) {
    const uint32_t w = i / 64, s = i % 64;
    {
        uint64_t a = bits[w], b = bits[w + 1], c = bits[w + 2];
        uint64_t near = s ? a >> s | b << (64 - s) : a;     // the 64 positions from i
        uint64_t far = s ? b >> s | c << (64 - s) : b;      // and the 64 after them
        uint64_t none = uint64_t(0) - uint64_t(near == 0);  // all ones when near is empty
        uint64_t first = near | (far & none);
        if (first) {
            uint32_t j = i + uint32_t(none & 64) + uint32_t(__builtin_ctzll(first));
            return j <= last ? int(j) : -1;
        }
    }
    const uint32_t lastWord = last / 64;
    uint32_t v = w + 2;
    while (v <= lastWord && !bits[v]) v++;
    if (v > lastWord) return -1;
    uint32_t j = v * 64 + uint32_t(std::countr_zero(bits[v]));
    return j <= last ? int(j) : -1;
}

// The most packed bytes a block of found lines is given (unless one line is more).
constexpr uint32_t FoundBlockPacked = 4608;
