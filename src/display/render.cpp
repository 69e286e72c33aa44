// display/render.cpp: windows to screen rows. Each window is a status line on its
// top row and one screen row per text row below it; rows are built in RowChars
// and RowAttrs and written by the video output. Full redraws run in idle time
// and give way to a waiting key after every GiveWayEvery rows; RedrawPending stays set
// until one runs to its end.
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "ui/ui.h"

namespace {

// Screen columns of the status line's pieces on a screen of 80 columns; the
// columns past 80 of a wider one come after the name field.
constexpr int TitleCol = 2;
constexpr int NameCol = 20;
constexpr int HintCol = 34;
constexpr int LineLabelCol = 51;
constexpr int LineNoCol = 56;
constexpr int ColLabelCol = 62;
constexpr int ColNoCol = 66;
constexpr int ByteLabelCol = 70;
constexpr int ByteNoCol = 75;

const char TitleText[] = "//PELIX// Reading ";
const char HintText[] = "(^KQ exits...)";
const char LineLabel[] = "Line";
const char ColLabel[] = "Col";
const char ByteLabel[] = "Byte";

// Copy n characters into RowChars from screen column col on, never past the
// end of the row buffers.
void PutChars(int col, const uint8_t* p, int n) {
    int room = int(sizeof RowChars) - (col - 1);
    if (n > room) n = room;
    if (n > 0) std::memcpy(&RowChars[col - 1], p, size_t(n));
}

void PutText(int col, const char* s) {
    PutChars(col, reinterpret_cast<const uint8_t*>(s), int(std::strlen(s)));
}

// Line and byte numbers up to this many characters fit the described columns.
constexpr int StatusDigits = 6;

// A number in decimal from col on.
void PutNumber(int col, int64_t v) {
    char digits[20];
    int n = IntToDecimal(v, digits);
    PutChars(col, reinterpret_cast<const uint8_t*>(digits), n);
}

int DecimalLength(int64_t v) {
    char digits[20];
    return IntToDecimal(v, digits);
}

// "Line n  Col c  Byte b" as one piece ending at the row's last column, with
// a blank before it: for numbers that do not fit their columns. It covers
// whatever lies under it.
void PutPositionPiece(WindowPtr w) {
    char piece[64];
    int n = 0;
    auto add = [&](const char* s) {
        size_t k = std::strlen(s);
        std::memcpy(piece + n, s, k);
        n += int(k);
    };
    add(LineLabel);
    add(" ");
    n += IntToDecimal(w->LineNo, piece + n);
    add("  ");
    add(ColLabel);
    add(" ");
    n += IntToDecimal(w->CursorCol, piece + n);
    add("  ");
    add(ByteLabel);
    add(" ");
    n += IntToDecimal(w->BytePos, piece + n);
    int col = ScreenWidth - n + 1;
    if (col > 1) RowChars[col - 2] = BlankChar;
    PutChars(col, reinterpret_cast<const uint8_t*>(piece), n);
}

void FillAttrs(int from, int to, uint8_t attr) {
    for (int i = from; i <= to; i++) RowAttrs[i] = attr;
}

// The window whose text rows include screen row row; nil when none does.
WindowPtr WindowOfRow(int row) {
    return FindWindow(FirstWindow,
                      [row](WindowPtr w) { return row >= w->FirstTextRow && row <= w->BottomRow; });
}

// The column that shows col: col when it takes a cell, else the character
// before it, which holds the byte or which the bytes showing nothing follow;
// at the line's start the first character that shows.
int ShownColumn(const uint8_t* text, int len, const LayoutStyle& s, int col) {
    if (TakesCell(text, len, s, col)) return col;
    int prev = PrevCellColumn(text, len, s, col);
    return prev == col ? NextCellColumn(text, len, s, col) : prev;
}

static_assert(CellUnderline == GlyphUnderline && CellWide == GlyphWide &&
                  CellRightHalf == GlyphRightHalf && CellBold == GlyphBold,
              "a laid-out cell's flags go to the glyph plane as they are");

// True for a style that lays out one byte per cell.
bool Identity(const LayoutStyle& s) {
    return !s.Unix && !s.Utf8;
}

// The block's columns on line: from..to (to may lie past the text); false when
// the line holds none of it.
bool BlockColumns(LinePtr line, int* from, int* to) {
    if (!TestFlag(line, BlockBit)) return false;
    bool isBegin = line == BlockBegin.Line;
    bool isEnd = line == BlockEnd.Line;
    *from = isBegin ? BlockBegin.Col : 1;
    *to = isEnd ? BlockEnd.Col - 1 : 32767;
    return *from <= *to;
}

// A row of a text that is not laid out a byte a cell: the cells from left on,
// then the block and the marker digits over them by the bytes they show.
void LayOutTextRow(LinePtr line, int left, const LayoutStyle& style) {
    const int width = ScreenWidth;
    static LaidCell cells[VideoMaxCols];
    const uint8_t* text = &LineBytes(line)[1];
    const int len = TextLength(line);
    LayOutCells(text, len, style, left, width, cells);
    int from = 0, to = -1;
    bool block = BlockColumns(line, &from, &to);
    for (int i = 0; i < width; i++) {
        const LaidCell& c = cells[i];
        RowChars[i] = c.Char;
        RowAttrs[i] = block && c.Col >= from && c.Col <= to ? BlockAttr : c.Attr;
        RowGlyphs[i] = VideoGlyph{c.Code, c.Mark, c.Flags};
    }
    if (!TestFlag(line, MarkerBit)) return;
    for (int i = 0; i <= 9; i++) {
        if (Markers[i].Line != line) continue;
        int d =
            CellOfColumn(text, len, style, ShownColumn(text, len, style, Markers[i].Col)) - left;
        if (d < 0 || d >= width) continue;
        RowChars[d] = uint8_t('0' + i);
        RowAttrs[d] = StatusAttr;
        // A wide character's right half alone shows as a blank.
        RowGlyphs[d] = VideoGlyph{};
    }
}

}  // namespace

LayoutStyle TextLayout(WindowPtr w) {
    LayoutStyle s;
    s.Unix = w && w->UnixText;
    s.Utf8 = w && w->Utf8Text;
    s.Colour = ColourDisplay;
    s.Attr = TextAttr;
    return s;
}

int CellOfLineColumn(WindowPtr w, LinePtr line, int col) {
    LayoutStyle s = TextLayout(w);
    if (Identity(s) || !line) return col;
    return CellOfColumn(&LineBytes(line)[1], TextLength(line), s, col);
}

int CursorCell(WindowPtr w) {
    LayoutStyle s = TextLayout(w);
    if (Identity(s)) return w->CursorCol;
    const uint8_t* text = &LineBytes(w->CurLine)[1];
    const int len = TextLength(w->CurLine);
    return CellOfColumn(text, len, s, ShownColumn(text, len, s, w->CursorCol));
}

void KeepCursorOnCell(WindowPtr w) {
    LayoutStyle s = TextLayout(w);
    if (Identity(s)) return;
    w->CursorCol =
        int16_t(ShownColumn(&LineBytes(w->CurLine)[1], TextLength(w->CurLine), s, w->CursorCol));
}

int StepColumn(WindowPtr w, int col, int dir) {
    LayoutStyle s = TextLayout(w);
    if (Identity(s)) return dir > 0 ? col + 1 : col - 1;
    const uint8_t* text = &LineBytes(w->CurLine)[1];
    const int len = TextLength(w->CurLine);
    return dir > 0 ? NextCellColumn(text, len, s, col) : PrevCellColumn(text, len, s, col);
}

namespace {

// The host path of each window's file, looked up once for the name it has:
// the status line is drawn at every character motion, the lookup reads the disk.
struct ShownPathRec {
    WindowPtr Window;
    NameStr Name;
    uint8_t Path[VideoMaxCols + 1];
    int Len;  // 0: none (standard input, NONAME, a name no file answers to yet)
};
ShownPathRec ShownPaths[WindowRecords];

}  // namespace

void ShownPathsInit() {
    for (ShownPathRec& c : ShownPaths) c.Window = WindowPtr();
}

namespace {

// The end of w's host path that fits width cells: its first byte in *p, its
// length returned (0: none), *utf8 when it holds characters beyond ASCII (cut
// then at a character, counted in cells).
int ShownPath(WindowPtr w, int width, const uint8_t** p, bool* utf8) {
    ShownPathRec* r = nullptr;
    for (ShownPathRec& c : ShownPaths)
        if (c.Window == w && c.Name == w->FileName) r = &c;
    if (!r) {
        // The window's record, else a free one (there is one for every window record).
        for (ShownPathRec& c : ShownPaths)
            if (!r && (c.Window == w || !c.Window)) r = &c;
        if (!r) r = &ShownPaths[0];
        char dosName[sizeof w->FileName.Ch + 1];
        std::memcpy(dosName, w->FileName.Ch, size_t(w->FileName.Len));
        dosName[w->FileName.Len] = 0;
        r->Window = w;
        r->Name.Set(w->FileName);
        r->Len = DosShownPath(dosName, reinterpret_cast<char*>(r->Path), int(sizeof r->Path));
    }
    int from = 0;
    *utf8 = false;
    for (int i = 0; i < r->Len; i++) *utf8 = *utf8 || r->Path[i] >= 0x80;
    if (!*utf8) {
        if (r->Len > width) from = r->Len - width;
    } else {
        LayoutStyle style{};
        style.Utf8 = true;
        while (from < r->Len &&
               ((r->Path[from] & 0xC0) == 0x80 ||
                CellOfColumn(r->Path + from, r->Len - from, style, r->Len - from + 1) - 1 > width))
            from++;
    }
    *p = r->Path + from;
    return r->Len - from;
}

}  // namespace

// The status line of w on its top row; draws nothing while a key is waiting.
// The columns a screen has past 80 widen the name field, which then shows the
// file's host path.
void DrawStatusLine(WindowPtr w) {
    if (KeyWaiting()) return;
    const int width = ScreenWidth;
    const int extra = width > 80 ? width - 80 : 0;
    std::memset(RowChars, BlankChar, size_t(width));
    std::memset(RowAttrs, StatusAttr, size_t(width));
    PutText(TitleCol, TitleText);
    PutText(HintCol + extra, HintText);
    NameStr name = BareFileName(w->FileName);
    const uint8_t* p = nullptr;
    int shown = 0;
    bool utf8Path = false;
    if (extra > 0) shown = ShownPath(w, HintCol + extra - NameCol - 1, &p, &utf8Path);
    if (shown > 0 && !utf8Path)
        PutChars(NameCol, p, shown);
    else if (shown == 0)
        PutChars(NameCol, name.Ch, name.Len);
    // No number is ever cut: one that does not fit its columns moves all three
    // into one piece at the row's end.
    if (DecimalLength(w->LineNo) > StatusDigits || DecimalLength(w->BytePos) > StatusDigits) {
        PutPositionPiece(w);
    } else {
        PutText(LineLabelCol + extra, LineLabel);
        PutNumber(LineNoCol + extra, w->LineNo);
        PutText(ColLabelCol + extra, ColLabel);
        PutNumber(ColNoCol + extra, w->CursorCol);
        PutText(ByteLabelCol + extra, ByteLabel);
        PutNumber(ByteNoCol + extra, w->BytePos);
    }
    WriteRow(w->TopRow);
    if (utf8Path && shown > 0) {
        LayoutStyle style{};
        style.Utf8 = true;
        style.Colour = ColourDisplay;
        style.Attr = StatusAttr;
        static LaidCell cells[VideoMaxCols];
        const int cellsShown = CellOfColumn(p, shown, style, shown + 1) - 1;
        LayOutCells(p, shown, style, 1, cellsShown, cells);
        WriteCells(cells, cellsShown, w->TopRow, NameCol);
    }
}

// The part of name after its last ':' or '\'; the last character is not tested.
NameStr BareFileName(const NameStr& name) {
    int i = name.Length() - 1;
    while (i >= 1 && name[i] != ':' && name[i] != '\\') i--;
    NameStr bare;
    bare.Len = 0;
    if (i >= 1)
        bare.Set(&name.Ch[i], name.Length() - i);
    else
        bare.Set(name);
    return bare;
}

// One text row: the line's cells from cell left on, the block in BlockAttr,
// then the marker digits in StatusAttr. A nil line is a blank row.
void DrawTextRow(LinePtr line, int row, int left) {
    const int width = ScreenWidth;
    std::memset(RowGlyphs, 0, sizeof(VideoGlyph) * size_t(width));
    const LayoutStyle style = TextLayout(line ? WindowOfRow(row) : WindowPtr());
    if (line && !Identity(style)) {
        LayOutTextRow(line, left, style);
        WriteTextRow(row);
        return;
    }
    std::memset(RowChars, BlankChar, size_t(width));
    std::memset(RowAttrs, TextAttr, size_t(width));
    if (line) {
        int n = TextLength(line) - left + 1;
        if (n > width) n = width;
        if (n > 0) std::memcpy(RowChars, &LineBytes(line)[left], size_t(n));

        if (TestFlag(line, BlockBit)) {
            int s = BlockBegin.Col - left;
            int e = BlockEnd.Col - left;
            bool isBegin = line == BlockBegin.Line;
            bool isEnd = line == BlockEnd.Line;
            if (isBegin && isEnd) {
                if (s <= width) {
                    if (s < 0) s = 0;
                    int last = e > width ? width - 1 : (e > 0 ? e : 0) - 1;
                    FillAttrs(s, last, BlockAttr);
                }
            } else if (isBegin) {
                if (s <= width) FillAttrs(s < 0 ? 0 : s, width - 1, BlockAttr);
            } else if (isEnd) {
                if (e > width)
                    FillAttrs(0, width - 1, BlockAttr);
                else if (e > 0)
                    FillAttrs(0, e - 1, BlockAttr);
            } else {
                FillAttrs(0, width - 1, BlockAttr);
            }
        }

        // Later markers overwrite earlier ones at the same column.
        if (TestFlag(line, MarkerBit)) {
            for (int i = 0; i <= 9; i++) {
                if (Markers[i].Line != line) continue;
                int d = Markers[i].Col - left;
                if (d < 0 || d >= width) continue;
                RowChars[d] = uint8_t('0' + i);
                RowAttrs[d] = StatusAttr;
            }
        }
    }
    WriteTextRow(row);
}

// w's text rows, those below the cursor row first; gives way to a waiting key
// after every GiveWayEvery rows.
void DrawWindowText(WindowPtr w) {
    int drawn = 0;
    const int cursorScreenRow = CursorScreenRow(w);
    LinePtr line = NextOf(w->CurLine);
    for (int r = cursorScreenRow + 1; r <= w->BottomRow; r++) {
        DrawTextRow(line, r, w->LeftCol);
        if (line) line = NextOf(line);
        if (++drawn % GiveWayEvery == 0 && KeyWaiting()) return;
    }
    line = w->TopLine;
    for (int r = w->FirstTextRow; r <= cursorScreenRow; r++) {
        DrawTextRow(line, r, w->LeftCol);
        if (line) line = NextOf(line);
        if (++drawn % GiveWayEvery == 0 && KeyWaiting()) return;
    }
}

// Everything: the cursor row, then every window from the current one, then the
// message line. Returns early (false) when a key is waiting, leaving
// RedrawPending set; true when the picture is complete.
bool DrawScreen() {
    WindowPtr w = CurrentWindow;
    DrawTextRow(w->CurLine, CursorScreenRow(w), w->LeftCol);
    if (KeyWaiting()) return false;
    const bool stopped = bool(FindWindow(w, [](WindowPtr v) {
        DrawWindowText(v);
        if (KeyWaiting()) return true;
        DrawStatusLine(v);
        return false;
    }));
    if (stopped) return false;
    // The last status line may have been skipped for a key that arrived after
    // the test above; the redraw is then not complete.
    if (KeyWaiting()) return false;
    ShowMessageLine();
    RedrawPending = false;
    PendingScroll = 0;
    InterruptOK = true;
    return true;
}

void RedrawScreen() {
    if (!DrawScreen()) return;
    // The picture is complete: show it now rather than at the next tick of the
    // busy-time presenter, as the idle recount that follows may take a while.
    // Not while queued keys wait (the command line's open command at start):
    // their command comes at once and draws again; the presenter shows its
    // picture when it ends, or at its tick if it takes long.
    if (TypeaheadEmpty()) ConsolePresent();
}

// Moves the current window's text by one row towards PendingScroll's sign
// through the BIOS and draws the row that comes into view.
void ScrollOneLine() {
    WindowPtr w = CurrentWindow;
    const uint16_t top = uint16_t(w->FirstTextRow - 1);
    const uint16_t bottom = uint16_t(w->BottomRow - 1);
    const uint16_t right = uint16_t(ScreenWidth - 1);
    int step;
    if (PendingScroll < 0) {
        BiosScrollUp(1, top, 0, bottom, right, TextAttr);
        step = 1;
    } else {
        BiosScrollDown(1, top, 0, bottom, right, TextAttr);
        step = -1;
    }
    if (PendingScroll > 0) {
        DrawTextRow(w->TopLine, w->FirstTextRow, w->LeftCol);
    } else {
        LinePtr line = w->TopLine;
        for (int i = 0; i < w->BottomRow - w->FirstTextRow && line; i++) line = NextOf(line);
        DrawTextRow(line, w->BottomRow, w->LeftCol);
    }
    if (CursorPending) PlaceCursor();
    PendingScroll = int16_t(PendingScroll + step);
}

// A full redraw, then a pause of ms milliseconds that a key or an abort cuts
// short; the key stays in the type-ahead buffer.
void RedrawAndPause(int ms) {
    RedrawScreen();
    for (int t = 0; t < ms; t += 5) {
        PollKeyboard();
        if (!TypeaheadEmpty() || CommandAborted) return;
        ConsoleDelay(5);
    }
}

// The hardware cursor to the current window's cursor, in its window's shape.
void PlaceCursor() {
    WindowPtr w = CurrentWindow;
    SelectCursor(w->InsertMode);
    MoveHardwareCursor(CursorCell(w) - w->LeftCol + 1, CursorScreenRow(w));
    CursorPending = false;
}
