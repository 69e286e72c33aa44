// text/text_store.h: the lines, windows, block and markers every command works on.
//
// Texts are doubly linked lists of LineRec records on the platform heap; windows
// are a circular list of WindowRec records, also on the heap. References are
// 32-bit far pointers (arena offsets, nil = 0), so a line record is 16 bytes.
#pragma once
#include <cstdint>

#include "platform/heap.h"
#include "text/pstring.h"

struct LineRec;
struct WindowRec;
using LinePtr = FarPtr<LineRec>;
using WindowPtr = FarPtr<WindowRec>;
using BytePtr = FarPtr<uint8_t>;

struct LineRec {
    LinePtr Next;      // the following line; nil on the last line
    LinePtr Prev;      // the preceding line; nil on the first line
    BytePtr Text;      // Capacity + 1 bytes; byte 0 belongs to no column
    uint16_t Flags;    // MarkerBit, BlockBit
    int16_t Capacity;  // character positions in the buffer, 0 to 999
};
static_assert(sizeof(LineRec) == 16, "the room test counts a line record as 16 bytes");

constexpr uint16_t MarkerBit = 0x8000;  // a set marker lies on the line and markers are displayed
constexpr uint16_t BlockBit = 0x4000;   // the line is drawn with block highlighting

struct WindowRec {
    WindowPtr Next;        // the window below; the bottom one's Next is FirstWindow
    WindowPtr Prev;        // the window above; FirstWindow's Prev is the bottom one
    int16_t TopRow;        // screen row of the status line
    int16_t BottomRow;     // screen row of the last text row
    int16_t FirstTextRow;  // TopRow + 1
    NameStr FileName;      // "NONAME" for a text without a file
    bool InsertMode;       // cursor shape and keyboard insert bit
    bool AutoIndent;       // a split line's new half is indented like the old one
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

// What is known of a text without walking it, kept up to date by every edit
// that links or unlinks a line. A record is free while its LastLine is nil.
struct TextRec {
    int16_t Id;         // TextId of the windows that show the text
    LinePtr FirstLine;  // the line whose Prev is nil; no edit links a line before it
    LinePtr LastLine;   // the line whose Next is nil
    int32_t LineCount;  // lines in the text, from 1
};
constexpr int TextRecords = 8;  // one per live text, with room to spare

struct TextPos {
    LinePtr Line;  // nil: the position is not set
    int16_t Col;   // column, from 1
};

constexpr uint8_t BlankChar = 0x20;  // fills line buffers and empty screen cells
constexpr int MaxLineChars = 999;    // no Capacity exceeds this
extern const uint8_t WordChars[32];  // set of the characters that make up words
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
extern bool BlockHidden;         // true: block not displayed; also true while no valid block
extern TextPos Markers[10];      // not set: the ten position markers
extern bool MarkersHidden;       // false: markers are not displayed
extern TextPos PreviousPos;      // cursor position before the last command that moved it
extern bool PreviousPosFreed;    // false: PreviousPos lay in a text since freed (its Line is nil)
extern uint16_t HeapReserve;     // 4000: heap that line allocations leave free (5998 while reading)
extern bool ExactLineSize;       // false: line buffers sized exactly (while reading a file)
extern bool RedrawPending;       // true: every window is drawn again at the next idle moment
extern bool CursorPending;       // true: the hardware cursor must be placed again
extern int16_t PendingScroll;    // 0: rows the current window still has to scroll on screen
extern bool CommandFailed;       // false: an error was reported during this command
extern bool CommandAborted;      // false: the user abandoned this command
extern bool InterruptOK;         // true: drawing and recounting give way to a waiting key
extern bool ExitRequested;       // false: the main loop ends
extern uint8_t LastSearchKind;   // 3 (no search yet): kind of the last search, 0 = find
extern uint32_t TextsFreed;  // 0: counts FreeText calls, so a caller can tell its lines may be gone
extern TextRec Texts[TextRecords];  // all free: last line and line count of each live text
extern uint64_t TextEdits;  // 0: counts changes to the lines of any text (links, unlinks, contents)

// ---- queries (text_store.cpp) ----------------------------------------------------
LinePtr FirstLineOf(WindowPtr w);     // follow Prev from w's TopLine to the first line
WindowPtr WindowByNumber(uint8_t n);  // n - 1 steps from FirstWindow along Next
uint8_t CurrentWindowNumber();        // steps from FirstWindow to CurrentWindow, plus 1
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
void CountText(WindowPtr w);        // w's TextRec counted afresh by a walk (lines linked by hand)
inline void NoteTextEdit() {
    TextEdits++;
}
// Text store initialisation at start-up: ExactLineSize false, NextTextId 0,
// PreviousPosFreed false, every TextRec free.
void TextStoreInit();

// ---- line memory (line_memory.cpp) -----------------------------------------------
uint16_t RoundCapacity(int n);                   // buffer size in bytes for n characters
bool HeapRoom(uint32_t size, uint16_t reserve);  // room for size bytes leaving reserve free?
LinePtr NewLine(int n);              // blank line of at least n positions; nil after error 41 or 35
bool GrowLine(LinePtr line, int n);  // room for n characters; false after error 41 or 35
void FreeLine(LinePtr line);         // free buffer and record; the caller has unlinked it
void FreeText(
    WindowPtr w);  // free w's whole text; positions in it cleared, PreviousPos marked freed
int LineLength(LinePtr line);  // column of the last non-blank, 0 if none
String FreeMemoryText();       // " <free bytes> RAM bytes free "

// ---- line edits (line_edits.cpp) ---------------------------------------------------
void LinkAfter(LinePtr l, LinePtr n);
LinePtr SplitLine(LinePtr l, int c);  // columns c.. move to a new line after l; nil on failure
bool InsertBlanks(LinePtr l, int c, int k);  // k blanks before column c
void JoinWithNext(LinePtr l, int a);         // next line's text at columns a + 1.. of l; refs moved
void DetachFromWindows(LinePtr p);           // move window references off p before it goes
void JoinAtCursor();
void SplitAtCursor();
void OpenLineAtCursor();
int IndentOf(LinePtr l);  // column of the first non-blank, 0 for a blank line
void SyncWindow(WindowPtr w);
void SyncAllWindows();

// ---- windows (windows.cpp) ----------------------------------------------------------
bool StartEmptyText(WindowPtr w);
// Nil after error 35 (no memory) or 127 (no free record).
WindowPtr CreateWindow(int top, int rows, int cursorRow, int cursorCol, const NameStr& name);
void KeepCursorInWindow(WindowPtr w);
uint8_t ChooseWindowToSplit();
void SplitWindow(uint8_t n);  // failure shows as CommandFailed (errors 22, 35)
bool TextShared(WindowPtr w);
void CloseWindow(uint8_t n);  // never the last window
void SelectWindow(uint8_t n);
void PreviousWindowCommand();

// ---- block and markers (block.cpp) ---------------------------------------------------
void MarkBlockBegin();
void MarkBlockEnd();
void ToggleBlockDisplay();
void MarkWord();
void ToggleMarkerDisplay();
bool NoBlock();
bool BlockReversed();
bool InBlock(LinePtr line, int col);
void ClearBlockFlags();
