// search/find.cpp: the find and find-next commands and the line scanner under them.
//
// A search looks at one line at a time. The line's characters are copied into
// IoBuffer[1..L], followed by CR LF when another line follows (blanks on the
// last line), so a pattern may end in CR LF to match only at a line end, and
// the whole-word test sees the line end as a separator. An occurrence never
// spans two lines. The pieces of a Unix text's long line are one line: a
// piece that goes on has the first bytes of the next pieces copied after it
// (enough for the pattern and the byte after it), and only occurrences that
// start in the piece count there, so one that crosses into the next piece is
// found once; the byte before a later piece is the previous piece's last, for
// the whole-word test. With IgnoreCase the copy and the pattern are upcased;
// the text itself is never touched.
//
// Most lines hold no occurrence at all, and for a pattern that does not end in
// a blank, CR or LF that can be told from the line's buffer as it lies: an
// occurrence in the search buffer then ends inside the line's text, so it is
// an occurrence in the buffer too. Such lines are passed over without their
// length, copy or fold; the others are searched as described. On a machine
// with AVX2, lines that lie one after another in the arena (as the reader
// stores them) are told so many at a time, in either direction, from one look
// through their bytes as they lie.
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELIX_RUN_SCAN 1
#endif

#include "base/io_buffer.h"
#include "display/display.h"
#include "input/input.h"
#include "navigation/navigation.h"
#include "platform/console.h"
#include "platform/control_chars.h"
#include "platform/runtime.h"
#include "search/search.h"
#include "text/reading.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace {

constexpr int OptionsWidth = 10;
constexpr int OptionsMaxLen = 6;

// Lines between two looks at the keyboard. On the terminal every poll reads
// the clock (about 30 ns), as much as scanning a typical line; sixteen lines,
// at most 16 KB, still answer the abort key within microseconds.
constexpr int LinesPerPoll = 16;

bool IsWordDelimiter(uint8_t c) {
    return std::memchr(WordDelimiters, c, sizeof WordDelimiters) != nullptr;
}

// The flags from SearchOptions, every one false first; letters in either case,
// anything else ignored.
void ParseOptions() {
    IgnoreCase = false;
    Backward = false;
    WholeWords = false;
    FromEnds = false;
    LimitToBlock = false;
    for (int i = 1; i <= SearchOptions.Length(); i++) {
        uint8_t c = SearchOptions[i];
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
        switch (c) {
            case 'U':
                IgnoreCase = true;
                break;
            case 'B':
                Backward = true;
                break;
            case 'W':
                WholeWords = true;
                break;
            case 'G':
                FromEnds = true;
                break;
            case 'L':
                LimitToBlock = true;
                break;
            default:
                break;
        }
    }
}

// The search buffer for a record of len characters: IoBuffer[1..len], then,
// while the record's line goes on, up to want bytes of the records after it,
// then the line end if it is reached (CR LF, or blanks at the end of the
// text). Its length: len + 2 for a record that ends its line.
int FillSearchBuffer(LinePtr line, int len, int want) {
    if (len > 0) std::memcpy(&IoBuffer[1], LineBytes(line) + 1, size_t(len));
    int n = len;
    LinePtr l = line;
    while (Continues(l) && NextOf(l)) {
        if (n - len >= want) return n;
        l = NextOf(l);
        const int k = TextLength(l);
        const int take = k < want - (n - len) ? k : want - (n - len);
        if (take > 0) std::memcpy(&IoBuffer[n + 1], LineBytes(l) + 1, size_t(take));
        n += take;
        if (take < k) return n;
    }
    if (NextOf(l)) {
        IoBuffer[n + 1] = CR;
        IoBuffer[n + 2] = LF;
    } else {
        IoBuffer[n + 1] = BlankChar;
        IoBuffer[n + 2] = BlankChar;
    }
    return n + 2;
}

// IoBuffer[0]: the byte before the record in its line (the last of the piece
// before), or a blank when the record starts its line.
void FillByteBefore(LinePtr line) {
    IoBuffer[0] = BlankChar;
    for (LinePtr l = line; !StartsLine(l);) {
        l = PrevOf(l);
        const int k = TextLength(l);
        if (k > 0) {
            IoBuffer[0] = LineBytes(l)[k];
            return;
        }
    }
}

// The length of a record (TextLength) from its flags, capacity and buffer t
// (t[1..cap] are its columns), with no branch for the records the reader
// stores, as the lengths of neighbouring lines vary at random: they keep
// their length (a Unix text) or hold few blanks past their last character (a
// DOS text: the one position the buffer has over, and the line's own trailing
// blanks). The eight bytes that end with the last column are read as one
// word; the blanks at its top are the columns past the last character, and
// when they reach down to column 1 or below it, the length is 0 whatever lies
// before the buffer. The word may start seven bytes before the first column:
// the arena's first 16 bytes are never handed out, so it stays in the
// mapping. Negative when the eight are blanks and more columns lie before
// them (LineLength tells).
__attribute__((always_inline)) inline int TailLength(uint16_t flags, int cap, const uint8_t* t) {
    constexpr uint64_t Blanks = 0x2020202020202020ull;
    uint64_t x;
    std::memcpy(&x, t + cap - 7, 8);  // t[cap - 7 .. cap]
    const uint64_t other = x ^ Blanks;
    const int blanks = std::countl_zero(other) / 8;  // 0..8
    int len = cap - blanks;
    if (len < 0) len = 0;
    len |= -int((other == 0) & (cap > 8));  // -1: eight blanks, and more columns
    return flags & KeptLengthBit ? flags & LengthMask : len;
}

// TextLength, without a call for most records.
inline int RecordLength(LinePtr line) {
    const int k = TailLength(line->Flags, CapacityOf(line), LineBytes(line));
    return k >= 0 ? k : LineLength(line);
}

inline uint8_t Upcased(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : c;
}

// p (upcased with IgnoreCase) at t[k..], t's bytes upcased as well.
inline bool MatchesAt(const uint8_t* t, int k, const PStr<80>& p, bool fold) {
    const int m = p.Length();
    if (!fold) return std::memcmp(t + k, p.Ch, size_t(m)) == 0;
    for (int i = 0; i < m; i++)
        if (Upcased(t[k + i]) != p.Ch[i]) return false;
    return true;
}

// Two neighbouring bytes of the pattern that a line is looked through for,
// each in either case with IgnoreCase: the pair least likely in ordinary text,
// so that few places need the whole pattern compared.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Starts a line may have for LineMayMatch to look at all of them in one go,
// and the bytes that look reads from the start of the buffer at most: they
// may run past the buffer's end, as far as the heap lets any block be read.
constexpr int WindowStarts = 128;
constexpr uint32_t WindowBytes = 1 + 80 + WindowStarts + 16 + 1;
static_assert(WindowBytes <= HeapReadPast, "the heap maps fewer bytes past a block's end");
struct PairProbe {
    int At;                      // the pair is p[At + 1], p[At + 2]
    uint8_t A1, B1;              // the first byte, both cases
    uint8_t A2, B2;              // the second byte, both cases
    Bytes16 VA1, VB1, VA2, VB2;  // each of them sixteen times
};

// How common c is in ordinary text: blank and e most, rare letters and
// other bytes least.
int Commonness(uint8_t c) {
    static const char Order[] = " etaoinshrdlcumwfgypbvkjxqz";
    if (c >= 'A' && c <= 'Z') c = uint8_t(c + 0x20);
    const char* k = static_cast<const char*>(std::memchr(Order, c, sizeof Order - 1));
    return k ? int(sizeof Order - 1 - (k - Order)) : 0;
}

PairProbe ChooseProbe(const PStr<80>& p) {
    const int m = p.Length();
    PairProbe r{};
    int best = 1 << 30;
    for (int k = 0; k + 1 < m; k++) {
        int score = Commonness(p.Ch[k]) + Commonness(p.Ch[k + 1]);
        if (score < best) {
            best = score;
            r.At = k;
        }
    }
    auto other = [](uint8_t c) {
        return IgnoreCase && c >= 'A' && c <= 'Z' ? uint8_t(c + 0x20) : c;
    };
    r.A1 = p.Ch[r.At];
    r.B1 = other(r.A1);
    r.A2 = m > 1 ? p.Ch[r.At + 1] : r.A1;
    r.B2 = other(r.A2);
    for (int i = 0; i < 16; i++) {
        r.VA1[i] = r.A1;
        r.VB1[i] = r.B1;
        r.VA2[i] = r.A2;
        r.VB2[i] = r.B2;
    }
    return r;
}

// Could line hold an occurrence of p in any column? False only when none lies
// anywhere in its buffer: the probe's pair is looked for sixteen places a
// step, and the whole pattern compared where it stands. Only for a pattern of
// at least two bytes whose last byte is neither blank, CR nor LF (see the top
// of the file).
// Fold: the pattern is upcased (IgnoreCase) and each byte of the pair is
// looked for in both cases; without it the two cases are one byte, and half
// the comparisons go.
// Inlined into each loop that calls it: it runs for nearly every line.
template <bool Fold>
__attribute__((always_inline)) inline bool LineMayMatch(LinePtr line, const PStr<80>& p,
                                                        const PairProbe& q) {
    const int m = p.Length();
    const int cap = CapacityOf(line);
    const uint8_t* t = LineBytes(line);  // t[1..cap] are the columns
    const int last = cap - m + 1;        // the rightmost start
#if defined(__SSE2__)
    // The starts 1 .. WindowStarts of most lines in one go, with no loop whose
    // end changes from line to line: the bytes looked at may run past the
    // buffer into what the heap maps after it (HeapReadPast; whatever lies
    // there is masked off).
    if (last <= WindowStarts) {
        const uint8_t* b = t + 1 + q.At;
        const __m128i a1 = __m128i(q.VA1), b1 = __m128i(q.VB1);
        const __m128i a2 = __m128i(q.VA2), b2 = __m128i(q.VB2);
        auto hits = [&](int j) __attribute__((always_inline)) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * j));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * j + 1));
            __m128i h;
            if constexpr (Fold)
                h = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a1), _mm_cmpeq_epi8(x, b1)),
                                  _mm_or_si128(_mm_cmpeq_epi8(y, a2), _mm_cmpeq_epi8(y, b2)));
            else
                h = _mm_and_si128(_mm_cmpeq_epi8(x, a1), _mm_cmpeq_epi8(y, a2));
            return uint64_t(uint32_t(_mm_movemask_epi8(h)));
        };
        uint64_t lo = hits(0) | hits(1) << 16 | hits(2) << 32 | hits(3) << 48;
        uint64_t hi = hits(4) | hits(5) << 16 | hits(6) << 32 | hits(7) << 48;
        // Bit s - 1 stands for the start s; only starts up to last count.
        // Branch-free: the lengths of neighbouring lines vary at random.
        const int keep = last < 0 ? 0 : last;  // 0 .. 128
        const unsigned lo64 = unsigned(keep < 64 ? keep : 64), hi64 = unsigned(keep - int(lo64));
        uint64_t keepLo = ~(~uint64_t(0) << (lo64 & 63)) | -uint64_t(lo64 >> 6);
        uint64_t keepHi = ~(~uint64_t(0) << (hi64 & 63)) | -uint64_t(hi64 >> 6);
        lo &= keepLo;
        hi &= keepHi;
        if ((lo | hi) == 0) return false;
        for (int half = 0; half < 2; half++) {
            uint64_t bits = half ? hi : lo;
            while (bits) {
                int s = half * 64 + std::countr_zero(bits) + 1;
                if (MatchesAt(t, s, p, Fold)) return true;
                bits &= bits - 1;
            }
        }
        return false;
    }
#endif
    auto pairAt = [&](int s) {
        uint8_t x = t[s + q.At], y = t[s + q.At + 1];
        return (x == q.A1 || x == q.B1) && (y == q.A2 || y == q.B2);
    };
    // Starts k..k + 15 at once; their pairs lie at k + At .. k + At + 16.
    auto block = [&](int k, int from) __attribute__((always_inline)) {
        Bytes16 x, y;
        std::memcpy(&x, t + k + q.At, 16);
        std::memcpy(&y, t + k + q.At + 1, 16);
        auto h = Fold ? ((x == q.VA1) | (x == q.VB1)) & ((y == q.VA2) | (y == q.VB2))
                      : (x == q.VA1) & (y == q.VA2);
        uint64_t lo, hi;
        std::memcpy(&lo, &h, 8);
        std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&h) + 8, 8);
        if ((lo | hi) == 0) return false;
        for (int s = from; s < k + 16 && s <= last; s++)
            if (pairAt(s) && MatchesAt(t, s, p, Fold)) return true;
        return false;
    };
    const int lastBlock = cap - q.At - 16;  // the last start whose block fits the buffer
    int k = 1;
    if (lastBlock >= 1) {
        for (; k <= last && k <= lastBlock; k += 16)
            if (block(k, k)) return true;
        // The rest in one block that ends with the buffer, overlapping the last.
        return k <= last && block(lastBlock, k);
    }
    for (; k <= last; k++)
        if (pairAt(k) && MatchesAt(t, k, p, Fold)) return true;
    return false;
}

#if defined(PELIX_RUN_SCAN)
// Lines read from a file lie in the arena one after another, packed records
// each with its buffer behind it (see text_store.h). A run of such lines that
// go on into no other piece is looked through as one stretch of memory for the probe's pair, 64
// places a step; the records are walked only to find the run's end and to tell which line a place
// belongs to. A pair in a record, in a buffer's bytes past its last column, or starting an
// occurrence that would cross into the next record belongs to no line's start and is passed over:
// the run's lines are passed exactly when LineMayMatch would pass each of them. A run holds at most
// RunLines records and about RunBytes bytes: the keyboard is polled after each (a microsecond or so
// of work).
constexpr int RunLines = 256;
constexpr uint32_t RunBytes = 4 * 1024;
// The scan reads up to 64 + 1 bytes past the last pair place, which lies inside
// the run's last buffer.
static_assert(64 + 1 <= HeapReadPast, "the heap maps fewer bytes past a block's end");

// AVX2 for the look, BMI for the count of each record's characters.
bool RunScanAvailable() {
    static const bool have = CpuHasAvx2();
    return have;
}

// The characters of k records of a DOS text (none keeps its length) from
// their buffers' offsets and capacities, as TailLength tells them (its word
// byte-swapped, so that the blanks past the last character are its low zero
// bytes: 64 zero bits when all eight are blanks); -1 when one's last eight
// bytes are all blanks (RecordLength tells those). A loop of its own, whose
// few registers hold the sums.
__attribute__((target("avx2,bmi"), noinline)) int64_t RunCharacters(const uint32_t* text,
                                                                    const int16_t* cap, int k) {
    constexpr uint64_t Blanks = 0x2020202020202020ull;
    int32_t sum = 0;    // at most RunLines of 999
    uint32_t seen = 0;  // the zero bits counted, or-ed together: 64 for eight blanks
    for (int i = 0; i < k; i++) {
        uint64_t x;
        std::memcpy(&x, HeapBase + text[i] + cap[i] - 7, 8);
        const uint32_t zeros = uint32_t(_tzcnt_u64(__builtin_bswap64(x ^ Blanks)));
        const int32_t len = cap[i] - int32_t(zeros / 8);
        sum += len < 0 ? 0 : len;
        seen |= zeros;
    }
    return seen & 64 ? -1 : sum;
}

// How many records from line on (Up: upwards, through Prev) hold no
// occurrence of p, as LineMayMatch tells, taken as one run of lines that lie
// one after another in the arena and neither go on nor are stop or stop2; 0
// when line itself cannot start one. At most RunLines of them; after is set
// to the record that follows them in the search's direction, bytes to their
// characters (TextLength added up).
template <bool Fold, bool Up>
__attribute__((target("avx2"))) int32_t EmptyRunLength(LinePtr line, LinePtr stop, LinePtr stop2,
                                                       const PStr<80>& p, const PairProbe& q,
                                                       LinePtr& after, int64_t& bytes) {
    // In arena order from first; upwards the walk fills them from the end.
    uint32_t recs[RunLines];       // the run's records
    uint32_t texts[RunLines];      // each one's buffer
    int64_t lastStarts[RunLines];  // and the arena offset of its rightmost start
    int16_t caps[RunLines];        // and its capacity
    const int m = p.Length();
    int n = 0;
    const uint32_t first = line ? LineBytesOff(line) : 0;  // the first record's buffer
    uint32_t near = 0;  // the buffer of the next record (upwards: the one walked last)
    uint16_t kept = 0;  // KeptLengthBit: some record keeps its length
    LinePtr l = line;
    if constexpr (!Up) {
        // Packed records (as every line read lies), forwards: each tells all
        // from its header, and the next lies Shape bytes on, or after the
        // block's end in the block right behind. A record of another kind
        // ends the run (or, first, goes to the walk below).
        uint32_t off = l.Off;
        while (off && n < RunLines && off != stop.Off && off != stop2.Off) {
            const LineRec* r = reinterpret_cast<const LineRec*>(HeapBase + off);
            const uint16_t flags = r->Flags, shape = r->Shape;
            if ((flags & ContinuesBit) || (shape & (LooseBit | ApartBit))) break;
            const uint32_t t = off + PackedHead;
            if (t - first > RunBytes) break;
            __builtin_prefetch(HeapBase + t + 8192);
            const int16_t c = PackedCapacity(FarAt<LineRec>(off));
            recs[n] = off;
            texts[n] = t;
            lastStarts[n] = int64_t(t) + c - m + 1;
            caps[n] = c;
            kept |= flags;
            n++;
            if (!(shape & LastBit)) {
                off += shape;  // the size alone
                continue;
            }
            const uint32_t end = off + (shape & ShapeBytes);
            off = LinkAt(end).Off;
            if (off != end + LineBlockTail + uint32_t(sizeof(LineBlock))) break;
        }
        l = n > 0 ? FarAt<LineRec>(off) : line;
    }
    // The other records, and upwards every record.
    while ((Up || n == 0) && l && n < RunLines && l != stop && l != stop2) {
        // A packed record (as every line read lies) tells all from its
        // header, and the next one lies right after it; the accessors are
        // for the others.
        const uint16_t flags = l->Flags, shape = l->Shape;
        if (flags & ContinuesBit) break;
        const bool packed = !(shape & (LooseBit | ApartBit));
        const uint32_t t = packed ? l.Off + PackedHead : LineBytesOff(l);
        // The walk waits for each record before the next: the bytes ahead are
        // asked for early, so that it finds them at hand.
        __builtin_prefetch(HeapBase + (Up ? (t > 8192 ? t - 8192 : 0) : t + 8192));
        const int16_t c = packed ? PackedCapacity(l) : CapacityOf(l);
        // The next packed buffer: after the block's last record, the first
        // of a block right behind it.
        const uint32_t end = t + (packed ? shape & ShapeBytes : PackedBytes(c)) +
                             (shape & LastBit ? LineBlockTail + uint32_t(sizeof(LineBlock)) : 0);
        if constexpr (Up) {
            if (n > 0 && (end != near || first - t > RunBytes)) break;
            near = t;
        } else {
            if (n > 0 && (t != near || t - first > RunBytes)) break;
            near = end;
        }
        const int i = Up ? RunLines - 1 - n : n;
        recs[i] = l.Off;
        texts[i] = t;
        lastStarts[i] = int64_t(t) + c - m + 1;
        caps[i] = c;
        kept |= flags;
        n++;
        if constexpr (Up) {
            const uint32_t back = PackedBack(l) & ~uint32_t(OddBit);
            l = packed && back ? FarAt<LineRec>(l.Off - back) : PrevOf(l);
        } else {
            // Without LastBit a packed record's Shape is its size alone.
            l = packed && !(shape & LastBit) ? FarAt<LineRec>(l.Off + shape) : NextOf(l);
        }
    }
    after = l;
    const int o = Up ? RunLines - n : 0;
    const uint32_t* rec = recs + o;
    const uint32_t* text = texts + o;
    const int64_t* lastStart = lastStarts + o;
    // The characters of k records from record i, for the status line's byte
    // at the line found; told once the look has brought their bytes to hand (a
    // buffer ends beside the next record, where the walk reads only that).
    auto characters = [&](int i, int k) {
        int64_t sum = kept & KeptLengthBit ? -1 : RunCharacters(text + i, caps + o + i, k);
        if (sum < 0) {  // a Unix text's records, or a word of blanks
            sum = 0;
            for (int r = i; r < i + k; r++) sum += RecordLength(FarAt<LineRec>(rec[r]));
        }
        return sum;
    };
    // The search goes on at record j, the first in its direction that holds
    // an occurrence: the run is the records before it (upwards, above it).
    auto endAt = [&](int j) {
        after = FarAt<LineRec>(rec[j]);
        bytes = Up ? characters(j + 1, n - 1 - j) : characters(0, j);
        return Up ? n - 1 - j : j;
    };
    auto whole = [&] {
        bytes = characters(0, n);
        return n;
    };
    if (n == 0) return 0;
    // Pair places from the first start of the first line to the pair of the
    // rightmost start of the last line.
    const int64_t from = int64_t(text[0]) + 1 + q.At, to = lastStart[n - 1] + q.At;
    if (to < from) return whole();  // no line of the run is long enough
    const __m256i a1 = _mm256_set1_epi8(char(q.A1)), b1 = _mm256_set1_epi8(char(q.B1));
    const __m256i a2 = _mm256_set1_epi8(char(q.A2)), b2 = _mm256_set1_epi8(char(q.B2));
    auto hits = [&](const uint8_t* b) __attribute__((always_inline, target("avx2"))) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1));
        __m256i h;
        if constexpr (Fold)
            h = _mm256_and_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(x, a1), _mm256_cmpeq_epi8(x, b1)),
                _mm256_or_si256(_mm256_cmpeq_epi8(y, a2), _mm256_cmpeq_epi8(y, b2)));
        else
            h = _mm256_and_si256(_mm256_cmpeq_epi8(x, a1), _mm256_cmpeq_epi8(y, a2));
        return uint64_t(uint32_t(_mm256_movemask_epi8(h)));
    };
    // 64 places a step from the first; upwards from the last step down, each
    // step's places from its highest, so that the first occurrence met is the
    // one nearest the run's start in the search's direction.
    auto step = [&](int64_t base) __attribute__((always_inline, target("avx2"))) {
        const uint8_t* b = HeapBase + base;
        uint64_t bits = hits(b) | hits(b + 32) << 32;
        if (bits != 0 && to - base < 63) bits &= ~(~uint64_t(0) << (to - base + 1));
        return bits;
    };
    if constexpr (!Up) {
        int j = 0;  // the record the last pair looked at belongs to
        for (int64_t base = from; base <= to; base += 64) {
            uint64_t bits = step(base);
            while (bits) {
                const int64_t start = base + std::countr_zero(bits) - q.At;
                bits &= bits - 1;
                while (start > lastStart[j]) j++;
                if (start > int64_t(text[j]) &&
                    MatchesAt(HeapBase + text[j], int(start - text[j]), p, Fold))
                    return endAt(j);
            }
        }
    } else {
        int j = n - 1;
        for (int64_t base = from + (to - from) / 64 * 64; base >= from; base -= 64) {
            uint64_t bits = step(base);
            while (bits) {
                const int top = 63 - std::countl_zero(bits);
                const int64_t start = base + top - q.At;
                bits &= ~(uint64_t(1) << top);
                while (start <= int64_t(text[j])) j--;
                if (start <= lastStart[j] &&
                    MatchesAt(HeapBase + text[j], int(start - text[j]), p, Fold))
                    return endAt(j);
            }
        }
    }
    return whole();
}
#endif

// Occurrences in the filled buffer that end by limit, from col in the search
// direction (forwards the first start, backwards the last end).
int ScanLine(int col, int limit, const PStr<80>& p) {
    return Backward ? ScanBackward(IoBuffer, col < limit ? col : limit, p)
                    : ScanForward(IoBuffer, col, limit, p);
}

// The first occurrence in the filled buffer of n bytes that ends by limit,
// from col (in the search direction), bounded by separators or the buffer's
// ends; position 1 follows IoBuffer[0] unless the record starts its line. 0 if
// none.
int ScanWholeWord(int col, int limit, int n, bool startsLine, const PStr<80>& p) {
    const int m = p.Length();
    for (;;) {
        int found = ScanLine(col, limit, p);
        if (found == 0) return 0;
        bool before = found == 1 ? startsLine || IsWordDelimiter(IoBuffer[0])
                                 : IsWordDelimiter(IoBuffer[found - 1]);
        bool after = found + m > n || IsWordDelimiter(IoBuffer[found + m]);
        if (before && after) return found;
        if (Backward) {
            // The next candidate must end at least one position further left.
            col = found + m - 2;
            if (col < m) return 0;
        } else {
            col = found + 1;
            if (col + m - 1 > limit) return 0;
        }
    }
}

// One part of an occurrence: the columns from..to of a record.
struct OccurrencePart {
    LinePtr Line;
    int From, To;
};
constexpr int MaxParts = 8;  // an occurrence crosses a piece boundary at most a few times

// The parts of the occurrence of len bytes at column s of line, through the
// pieces of its line; their number.
int OccurrenceParts(LinePtr line, int s, int len, OccurrencePart* parts) {
    int n = 0;
    for (LinePtr l = line; l && n < MaxParts; l = NextOf(l), s = 1) {
        const int avail = TextLength(l) - s + 1;
        if (avail >= len || !Continues(l) || !NextOf(l)) {
            parts[n++] = {l, s, s + len - 1};
            break;
        }
        if (avail > 0) {
            parts[n++] = {l, s, s + avail - 1};
            len -= avail;
        }
    }
    return n;
}

// Highlights the occurrence at columns s.. of line in StatusAttr, scrolling so
// that one column of context of its part on the cursor's row shows on its
// left, or so that it ends in the second-to-last screen column. An occurrence
// that crosses pieces of a line is highlighted on each of their rows shown.
void ShowOccurrence(LinePtr line, int s, int len) {
    WindowPtr w = CurrentWindow;
    OccurrencePart parts[MaxParts];
    const int count = OccurrenceParts(line, s, len, parts);
    int at = 0;  // the part on the cursor's row
    for (int i = 0; i < count; i++)
        if (parts[i].Line == w->CurLine) at = i;
    // In cells: a laid-out text's occurrence may take more or fewer cells than bytes.
    const OccurrencePart& c = parts[at];
    const int e = CellOfLineColumn(w, c.Line, c.To + 1) - 1;
    const int b = CellOfLineColumn(w, c.Line, c.From);
    if (w->LeftCol >= b)
        w->LeftCol = int16_t(b > 1 ? b - 1 : 1);
    else if (e >= w->LeftCol + ScreenWidth - 2)
        w->LeftCol = int16_t(e - ScreenWidth + 2);
    PlaceCursor();
    ClearMessageLine();
    RedrawScreen();
    for (int i = 0; i < count; i++) {
        const int row = w->CursorRow + i - at;
        if (row < 1 || row > TextRows(w)) continue;
        const int from = CellOfLineColumn(w, parts[i].Line, parts[i].From);
        const int to = CellOfLineColumn(w, parts[i].Line, parts[i].To + 1) - 1;
        int x = from - w->LeftCol + 1;
        int cells = to - from + 1;
        if (x < 1) {  // only an occurrence wider than the screen starts left of it
            cells -= 1 - x;
            x = 1;
        }
        if (x + cells - 1 > ScreenWidth) cells = ScreenWidth + 1 - x;
        if (cells > 0) SetAttributes(cells, w->FirstTextRow + row - 1, x, StatusAttr);
    }
}

// Lines (records that start one) passed by the last search, beside the
// records FoundDistance counts.
int32_t FoundLines;
// The characters (TextLength) of the records between the last search's first
// record and the one it found: forwards from the first up to the found one,
// backwards from the found one up to the first, each time the one named
// first included. With FoundLines line ends, the bytes the found record's
// position in the file lies after (before) the first one's.
int64_t FoundBytes;

// What a search's start is known to be in its text, as a recount would find it.
struct StartCount {
    bool Known;       // false: only a walk tells
    int32_t LineNo;   // the number of the cursor's line
    int64_t Before;   // the bytes before the cursor's record
    uint64_t Edits;   // TextEdits when taken
    int16_t LineEnd;  // the bytes of a line end
};

int16_t LineEndBytes(WindowPtr w) {
    return w->UnixText ? 1 : 2;
}

// From the first line, or from the line the last recount stored while no text
// has changed since.
StartCount CountAtCursor(WindowPtr w) {
    StartCount s{false, 0, 0, TextEdits, LineEndBytes(w)};
    if (!PrevOf(w->CurLine)) {
        s.Known = true;
        s.LineNo = 1;
    } else if (w->KnownLine == w->CurLine && w->KnownEdits == TextEdits &&
               w->KnownLineEnd == s.LineEnd) {
        s.Known = true;
        s.LineNo = w->KnownLineNo;
        s.Before = w->KnownBytes;
    }
    return s;
}

// Until a key is in the type-ahead ring or the command is aborted; the key is
// left there to run as the next command.
void AwaitKey() {
    while (!PollKeyboard() && !CommandAborted) {
        ConsoleIdle(-1);
        TakeNewScreenSize();
    }
}

}  // namespace

// Start-up: no string, no options, every option off, find prompts.
void SearchInit() {
    SearchString.Clear();
    SearchOptions.Clear();
    FoundDistance = 0;
    IgnoreCase = false;
    Backward = false;
    WholeWords = false;
    FromEnds = false;
    LimitToBlock = false;
}

// Leftmost start k in from..to - m + 1 with buf[k..k + m - 1] = p; 0 if none.
int ScanForward(const uint8_t* buf, int from, int to, const PStr<80>& p) {
    const int m = p.Length();
    if (from < 1) from = 1;
    if (m == 0 || to - from + 1 < m) return 0;
    const uint8_t first = p[1];
    const int last = to - m + 1;
    int k = from;
    while (k <= last) {
        const void* hit = std::memchr(buf + k, first, size_t(last - k + 1));
        if (!hit) return 0;
        k = int(static_cast<const uint8_t*>(hit) - buf);
        if (std::memcmp(buf + k + 1, p.Ch + 1, size_t(m - 1)) == 0) return k;
        k++;
    }
    return 0;
}

// First position of the rightmost occurrence of p that ends at or before upto;
// 0 if none.
int ScanBackward(const uint8_t* buf, int upto, const PStr<80>& p) {
    const int m = p.Length();
    if (m == 0 || upto < m) return 0;
    const uint8_t first = p[1];
    int last = upto - m + 1;  // the rightmost possible start
    while (last >= 1) {
        const void* hit = memrchr(buf + 1, first, size_t(last));
        if (!hit) return 0;
        int k = int(static_cast<const uint8_t*>(hit) - buf);
        if (std::memcmp(buf + k + 1, p.Ch + 1, size_t(m - 1)) == 0) return k;
        last = k - 1;
    }
    return 0;
}

// a to z become A to Z in buf[1..n]; every other byte stays.
void UpcaseBytes(uint8_t* buf, int n) {
    // Eight bytes at a time: a byte is a lower-case letter when it is below
    // 0x80, at least 'a' and not above 'z'; its bit 5 is then cleared.
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t High = 0x80 * Ones;
    int i = 1;
    for (; i + 7 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, buf + i, 8);
        uint64_t low7 = x & ~High;
        uint64_t atLeastA = low7 + (0x80 - 'a') * Ones;
        uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * Ones;
        uint64_t lower = atLeastA & ~aboveZ & ~x & High;
        x ^= lower >> 2;
        std::memcpy(buf + i, &x, 8);
    }
    for (; i <= n; i++) {
        uint8_t c = buf[i];
        if (c >= 'a' && c <= 'z') buf[i] = uint8_t(c - 0x20);
    }
}

namespace {

// SearchText with the pattern upcased for IgnoreCase; Runs: lines are passed
// in runs (the pattern filtered, AVX2 at hand).
template <bool Runs>
LinePtr SearchFrom(LinePtr line, const PStr<80>& p, int& col) {
    int found = 0;
    bool limit = false;
    int sincePoll = LinesPerPoll;
    const uint8_t end = p.Length() > 0 ? p[p.Length()] : BlankChar;
    const bool filter = p.Length() >= 2 && end != BlankChar && end != CR && end != LF;
    const PairProbe probe = ChooseProbe(p);
    bool skip = false;  // the line holds no occurrence
    int32_t passed = 0, lines = 0;
    const int m = p.Length();
    // The characters of the records left behind, the start's taken off
    // backwards (see FoundBytes).
    int64_t bytes = 0;
    // Backwards, bytes of the record below that an occurrence starting in this
    // one may take: the search started before column tail + 1 there.
    int tail = col;
    bool toEnd = false;  // backwards: col is the end of the record's buffer
    int len = line ? TextLength(line) : 0;
    if (Backward) bytes = -len;
    // The reader's last record changes only while the reader runs: in
    // WaitForReading, or in the main loop a key may reach.
    LinePtr readingLast = ReadingLastLine();
    while (line && found == 0) {
        if (++sincePoll >= LinesPerPoll) {
            sincePoll = 0;
            PollKeyboard();
            if (CommandAborted) return LinePtr();
            readingLast = ReadingLastLine();
        }
        // While the main loop reads the text, the last record read so far is
        // scanned only once more has come (or the input is over).
        if (!Backward && readingLast && line == readingLast) {
            const LinePtr at = line;
            WaitForReading([at] { return ReadingLastLine() != at; });
            if (CommandAborted) return LinePtr();
            readingLast = ReadingLastLine();
        }
        if (!skip) {
            // A piece that goes on: its bytes and those of the next pieces that
            // an occurrence starting in it may cover.
            const bool goesOn = Continues(line);
            const int n = goesOn ? FillSearchBuffer(line, len, m + 1) : len + 2;
            int reach = n;  // occurrences end by here
            if (goesOn) {
                if (reach > len + m - 1) reach = len + m - 1;
                if (Backward && reach > len + tail) reach = len + tail;
            }
            if (toEnd) col = n;
            if (col >= 1 && col <= n) {
                if (!goesOn) FillSearchBuffer(line, len, 0);
                if (IgnoreCase) UpcaseBytes(IoBuffer, n);
                if (WholeWords) {
                    FillByteBefore(line);
                    found = ScanWholeWord(col, reach, n, StartsLine(line), p);
                } else {
                    found = ScanLine(col, reach, p);
                }
            }
        }
        if (found == 0) {
            if (LimitToBlock && limit) return LinePtr();
            bytes += skip ? RecordLength(line) : len;
            if (Backward) {
                tail = skip || toEnd ? MaxLineChars + 2 : col;
                lines += StartsLine(line);
                line = PrevOf(line);
            } else {
                lines += !Continues(line);
                line = NextOf(line);
            }
            if (!line) break;
            passed++;
            if (LimitToBlock && line == (Backward ? BlockBegin.Line : BlockEnd.Line)) limit = true;
#if defined(PELIX_RUN_SCAN)
            if (Runs && !limit) {
                // Lines with no occurrence, passed as a run; the next line is
                // looked at as before. The block's last line to be searched and
                // the reader's last record end a run.
                const LinePtr blockEnd =
                    LimitToBlock ? (Backward ? BlockBegin.Line : BlockEnd.Line) : LinePtr();
                LinePtr after;
                int64_t runBytes;
                const int32_t k =
                    Backward
                        ? (IgnoreCase ? EmptyRunLength<true, true>
                                      : EmptyRunLength<false, true>)(line, readingLast, blockEnd, p,
                                                                     probe, after, runBytes)
                        : (IgnoreCase ? EmptyRunLength<true, false>
                                      : EmptyRunLength<false, false>)(line, readingLast, blockEnd,
                                                                      p, probe, after, runBytes);
                if (k > 0) {
                    line = after;
                    if (!line) break;
                    passed += k;
                    // Backwards each record left starts a line but the run's
                    // last, which does unless the line above goes on into it.
                    lines += Backward ? k - 1 + !Continues(line) : k;
                    bytes += runBytes;
                    tail = MaxLineChars + 2;  // the run's last record was passed whole
                    if (line == blockEnd) limit = true;
                    sincePoll = LinesPerPoll;  // the keyboard is polled after each run
                }
            }
#endif
            // A piece that goes on may hold the start of an occurrence that its
            // own buffer does not show.
            skip = filter && !Continues(line) &&
                   !(IgnoreCase ? LineMayMatch<true>(line, p, probe)
                                : LineMayMatch<false>(line, p, probe));
            if (skip) continue;
            len = TextLength(line);
            col = 1;
            toEnd = Backward;
        }
    }
    if (found == 0) return LinePtr();
    if (LimitToBlock && !InBlock(line, found)) return LinePtr();
    col = found;
    FoundDistance = passed;
    FoundLines = lines;
    FoundBytes = Backward ? bytes + len : bytes;
    return line;
}

}  // namespace

// From line at column col, in the direction and with the options set; the line
// of the occurrence with col at its first column, or nil (not found, aborted,
// or outside the block with LimitToBlock).
LinePtr SearchText(LinePtr line, const PStr<80>& pattern, int& col) {
    PStr<80> p = pattern;
    if (IgnoreCase) {
        uint8_t folded[81];
        std::memcpy(folded + 1, p.Ch, size_t(p.Length()));
        UpcaseBytes(folded, p.Length());
        p.Set(folded + 1, p.Length());
    }
#if defined(PELIX_RUN_SCAN)
    const uint8_t end = p.Length() > 0 ? p[p.Length()] : BlankChar;
    const bool filter = p.Length() >= 2 && end != BlankChar && end != CR && end != LF;
    if (filter && RunScanAvailable()) return SearchFrom<true>(line, p, col);
#endif
    return SearchFrom<false>(line, p, col);
}

// Asks for the string and the options (unless find-next runs: ask false),
// goes to the starting point, searches and shows the occurrence until a key is
// pressed. Errors 26 (L without a block), 37 (aborted) and 38 (not found).
static void Find(bool ask) {
    AbortEnabled = true;
    const bool show = ask && QueuedKeys == 0;

    if (ask) {
        String prompt = MessageText(MsgSearchPrompt);
        if (show) ShowMessage(prompt);
        int width = ScreenWidth - prompt.Length();
        if (width < 2) width = 2;
        String text;
        text.Set(SearchString);
        EditField(prompt.Length() + 1, MessageRow, width, width, show, text);
        if (!CommandAborted) SearchString.Set(text);
    }
    if (CommandAborted || SearchString.Empty()) {
        if (show) PlaceCursor();
        return;
    }
    LastSearchKind = 0;

    String prompt = MessageText(MsgOptionsPrompt);
    if (show) ShowMessage(prompt);
    if (ask) {
        String text;
        text.Set(SearchOptions);
        EditField(prompt.Length() + 1, MessageRow, OptionsWidth, OptionsMaxLen, show, text);
        if (!CommandAborted) SearchOptions.Set(text);
    }
    if (!CommandAborted) ParseOptions();
    if (show) PlaceCursor();
    if (CommandAborted) return;

    if (LimitToBlock) {
        if (NoBlock()) {
            ShowError(ErrNoBlock);
            return;
        }
        GoToPos(Backward ? BlockEnd : BlockBegin);
        if (CommandFailed) return;
    } else if (FromEnds) {
        if (Backward)
            TextEnd();
        else
            TextStart();
    }

    ShowMessage(MessageText(MsgSearching));
    WindowPtr w = CurrentWindow;
    const StartCount start = CountAtCursor(w);
    int col = Backward ? w->CursorCol - 1 : w->CursorCol;
    LinePtr line = SearchText(w->CurLine, SearchString, col);
    if (!line) {
        if (!CommandAborted) ShowError(ErrNotFound);
        return;
    }
    const int len = SearchString.Length();
    TextPos to;
    to.Line = line;
    to.Col = int16_t(Backward ? col : col + len);
    int32_t records = FoundDistance;
    int64_t pieceBytes = 0;  // of the pieces from the found one to the cursor's
    if (!Backward) {
        // Just after the occurrence: in a later piece when it crosses into one.
        OccurrencePart parts[MaxParts];
        const int k = OccurrenceParts(line, col, len, parts);
        for (LinePtr l = line; l != parts[k - 1].Line; l = NextOf(l)) {
            records++;
            pieceBytes += TextLength(l);
        }
        to.Line = parts[k - 1].Line;
        to.Col = int16_t(parts[k - 1].To + 1);
        if (to.Col > TextLength(to.Line) &&
            Continues(to.Line)) {  // the next byte is the next piece's
            pieceBytes += TextLength(to.Line);
            to.Line = NextOf(to.Line);
            to.Col = 1;
            records++;
        }
    }
    if (Backward)
        GoToPos(to);
    else
        GoToLineBelow(to.Line, records, FoundLines, to.Col);
    if (CommandFailed) return;
    // The line number and byte of the new position follow from those of the
    // start and what the scan passed, when nothing has changed the text since
    // (the reader goes on while a search waits for lines): the found screen
    // shows them at once, without a walk back over the text.
    if (start.Known && CurrentWindow == w && w->CurLine == to.Line && TextEdits == start.Edits &&
        LineEndBytes(w) == start.LineEnd) {
        const int64_t passed = FoundBytes + int64_t(FoundLines) * start.LineEnd;
        w->KnownLine = to.Line;
        w->KnownLineNo = Backward ? start.LineNo - FoundLines : start.LineNo + FoundLines;
        w->KnownBytes = Backward ? start.Before - passed : start.Before + passed + pieceBytes;
        w->KnownEdits = start.Edits;
        w->KnownLineEnd = start.LineEnd;
        RecountPosition(w);  // from the line just stored: no walk
    }
    ShowOccurrence(line, col, len);
    // The status line stays up while the highlight waits for a key: once the
    // found screen is shown, its byte number is counted for the found
    // position (a walk that gives way to a key changes nothing).
    // The recount's own request for a redraw is answered here.
    ConsolePresent();
    int64_t before = CurrentWindow->BytePos;
    bool redraw = RedrawPending;
    RecountPosition(CurrentWindow);
    RedrawPending = redraw;
    if (CurrentWindow->BytePos != before) DrawStatusLine(CurrentWindow);
    AwaitKey();
}

void FindCommand() {
    Find(true);
}

// Repeats the last find without asking; nothing before the first find.
void FindNextCommand() {
    if (LastSearchKind == 0) Find(false);
}
