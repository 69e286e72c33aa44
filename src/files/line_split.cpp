// files/line_split.cpp: finding the lines of a part of the bytes read.
//
// As in the block-by-block read, the line ends of the whole part are found
// first, a bit per position, 16 positions at a time, and the lines are then
// cut by walking the bits.
#include "files/line_split.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/files.h"
#include "platform/control_chars.h"

bool MarkLineEndBits(const uint8_t* p, uint32_t limit, bool unixText, uint64_t* bits) {
    const uint32_t words = limit / 64 + 1;
    uint8_t high = 0;
#if defined(__SSE2__)
    __m128i highs = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8(char(CR)), lf = _mm_set1_epi8(char(LF));
#endif
    for (uint32_t w = 0; w < words; w++) {
        const uint8_t* q = p + size_t(w) * 64;
        uint64_t m = 0;
#if defined(__SSE2__)
        for (int k = 0; k < 4; k++) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
            highs = _mm_or_si128(highs, here);
            __m128i hit;
            if (unixText) {
                hit = _mm_cmpeq_epi8(here, lf);
            } else {
                __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k + 1));
                hit = _mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf));
            }
            m |= uint64_t(uint32_t(_mm_movemask_epi8(hit))) << (16 * k);
        }
#else
        for (int k = 0; k < 64; k++) {
            high |= q[k];
            bool end = unixText ? q[k] == LF : q[k] == CR && q[k + 1] == LF;
            if (end) m |= uint64_t(1) << k;
        }
#endif
        bits[w] = m;
    }
    const uint32_t last = limit % 64;  // positions of the last word that count
    bits[words - 1] &= last ? (uint64_t(1) << last) - 1 : 0;
    bits[words] = bits[words + 1] = 0;
#if defined(__SSE2__)
    if (_mm_movemask_epi8(highs)) return true;
#endif
    return high >= 0x80;
}

// The characters of a found line as the position count takes them.
static int64_t FoundChars(const uint8_t* bytes, const ReadLine& line) {
    if (line.Flags & KeptLengthBit) return line.Flags & LengthMask;
    int len = line.Len;
    const uint8_t* t = bytes + line.Start;
    while (len > 0 && t[len - 1] == BlankChar) len--;
    return len;
}

FoundCounts CountFound(const uint8_t* bytes, const ReadLine* lines, uint32_t count) {
    FoundCounts c;
    for (uint32_t x = 0; x < count; x++) {
        c.Chars += FoundChars(bytes, lines[x]);
        c.Ends += !(lines[x].Flags & ContinuesBit);
        if (x > 0) c.Follows += !(lines[x - 1].Flags & ContinuesBit);
    }
    return c;
}

// The position right after the first line end at or after from, before end; 0 if none.
static uint32_t AfterLineEnd(const uint8_t* bytes, uint32_t from, uint32_t end, bool unixText) {
    for (uint32_t at = from < 1 ? 1 : from; at < end;) {
        const void* lf = std::memchr(bytes + at, LF, end - at);
        if (!lf) return 0;
        uint32_t j = uint32_t(static_cast<const uint8_t*>(lf) - bytes);
        if (unixText || bytes[j - 1] == CR) return j + 1 < end ? j + 1 : 0;
        at = j + 1;
    }
    return 0;
}

int CutIntoParts(const uint8_t* bytes, uint32_t end, bool unixText, int parts, ReadLine* lines,
                 FoundBlock* blocks, uint64_t* bits, SplitPart* out) {
    int count = 0;
    uint32_t from = 0;
    for (int k = 1; k <= parts; k++) {
        uint32_t to = end;
        if (k < parts) {
            uint32_t nominal = uint32_t(uint64_t(end) * uint32_t(k) / uint32_t(parts));
            to = AfterLineEnd(bytes, nominal > from ? nominal : from, end, unixText);
            if (to <= from) continue;
        }
        SplitPart& p = out[count];
        p = {};
        p.From = from;
        p.To = to;
        p.Last = k == parts;
        p.Lines = lines + from + uint32_t(count);
        p.Blocks = blocks + from + uint32_t(count);
        p.Bits = bits + from / 64 + 3 * uint32_t(count);
        count++;
        from = to;
    }
    return count;
}

void SplitLines(const uint8_t* bytes, bool unixText, SplitPart& part) {
    const uint8_t* p = bytes + part.From;
    const uint32_t n = part.To - part.From;
    // A CR LF ends a line only with its LF inside the part.
    const uint32_t limit = unixText ? n : (n > 0 ? n - 1 : 0);
    part.High = MarkLineEndBits(p, limit, unixText, part.Bits);
    const uint32_t step = unixText ? 1 : 2;
    uint32_t lines = 0, blocks = 0, packed = 0, ledger = 0, blockFirst = 0;
    uint32_t i = 0;
    while (i < n) {
        uint32_t last = i + MaxLoadedLine;  // the furthest end of this line
        int j = i < limit ? NextLineEndBit(part.Bits, i, last < limit ? last : limit - 1) : -1;
        if (j < 0 && last >= limit) break;  // what ends this line is not read yet
        ReadLine& l = part.Lines[lines];
        uint16_t flags = 0;
        uint32_t len, next;
        if (j >= 0) {
            len = uint32_t(j) - i;
            next = uint32_t(j) + step;
            if (unixText) flags = uint16_t(KeptLengthBit | len);
        } else {
            len = MaxLoadedLine;
            next = i + len;
            if (unixText) flags = uint16_t(KeptLengthBit | ContinuesBit | len);
        }
        l = {part.From + i, uint16_t(len), flags};
        const uint32_t bytesHere = PackedBytes(int(len) + 1);
        if (lines > blockFirst && packed + bytesHere > FoundBlockPacked) {
            part.Blocks[blocks++] = {blockFirst, lines - blockFirst, packed, ledger, 0, 0, {}, {}};
            blockFirst = lines;
            packed = ledger = 0;
        }
        packed += bytesHere;
        ledger += LedgerBytesFor(int(len) + 1);
        lines++;
        i = next;
    }
    if (lines > blockFirst)
        part.Blocks[blocks++] = {blockFirst, lines - blockFirst, packed, ledger, 0, 0, {}, {}};
    part.LineCount = lines;
    part.BlockCount = blocks;
    part.Stop = part.From + (i < n ? i : n);
    part.Counts = CountFound(bytes, part.Lines, lines);
}
