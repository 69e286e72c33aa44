// text/line_memory.cpp: line records and buffers on the heap, the room test
// that keeps a reserve of heap free, freeing whole texts, and line lengths.
//
// A line is a 16-byte LineRec and a separate buffer of Capacity + 1 bytes;
// byte 0 of the buffer belongs to no column. Buffers are blank past the text,
// so a line's length is found by scanning back for the last non-blank.
#include <bit>
#include <cstring>
#include <utility>

#include "platform/heap.h"
#include "platform/runtime.h"
#include "text/text_store.h"
#include "ui/ui.h"

constexpr uint32_t LineRecBytes = sizeof(LineRec);

// Buffer size for n characters: n + 1 while loading, else the next multiple of 8 above n.
uint16_t RoundCapacity(int n) {
    if (ExactLineSize) return uint16_t(n + 1);
    return uint16_t((n / 8 + 1) * 8);
}

// True when size bytes can be had: from the contiguous area with the reserve
// (rounded up to whole paragraphs, plus one) still free above it, or else from
// a freed block, which the reserve does not guard. Both comparisons are strict.
bool HeapRoom(uint32_t size, uint16_t reserve) {
    HeapMeasurements m = HeapRoomMeasure();
    // In 64 bits: an arena past 2 GiB would wrap a 32-bit room into a refusal.
    int64_t kept = (int64_t(reserve) / 16 + 1) * 16;
    int64_t ceiling = int64_t(m.HeapEnd) - kept;
    if (int64_t(m.FreeListBottom) < ceiling) ceiling = m.FreeListBottom;
    int64_t room = ceiling - int64_t(m.HeapPtr);
    if (int64_t(size) < room) return true;
    return size < m.LargestFree;
}

// A blank line of at least n positions, Flags 0, not yet linked; nil after
// error 41 (n > 999) or 35 (no room under the reserve).
LinePtr NewLine(int n) {
    if (n > MaxLineChars) {
        ShowError(ErrLineTooLong);
        return LinePtr();
    }
    if (n < 0) n = 0;
    uint16_t size = RoundCapacity(n);
    if (!HeapRoom(size + LineRecBytes, HeapReserve)) {
        ShowError(ErrNoMemory);
        return LinePtr();
    }
    uint32_t rec = HeapAlloc(LineRecBytes);
    uint32_t buf = rec ? HeapAlloc(size) : 0;
    if (!buf) {  // the room test is the rule, but the arena itself may still say no
        if (rec) HeapFree(rec, LineRecBytes);
        ShowError(ErrNoMemory);
        return LinePtr();
    }
    LinePtr l = FarAt<LineRec>(rec);
    SetNext(l, LinePtr());
    SetPrev(l, LinePtr());
    l->Buf = FarAt<uint8_t>(buf);
    l->Flags = 0;
    l->Cap = int16_t(size - 1);
    std::memset(LineBytes(l), BlankChar, size);
    return l;
}

// Room for n characters in line, its text, flags and links kept; the record
// stays the same, so every reference to the line stays valid. False after
// error 41 or 35, with the line unchanged.
bool GrowLine(LinePtr line, int n) {
    if (CapacityOf(line) > n) return true;
    if (n > MaxLineChars) {
        ShowError(ErrLineTooLong);
        return false;
    }
    uint16_t size = RoundCapacity(n);
    if (!HeapRoom(size, HeapReserve)) {
        ShowError(ErrNoMemory);
        return false;
    }
    uint32_t buf = HeapAlloc(size);
    if (!buf) {
        ShowError(ErrNoMemory);
        return false;
    }
    uint32_t old = uint32_t(CapacityOf(line)) + 1;
    uint8_t* p = HeapBase + buf;
    std::memcpy(p, LineBytes(line), old);
    std::memset(p + old, BlankChar, size - old);
    HeapFree(LineBytesOff(line), old);
    line->Buf = FarAt<uint8_t>(buf);
    line->Cap = int16_t(size - 1);
    return true;
}

// Buffer, then record. The caller has unlinked the line (or is freeing its
// whole text) and has moved the block and the markers off it.
void FreeLine(LinePtr line) {
    HeapFree(LineBytesOff(line), uint32_t(CapacityOf(line)) + 1);
    HeapFree(line.Off, LineRecBytes);
}

// Frees every line of w's text and leaves w without one (TopLine and CurLine
// nil). Block ends, markers and the previous position that lie in the text are
// cleared, hidden markers included, so nothing refers to freed memory. A
// cleared previous position is marked freed rather than unset: it was set, and
// going to it says that no window shows it.
void FreeText(WindowPtr w) {
    TextsFreed++;
    NoteTextEdit();
    if (TextRec* t = TextOf(w)) t->LastLine = LinePtr();
    // The positions that may refer into the text; usually none or a few, so
    // each freed line is compared only against those that are set.
    TextPos* watched[13];
    int nw = 0;
    if (BlockBegin.Line) watched[nw++] = &BlockBegin;
    if (BlockEnd.Line) watched[nw++] = &BlockEnd;
    for (TextPos& m : Markers)
        if (m.Line) watched[nw++] = &m;
    if (PreviousPos.Line) watched[nw++] = &PreviousPos;

    LinePtr l = FirstLineOf(w);
    while (l) {
        LinePtr next = NextOf(l);
        for (int i = 0; i < nw; i++) {
            if (watched[i]->Line != l) continue;
            if (watched[i] == &BlockBegin || watched[i] == &BlockEnd) {
                ClearPos(BlockBegin);
                ClearPos(BlockEnd);
                BlockHidden = true;
            } else {
                if (watched[i] == &PreviousPos) PreviousPosFreed = true;
                ClearPos(*watched[i]);
            }
        }
        if (nw > 0) {  // drop what was cleared
            int k = 0;
            for (int i = 0; i < nw; i++)
                if (watched[i]->Line) watched[k++] = watched[i];
            nw = k;
        }
        FreeLine(l);
        l = next;
    }
    w->TopLine = LinePtr();
    w->CurLine = LinePtr();
}

// Column of the last non-blank character, 0 when there is none. Only the blank
// ends a line's text: tabs and control characters count as characters.
int LineLength(LinePtr line) {
    int i = CapacityOf(line);
    if (i <= 0) return 0;
    const uint8_t* p = LineBytes(line);  // p[1..i] are the columns
    constexpr uint64_t Blanks = 0x2020202020202020ull;
    static_assert(std::endian::native == std::endian::little,
                  "the word scan reads bytes in little-endian order");
    // Eight columns at a time, from the right; most lines are blank for a
    // stretch past their text, and a full buffer ends at once.
    while (i >= 32) {
        uint64_t a, b, c, d;
        std::memcpy(&a, p + i - 31, 8);
        std::memcpy(&b, p + i - 23, 8);
        std::memcpy(&c, p + i - 15, 8);
        std::memcpy(&d, p + i - 7, 8);
        if (((a ^ Blanks) | (b ^ Blanks) | (c ^ Blanks) | (d ^ Blanks)) != 0) break;
        i -= 32;
    }
    while (i >= 8) {
        uint64_t x;
        std::memcpy(&x, p + i - 7, 8);
        x ^= Blanks;
        if (x) return i - 7 + (63 - std::countl_zero(x)) / 8;
        i -= 8;
    }
    while (i > 0 && p[i] == BlankChar) i--;
    return i;
}

// " <total free heap bytes> RAM bytes free ", the whole figure however large.
String FreeMemoryText() {
    char digits[20];
    int n = IntToDecimal(int64_t(HeapRoomMeasure().TotalFree), digits);
    String s;
    s.Clear();
    s.Append(' ');
    for (int i = 0; i < n; i++) s.Append(uint8_t(digits[i]));
    s.Append(MessageText(MsgRamBytesFree));
    return s;
}
