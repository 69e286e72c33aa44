// text/read_lines.cpp: the lines a file is read into, laid out, linked in and
// counted.
#include <cstring>

#include "platform/heap.h"
#include "text/text_store.h"

// The arena's bytes for a block of packed records of packedBytes: its
// header, the records, the last one's Next.
static uint32_t ReadBlockBytes(uint32_t packedBytes) {
    return uint32_t(sizeof(LineBlock)) + packedBytes + LineBlockTail;
}

uint32_t NewReadBlock(uint32_t packedBytes) {
    return HeapAlloc(ReadBlockBytes(packedBytes));
}

LinePtr FirstReadRecord(uint32_t block) {
    return FarAt<LineRec>(block + uint32_t(sizeof(LineBlock)));
}

LinePtr LastReadRecord(uint32_t block, uint32_t packedBytes, const ReadLine& last) {
    return FarAt<LineRec>(block + uint32_t(sizeof(LineBlock)) + packedBytes -
                          PackedBytes(last.Len + 1));
}

void WriteReadBlock(uint32_t block, uint32_t packedBytes, uint32_t ledgerRec, LinePtr firstPrev,
                    LinePtr next, const ReadLine* lines, uint32_t count, const uint8_t* text) {
    constexpr int OverCopy = 128;  // a line this long or shorter is copied as this many bytes
    const uint32_t blockBytes = ReadBlockBytes(packedBytes);
    const uint32_t end = block + blockBytes;
    // The block lands on memory no processor has touched yet (the populate
    // helpers only fault it in): asking for all of its cache lines first
    // lets their fetches overlap instead of coming one store at a time.
    for (uint32_t o = block & ~63u; o < end; o += 64) __builtin_prefetch(HeapBase + o, 1, 0);
    LineBlock* b = reinterpret_cast<LineBlock*>(HeapBase + block);
    b->Bytes = blockBytes;
    b->Live = count;
    b->LedgerRec = ledgerRec;
    b->FirstPrev = firstPrev;
    uint32_t off = block + uint32_t(sizeof(LineBlock)), back = 0;
    LinePtr l;
    for (uint32_t k = 0; k < count; k++) {
        const int len = lines[k].Len;
        l = PlacePackedLine(off, lines[k].Flags, len + 1, back);
        uint8_t* t = HeapBase + off + PackedHead;
        t[0] = BlankChar;
        const uint8_t* from = text + lines[k].Start;
        if (len <= OverCopy && off + PackedHead + 1 + OverCopy <= end) {
            // A fixed 128 bytes, no loop to mispredict: what lands past the
            // line lies in the block and is written over by the lines after
            // it and the block's last Next.
            std::memcpy(t + 1, from, OverCopy);
        } else {
            std::memcpy(t + 1, from, size_t(len));
        }
        t[len + 1] = BlankChar;
        back = PackedBytes(len + 1);
        off += back;
    }
    l->Shape |= LastBit;
    SetNext(l, next);
}

void LinkReadRun(TextRec* text, LinePtr prev, LinePtr first, LinePtr last, int32_t follows) {
    const LinePtr after = NextOf(prev);
    const bool atEnd = text && text->LastLine == prev;
    // The run's first record counts unless prev goes on into it; the line
    // after prev counted as prev had it, and now counts as last has it.
    int32_t lines = follows + !Continues(prev);
    if (after) lines += int32_t(!Continues(last)) - int32_t(!Continues(prev));
    SetPrev(first, prev);
    SetNext(last, after);
    SetNext(prev, first);
    if (after) SetPrev(after, last);
    NoteTextEdit();
    if (text) {
        text->LineCount += lines;
        if (atEnd) text->LastLine = last;
    }
}

void MakeReadPieces(TextRec* text, LinePtr after, LinePtr last) {
    int32_t pieces = 0;
    for (LinePtr l = after; l != last;) {
        l = NextOf(l);
        KeepLength(l, CapacityOf(l) - 1);  // read records are sized exactly, one position over
        SetFlag(l, ContinuesBit);
        pieces++;
    }
    if (pieces == 0) return;
    NoteTextEdit();
    // The first of them still counts; so does the line after them, which now
    // follows a piece going on, until the rest of the first line is stored.
    if (text) text->LineCount -= pieces - 1 + (NextOf(last) ? 1 : 0);
}

void DetachFirstLine(TextRec* text, LinePtr first) {
    LinePtr next = NextOf(first);
    SetPrev(next, LinePtr());
    if (text) {
        text->FirstLine = next;
        text->LineCount -= !Continues(first);
    }
    NoteTextEdit();
}

void AttachFirstLine(TextRec* text, LinePtr first) {
    SetPrev(NextOf(first), first);
    if (text) {
        text->FirstLine = first;
        text->LineCount += !Continues(first);
    }
    NoteTextEdit();
}
