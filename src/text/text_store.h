// text/text_store.h: the lines, windows, block and markers every command works on.
//
// Texts are doubly linked lists of lines on the platform heap; windows are a
// circular list of WindowRec records, also on the heap. References are 32-bit
// far pointers (arena offsets, nil = 0).
#pragma once
#include <cstdint>

#include "base/command_state.h"
#include "base/pstring.h"
#include "platform/heap.h"

// References into the heap are far pointers (arena offsets); nil is 0.
struct LineRec;
struct WindowRec;
using LinePtr = FarPtr<LineRec>;
using WindowPtr = FarPtr<WindowRec>;
using BytePtr = FarPtr<uint8_t>;

// One line of a text: a record on the heap, how it lies there (below) the
// line store's own business. Flags are the line's; Shape tells the record's
// kind and the capacity it was made with.
struct LineRec {
    uint16_t Flags;  // MarkerBit, BlockBit, ContinuesBit, KeptLengthBit and the kept length
    uint16_t Shape;  // LooseBit, ApartBit, LastBit and ShapeCapacity
};
// The room test and the free-memory figure count every line as a 16-byte
// record and a buffer of Capacity + 1 bytes apart from it, whatever the arena
// holds: those sizes are what the heap's ledger is given.
constexpr uint32_t LedgerLineBytes = 16;
// The ledger's bytes for a line of this capacity: its record and its buffer
// of capacity + 1 bytes, each rounded as the heap rounds.
inline uint32_t LedgerBytesFor(int capacity) {
    return LedgerLineBytes +
           ((uint32_t(capacity) + 1 + HeapGranularity - 1) & ~(HeapGranularity - 1));
}
constexpr uint16_t MarkerBit = 0x8000;  // a set marker lies on the line and markers are displayed
constexpr uint16_t BlockBit = 0x4000;   // the line is drawn with block highlighting
// A Unix text keeps a line longer than a record holds as several records, its
// pieces: each but the last has ContinuesBit, and only the first counts as a
// line. Its records also keep their exact length (trailing blanks are
// characters there) in the low bits, with KeptLengthBit; a record without it
// (every record of a DOS text) has the length LineLength finds.
constexpr uint16_t ContinuesBit = 0x2000;   // the line goes on in the next record
constexpr uint16_t KeptLengthBit = 0x1000;  // the bits of LengthMask hold the record's length
constexpr uint16_t LengthMask = 0x03FF;     // the kept length, 0 to 999

// ---- how a line lies in the arena (line_memory.cpp) -------------------------------
// Two kinds of record. A loose record (NewLine) is a LooseLine: its links and
// its buffer's offset; the buffer lies apart, after the two places where the
// ledger holds record and buffer (LooseTail). The lines a file is read into
// are packed instead: one after another in a block of the arena, each a
// 6-byte PackedLine with its buffer right behind it and no links. A packed
// record's Shape is its size, so its Next is Shape bytes on; its Prev is Back
// bytes before it; the first record of a block finds its Prev at the end of
// the block's header (LineBlock), the last (LastBit) its Next in the 4 bytes
// after it. A packed record whose neighbours or buffer an edit changes keeps
// them in the apart table instead (ApartBit).
// A packed line takes its length and 8 or 9 bytes in the arena; the ledger
// counts 16 + its buffer rounded to 8, so the arena holds less than the room
// test counts, except for a text of short loose lines (up to half as much
// again): then the arena may say no first, which is error 35 as well.
constexpr uint16_t LooseBit = 0x8000;       // a LooseLine
constexpr uint16_t ApartBit = 0x4000;       // a packed record with an entry in the apart table
constexpr uint16_t LastBit = 0x2000;        // a packed record, the last of its block
constexpr uint16_t ShapeCapacity = 0x03FF;  // a loose record's Shape: its capacity
constexpr uint16_t ShapeBytes = 0x07FF;     // a packed record's Shape: its size, 8 to 1006
constexpr uint16_t OddBit = 0x0001;         // a packed record's Back: its capacity is odd
struct LooseLine {
    LineRec Head;
    LinePtr Next;  // the following line; nil on the last line
    LinePtr Prev;  // the preceding line; nil on the first line
    BytePtr Text;  // Capacity + 1 bytes, a LooseTail before them
};
static_assert(sizeof(LooseLine) == 16, "a loose record is 16 bytes");
struct LooseTail {
    uint32_t LedgerRec;   // where the ledger holds the record
    uint32_t LedgerText;  // and the buffer
};
struct PackedLine {
    LineRec Head;
    uint16_t Back;  // bytes back to the record before it in the block (0: the first), or OddBit
};
constexpr uint32_t PackedHead = 6;  // a packed record's buffer follows its header
static_assert(sizeof(PackedLine) == PackedHead, "a packed record's header is 6 bytes");
// A block of packed records: this header, the records, the last one's Next.
struct LineBlock {
    uint32_t Bytes;      // the block's allocation in the arena
    uint32_t Live;       // its records not freed yet
    uint32_t LedgerRec;  // where the ledger holds the first record; each record, then its
                         // buffer, follows the one before there
    LinePtr FirstPrev;   // Prev of the first record (unless it is apart)
};
static_assert(sizeof(LineBlock) == 16, "a block's header is 16 bytes");
constexpr uint32_t LineBlockTail = 4;  // the last record's Next after the records

// The size of a packed record of this capacity: header, byte 0 and the
// capacity, rounded up to 2.
inline uint32_t PackedBytes(int capacity) {
    return (PackedHead + 1 + uint32_t(capacity) + 1) & ~1u;
}
inline LooseLine* Loose(LinePtr l) {
    return reinterpret_cast<LooseLine*>(HeapBase + l.Off);
}
inline LooseTail* LooseTailOf(LinePtr l) {
    return reinterpret_cast<LooseTail*>(HeapBase + Loose(l)->Text.Off - sizeof(LooseTail));
}
inline uint16_t PackedBack(LinePtr l) {
    return reinterpret_cast<const PackedLine*>(HeapBase + l.Off)->Back;
}
// The capacity packed record l was made with.
inline int16_t PackedCapacity(LinePtr l) {
    return int16_t((l->Shape & ShapeBytes) - PackedHead - 2 + (PackedBack(l) & OddBit));
}
inline LinePtr LinkAt(uint32_t off) {
    LinePtr p;
    __builtin_memcpy(&p.Off, HeapBase + off, 4);
    return p;
}
// What the apart table holds for a packed record.
struct ApartRec {
    uint32_t Key;  // the record; 0: an empty slot
    LinePtr Next, Prev;
    BytePtr Text;         // nil: the buffer behind the record
    uint32_t LedgerText;  // where the ledger holds a moved buffer; 0: behind the record
    int16_t Capacity;     // the buffer's
};
ApartRec* ApartOf(LinePtr l);  // l's entry; l has ApartBit
// Room in the apart table for more entries; false when the arena has none.
bool ApartRoom(uint32_t more);

// A line's links, buffer and capacity: every reach into them goes through
// these.
inline LinePtr NextOf(LinePtr l) {
    const uint16_t shape = l->Shape;
    // No bit but the size: the next record is right behind.
    if (!(shape & (LooseBit | ApartBit | LastBit))) return FarAt<LineRec>(l.Off + shape);
    if (shape & LooseBit) return Loose(l)->Next;
    if (shape & ApartBit) return ApartOf(l)->Next;
    return LinkAt(l.Off + (shape & ShapeBytes));
}
inline LinePtr PrevOf(LinePtr l) {
    const uint16_t shape = l->Shape;
    if (!(shape & (LooseBit | ApartBit))) {
        const uint32_t back = PackedBack(l) & ~uint32_t(OddBit);
        return back ? FarAt<LineRec>(l.Off - back) : LinkAt(l.Off - 4);
    }
    return shape & LooseBit ? Loose(l)->Prev : ApartOf(l)->Prev;
}
void SetNext(LinePtr l, LinePtr n);
void SetPrev(LinePtr l, LinePtr p);
// The line's buffer: byte 0 belongs to no column, bytes 1 to CapacityOf(l) are its columns.
inline uint32_t LineBytesOff(LinePtr l) {  // the buffer's arena offset
    const uint16_t shape = l->Shape;
    if (!(shape & (LooseBit | ApartBit))) return l.Off + PackedHead;
    if (shape & LooseBit) return Loose(l)->Text.Off;
    const ApartRec* a = ApartOf(l);
    return a->Text ? a->Text.Off : l.Off + PackedHead;
}
inline uint8_t* LineBytes(LinePtr l) {
    return HeapBase + LineBytesOff(l);
}
inline int16_t CapacityOf(LinePtr l) {  // character positions in the buffer, 0 to 999
    const uint16_t shape = l->Shape;
    if (shape & LooseBit) return int16_t(shape & ShapeCapacity);
    if (shape & ApartBit) return ApartOf(l)->Capacity;
    return PackedCapacity(l);
}

// One window: its screen rows, its file name and its view of a text.
struct WindowRec {
    WindowPtr Next;        // the window below; the bottom one's Next is FirstWindow
    WindowPtr Prev;        // the window above; FirstWindow's Prev is the bottom one
    int16_t TopRow;        // screen row of the status line
    int16_t BottomRow;     // screen row of the last text row
    int16_t FirstTextRow;  // TopRow + 1
    NameStr FileName;      // "NONAME" for a text without a file
    bool InsertMode;       // true: insert mode (the insert cursor, the keyboard insert bit)
    bool AutoIndent;       // true: a split line's new half is indented like the old one
    int16_t CursorRow;     // row of CurLine within the text area, from 1
    int16_t CursorCol;     // cursor column, from 1; may lie past the line's end
    int32_t LineNo;        // number of CurLine in its text, from 1 (cache)
    int64_t BytePos;       // offset of the cursor in the file as written, from 1 (cache)
    LinePtr TopLine;       // the line on the first text row
    LinePtr CurLine;       // the line that holds the cursor
    int16_t TextId;        // windows with equal TextId share one line list
    int16_t LeftCol;       // first text column shown (horizontal scroll), from 1
    bool UnixText;         // true: every LF ends a line (read and written so); shared with the text
    bool Utf8Text;         // true: rows are shown as UTF-8 characters; shared with the text
    // The line of the last finished recount, so that the next one walks only
    // from there: its number and the bytes of the lines before it, valid while
    // TextEdits and the line-end size are still those it was counted with.
    LinePtr KnownLine;     // nil: nothing known
    int32_t KnownLineNo;   // number of KnownLine, from 1
    int64_t KnownBytes;    // bytes of the lines before KnownLine, line ends included
    uint64_t KnownEdits;   // TextEdits when counted
    int16_t KnownLineEnd;  // bytes a line end counted for: 1 or 2
};

constexpr int WindowRecords = 7;  // all the window records there will ever be; six live at most
// The number of text rows of w (its rows below the status line).
inline int TextRows(WindowPtr w) {
    return w->BottomRow - w->FirstTextRow + 1;
}

// What is known of a text without walking it, kept up to date by every edit
// that links or unlinks a line. A record is free while its LastLine is nil.
struct TextRec {
    int16_t Id;         // TextId of the windows that show the text
    LinePtr FirstLine;  // the line whose Prev is nil; no edit links a line before it
    LinePtr LastLine;   // the line whose Next is nil
    int32_t LineCount;  // lines in the text, from 1: records that continue no other
};
constexpr int TextRecords = 8;             // one per live text, with room to spare
constexpr uint16_t NormalReserve = 4000;   // HeapReserve: heap line allocations leave free
constexpr uint16_t ReadingReserve = 5998;  // HeapReserve while a file is read

// A position in a text.
struct TextPos {
    LinePtr Line;  // nil: the position is not set
    int16_t Col;   // column, from 1
};

constexpr uint8_t BlankChar = 0x20;  // fills line buffers and empty screen cells
constexpr int MaxLineChars = 999;    // no Capacity exceeds this
extern const uint8_t WordChars[32];  // set of the characters that make up words
// True when c is one of WordChars.
inline bool IsWordChar(uint8_t c) {
    return (WordChars[c >> 3] >> (c & 7)) & 1;
}

// ---- globals, in the order of the data model --------------------------------------
extern WindowPtr CurrentWindow;  // the window that receives commands
extern WindowPtr FirstWindow;    // the topmost window; windows are numbered from here
extern WindowPtr FreeWindows;    // spare window records, linked through Next
extern int16_t OpenFileCount;    // 0: files open in windows, at most 6
extern uint16_t NextTextId;      // 0: TextId of the next new text, counts modulo 32767
extern TextPos BlockBegin;       // not set: first character of the block
extern TextPos BlockEnd;         // not set: position just after the block's last character
extern bool BlockHidden;         // start true; true: the block is not shown (always while invalid)
extern TextPos Markers[10];      // not set: the ten position markers
extern bool MarkersHidden;       // start false; true: the markers are not shown
extern TextPos PreviousPos;      // cursor position before the last command that moved it
extern bool PreviousPosFreed;    // start false; true: PreviousPos lay in a text since freed
extern uint16_t HeapReserve;     // 4000: heap that line allocations leave free (5998 while reading)
extern bool ExactLineSize;       // start false; true: line buffers sized exactly (reading a file)
extern uint32_t TextsFreed;      // 0: FreeText calls; a change tells a caller its lines may be gone
extern TextRec
    Texts[TextRecords];     // all free: first and last line and line count of each live text
extern uint64_t TextEdits;  // 0: counts changes to the lines of any text (links, unlinks, contents)

// ---- queries (text_store.cpp) ----------------------------------------------------
LinePtr FirstLineOf(WindowPtr w);     // follow Prev from w's TopLine to the first line
WindowPtr WindowByNumber(uint8_t n);  // n - 1 steps from FirstWindow along Next
uint8_t CurrentWindowNumber();        // steps from FirstWindow to CurrentWindow, plus 1
// A line's Flags bits (MarkerBit, BlockBit) tested, set, cleared; ClearPos unsets p, its Col kept.
inline bool TestFlag(LinePtr l, uint16_t mask) {
    return (l->Flags & mask) != 0;
}
inline void SetFlag(LinePtr l, uint16_t mask) {
    l->Flags |= mask;
}
inline void ClearFlag(LinePtr l, uint16_t mask) {
    l->Flags &= uint16_t(~mask);
}
inline void ClearPos(TextPos& p) {
    p.Line = LinePtr();
}
TextRec* TextOf(WindowPtr w);       // the record of w's text; nil when it has none
TextRec* TextOfLine(LinePtr l);     // the record of the text that holds l; nil if none does
TextRec* ClaimTextRec(int16_t id);  // a record for a new text's id; nil if none is left
inline void NoteTextEdit() {
    TextEdits++;
}  // TextEdits + 1: known recount lines go stale
// Every global above to its start value at start-up: no window yet (CurrentWindow, FirstWindow
// nil), seven new window records on FreeWindows (run-time error 203 when the heap has no room),
// block and markers not set, every TextRec free.
void TextStoreInit();

// ---- the window ring (text_store.cpp) ----------------------------------------------
// The window after w on a walk round the ring that began at start, steps windows ago; nil once
// the walk is over: back at start, a nil Next, or WindowRecords windows walked (a broken ring).
WindowPtr NextOnWalk(WindowPtr w, WindowPtr start, int steps);
// Each window from start (nil: none) along Next, once round the ring, until found(w) is true:
// that window; nil when it never was. Every walk round the windows goes through here.
template <class F>
WindowPtr FindWindow(WindowPtr start, F found) {
    int steps = 0;
    for (WindowPtr w = start; w; w = NextOnWalk(w, start, ++steps))
        if (found(w)) return w;
    return WindowPtr();
}
// f(w) for each window from start along Next, once round the ring.
template <class F>
void ForEachWindow(WindowPtr start, F f) {
    FindWindow(start, [&f](WindowPtr w) {
        f(w);
        return false;
    });
}
// The screen row that shows w's cursor line.
inline int CursorScreenRow(WindowPtr w) {
    return w->FirstTextRow + w->CursorRow - 1;
}

// ---- line memory (line_memory.cpp) -----------------------------------------------
void LineMemoryInit();  // start-up: no apart table yet
// The reader's packed record at off with these Flags and capacity, back bytes
// after the record before it in its block (0: the block's first); not linked.
inline LinePtr PlacePackedLine(uint32_t off, uint16_t flags, int capacity, uint32_t back) {
    PackedLine* r = reinterpret_cast<PackedLine*>(HeapBase + off);
    r->Head.Flags = flags;
    r->Head.Shape = uint16_t(PackedBytes(capacity));
    r->Back = uint16_t(back | (uint32_t(capacity) & OddBit));
    return FarAt<LineRec>(off);
}
uint16_t RoundCapacity(int n);                   // buffer size in bytes for n characters
bool HeapRoom(uint32_t size, uint16_t reserve);  // room for size bytes leaving reserve free?
// The room test's distance from the highest allocation to the reserve kept
// (whole paragraphs, plus one) or the freed-block bookkeeping, whichever is lower.
int64_t ContiguousRoom(const HeapMeasurements& m, uint16_t reserve);
LinePtr NewLine(int n);              // blank line of at least n positions; nil after error 41 or 35
bool GrowLine(LinePtr line, int n);  // room for n characters; false after error 41 or 35
void FreeLine(LinePtr line);         // free buffer and record; the caller has unlinked it
// Block ends, markers, PreviousPos in the text cleared (a block there hidden, PreviousPosFreed).
void FreeText(WindowPtr w);    // free w's whole text, TopLine/CurLine nil; TextsFreed + 1
int LineLength(LinePtr line);  // column of the last non-blank, 0 if none
// The record's characters as the file has them: its kept length, else LineLength. Every count of
// a line's bytes (writing, Byte, the line's end, find, the block) goes through here.
inline int TextLength(LinePtr line) {
    return TestFlag(line, KeptLengthBit) ? line->Flags & LengthMask : LineLength(line);
}
// The record's kept length becomes n (0 to 999): its characters from then on are columns 1..n.
inline void KeepLength(LinePtr line, int n) {
    line->Flags = uint16_t((line->Flags & ~LengthMask) | KeptLengthBit | unsigned(n));
}
// True when the record's line goes on in the next record.
inline bool Continues(LinePtr line) {
    return TestFlag(line, ContinuesBit);
}
// True when the record is the first piece of its line (the one that counts as the line).
inline bool StartsLine(LinePtr line) {
    return !PrevOf(line) || !Continues(PrevOf(line));
}
String FreeMemoryText();  // " <free bytes> RAM bytes free "

// ---- line edits (line_edits.cpp) ---------------------------------------------------
// n, not yet linked, goes after l in l's text; no reference moves.
void LinkAfter(LinePtr l, LinePtr n);
LinePtr SplitLine(LinePtr l, int c);  // columns c.. move to a new line after l; nil on failure
// The text and markers from c on move right by k; false after error 41 or 35, nothing changed.
bool InsertBlanks(LinePtr l, int c, int k);  // k blanks before column c
// Nothing when l is the last line or cannot hold the result (error 41 or 35).
void JoinWithNext(LinePtr l, int a);  // next line's text at columns a + 1.. of l; refs moved
void DetachFromWindows(LinePtr p);    // move window references off p before it goes
// JoinWithNext of the current line at column CursorCol - 1.
void JoinAtCursor();
// The current line split at the cursor, which goes to the new line (indented with AutoIndent);
// CursorRow left to the caller, InterruptOK false. Failure (error 35) shows as CommandFailed.
void SplitAtCursor();
// The current line split at the cursor, which stays; every window's CursorRow then synced.
void OpenLineAtCursor();
int IndentOf(LinePtr l);  // column of the first non-blank, 0 for a blank line
// w's CursorRow counted from TopLine; a CurLine below the last text row scrolls w to show it there.
void SyncWindow(WindowPtr w);
// SyncWindow for every window.
void SyncAllWindows();

// ---- windows (windows.cpp) ----------------------------------------------------------
// w gets a new text of one blank line with a new TextId, the cursor at 1, 1; false after error 35.
bool StartEmptyText(WindowPtr w);
// A window from FreeWindows over rows top.., with its own empty text, not yet linked into the
// ring; nil after error 35 (no memory) or 127 (no free record).
WindowPtr CreateWindow(int top, int rows, int cursorRow, int cursorCol, const NameStr& name);
// After w lost rows: its view scrolls until the cursor line is on a text row again.
void KeepCursorInWindow(WindowPtr w);
// Number of the window to divide: the current one of 6 rows or more, else the first such, else it.
uint8_t ChooseWindowToSplit();
// Window n keeps its upper rows; a new NONAME window, number n + 1, takes the lower half.
void SplitWindow(uint8_t n);  // failure shows as CommandFailed (errors 22, 35)
// The window ChooseWindowToSplit names divided, its new lower half current: the divided
// window's number; 0 when it could not be divided (errors 22, 35 shown, CommandFailed).
uint8_t DivideForNewWindow();
// The new window of DivideForNewWindow(k) closed again, window k current with its rows back.
void UndoDivide(uint8_t k);
// True when another live window shows w's text.
bool TextShared(WindowPtr w);
// Window n back to FreeWindows; the window above (for the top one, below) takes its rows and, if
// n was current, becomes current. Its text is freed unless another window shows it.
void CloseWindow(uint8_t n);  // never the last window
// Window n (counted from FirstWindow, wrapping round) becomes current.
void SelectWindow(uint8_t n);
// The window area went from oldRows to newRows rows (from row 2): each window
// gets rows in proportion to its share, at least its status line and one text
// row, in the same order; each cursor stays on its line and on screen. Shares
// are those of the last layout a command made, so a resize and its reverse
// give back the same rows.
void RelayWindows(int oldRows, int newRows);
void WindowSharesInit();  // start-up: no shares taken yet
// The window above becomes current; from the top window, the bottom one.
void PreviousWindowCommand();

// ---- block and markers (block.cpp) ---------------------------------------------------
// That end of the block to the cursor (at most just past the line's text), BlockBit cleared; the
// block is shown when it is then valid, else hidden with its other end unset.
void MarkBlockBegin();
void MarkBlockEnd();
// Hides a shown block (BlockBit cleared); shows a hidden one again if it is valid.
void ToggleBlockDisplay();
// The word at or after the cursor on its line becomes the shown block; an empty line: nothing.
void MarkWord();
// MarkersHidden flipped; MarkerBit set or cleared on every set marker's line.
void ToggleMarkerDisplay();
// True when there is no block to show: hidden, an end unset, or empty on one line.
bool NoBlock();
// True when the block is not valid: an end unset, in another text, or not after the begin.
bool BlockReversed();
// True when (line, col) lies in the block, both end columns included, shown or hidden.
bool InBlock(LinePtr line, int col);
// BlockBit off on every line of every text a window shows.
void ClearBlockFlags();

// ---- lines read from a file (read_lines.cpp) --------------------------------------
// The reader finds a file's lines and gives them their room and their places
// in the ledger; the store lays them out in blocks of packed records, links
// them into the text and keeps the text's counts.

// A line read, waiting for its record: where its characters lie in the bytes
// read, how many there are, and the record's Flags.
struct ReadLine {
    uint32_t Start;
    uint16_t Len;
    uint16_t Flags;
};
// A block in the arena for packed records of packedBytes (their PackedBytes
// added up); 0 when the arena has no room for it.
uint32_t NewReadBlock(uint32_t packedBytes);
// Lines lines[0..count) (count > 0) as the records of block (NewReadBlock of
// their PackedBytes, packedBytes), each with a buffer of Len + 1 positions: a
// blank, the characters from text + Start, a blank. The ledger holds them one
// after another from ledgerRec. The first record's Prev is firstPrev, the
// last one's Next is next; nothing is linked to them. Writes only the
// block's bytes and reads text up to 128 bytes past a line's start, so that
// blocks may be written side by side on several processors.
void WriteReadBlock(uint32_t block, uint32_t packedBytes, uint32_t ledgerRec, LinePtr firstPrev,
                    LinePtr next, const ReadLine* lines, uint32_t count, const uint8_t* text);
// The first and the last record of a block written so (last: the line it holds).
LinePtr FirstReadRecord(uint32_t block);
LinePtr LastReadRecord(uint32_t block, uint32_t packedBytes, const ReadLine& last);
// Records first .. last, linked among themselves, go into text (nil: none
// counted) after prev, and the line after prev after them; the text's line
// count and last line follow. follows: the records after first whose record
// before them goes on in no piece. ApartRoom(2) was made sure of.
void LinkReadRun(TextRec* text, LinePtr prev, LinePtr first, LinePtr last, int32_t follows);
// The records after after up to last become the pieces of one line, each its
// exact length (the first LF of a Unix text came after them).
void MakeReadPieces(TextRec* text, LinePtr after, LinePtr last);
// The text's first line first leaves it while a read goes on behind it (its
// Next still leads there); AttachFirstLine puts it back in front of the line
// after it.
void DetachFirstLine(TextRec* text, LinePtr first);
void AttachFirstLine(TextRec* text, LinePtr first);
