// files/reader.cpp: the open command and the reader that turns a text file into
// lines.
//
// The file is read in blocks of IoBufferSize bytes into IoBuffer[1..4096]. In a
// DOS text lines end at CR LF and the first ^Z ends the text; in a Unix text
// every LF ends a line and ^Z is a character. The file's first LF decides: with
// no CR right before it the text is a Unix one (never with OptionDos); a CR LF
// there, or no LF at all, makes a DOS text. A line longer than MaxLoadedLine is
// stored as several records: in a DOS text each is a line; in a Unix text they
// are the pieces of one line (each but the last with ContinuesBit), and every
// record keeps its exact length, trailing blanks included. A Unix text that
// ends without an LF leaves its last piece going on into the line after it
// (the empty rest of the line the file went in at), so no line end is added
// when it is written. A line still unfinished when fewer than 1000
// positions of the block remain moves to the front of the buffer and the next
// block is appended behind it, so a line or a CR LF that crosses a block
// boundary is found whole. Each line is copied once, straight from the buffer
// into its exactly sized line buffer.
//
// Until its first LF a file's bytes are stored alike in both styles (pieces of
// MaxLoadedLine, no line end), so a first line longer than a block is stored
// as it comes and the style is decided where its LF turns up. Only a ^Z before
// that LF needs the style at once: the bytes after it are then read ahead and
// held (outside line memory) until the LF or the end of the input is found.
#include <cstdlib>
#include <cstring>
#include <functional>

#include "display/display.h"
#include "files/files.h"
#include "files/line_split.h"
#include "input/input.h"
#include "install/install.h"
#include "navigation/navigation.h"
#include "platform/console.h"
#include "platform/control_chars.h"
#include "platform/dos.h"
#include "platform/dos_watch.h"
#include "platform/parallel.h"
#include "platform/runtime.h"
#include "platform/standard_input.h"
#include "ui/ui.h"

constexpr int MaxFiles = 6;
constexpr int NewFilePauseMs = 1500;
// From this position on, fewer than 1000 positions of the buffer remain: an
// unfinished line there is carried into the next block.
constexpr int CarryFrom = IoBufferSize - MaxLineChars;

// The room test's distance left for the lines of the block being stored, kept
// by the reader instead of measured for every line; -1: measure every line.
// Set before every block by the reader's loop, -1 again after it.
static int64_t BlockRoom;

// A read in progress, in one record, so that the main loop can go on with it
// between keys: the file, where its lines go, and the bytes carried from one
// block into the next. Started by InsertFileLines, ended by FinishRead.
static struct {
    bool On;           // a file is being read into Text
    bool Background;   // the open command has returned: the main loop reads on
    bool LinesIn;      // the input is over (end, abort, error, no memory); not yet closed
    bool Starved;      // the last fill found no input yet, more to come (a pipe)
    FileRec File;      // the file, open for reading
    WindowPtr Window;  // the window the read went in at
    TextRec* Text;     // the record of its text; nil: looked up through Window
    LinePtr After;     // the line the file's records go in after (the cursor's line)
    LinePtr Tail;      // the last record stored (After before the first)
    LinePtr Top;       // the window's top line and cursor column when the read began
    int16_t Col;
    bool Detached;   // After is unlinked from the text while the main loop reads on
    int Kept;        // bytes of an unfinished line at the front of the next block
    bool Exhausted;  // no more input: the bytes in hand are the last
    bool FromWatch;  // the bytes come from the file followed (DosWatchRead), not File
    bool WholeText;  // the file makes a whole new text
    bool AtEnd;      // a read of the file found its end
    bool LargeFile;  // a regular file larger than BlocksBeforeBackground blocks
    uint64_t Bytes;  // the bytes read from the file
    // The records stored, as the position count walks them: their characters
    // (TextLength) and how many end a line (do not continue), so that the end
    // of a whole new text is known without a walk (NoteTextEnd).
    int64_t Chars;
    int32_t Lines;
    uint8_t LastByte;             //   and the last of them
    uint8_t Carry[IoBufferSize];  // the kept bytes while other commands use IoBuffer
} Rd;

static bool IsNoName(const NameStr& name) {
    return name == "NONAME";
}

// Close a file whose reading is over; the status of the close is taken.
static void CloseQuietly(FileRec& f) {
    Close(f);
    IoStatus();
}

static void ReadOpenFile(FileRec& f);

void OpenFileCommand() {
    if (OpenFileCount >= MaxFiles) {
        ShowError(ErrNoMoreWindows);
        return;
    }
    uint8_t k = 0;
    if (OpenFileCount > 0 && (k = DivideForNewWindow()) == 0) return;
    NameStr name = AskFileName(MessageText(MsgOpenPrompt), DefaultExt(), true, LastOpenName);
    OpenFile(name);
    if (!CommandFailed) {
        OpenFileCount++;
    } else if (OpenFileCount > 0) {
        UndoDivide(k);
    } else {
        // The first file could not be opened: the program ends.
        ExitRequested = true;
    }
}

// Standard input, which the entry point serves, as the first file: read into
// the first window under its reserved name, which no typed name can equal. The
// abort key stops the read and keeps the window with what was read, where a
// named file's window would go. False when it could not be opened or read (the
// error was shown): the program then ends.
bool OpenStandardInput() {
    AbortEnabled = true;
    OpenFile(Str<64>(StandardInputName));
    // An abort shows error 37, yet what was read stays: it is the text.
    bool opened = !CommandFailed || CommandAborted;
    if (opened) OpenFileCount++;
    // What the dispatcher does after a command.
    ClearMessageLine();
    if (ReadingOn()) ShowMessage(MessageText(MsgReading));
    CommandAborted = false;
    CommandFailed = false;
    AbortEnabled = false;
    RedrawPending = true;
    return opened;
}

// The test for a new name: whether a file could be created exclusively under
// it (never through a link, never over anything there). Nothing is created,
// so the directory is left as it was found. False when it could not be.
static bool CanCreate(const NameStr& name) {
    char dos[65];
    std::memcpy(dos, name.Ch, size_t(name.Len));
    dos[name.Len] = '\0';
    bool can = DosCanCreateNew(dos) == DosOk;
    IoStatus();  // a critical error the test raised is answered by error 5
    return can;
}

// The file is opened once for reading: that open is the device test and the
// existence test, and an existing file is read through it. A name that does
// not exist yet gives an empty text under that name, after a test that the
// file could be created (nothing is left on the disk). Failure shows as
// CommandFailed (errors 34, 128, 5, or those of the reader).
void OpenFile(const NameStr& name) {
    if (CommandAborted || CommandFailed) {
        CommandFailed = true;
        return;
    }
    NameStr n = name;
    FileRec f;
    uint16_t s = 1;
    if (n.Empty()) {
        n.Set("NONAME");
    } else {
        AssignName(f, n);
        ResetForReading(f);
        s = IoStatus();
        if (s == 0 && IsDevice(f)) {
            CloseQuietly(f);
            ShowError(ErrReadFromDevice);
            return;
        }
        // The name of the empty text is never read, nor tested for a new file.
        if (IsNoName(n)) {
            if (s == 0) CloseQuietly(f);
            s = 1;
        }
    }
    if (!ShareOpenText(n)) {
        if (s >> 8) {
            ShowError(ErrCritical);
            return;
        }
        CurrentWindow->FileName = n;
        if (s != 0) {
            if (!IsNoName(n)) {
                // Only a name that is not there may be created and deleted
                // again: a file that exists but cannot be opened must not be
                // truncated by the test.
                if (s != DosFileNotFound && s != DosPathNotFound) {
                    ShowError(ErrAccessDenied);
                    return;
                }
                if (!CanCreate(n)) {
                    ShowError(ErrAccessDenied);
                    return;
                }
            }
            ShowMessage(MessageText(MsgNewFile));
            InterruptOK = false;
            RedrawScreen();
            RedrawAndPause(NewFilePauseMs);
        } else {
            // Shown once the read has taken a moment (the presenter's tick),
            // else only with the text.
            InterruptOK = false;
            DrawScreen();
            ReadOpenFile(f);
        }
    } else if (s == 0) {
        CloseQuietly(f);
    }
    ClearMessageLine();
    if (ReadingOn()) ShowMessage(MessageText(MsgReading));
    RedrawPending = true;
    CursorPending = true;
}

// A file that another window shows is never read twice: the current window
// takes that window's text. True when it did.
bool ShareOpenText(const NameStr& name) {
    if (IsNoName(name) || OpenFileCount == 0) return false;
    WindowPtr source = FindWindow(
        CurrentWindow, [&name](WindowPtr v) { return v != CurrentWindow && v->FileName == name; });
    if (!source) return false;
    WindowPtr w = CurrentWindow;
    if (!TextShared(w)) FreeText(w);
    w->TextId = source->TextId;
    w->UnixText = source->UnixText;
    w->Utf8Text = source->Utf8Text;
    w->FileName = source->FileName;
    w->LeftCol = source->LeftCol;
    w->TopLine = source->TopLine;
    w->CurLine = source->TopLine;
    w->CursorRow = 1;
    w->CursorCol = 1;
    return true;
}

// True when a read of f that gave nothing may give more later: standard input
// whose writer has not finished.
static bool MoreToCome(FileRec& f) {
    uint8_t status = 0;
    return DosInputStatus(uint16_t(f.Handle), &status) == DosOk && status != 0;
}

// Up to want bytes of f into dst, fewer only at the end of the input or when
// the abort key stopped a wait for more (CommandAborted), or, without wait,
// when input still to come has not arrived yet (Rd.Starved). True on failure: the
// error shown, or with quiet only taken from the status.
static bool ReadUpTo(FileRec& f, uint8_t* dst, int want, int& got, bool quiet, bool wait) {
    got = 0;
    Rd.Starved = false;
    while (got < want) {
        uint16_t n = 0;
        bool failed;
        if (Rd.FromWatch) {
            failed = DosWatchRead(dst + got, uint16_t(want - got), &n) != DosOk;
            if (!failed && n == 0) {
                Rd.AtEnd = true;
                break;
            }
        } else if (quiet) {
            BlockRead(f, dst + got, uint16_t(want - got), &n);
            failed = IoStatus() != 0;
        } else {
            failed = ReadBlockChecked(f, dst + got, uint16_t(want - got), n);
        }
        if (failed) return true;
        if (n == 0) {
            // The read itself waited a little for input; the keyboard gets a
            // look between the waits.
            if (!MoreToCome(f)) {
                Rd.AtEnd = true;
                break;
            }
            if (!wait) {
                Rd.Starved = true;
                break;
            }
            PollKeyboard();
            if (CommandAborted) break;
            continue;
        }
        got += n;
        Rd.Bytes += n;
        Rd.LastByte = dst[got - 1];
    }
    return false;
}

// The bytes read ahead past a ^Z while the first LF was looked for
// (LookPastCtrlZ), to be given to the blocks before the file's next bytes.
// Host memory, not line memory: the room and the free-memory figure stay as
// if they had been read block by block. Nil while none are held; every read
// of a file starts and ends with none.
static uint8_t* Held;
static size_t HeldBytes;     // bytes in Held
static size_t HeldTaken;     // of them given to blocks already
static size_t HeldCapacity;  // bytes Held has room for

static void DropHeld() {
    std::free(Held);
    Held = nullptr;
    HeldBytes = HeldTaken = HeldCapacity = 0;
}

// Room in Held for IoBufferSize more bytes; false when the host has none.
static bool GrowHeld() {
    if (HeldBytes + IoBufferSize <= HeldCapacity) return true;
    size_t capacity = HeldCapacity ? 2 * HeldCapacity : size_t(16) * IoBufferSize;
    void* p = std::realloc(Held, capacity);
    if (!p) return false;
    Held = static_cast<uint8_t*>(p);
    HeldCapacity = capacity;
    return true;
}

// Fill IoBuffer from position from + 1 up to the end of the block, from the
// held bytes first; the block is short only at the end of the file, when the
// abort key stopped it, or when input still to come has not arrived yet
// (Rd.Starved). True on
// failure (the error was shown).
static bool FillBlock(FileRec& f, int from, int& got) {
    got = 0;
    if (Held) {
        size_t k = HeldBytes - HeldTaken;
        if (k > size_t(IoBufferSize - from)) k = size_t(IoBufferSize - from);
        std::memcpy(&IoBuffer[from + 1], Held + HeldTaken, k);
        HeldTaken += k;
        got = int(k);
        if (HeldTaken == HeldBytes) DropHeld();
        if (from + got == IoBufferSize) return false;
    }
    int more = 0;
    bool failed =
        ReadUpTo(f, &IoBuffer[from + got + 1], IoBufferSize - from - got, more, false, false);
    got += more;
    return failed;
}

// The block IoBuffer[1..n], full, holds a ^Z and no LF, and nothing before it
// held an LF: the text is a Unix one (the ^Z a character) if the first LF after
// it has no CR right before it, else a DOS one, which ends at the ^Z. The input
// is read on, into Held, up to the block holding that LF. True: a Unix text,
// whose held bytes follow the block. False: a DOS text; none are held. The end
// of the input, the abort key or a failed read (taken quietly: it lies past
// the DOS text's end) end the look with no LF found.
static bool LookPastCtrlZ(FileRec& f, int n) {
    for (;;) {
        PollKeyboard();
        int got = 0;
        if (CommandAborted || !GrowHeld()) break;
        if (ReadUpTo(f, Held + HeldBytes, IoBufferSize, got, true, true) || CommandAborted) break;
        const void* lf = std::memchr(Held + HeldBytes, LF, size_t(got));
        HeldBytes += size_t(got);
        if (lf) {
            size_t j = size_t(static_cast<const uint8_t*>(lf) - Held);
            if ((j > 0 ? Held[j - 1] : IoBuffer[n]) == CR) break;
            return true;
        }
        if (got < IoBufferSize) break;
    }
    DropHeld();
    return false;
}

// The line ends of the block in IoBuffer[1..n], a bit per position (bit p %
// 64 of word p / 64; MarkLineEndBits), found for the whole block in one pass
// and then walked bit by bit: the per-line search that it replaces cost more
// than the rest of storing a line.
static uint64_t EndBits[IoBufferSize / 64 + 3];
static int EndLimit;  // the last position of the block that may hold a line end

// The same pass tells, almost for free, whether a byte from 0x80 up may lie
// in the block: false when none of 1..n does (true may come from position 0
// or those past n, which it reads too).
static bool MarkLineEnds(int n, bool unixText) {
    EndLimit = unixText ? n : n - 1;
    bool high = MarkLineEndBits(IoBuffer, uint32_t(EndLimit + 1), unixText, EndBits);
    EndBits[0] &= ~uint64_t(1);  // position 0 is no position of the block
    return high;
}

// Position of the first line end in i..last; 0 if none.
static int NextLineEnd(int i, int last) {
    if (last > EndLimit) last = EndLimit;
    if (i > last) return 0;
    const int j = NextLineEndBit(EndBits, uint32_t(i), uint32_t(last));
    return j < 0 ? 0 : j;
}

// The style goes to every window on the text being read.
static void SetTextStyle(bool unixText, bool utf8Text) {
    int16_t id = Rd.Window->TextId;
    ForEachWindow(Rd.Window, [id, unixText, utf8Text](WindowPtr v) {
        if (v->TextId == id) {
            v->UnixText = unixText;
            v->Utf8Text = utf8Text;
        }
    });
}

// What HeapRoom would grant now, as a distance that each stored line shortens
// by its bytes: while the heap holds no freed block, every allocation comes
// from the contiguous area, and the room test is a comparison with the
// distance from the highest allocation to the ceiling. -1 otherwise.
static int64_t RoomForBlock() {
    HeapMeasurements m = HeapRoomMeasure();
    if (m.LargestFree != 0 || m.TotalFree != uint64_t(m.HeapEnd - m.HeapPtr)) return -1;
    return ContiguousRoom(m, HeapReserve);
}

// The lines of a block that passed the room test, waiting for their memory:
// where each starts in IoBuffer and its length.
static ReadLine Pending[IoBufferSize + 1];
static uint32_t PendingLedger[IoBufferSize + 1];  // where the ledger holds each one's record

// The ledger's bytes for pending line k: a record and its buffer of Len + 2.
static uint32_t LedgerBytesOf(int k) {
    return LedgerBytesFor(Pending[k].Len + 1);
}

// Pending lines from to to - 1 in one block of the arena, packedBytes for
// their records (their PackedBytes added up); the ledger holds them one after
// another from PendingLedger[from]. Linked after the read's last record, the
// last of them made that record. False when the arena had no room (nothing
// was stored).
static bool PlaceBlock(int from, int to, uint32_t packedBytes) {
    // Linking the block in may make the records on either side apart.
    const uint32_t block = ApartRoom(2) ? NewReadBlock(packedBytes) : 0;
    if (!block) return false;
    WriteReadBlock(block, packedBytes, PendingLedger[from], LinePtr(), LinePtr(), &Pending[from],
                   uint32_t(to - from), IoBuffer);
    const FoundCounts c = CountFound(IoBuffer, &Pending[from], uint32_t(to - from));
    Rd.Chars += c.Chars;
    Rd.Lines += c.Ends;
    const LinePtr last = LastReadRecord(block, packedBytes, Pending[to - 1]);
    LinkReadRun(Rd.Text ? Rd.Text : TextOf(Rd.Window), Rd.Tail, FirstReadRecord(block), last,
                c.Follows);
    Rd.Tail = last;
    return true;
}

// The pending lines, which have their places in the ledger, stored: in one
// block for each stretch of them that the ledger holds one after another
// (all of them, unless the room test found room in freed memory). False
// when the arena refused a block: the lines before it are stored, the
// ledger gives back the places of the rest.
static bool StorePendingLines(int count) {
    int from = 0;
    uint32_t packed = 0;
    for (int k = 0; k < count; k++) {
        packed += PackedBytes(Pending[k].Len + 1);
        if (k + 1 < count && PendingLedger[k + 1] == PendingLedger[k] + LedgerBytesOf(k)) continue;
        if (!PlaceBlock(from, k + 1, packed)) {
            for (int r = count; r-- > from;) LedgerFree(PendingLedger[r], LedgerBytesOf(r));
            return false;
        }
        from = k + 1;
        packed = 0;
    }
    return true;
}

// What the reader has found out about the styles of the text it is reading,
// kept apart from the loop's own variables: they change a few times a file,
// the loop runs for every line. For the same reason the two steps that use
// them are never inlined into the loop (inlined, they cost it registers, and
// a typical file 1 % more instructions).
static struct {
    bool LineEndsKnown;  // an LF was read, or the input ended without one, or OptionDos
    bool UnixText;       // the line-end style; DOS until an LF decides otherwise
    Utf8Watch Utf8;      // the UTF-8 style, decided by the first byte from 0x80 up
    bool Told;           // the text was given its styles (with the first block)
    bool ToldUnix;       // the styles it was given last
    bool ToldUtf8;
} Styles;

// The records stored before the first LF showed a Unix text are pieces of
// its first line: each goes on into the next, with its exact length.
static void MakeFirstLinePieces() {
    if (!Rd.On) return;
    for (LinePtr l = Rd.After; l != Rd.Tail;) {
        l = NextOf(l);
        Rd.Chars += CapacityOf(l) - 1 - TextLength(l);  // counted as a DOS line: now a piece
        Rd.Lines -= !Continues(l);
    }
    MakeReadPieces(Rd.Text ? Rd.Text : TextOf(Rd.Window), Rd.After, Rd.Tail);
}

static void StartStyles() {
    Styles.LineEndsKnown = OptionDos;
    Styles.UnixText = false;
    StartUtf8Watch(Styles.Utf8);
    Styles.Told = false;
}

// The block IoBuffer[1..n] has just been read, got bytes of it after those
// kept from the block before. Until the style is known, an LF among them
// decides it, and so does the end of the input without one; a ^Z before any
// LF makes the reader look on for it. In a DOS text the first ^Z ends the
// text: the block's end, returned, moves before it and the input counts as
// exhausted. -1: a short block of a pipe that has not decided the style yet;
// it is kept whole for the bytes to come.
[[gnu::noinline]] static int TakeLineEnds(FileRec& f, int kept, int got, int n, bool& exhausted) {
    if (!Styles.LineEndsKnown) {
        // The carried bytes hold no LF: they are the first line's.
        const void* lf = std::memchr(&IoBuffer[kept + 1], LF, size_t(got));
        if (lf) {
            int j = int(static_cast<const uint8_t*>(lf) - IoBuffer);
            Styles.UnixText = !(j > 1 && IoBuffer[j - 1] == CR);
            Styles.LineEndsKnown = true;
            if (Styles.UnixText) MakeFirstLinePieces();
        } else if ((n < IoBufferSize && !Rd.Starved) || exhausted) {
            Styles.LineEndsKnown = true;  // no line end at all: a DOS text
        } else if (n < IoBufferSize) {
            // Input still to come may hold the LF: nothing is stored before it.
            return -1;
        } else if (std::memchr(&IoBuffer[kept + 1], CtrlZ, size_t(got))) {
            Styles.UnixText = LookPastCtrlZ(f, n);
            Styles.LineEndsKnown = true;
            if (Styles.UnixText) MakeFirstLinePieces();
        }
        // Else the block is stored as a DOS one: without an LF it has no line
        // end in either style.
    }
    if (got > 0 && !Styles.UnixText) {
        const void* z = std::memchr(&IoBuffer[kept + 1], CtrlZ, size_t(got));
        if (z) {
            n = int(static_cast<const uint8_t*>(z) - IoBuffer) - 1;
            exhausted = true;
        }
    }
    return n;
}

// The text's count bytes at fresh, not seen before, go to the UTF-8 watch
// unless high says that none of them is from 0x80 up; the text is told its
// styles with the first block and whenever one of them was decided.
[[gnu::noinline]] static void TellStyles(bool high, const uint8_t* fresh, int count) {
    Utf8Watch& u = Styles.Utf8;
    if (!u.Known && (high || u.SeqLen > 0) && count > 0) WatchUtf8(u, fresh, count);
    if (Styles.Told && Styles.ToldUnix == Styles.UnixText && Styles.ToldUtf8 == u.Utf8) return;
    Styles.Told = true;
    Styles.ToldUnix = Styles.UnixText;
    Styles.ToldUtf8 = u.Utf8;
    SetTextStyle(Styles.UnixText, u.Utf8);
}

// How far ReadBlocks goes before it returns with the input not yet over.
enum class ReadMode {
    Whole,        // to the end: the described read
    FirstScreen,  // until the style is known and a first stretch is in, or a pipe pauses
    Slice,        // a slice of the main loop's: gives way to a key or a pause of the pipe
    Wait,         // a slice for a command that waits: gives way only to a pause of the pipe
};
constexpr int BlocksPerSlice = 256;  // 1 MB: well under a millisecond from the page cache
// Blocks read whole before the open command lets the main loop read on; a
// smaller file is read whole, exactly as described.
constexpr int BlocksBeforeBackground = 256;
// A larger file is read on in the main loop anyway: its first screen comes
// once this many lines are in (a screen of the largest size, twice over), or
// at BlocksBeforeBackground, whichever is first.
constexpr int32_t LinesBeforeFirstScreen = 2 * 256;

// ---- the wide step ------------------------------------------------------------------
// While the main loop reads a large regular file on, the blocks of a slice are
// read as one stretch, and its lines are found and stored on several
// processors (line_split.h): the stretch is cut into parts that each begin
// right after a line end, the parts find their lines side by side, the
// reader gives the lines their room, their places in the ledger and their
// blocks in the arena in the order of the text, and the parts write the
// blocks side by side. The lines, their records' sizes, the ledger and the
// counts come out as from the blocks one by one (the arena's blocks are cut
// elsewhere, which nothing outside the line store sees). The line that the
// stretch leaves undecided is carried into IoBuffer as the block-by-block
// read carries one, and the read goes on from there either way.
constexpr uint32_t WideBytes = uint32_t(BlocksPerSlice) * IoBufferSize;
constexpr uint32_t WideRoom = WideBytes + IoBufferSize;  // a stretch and the bytes carried
constexpr uint32_t WideSlack = 256;  // read past the bytes by the line search and the copy
constexpr int WidePiece = 32768;     // bytes asked for in one read

static struct {
    uint8_t* Bytes;  // the carried bytes, then the stretch read (host memory)
    ReadLine* Lines;
    FoundBlock* Blocks;
    uint64_t* Bits;
    SplitPart Parts[MaxParallelParts];
    int PartCount;
    bool UnixText;
    bool Failed;  // the host had no memory for them: the wide step is not taken
} Wide;

static void DropWide() {
    std::free(Wide.Bytes);
    std::free(Wide.Lines);
    std::free(Wide.Blocks);
    std::free(Wide.Bits);
    Wide = {};
}

static bool WideReady() {
    if (Wide.Bytes) return true;
    if (Wide.Failed) return false;
    const size_t entries = WideRoom + MaxParallelParts + 1;
    Wide.Bytes = static_cast<uint8_t*>(std::malloc(WideRoom + WideSlack));
    Wide.Lines = static_cast<ReadLine*>(std::malloc(entries * sizeof(ReadLine)));
    Wide.Blocks = static_cast<FoundBlock*>(std::malloc(entries * sizeof(FoundBlock)));
    Wide.Bits = static_cast<uint64_t*>(
        std::malloc((WideRoom / 64 + 3 * MaxParallelParts + 3) * sizeof(uint64_t)));
    if (Wide.Bytes && Wide.Lines && Wide.Blocks && Wide.Bits) return true;
    DropWide();
    Wide.Failed = true;
    return false;
}

// The next slice may be a wide step: a large regular file is read, its
// styles are told, no bytes are held, and its input is not over yet.
static bool WideFits() {
    return !Rd.Exhausted && !CommandAborted && Styles.LineEndsKnown && Styles.Told &&
           Rd.LargeFile && !Rd.FromWatch && !Rd.AtEnd && !Rd.Starved && !Held;
}

static void SplitPartMain(void*, int k) {
    SplitLines(Wide.Bytes, Wide.UnixText, Wide.Parts[k]);
}

static void WritePartMain(void*, int k) {
    const SplitPart& p = Wide.Parts[k];
    for (uint32_t b = 0; b < p.BlockCount; b++) {
        const FoundBlock& fb = p.Blocks[b];
        WriteReadBlock(fb.At, fb.Packed, fb.LedgerRec, fb.FirstPrev, fb.Next, p.Lines + fb.First,
                       fb.Count, Wide.Bytes);
    }
}

// The record of a block's last line, once the block has its place.
static LinePtr LastRecordOf(const SplitPart& p, const FoundBlock& b) {
    return LastReadRecord(b.At, b.Packed, p.Lines[b.First + b.Count - 1]);
}

// The stretch cut before line x of block b of part k: the lines from there on
// are not stored.
static void CutWide(int k, uint32_t b, uint32_t x) {
    SplitPart& p = Wide.Parts[k];
    FoundBlock& fb = p.Blocks[b];
    fb.Count = x;
    fb.Packed = fb.Ledger = 0;
    for (uint32_t y = 0; y < x; y++) {
        fb.Packed += PackedBytes(p.Lines[fb.First + y].Len + 1);
        fb.Ledger += LedgerBytesFor(p.Lines[fb.First + y].Len + 1);
    }
    p.LineCount = fb.First + x;
    p.BlockCount = x > 0 ? b + 1 : b;
    p.Counts = CountFound(Wide.Bytes, p.Lines, p.LineCount);
    Wide.PartCount = k + 1;
}

// The ledger's places of the lines from block b of part k on, which lie
// one after another up to ledgerEnd, given back from the last.
static void GiveBackWide(int k, uint32_t b, uint32_t ledgerEnd) {
    for (int q = Wide.PartCount; q-- > k;) {
        const SplitPart& p = Wide.Parts[q];
        const uint32_t from = q == k ? (b < p.BlockCount ? p.Blocks[b].First : p.LineCount) : 0;
        for (uint32_t x = p.LineCount; x-- > from;) {
            const uint32_t bytes = LedgerBytesFor(p.Lines[x].Len + 1);
            ledgerEnd -= bytes;
            LedgerFree(ledgerEnd, bytes);
        }
    }
}

// The carried bytes and then up to WideBytes read into Wide.Bytes, end set
// after them; a DOS text's first ^Z ends them and the input. True after a
// read error (shown).
static bool ReadStretch(bool unixText, uint32_t& end) {
    uint8_t* bytes = Wide.Bytes;
    std::memcpy(bytes, &IoBuffer[1], size_t(Rd.Kept));
    const uint32_t fresh = uint32_t(Rd.Kept);
    end = fresh;
    bool failed = false;
    while (end < fresh + WideBytes && !Rd.AtEnd) {
        const uint32_t left = fresh + WideBytes - end;
        const int want = int(left < uint32_t(WidePiece) ? left : uint32_t(WidePiece));
        int got = 0;
        failed = ReadUpTo(Rd.File, bytes + end, want, got, false, false);
        end += uint32_t(got);
        if (failed || got < want) break;
    }
    if (!unixText) {
        const void* z = std::memchr(bytes + fresh, CtrlZ, end - fresh);
        if (z) {
            end = uint32_t(static_cast<const uint8_t*>(z) - bytes);
            Rd.Exhausted = true;
        }
    }
    std::memset(bytes + end, 0, WideSlack);
    return failed;
}

// The room test over the parts' lines, line by line as the block-by-block
// read makes it (a block whose ledger bytes are less than the room left
// passes it whole); ledgerBytes: those of the lines that passed. False when
// a line found no room: the parts are cut before it.
static bool RoomForStretch(uint64_t& ledgerBytes) {
    for (int k = 0; k < Wide.PartCount; k++) {
        SplitPart& p = Wide.Parts[k];
        for (uint32_t b = 0; b < p.BlockCount; b++) {
            const FoundBlock& fb = p.Blocks[b];
            if (int64_t(fb.Ledger) < BlockRoom) {
                BlockRoom -= fb.Ledger;
                ledgerBytes += fb.Ledger;
                continue;
            }
            for (uint32_t x = 0; x < fb.Count; x++) {
                const int len = p.Lines[fb.First + x].Len;
                if (int64_t(uint32_t(len) + 2 + LedgerLineBytes) >= BlockRoom) {
                    CutWide(k, b, x);
                    return false;
                }
                BlockRoom -= LedgerBytesFor(len + 1);
                ledgerBytes += LedgerBytesFor(len + 1);
            }
        }
    }
    return true;
}

// One wide step, taken when WideFits and the room test needs no more than a
// distance (RoomForBlock). False: not taken, nothing read. True: the stretch
// is stored, and over tells whether the read is over (a read error or too
// little line memory, shown). After a read error the lines that the bytes
// read before it decide are stored (block by block, those of the block it
// failed in would be lost as well); the undecided rest is dropped.
static bool WideStep(bool& over) {
    over = false;
    if (!WideReady()) return false;
    BlockRoom = RoomForBlock();
    if (BlockRoom < 0) return false;
    WideSteps++;
    int& kept = Rd.Kept;
    const bool unixText = Styles.UnixText;
    uint8_t* bytes = Wide.Bytes;
    const uint32_t fresh = uint32_t(kept);
    uint32_t end = 0;
    const bool failed = ReadStretch(unixText, end);
    kept = 0;

    Wide.UnixText = unixText;
    Wide.PartCount = CutIntoParts(bytes, end, unixText, PartsAtOnce(), Wide.Lines, Wide.Blocks,
                                  Wide.Bits, Wide.Parts);
    RunParts(Wide.PartCount, SplitPartMain, nullptr);
    bool high = false;
    for (int k = 0; k < Wide.PartCount; k++) high |= Wide.Parts[k].High;
    TellStyles(high, bytes + fresh, int(end - fresh));
    const uint32_t stop = Wide.Parts[Wide.PartCount - 1].Stop;

    uint64_t ledgerBytes = 0;
    bool full = !RoomForStretch(ledgerBytes);
    // The ledger's places, one after another, and the blocks in the arena,
    // in the order of the text.
    uint32_t ledgerAt = ledgerBytes ? LedgerAlloc(uint32_t(ledgerBytes)) : 0;
    if (ledgerBytes && !ledgerAt) {
        full = true;
        ledgerBytes = 0;
    } else if (ledgerBytes && !ApartRoom(2)) {
        GiveBackWide(0, 0, ledgerAt + uint32_t(ledgerBytes));
        full = true;
        ledgerBytes = 0;
    }
    FoundBlock* before = nullptr;
    const SplitPart* beforePart = nullptr;
    uint32_t ledgerRec = ledgerAt;
    for (int k = 0; k < Wide.PartCount && ledgerBytes; k++) {
        SplitPart& p = Wide.Parts[k];
        for (uint32_t b = 0; b < p.BlockCount; b++) {
            FoundBlock& fb = p.Blocks[b];
            fb.At = NewReadBlock(fb.Packed);
            if (!fb.At) {
                GiveBackWide(k, b, ledgerAt + uint32_t(ledgerBytes));
                CutWide(k, b, 0);
                full = true;
                break;
            }
            fb.LedgerRec = ledgerRec;
            ledgerRec += fb.Ledger;
            fb.FirstPrev = before ? LastRecordOf(*beforePart, *before) : LinePtr();
            fb.Next = LinePtr();
            if (before) before->Next = FirstReadRecord(fb.At);
            before = &fb;
            beforePart = &p;
        }
    }
    if (before) {
        // The blocks written side by side, then linked in after the read's
        // last record, the last of them made that record.
        RunParts(Wide.PartCount, WritePartMain, nullptr);
        const FoundBlock* first = nullptr;
        int32_t follows = 0;
        bool prevGoesOn = false;
        for (int k = 0; k < Wide.PartCount; k++) {
            const SplitPart& p = Wide.Parts[k];
            if (!p.LineCount) continue;
            if (first) follows += !prevGoesOn;
            if (!first) first = &p.Blocks[0];
            follows += p.Counts.Follows;
            prevGoesOn = p.Lines[p.LineCount - 1].Flags & ContinuesBit;
            Rd.Chars += p.Counts.Chars;
            Rd.Lines += p.Counts.Ends;
        }
        const LinePtr last = LastRecordOf(*beforePart, *before);
        LinkReadRun(Rd.Text ? Rd.Text : TextOf(Rd.Window), Rd.Tail, FirstReadRecord(first->At),
                    last, follows);
        Rd.Tail = last;
    }
    if (full) {
        ShowError(ErrNoMemory);
        CommandFailed = false;
        over = true;
    } else if (failed) {
        over = true;
    } else {
        // The line the stretch leaves undecided goes on as the block-by-block
        // read carries one.
        kept = int(end - stop);
        std::memcpy(&IoBuffer[1], bytes + stop, size_t(kept));
    }
    return true;
}

// The loop of the reader: stops at the end of the text, the abort key, a read
// error or when line memory runs short (true), or, as mode allows, with the
// input not over (false; Rd.Kept and Rd.Exhausted say where it stands).
static bool ReadBlocks(ReadMode mode) {
    FileRec& f = Rd.File;
    int& kept = Rd.Kept;
    bool& exhausted = Rd.Exhausted;
    for (int blocks = 0;; blocks++) {
        PollKeyboard();
        // The bytes in hand when the input ended are all stored, even after
        // the abort key. While the main loop reads, the abort keeps what is
        // in hand too: the read goes on once more, without input.
        if (CommandAborted && !exhausted) {
            // Between the blocks of a file the described read ends at once; in
            // a wait for more input the bytes in hand are the text's last.
            if ((mode == ReadMode::Whole || mode == ReadMode::FirstScreen) && !Rd.Starved)
                return true;
            exhausted = true;
        }
        if (!exhausted && Styles.LineEndsKnown && Rd.Tail != Rd.After) {
            bool yield = false;
            if (mode == ReadMode::FirstScreen)
                yield = blocks >= BlocksBeforeBackground || Rd.Starved ||
                        (Rd.LargeFile && Rd.Text && Rd.Text->LineCount > LinesBeforeFirstScreen);
            else if (mode == ReadMode::Slice)
                yield = blocks >= BlocksPerSlice || Rd.Starved || !TypeaheadEmpty();
            else if (mode == ReadMode::Wait)
                yield = blocks >= BlocksPerSlice || Rd.Starved;
            if (yield && blocks > 0) return false;
        }
        // A pipe that pauses gives way, also before its first line or its
        // line-end style has come: the open command then leaves the wait to
        // the main loop, where keys act meanwhile.
        if (mode != ReadMode::Whole && Rd.Starved && blocks > 0) return false;
        if ((mode == ReadMode::Slice || mode == ReadMode::Wait) && WideFits()) {
            bool over;
            if (WideStep(over)) {
                if (over) return true;
                blocks += BlocksPerSlice - 1;
                continue;
            }
        }
        int n = kept;
        bool partial = false;  // a short block with more input to come
        if (!exhausted) {
            int got = 0;
            if (FillBlock(f, kept, got)) return true;
            n = kept + got;
            // Input cut short by the abort key is kept: its lines are stored
            // before the loop stops.
            if (CommandAborted) exhausted = true;
            partial = Rd.Starved && !exhausted && n < IoBufferSize;
            if (partial && got == 0) continue;  // nothing came: kept as it is
            int end = TakeLineEnds(f, kept, got, n, exhausted);
            if (end < 0) {
                kept = n;  // the style is still open: the block waits whole
                continue;
            }
            n = end;
            if (exhausted) partial = false;
        }
        const bool unixText = Styles.UnixText;
        const int fresh = kept + 1;  // the first position not seen in an earlier block
        kept = 0;
        TellStyles(n > 0 && MarkLineEnds(n, unixText), &IoBuffer[fresh], n - fresh + 1);
        if (n <= 0) return true;
        BlockRoom = RoomForBlock();
        bool bulk = BlockRoom >= 0;
        int pending = 0;
        uint32_t pendingBytes = 0;
        bool full = false;
        int i = 1;
        while (i <= n) {
            // A line end further than MaxLoadedLine away cannot end this piece.
            int j = NextLineEnd(i, i + MaxLoadedLine);
            int len, next;
            // In a short block only what the whole input would give is
            // stored: a piece is cut only where the bytes to decide it are in.
            if (!j && (i >= CarryFrom || (partial && i + MaxLoadedLine + 1 > n))) {
                kept = n - i + 1;  // moved to the front once the block's lines are stored
                break;
            }
            uint16_t flags = 0;
            if (j) {
                len = j - i;
                next = unixText ? j + 1 : j + 2;
                if (unixText) flags = uint16_t(KeptLengthBit | len);
            } else {
                len = n - i + 1 < MaxLoadedLine ? n - i + 1 : MaxLoadedLine;
                next = i + len;
                if (unixText) flags = uint16_t(KeptLengthBit | ContinuesBit | len);
            }
            // The room test line by line: against the distance kept for the
            // block, or on the ledger as each line takes its place there.
            const uint32_t need = uint32_t(len) + 2 + LedgerLineBytes;
            uint32_t at = 0;
            if (bulk) {
                if (int64_t(need) >= BlockRoom) {
                    full = true;
                    break;
                }
                BlockRoom -= LedgerBytesFor(len + 1);
                pendingBytes += LedgerBytesFor(len + 1);
            } else if (!HeapRoom(need, HeapReserve) || !(at = LedgerAlloc(need))) {
                full = true;
                break;
            }
            Pending[pending] = {uint32_t(i), uint16_t(len), flags};
            PendingLedger[pending] = at;
            pending++;
            i = next;
        }
        if (bulk && pending > 0) {
            // The block's lines in one allocation of the ledger, one after another.
            uint32_t at = LedgerAlloc(pendingBytes);
            if (!at) {
                pending = 0;
                full = true;
            }
            for (int k = 0; k < pending; k++) {
                PendingLedger[k] = at;
                at += LedgerBytesOf(k);
            }
        }
        if (pending > 0 && !StorePendingLines(pending)) full = true;
        if (full) {
            ShowError(ErrNoMemory);
            CommandFailed = false;
            return true;
        }
        if (kept > 0) std::memmove(&IoBuffer[1], &IoBuffer[i], size_t(kept));
    }
}

// Where the reads of whole texts ended, for following them: the bytes read
// from a file that was read to its end, by the id of its text (a few of the
// latest texts; -1 marks an empty entry).
static struct {
    int16_t Id;
    uint64_t Bytes;
    bool Open;  // the last byte was no LF: the file's last line may go on
} FileEnds[2 * MaxFiles];
static int NextFileEnd;
static bool LastReadAtEnd;      // the read closed last found its input's end
static bool LastReadOpen;       // ... and its last byte was no LF (false when it read none)
static uint64_t LastReadBytes;  // ... and the bytes it read

static void NoteFileEnd(int16_t id, bool known, uint64_t bytes, bool open) {
    for (auto& e : FileEnds)
        if (e.Id == id) e.Id = -1;
    if (!known) return;
    FileEnds[NextFileEnd] = {id, bytes, open};
    NextFileEnd = (NextFileEnd + 1) % int(sizeof FileEnds / sizeof *FileEnds);
}

// The bytes of the file text id was read from, when it was read to its end,
// and whether its last line was left unfinished.
static bool FileEndOf(int16_t id, uint64_t& bytes, bool& open) {
    for (const auto& e : FileEnds)
        if (e.Id == id) {
            bytes = e.Bytes;
            open = e.Open;
            return true;
        }
    return false;
}

// A whole new text has been read: its records up to lastRecord hold chars
// characters and end lines times, and the line after them is the text's last
// (the rest of the line the read went in at). w's position count then knows
// that line, as a count that walked there would leave it, so that going to
// the end needs no walk over the text.
static void NoteTextEnd(WindowPtr w, LinePtr lastRecord, int64_t chars, int32_t lines) {
    const TextRec* t = TextOf(w);
    LinePtr last = NextOf(lastRecord);
    if (!t || !last || last != t->LastLine || NextOf(last)) return;
    const int16_t lineEnd = w->UnixText ? 1 : 2;
    w->KnownLine = last;
    w->KnownLineNo = lines + 1;
    w->KnownBytes = chars + int64_t(lines) * lineEnd;
    w->KnownEdits = TextEdits;
    w->KnownLineEnd = lineEnd;
}

// The read's end: the line it went in at is linked again in front of the
// file's first line, which is joined back onto it; the file is closed.
static void CloseRead() {
    DropHeld();
    DropWide();
    BlockRoom = -1;
    if (!Rd.FromWatch) CloseQuietly(Rd.File);
    LastReadAtEnd = Rd.AtEnd;
    LastReadOpen = Rd.Bytes > 0 && Rd.LastByte != LF;
    LastReadBytes = Rd.Bytes;
    if (Rd.WholeText) {
        const TextRec* t = Rd.Text ? Rd.Text : TextOf(Rd.Window);
        if (t) NoteFileEnd(t->Id, Rd.AtEnd, Rd.Bytes, LastReadOpen);
    }
    HeapReserve = NormalReserve;
    ExactLineSize = true;  // as while the lines came: the join sizes the first line exactly
    WindowPtr w = Rd.Window;
    LinePtr cur = Rd.After;
    if (Rd.Detached) AttachFirstLine(Rd.Text ? Rd.Text : TextOf(w), cur);
    // What the first record adds to the counts, replaced below by what the
    // line it is joined onto adds.
    LinePtr firstRecord = Rd.Tail != cur ? NextOf(cur) : LinePtr();
    int64_t firstChars = firstRecord ? TextLength(firstRecord) : 0;
    int32_t firstLines = firstRecord ? !Continues(firstRecord) : 0;
    if (Rd.Tail != cur) {
        // The join carries every window, the block and the markers from the
        // file's first line onto the line it is joined to.
        LinePtr userTop = w->TopLine, userCur = w->CurLine;
        int16_t userCol = w->CursorCol;
        int16_t userRow = w->CursorRow;
        w->TopLine = Rd.Top;
        w->CurLine = cur;
        w->CursorCol = Rd.Col;
        if (Rd.Detached) {
            // Where the user had gone meanwhile, the first line then its
            // joined place.
            LinePtr first = NextOf(cur);
            w->TopLine = userTop == first ? cur : userTop;
            JoinWithNext(cur, Rd.Col - 1);
            w->CurLine = userCur == first ? cur : userCur;
            w->CursorCol = userCol;
            w->CursorRow = userRow;
        } else {
            JoinWithNext(cur, Rd.Col - 1);
        }
    }
    if (Rd.WholeText && firstRecord) {
        LinePtr lastRecord = Rd.Tail == firstRecord ? cur : Rd.Tail;
        NoteTextEnd(w, lastRecord, Rd.Chars - firstChars + TextLength(cur),
                    Rd.Lines - firstLines + !Continues(cur));
    }
    Rd = {};
    ExactLineSize = false;
    SyncAllWindows();
    RedrawPending = true;
}

// The opened line leaves the text while the main loop reads on: the file's
// first line is the text's first. Whatever was put on the opened line while
// nothing of the file had come yet (a window's lines, a marker, a block end,
// the previous position) moves to that line; it is joined back at the end.
static void DetachOpenedLine() {
    LinePtr cur = Rd.After;
    LinePtr first = NextOf(cur);
    DetachFirstLine(Rd.Text, cur);
    Rd.Detached = true;
    ForEachWindow(FirstWindow, [cur, first](WindowPtr v) {
        if (v->TopLine == cur) v->TopLine = first;
        if (v->CurLine == cur) v->CurLine = first;
    });
    auto move = [cur, first](TextPos& p) {
        if (p.Line == cur) p.Line = first;
    };
    move(BlockBegin);
    move(BlockEnd);
    move(PreviousPos);
    for (TextPos& m : Markers) move(m);
    if (TestFlag(cur, MarkerBit)) {
        ClearFlag(cur, MarkerBit);
        SetFlag(first, MarkerBit);
    }
    SyncAllWindows();
}

// The lines of the open file f go in at the cursor of the current window:
// the line there is opened, the file's lines are linked in behind its first
// half, and the first of them is joined back onto it. f is closed, unless
// mayGoOn let the main loop read on (ReadingOn): the window then shows the
// file from its first line while the rest comes. fromWatch: the bytes are the
// new ones of the file followed, read whole, in the text's own styles unless
// it holds nothing of the file yet (fresh).
static void InsertFileLines(FileRec& f, bool mayGoOn, bool fromWatch = false, bool fresh = false) {
    HeapReserve = ReadingReserve;
    OpenLineAtCursor();
    if (CommandFailed) {
        HeapReserve = NormalReserve;
        if (!fromWatch) CloseQuietly(f);
        return;
    }
    WindowPtr w = CurrentWindow;
    LinePtr cur = w->CurLine;
    ExactLineSize = true;
    w->LineNo = 1;
    Rd = {};
    Rd.On = true;
    Rd.File = f;
    Rd.Window = w;
    Rd.Text = TextOf(w);
    Rd.After = cur;
    Rd.Tail = cur;
    Rd.Top = w->TopLine;
    Rd.Col = w->CursorCol;
    Rd.FromWatch = fromWatch;
    // Only a whole new text, an empty line and the rest after it, is shown
    // while it is read.
    const bool empty = !PrevOf(cur) && NextOf(cur) && !NextOf(NextOf(cur)) && TextLength(cur) == 0;
    Rd.WholeText = empty && Rd.Text && !fromWatch;
    mayGoOn = mayGoOn && Rd.WholeText;
    uint64_t fileBytes = 0;
    Rd.LargeFile = mayGoOn && DosRegularFileBytes(uint16_t(f.Handle), &fileBytes) &&
                   fileBytes > uint64_t(BlocksBeforeBackground) * IoBufferSize;
    DropHeld();  // left by a read that was ended inside one of its waits (a headless run)
    StartStyles();
    if (fromWatch && !fresh) {
        // What comes is more of the same text: its styles stay.
        Styles.LineEndsKnown = true;
        Styles.UnixText = w->UnixText;
        Styles.Utf8.Known = true;
        Styles.Utf8.Utf8 = w->Utf8Text;
        Styles.Told = true;
        Styles.ToldUnix = w->UnixText;
        Styles.ToldUtf8 = w->Utf8Text;
    }
    if (ReadBlocks(mayGoOn ? ReadMode::FirstScreen : ReadMode::Whole)) {
        CloseRead();
        ClearMessageLine();
        return;
    }
    // The main loop reads on. The opened line leaves the text till the end
    // (once a line of the file is in: a pipe may pause before its first).
    Rd.Background = true;
    if (Rd.Tail != Rd.After) DetachOpenedLine();
    std::memcpy(Rd.Carry, &IoBuffer[1], size_t(Rd.Kept));
    HeapReserve = NormalReserve;
    ExactLineSize = false;
    SyncAllWindows();
    RedrawPending = true;
}

// The lines of the file of that name go in at the cursor of the current
// window; the file is opened here.
void ReadFileIntoText(const NameStr& name) {
    if (CommandAborted || name.Empty()) return;
    ShowMessage(MessageText(MsgReading));
    FileRec f;
    AssignName(f, name);
    ResetForReading(f);
    if (ReportIoStatus()) return;
    InsertFileLines(f, false);
}

// ReadFileIntoText for a file the open command has opened already; f is closed
// when it is read whole, else the main loop reads on.
static void ReadOpenFile(FileRec& f) {
    if (CommandAborted) {
        CloseQuietly(f);
        return;
    }
    ShowMessage(MessageText(MsgReading));
    InsertFileLines(f, ReadInBackground);
}

// ---- the read the main loop goes on with --------------------------------------------

bool ReadInBackground;
uint32_t WideSteps;

static void FollowInit();

void ReadingInit() {
    DropHeld();
    Rd = {};
    ReadInBackground = false;
    WideSteps = 0;
    for (auto& e : FileEnds) e = {-1, 0, false};
    NextFileEnd = 0;
    LastReadAtEnd = false;
    LastReadOpen = false;
    LastReadBytes = 0;
    FollowInit();
}

bool ReadingOn() {
    return Rd.On && Rd.Background;
}

bool ReadingText(const TextRec* t) {
    return ReadingOn() && t && (Rd.Text == t);
}

bool ReadingWaitsForInput() {
    return ReadingOn() && !Rd.LinesIn && Rd.Starved;
}

LinePtr ReadingLastLine() {
    return ReadingOn() ? Rd.Tail : LinePtr();
}

// One run of ReadBlocks in mode, with the state a read has: the reserve, exact
// sizes, the carried bytes in IoBuffer. True when the input is over.
static bool ReadOn(ReadMode mode) {
    if (Rd.LinesIn) return true;
    HeapReserve = ReadingReserve;
    ExactLineSize = true;
    std::memcpy(&IoBuffer[1], Rd.Carry, size_t(Rd.Kept));
    bool failedBefore = CommandFailed;
    bool over = ReadBlocks(mode);
    if (!over && !Rd.Detached && Rd.Tail != Rd.After) DetachOpenedLine();
    std::memcpy(Rd.Carry, &IoBuffer[1], size_t(Rd.Kept));
    HeapReserve = NormalReserve;
    ExactLineSize = false;
    if (over) Rd.LinesIn = true;
    // A read error was shown; the command running meanwhile has not failed.
    if (!failedBefore) CommandFailed = false;
    RedrawPending = true;
    return over;
}

bool ReadSlice() {
    if (!ReadingOn()) return true;
    if (!ReadOn(ReadMode::Slice)) return false;
    FinishReading();
    return true;
}

void FinishReading() {
    if (!ReadingOn() || !Rd.LinesIn) return;
    CloseRead();
    ClearMessageLine();
}

// The abort key ends the input where the described read ends it: between the
// blocks of a file (the unfinished line carried is dropped), or, in a wait for
// more input, with the bytes in hand as the text's last.
static void EndInputAtAbort() {
    if (!Rd.Starved) Rd.Kept = 0;
    Rd.Exhausted = true;
}

bool WaitForReading(const std::function<bool()>& enough) {
    if (!ReadingOn()) return true;
    bool abortWas = AbortEnabled;
    AbortEnabled = true;
    while (!Rd.LinesIn && !enough()) {
        if (CommandAborted) EndInputAtAbort();
        if (!ReadOn(ReadMode::Wait) && Rd.Starved) ConsoleIdle(InputPollMs);
    }
    AbortEnabled = abortWas;
    return Rd.LinesIn;
}

void StopReading(bool report) {
    if (!ReadingOn()) return;
    if (report) ReportAbort();
    EndInputAtAbort();
    ReadOn(ReadMode::Wait);
    CommandAborted = false;
    CommandFailed = false;
    FinishReading();
}

// ---- following the end of a text ------------------------------------------------------

// The window that follows its text's end. A key ends following, so it is the
// current window all along, and its text is changed by nothing but the reads.
static struct {
    bool On;
    WindowPtr Window;
    int16_t TextId;
    bool Watching;      // its file is followed on the disk (DosWatchOn)
    bool Open;          // the last byte read from it was no LF: its last line may go on
    int Notice;         // the notice of a shrunk or replaced file shown; 0: none
    int32_t Lines;      // the text's line count when the window last went to its end
    LinePtr Last;       //   and the last record read or the text's last line
    uint64_t LookedAt;  // the console's clock at the last look at the file
} Fw;

static void FollowInit() {
    Fw = {};
    DosWatchStop();
}

bool Following() {
    return Fw.On;
}

void StopFollowing() {
    Fw = {};
    DosWatchStop();
}

// The window to the end of its text, as ^Q C takes it there from the text's
// first line (lines that came may lie between its top and its cursor).
static void FollowToEnd() {
    WindowPtr w = Fw.Window;
    const TextRec* text = TextOf(w);
    if (text) {
        w->TopLine = w->CurLine = text->FirstLine;
        w->CursorRow = 1;
        w->CursorCol = 1;
        w->LineNo = 1;
    }
    TextEnd();
    KeepCursorOnCell(Fw.Window);
    const TextRec* t = TextOf(Fw.Window);
    Fw.Lines = t ? t->LineCount : 0;
    Fw.Last = ReadingText(t) ? ReadingLastLine() : t ? t->LastLine : LinePtr();
    RedrawPending = true;
    CursorPending = true;
}

// The text holds no byte of a file: the empty record a new name gives, or the
// two an empty file gives.
static bool HoldsNothing(const TextRec* t) {
    if (!t || t->LineCount > 2) return false;
    for (LinePtr l = t->FirstLine; l; l = NextOf(l))
        if (TextLength(l) > 0 || Continues(l)) return false;
    return true;
}

// The window's file followed on the disk from where its read ended (from its
// start when the text holds nothing of it, from its end now when the text is
// not what a read of the whole file gave). False for standard input, the
// empty text and a name that is no regular file (yet).
static bool StartWatch() {
    const WindowPtr w = Fw.Window;
    if (IsNoName(w->FileName) || IsHelpText(w->FileName)) return false;
    char dos[65];
    std::memcpy(dos, w->FileName.Ch, size_t(w->FileName.Len));
    dos[w->FileName.Len] = '\0';
    if (IsStandardInputName(dos)) return false;
    uint64_t from = DosWatchFromEnd;
    const TextRec* t = TextOf(w);
    Fw.Open = false;
    if (HoldsNothing(t))
        from = 0;
    else if (t)
        FileEndOf(t->Id, from, Fw.Open);
    bool on = DosWatchStart(dos, from) == DosOk;
    IoStatus();  // nothing is reported: following simply sees no file
    return on;
}

void FollowCommand() {
    StopFollowing();
    WindowPtr w = CurrentWindow;
    if (!w || !TextOf(w)) return;
    Fw.On = true;
    Fw.Window = w;
    Fw.TextId = w->TextId;
    FollowToEnd();
    if (!ReadingText(TextOf(w))) Fw.Watching = StartWatch();
    Fw.LookedAt = ConsoleMillis();
}

// The new bytes of the file followed, read whole at the end of the text, in
// its styles: in the text's last line, or, in a DOS text whose file ended in
// an unfinished line, at the end of that line (a Unix text's unfinished line
// goes on into its last one already). A text that holds nothing of the file
// yet is read as the file would be opened: from its first line, the style
// found in what comes. Either way the line read into leaves an empty line
// behind the text's last one, which is joined onto it, so the lines are those
// of a fresh read. Following ends when the bytes could not all be read (the
// error shown).
static void ReadWatchedBytes(bool fromStart) {
    WindowPtr w = Fw.Window;
    const TextRec* t = TextOf(w);
    const bool fresh = HoldsNothing(t);
    LinePtr at = fresh ? t->FirstLine : t->LastLine;
    bool extra = fresh && t->LineCount == 2;
    if (!fresh && !fromStart && Fw.Open && !w->UnixText && PrevOf(at) && TextLength(at) == 0) {
        at = PrevOf(at);
        extra = true;
    }
    w->CurLine = at;
    w->CursorCol = int16_t(TextLength(at) + 1);
    FileRec none{};
    LastReadAtEnd = false;
    LastReadOpen = false;
    InsertFileLines(none, false, true, fresh);
    CommandFailed = false;
    LinePtr last = t->LastLine;
    if (extra && PrevOf(last) && TextLength(last) == 0 && TextLength(PrevOf(last)) == 0 &&
        !Continues(PrevOf(last)))
        JoinWithNext(PrevOf(last), 0);
    if (LastReadBytes > 0 || fromStart) Fw.Open = LastReadOpen;
    if (!LastReadAtEnd) StopFollowing();
}

bool FollowLook() {
    if (!Fw.On) return true;
    WindowPtr w = Fw.Window;
    if (w != CurrentWindow || w->TextId != Fw.TextId || !TextOf(w)) {
        StopFollowing();
        return true;
    }
    const TextRec* t = TextOf(w);
    if (ReadingOn()) {
        // The read goes on: the window keeps to the end of what came.
        if (!ReadingText(t)) return true;
        if (t->LineCount == Fw.Lines && ReadingLastLine() == Fw.Last) return true;
        FollowToEnd();
        return false;
    }
    if (!Fw.Watching && (t->LineCount != Fw.Lines || t->LastLine != Fw.Last)) {
        // The text's read has ended since: its end, then its file.
        FollowToEnd();
        Fw.Watching = StartWatch();
        Fw.LookedAt = ConsoleMillis();
        return false;
    }
    const uint64_t now = ConsoleMillis();
    if (now - Fw.LookedAt < uint64_t(FollowPollMs) * 3 / 4) return true;
    Fw.LookedAt = now;
    // A name that named no file yet is tried again.
    if (!Fw.Watching) Fw.Watching = StartWatch();
    if (!Fw.Watching) return true;
    DosWatchChange change = DosWatchLook();
    if (change == DosWatchChange::None) return true;
    ReadWatchedBytes(change != DosWatchChange::Grew);
    if (!Fw.On) return false;
    FollowToEnd();
    // A notice stays until the next key, through the growth that follows.
    if (change == DosWatchChange::Shrank) Fw.Notice = MsgFollowShrank;
    if (change == DosWatchChange::Replaced) Fw.Notice = MsgFollowReplaced;
    if (change == DosWatchChange::Rewritten) Fw.Notice = MsgFollowRewritten;
    ShowMessage(MessageText(Fw.Notice ? Fw.Notice : MsgFollowing));
    return false;
}
