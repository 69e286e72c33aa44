// display/video_output.cpp: the adapter, the attribute table and every store
// into video memory.
//
// A cell is two bytes, the character and its attribute; cell (row, col) lies at
// ((row - 1) * ScreenWidth + col - 1) * 2 in the segment VideoSegment. Rows are
// built in RowChars/RowAttrs and copied in one pass; on a colour adapter
// without EGA each store waits for a retrace so that the display shows no snow.
// Stores are kept inside the screen: a cell past the end of its row, or a row
// outside 1..ScreenRows, is not written.
#include "display/display.h"
#include "install/install.h"
#include "platform/video.h"

static constexpr uint16_t StatusPort = 0x3DA;
static constexpr uint8_t DisplayRetrace = 0x01;
static constexpr uint8_t VerticalRetrace = 0x08;
static constexpr uint8_t InsertStateBit = 0x80;

// Reads the adapter, the geometry, the attribute table and the cursor shapes.
void ScreenInit() {
    ScreenWidth = 80;
    MessageRow = 1;
    FirstWindowRow = 2;
    ScreenRows = 25;
    WindowAreaRows = ScreenRows - FirstWindowRow + 1;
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
    for (int i = 0; i < 82; i++) {
        RowChars[i] = BlankChar;
        RowAttrs[i] = TextAttr;
    }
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
static int CellsInRow(int row, int col, int count, uint8_t** at) {
    if (row < 1 || row > ScreenRows || col < 1 || col > ScreenWidth || count <= 0) return 0;
    if (count > ScreenWidth - col + 1) count = ScreenWidth - col + 1;
    *at = VideoMemory(VideoSegment) + ((row - 1) * ScreenWidth + (col - 1)) * 2;
    return count;
}

static void StoreCells(int row, const uint8_t* chars, const uint8_t* attrs, int col, int count) {
    uint8_t* at;
    int n = CellsInRow(row, col, count, &at);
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
    uint8_t chars[82], attrs[82];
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
    StoreCells(row, chars, attrs, 1, ScreenWidth);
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

// Only the low byte of each coordinate counts, as in the BIOS registers.
void MoveHardwareCursor(int col, int row) {
    BiosSetCursorPosition(uint8_t(uint8_t(row) - 1), uint8_t(uint8_t(col) - 1));
}
