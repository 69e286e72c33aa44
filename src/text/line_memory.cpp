// text/line_memory.cpp: line records and buffers on the heap, the room test
// that keeps a reserve of heap free, freeing whole texts, and line lengths.
//
// How a line lies in the arena is told in text_store.h: loose records with
// their buffer apart, packed records in blocks, and the apart table for the
// packed records an edit has moved a neighbour or the buffer of. Buffers are
// blank past the text, so a line's length is found by scanning back for the
// last non-blank. Whatever the arena holds, the heap's ledger is given every
// line as a 16-byte record and a separate buffer of Capacity + 1 bytes, at
// the same moments as the arena would have been: the room test and the
// free-memory figure read the ledger.
#include <bit>
#include <cstring>
#include <utility>

#include "base/errors.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "text/text_store.h"

constexpr int HeapOverflowError = 203;  // the run time's error when the heap cannot supply a block

// ---- the apart table ---------------------------------------------------------------
// Open addressing with linear probing in an array on the heap, at most half
// full, so that a look-up always meets its entry or an empty slot.
static FarPtr<ApartRec> ApartSlots;  // nil: no table yet
static uint32_t ApartSize;           // slots, a power of 2 (0: none)
static uint32_t ApartCount;          // entries

static uint32_t ApartHome(uint32_t key) {
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & (ApartSize - 1);
}

ApartRec* ApartOf(LinePtr l) {
    ApartRec* slots = ApartSlots.Raw();
    uint32_t i = ApartHome(l.Off);
    while (slots[i].Key != l.Off) {
        if (slots[i].Key == 0) RunError(HeapOverflowError);  // a record marked apart has none
        i = (i + 1) & (ApartSize - 1);
    }
    return &slots[i];
}

static ApartRec* ApartInsert(const ApartRec& e) {
    ApartRec* slots = ApartSlots.Raw();
    uint32_t i = ApartHome(e.Key);
    while (slots[i].Key != 0) i = (i + 1) & (ApartSize - 1);
    slots[i] = e;
    ApartCount++;
    return &slots[i];
}

static void ApartErase(uint32_t key) {
    ApartRec* slots = ApartSlots.Raw();
    const uint32_t mask = ApartSize - 1;
    uint32_t i = ApartHome(key);
    while (slots[i].Key != key) {
        if (slots[i].Key == 0) return;
        i = (i + 1) & mask;
    }
    // Later members of the probe run move back so that no look-up stops early.
    for (uint32_t j = (i + 1) & mask; slots[j].Key != 0; j = (j + 1) & mask) {
        uint32_t h = ApartHome(slots[j].Key);
        bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (stays) continue;
        slots[i] = slots[j];
        i = j;
    }
    slots[i].Key = 0;
    ApartCount--;
}

// Asked for by the operations that may fail (a new line, a longer one, a
// join, a read's block) for what the relinking after them makes apart, which
// cannot fail.
bool ApartRoom(uint32_t more) {
    if ((ApartCount + more) * 2 <= ApartSize) return true;
    uint32_t size = ApartSize ? ApartSize * 2 : 64;
    while ((ApartCount + more) * 2 > size) size *= 2;
    uint32_t off = HeapAlloc(size * uint32_t(sizeof(ApartRec)));
    if (!off) return false;
    std::memset(HeapBase + off, 0, size * sizeof(ApartRec));
    FarPtr<ApartRec> old = ApartSlots;
    uint32_t oldSize = ApartSize;
    ApartSlots = FarAt<ApartRec>(off);
    ApartSize = size;
    ApartCount = 0;
    for (uint32_t i = 0; i < oldSize; i++)
        if (old[int(i)].Key) ApartInsert(old[int(i)]);
    if (old) HeapFree(old.Off, oldSize * uint32_t(sizeof(ApartRec)));
    return true;
}

// l, packed, keeps its links and buffer in the table from now on.
static ApartRec* MakeApart(LinePtr l) {
    if (!ApartRoom(1)) RunError(HeapOverflowError);
    ApartRec e{l.Off, NextOf(l), PrevOf(l), BytePtr(), 0, CapacityOf(l)};
    ApartRec* a = ApartInsert(e);
    l->Shape |= ApartBit;
    return a;
}

void SetNext(LinePtr l, LinePtr n) {
    const uint16_t shape = l->Shape;
    if (shape & LooseBit) {
        Loose(l)->Next = n;
    } else if (shape & ApartBit) {
        ApartOf(l)->Next = n;
    } else if (shape & LastBit) {
        std::memcpy(HeapBase + l.Off + (shape & ShapeBytes), &n.Off, 4);
    } else if (n.Off != l.Off + shape) {
        MakeApart(l)->Next = n;
    }
}

void SetPrev(LinePtr l, LinePtr p) {
    const uint16_t shape = l->Shape;
    if (shape & LooseBit) {
        Loose(l)->Prev = p;
    } else if (shape & ApartBit) {
        ApartOf(l)->Prev = p;
    } else if (uint32_t back = PackedBack(l) & ~uint32_t(OddBit); !back) {
        std::memcpy(HeapBase + l.Off - 4, &p.Off, 4);
    } else if (p.Off != l.Off - back) {
        MakeApart(l)->Prev = p;
    }
}

// ---- where the ledger holds a packed record -----------------------------------------
// The ledger's bytes for packed record l: its record and the buffer it was
// made with, as the block's ledger allocation counted them.
static uint32_t LedgerBytes(LinePtr l) {
    return LedgerBytesFor(PackedCapacity(l));
}

// The packed record a text freed in order frees next, and where its block
// and its place in the ledger are, so that freeing a text does not walk each
// block from its start for every record. Rec 0: nothing kept.
static struct { uint32_t Rec, Block, Ledger; } NextFreed;

// The block that holds packed record l and where the ledger holds l.
static void FindBlock(LinePtr l, uint32_t& block, uint32_t& ledger) {
    if (l.Off == NextFreed.Rec) {
        block = NextFreed.Block;
        ledger = NextFreed.Ledger;
        return;
    }
    uint32_t off = l.Off, before = 0;
    for (;;) {
        uint32_t back = PackedBack(FarAt<LineRec>(off)) & ~uint32_t(OddBit);
        if (!back) break;
        off -= back;
        before += LedgerBytes(FarAt<LineRec>(off));
    }
    block = off - uint32_t(sizeof(LineBlock));
    ledger = reinterpret_cast<LineBlock*>(HeapBase + block)->LedgerRec + before;
}

// When packed record l is the first of its block and none of the block's
// records has been freed or made apart, so that the text's next lines are
// exactly its records in their order: true, with the ledger's bytes for all
// of them (one stretch there) and the last record's offset.
static bool WholeBlockFrom(LinePtr l, uint32_t& ledgerBytes, uint32_t& last) {
    if ((l->Shape & (LooseBit | ApartBit)) || (PackedBack(l) & ~uint32_t(OddBit))) return false;
    const LineBlock* b = reinterpret_cast<const LineBlock*>(HeapBase + l.Off - sizeof(LineBlock));
    uint32_t n = 0, bytes = 0, off = l.Off;
    for (;;) {
        const uint16_t shape = FarAt<LineRec>(off)->Shape;
        if (shape & ApartBit) return false;
        n++;
        bytes += LedgerBytes(FarAt<LineRec>(off));
        if (shape & LastBit) break;
        off += shape;
    }
    if (n != b->Live) return false;
    ledgerBytes = bytes;
    last = off;
    return true;
}

void LineMemoryInit() {
    ApartSlots = FarPtr<ApartRec>();
    ApartSize = ApartCount = 0;
    NextFreed = {};
}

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
    if (int64_t(size) < ContiguousRoom(m, reserve)) return true;
    return size < m.LargestFree;
}

int64_t ContiguousRoom(const HeapMeasurements& m, uint16_t reserve) {
    // In 64 bits: an arena past 2 GiB would wrap a 32-bit room into a refusal.
    int64_t kept = (int64_t(reserve) / 16 + 1) * 16;
    int64_t ceiling = int64_t(m.HeapEnd) - kept;
    if (int64_t(m.FreeListBottom) < ceiling) ceiling = m.FreeListBottom;
    return ceiling - int64_t(m.HeapPtr);
}

// A loose record with a buffer of size bytes (Capacity size - 1) left as it
// is, Flags 0, not linked, that the ledger holds at ledgerRec and ledgerText;
// nil when the arena has no room.
static LinePtr PlaceLooseLine(uint32_t ledgerRec, uint32_t ledgerText, uint16_t size) {
    constexpr uint32_t head = sizeof(LooseLine) + sizeof(LooseTail);
    uint32_t rec = HeapAlloc(head + size);
    if (!rec) return LinePtr();
    LinePtr l = FarAt<LineRec>(rec);
    LooseLine* r = Loose(l);
    r->Head.Flags = 0;
    r->Head.Shape = uint16_t(LooseBit | (size - 1));
    r->Next = r->Prev = LinePtr();
    // Record, then tail and buffer, in one allocation, freed apart later
    // (FreeLine, GrowLine), which the heap allows for any part of an
    // allocation that starts on its granularity.
    r->Text = FarAt<uint8_t>(rec + head);
    *LooseTailOf(l) = {ledgerRec, ledgerText};
    return l;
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
    if (!HeapRoom(size + LedgerLineBytes, HeapReserve)) {
        ShowError(ErrNoMemory);
        return LinePtr();
    }
    // The ledger takes record and buffer apart, as they are described; the
    // arena may still say no where the room test said yes. Room in the apart
    // table for what linking the line in makes apart.
    uint32_t rec = ApartRoom(4) ? LedgerAlloc(LedgerLineBytes) : 0;
    uint32_t buf = rec ? LedgerAlloc(size) : 0;
    LinePtr l = buf ? PlaceLooseLine(rec, buf, size) : LinePtr();
    if (!l) {
        if (buf) LedgerFree(buf, size);
        if (rec) LedgerFree(rec, LedgerLineBytes);
        ShowError(ErrNoMemory);
        return LinePtr();
    }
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
    // A loose record's buffer keeps its tail before it.
    const bool loose = line->Shape & LooseBit;
    const uint32_t tail = loose ? uint32_t(sizeof(LooseTail)) : 0;
    // A packed record's buffer moves out, and the record into the apart table.
    uint32_t ledger = loose || ApartRoom(1) ? LedgerAlloc(size) : 0;
    uint32_t at = ledger ? HeapAlloc(tail + size) : 0;
    if (!at) {
        if (ledger) LedgerFree(ledger, size);
        ShowError(ErrNoMemory);
        return false;
    }
    const uint32_t buf = at + tail;
    uint32_t old = uint32_t(CapacityOf(line)) + 1;
    uint8_t* p = HeapBase + buf;
    std::memcpy(p, LineBytes(line), old);
    std::memset(p + old, BlankChar, size - old);
    if (loose) {
        LooseLine* r = Loose(line);
        LooseTail t = *LooseTailOf(line);
        LedgerFree(t.LedgerText, old);
        HeapFree(r->Text.Off - tail, tail + old);
        r->Text = FarAt<uint8_t>(buf);
        *LooseTailOf(line) = {t.LedgerRec, ledger};
        r->Head.Shape = uint16_t(LooseBit | (size - 1));
        return true;
    }
    // A packed record's buffer moves out of its block; what it leaves there
    // goes with the block.
    ApartRec* a = line->Shape & ApartBit ? ApartOf(line) : MakeApart(line);
    if (a->Text) {
        LedgerFree(a->LedgerText, old);
        HeapFree(a->Text.Off, old);
    } else {
        uint32_t block, ledgerRec;
        FindBlock(line, block, ledgerRec);
        LedgerFree(ledgerRec + LedgerLineBytes, old);
    }
    a->Text = FarAt<uint8_t>(buf);
    a->LedgerText = ledger;
    a->Capacity = int16_t(size - 1);
    return true;
}

// Buffer, then record, in the ledger as in the arena. The caller has unlinked
// the line (or is freeing its whole text) and has moved the block and the
// markers off it. A packed record's bytes go back with the last of its block.
void FreeLine(LinePtr line) {
    const uint16_t shape = line->Shape;
    const uint32_t bytes = uint32_t(CapacityOf(line)) + 1;
    if (shape & LooseBit) {
        const LooseTail t = *LooseTailOf(line);
        LedgerFree(t.LedgerText, bytes);
        LedgerFree(t.LedgerRec, LedgerLineBytes);
        HeapFree(Loose(line)->Text.Off - uint32_t(sizeof(LooseTail)), sizeof(LooseTail) + bytes);
        HeapFree(line.Off, sizeof(LooseLine));
        return;
    }
    uint32_t block, ledgerRec;
    FindBlock(line, block, ledgerRec);
    uint32_t ledgerText = ledgerRec + LedgerLineBytes;
    if (shape & ApartBit) {
        ApartRec* a = ApartOf(line);
        if (a->Text) {
            ledgerText = a->LedgerText;
            HeapFree(a->Text.Off, bytes);
        }
        ApartErase(line.Off);
        line->Shape &= uint16_t(~ApartBit);
    }
    LedgerFree(ledgerText, bytes);
    LedgerFree(ledgerRec, LedgerLineBytes);
    NextFreed = {};
    LineBlock* b = reinterpret_cast<LineBlock*>(HeapBase + block);
    if (--b->Live == 0) {
        HeapFree(block, b->Bytes);
    } else if (!(shape & LastBit)) {
        NextFreed = {line.Off + (shape & ShapeBytes), block, ledgerRec + LedgerBytes(line)};
    }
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

    // The positions on line l cleared.
    auto release = [&](LinePtr l) {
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
    };

    LinePtr l = FirstLineOf(w);
    while (l) {
        // A block as the reader made it goes in one piece, in both heaps.
        uint32_t ledgerBytes = 0, last = 0;
        if (WholeBlockFrom(l, ledgerBytes, last)) {
            LinePtr next = NextOf(FarAt<LineRec>(last));
            if (nw > 0)
                for (uint32_t off = l.Off;; off += FarAt<LineRec>(off)->Shape & ShapeBytes) {
                    release(FarAt<LineRec>(off));
                    if (off == last) break;
                }
            const uint32_t block = l.Off - uint32_t(sizeof(LineBlock));
            const LineBlock* b = reinterpret_cast<const LineBlock*>(HeapBase + block);
            LedgerFree(b->LedgerRec, ledgerBytes);
            HeapFree(block, b->Bytes);
            NextFreed = {};
            l = next;
            continue;
        }
        LinePtr next = NextOf(l);
        release(l);
        FreeLine(l);
        l = next;
    }
    w->TopLine = LinePtr();
    w->CurLine = LinePtr();
    // A table that no record needs any more goes too.
    if (ApartSlots && ApartCount == 0) {
        HeapFree(ApartSlots.Off, ApartSize * uint32_t(sizeof(ApartRec)));
        ApartSlots = FarPtr<ApartRec>();
        ApartSize = 0;
    }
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
