// display/video_output.cpp: the adapter, the attribute table and every store
// into video memory.
//
// A cell is two bytes, the character and its attribute; cell (row, col) lies at
// ((row - 1) * ScreenWidth + col - 1) * 2 in the segment VideoSegment. Rows are
// built in RowChars/RowAttrs and copied in one pass; on a colour adapter
// without EGA each store waits for a retrace so that the display shows no snow.
// Stores are kept inside the screen: a cell past the end of its row, or a row
// outside 1..ScreenRows, is not written.
#include <cstring>

#include "display/display.h"
#include "install/install.h"
#include "platform/console.h"
#include "platform/video.h"

static constexpr uint16_t StatusPort = 0x3DA;
static constexpr uint8_t DisplayRetrace = 0x01;
static constexpr uint8_t VerticalRetrace = 0x08;
static constexpr uint8_t InsertStateBit = 0x80;

// Reads the adapter, the geometry, the attribute table and the cursor shapes.
void ScreenInit() {
    ShownPathsInit();
    ScreenWidth = int16_t(VideoCols);
    MessageRow = 1;
    FirstWindowRow = 2;
    ScreenRows = int16_t(VideoRows);
    WindowAreaRows = int16_t(ScreenRows - FirstWindowRow + 1);
    VideoMode = BiosGetVideoMode();
    ColourDisplay = VideoMode != 7;
    EgaDisplay = EgaPresent();
    int table;
    if (ColourDisplay) {
        VideoSegment = 0xB800;
        table = ScreenColourTableOffset;
        NormalCursor = 0x0607;
        InsertCursor = 0x0507;
        if (EgaDisplay) SetNoSnow(1);  // an EGA shows no snow; the file is not changed
    } else {
        VideoSegment = 0xB000;
        table = ScreenMonoTableOffset;
        NormalCursor = 0x0B0C;
        InsertCursor = 0x090C;
    }
    for (int i = 0; i < 16; i++) AttrTable[i] = ScreenArea[table + i];
    ControlAttr = AttrTable[1];
    RetraceWait = ColourDisplay && NoSnow() == 0;
    for (int i = 0; i < VideoMaxCols + 2; i++) {
        RowChars[i] = BlankChar;
        RowAttrs[i] = TextAttr;
        RowGlyphs[i] = VideoGlyph{};
    }
}

bool ScreenSizeChanged() {
    return VideoCols != ScreenWidth || VideoRows != ScreenRows;
}

void ResizeScreen() {
    const int oldArea = WindowAreaRows;
    ScreenWidth = int16_t(VideoCols);
    ScreenRows = int16_t(VideoRows);
    WindowAreaRows = int16_t(ScreenRows - FirstWindowRow + 1);
    if (FirstWindow) {
        RelayWindows(oldArea, WindowAreaRows);
        KeepColumnsVisible();
    }
    RedrawPending = true;
    CursorPending = true;
}

void TakeNewScreenSize() {
    if (!ScreenSizeChanged()) return;
    ResizeScreen();
    if (!CurrentWindow) return;
    ForEachWindow(CurrentWindow, [](WindowPtr w) {
        DrawWindowText(w);
        DrawStatusLine(w);
    });
    ConsolePresent();
}

// An EGA-class BIOS answers the information request by changing CX.
bool EgaPresent() {
    return BiosEgaInformation(0xFFFF) != 0xFFFF;
}

// Waits for a moment in which a store shows no snow: at once during a vertical
// retrace, else at the start of the next horizontal retrace. Called with
// interrupts disabled.
static void AwaitRetrace() {
    for (;;) {
        uint8_t s = PortIn(StatusPort);
        if (s & VerticalRetrace) return;
        if (!(s & DisplayRetrace)) break;  // a retrace in progress may end too soon
    }
    while (!(PortIn(StatusPort) & DisplayRetrace)) {
    }
}

// The cells of row from col on, cut to the row's end: the first byte, and how
// many of count fit. Nothing (0) for a row or column outside the screen.
// Until the main loop takes a new size of the terminal on (a prompt may be
// open), stores go where the screen in memory has the cell, within both sizes.
static int CellsInRow(int row, int col, int count, uint8_t** at) {
    const int rows = ScreenRows < VideoRows ? ScreenRows : VideoRows;
    const int width = ScreenWidth < VideoCols ? ScreenWidth : VideoCols;
    if (row < 1 || row > rows || col < 1 || col > width || count <= 0) return 0;
    if (count > width - col + 1) count = width - col + 1;
    *at = VideoMemory(VideoSegment) + ((row - 1) * VideoCols + (col - 1)) * 2;
    return count;
}

// The cells' glyphs: glyphs[0..count) or none (nil).
static void StoreGlyphs(int row, const VideoGlyph* glyphs, int col, int count) {
    VideoGlyph* at = VideoGlyphs(VideoSegment) + (row - 1) * VideoCols + (col - 1);
    if (glyphs)
        std::memcpy(at, glyphs, sizeof(VideoGlyph) * size_t(count));
    else
        std::memset(at, 0, sizeof(VideoGlyph) * size_t(count));
}

static void StoreCells(int row, const uint8_t* chars, const uint8_t* attrs, int col, int count,
                       const VideoGlyph* glyphs = nullptr) {
    uint8_t* at;
    int n = CellsInRow(row, col, count, &at);
    if (n > 0) StoreGlyphs(row, glyphs, col, n);
    for (int i = 0; i < n; i++) {
        uint8_t ch = chars[i];
        uint8_t attr = attrs[i];
        if (RetraceWait) {
            DisableInterrupts();
            AwaitRetrace();
        }
        at[2 * i] = ch;
        at[2 * i + 1] = attr;
        if (RetraceWait) EnableInterrupts();
    }
}

// Row from RowChars and RowAttrs, every byte as the adapter's glyph.
void WriteRow(int row) {
    StoreCells(row, RowChars, RowAttrs, 1, ScreenWidth);
}

// Row from RowChars and RowAttrs, control characters as the letters @, A .. _
// in ControlAttr.
void WriteTextRow(int row) {
    uint8_t chars[VideoMaxCols], attrs[VideoMaxCols];
    for (int i = 0; i < ScreenWidth; i++) {
        uint8_t c = RowChars[i];
        if (c < 0x20) {
            chars[i] = uint8_t(c + 0x40);
            attrs[i] = ControlAttr;
        } else {
            chars[i] = c;
            attrs[i] = RowAttrs[i];
        }
    }
    StoreCells(row, chars, attrs, 1, ScreenWidth, RowGlyphs);
}

void WriteCells(const LaidCell* cells, int n, int row, int col) {
    uint8_t chars[VideoMaxCols], attrs[VideoMaxCols];
    VideoGlyph glyphs[VideoMaxCols];
    if (n > VideoMaxCols) n = VideoMaxCols;
    for (int i = 0; i < n; i++) {
        const LaidCell& c = cells[i];
        bool control = c.Char < 0x20 && c.Code == 0;
        chars[i] = control ? uint8_t(c.Char + 0x40) : c.Char;
        attrs[i] = control ? ControlAttr : c.Attr;
        glyphs[i] = VideoGlyph{c.Code, c.Mark, c.Flags};
    }
    StoreCells(row, chars, attrs, col, n, glyphs);
}

// The characters of s in attr from (row, col) on.
void WriteString(const String& s, int row, int col, uint8_t attr) {
    uint8_t attrs[255];
    for (int i = 0; i < s.Len; i++) attrs[i] = attr;
    StoreCells(row, s.Ch, attrs, col, s.Len);
}

// attr into count cells from (row, col) on; the characters stay.
void SetAttributes(int count, int row, int col, uint8_t attr) {
    uint8_t* at;
    int n = CellsInRow(row, col, count, &at);
    for (int i = 0; i < n; i++) {
        if (RetraceWait) {
            DisableInterrupts();
            AwaitRetrace();
        }
        at[2 * i + 1] = attr;
        if (RetraceWait) EnableInterrupts();
    }
}

void SetCursorShape(uint16_t shape) {
    BiosSetCursorShape(shape);
}

// The insert or normal cursor, with the keyboard's insert state to match.
void SelectCursor(bool insert) {
    uint8_t& flags = BiosKeyboardFlags();
    if (insert) {
        SetCursorShape(InsertCursor);
        flags = uint8_t(flags | InsertStateBit);
    } else {
        SetCursorShape(NormalCursor);
        flags = uint8_t(flags & ~InsertStateBit);
    }
}

// Only the low byte of each coordinate counts, as in the BIOS registers, on a
// screen that such a byte can address.
void MoveHardwareCursor(int col, int row) {
    const int colMask = ScreenWidth > 255 ? 0xFFFF : 0xFF;
    const int rowMask = ScreenRows > 255 ? 0xFFFF : 0xFF;
    BiosSetCursorPosition(uint16_t(((row & rowMask) - 1) & rowMask),
                          uint16_t(((col & colMask) - 1) & colMask));
}
