// The adapter set-up and every store into video memory.
#include <string>
#include <vector>

#include "display/display.h"
#include "install/install.h"
#include "main/main.h"
#include "platform/video.h"
#include "support/fixture.h"

namespace {

// The sixteen attributes AttrTable must hold after start-up in mode 7. ColourTable is its
// counterpart for modes 2 and 3. Both are spelled out here so the test compares against fixed
// values and not against the tables it checks.
const uint8_t MonoTable[16] = {0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70,
                               0x0F, 0x0F, 0x0F, 0x01, 0x0F, 0x0F, 0x0F, 0x0F};
const uint8_t ColourTable[16] = {0x1E, 0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F,
                                 0x71, 0x1F, 0x14, 0x7F, 0x15, 0x16, 0x1D, 0x1A};

// Starts the viewer on a machine with the given adapter and no first window. A noSnow of 0 means
// "leave the flag as start-up set it", so a case cannot use it to force the flag to 0.
void StartOn(uint8_t mode, bool ega, uint8_t noSnow = 0) {
    ViewerOptions o;
    o.Machine.VideoMode = mode;
    o.Machine.Ega = ega;
    o.FirstWindow = false;
    StartViewer(o);
    // The flag is set only after StartViewer has already set up the screen, so ScreenInit must run
    // again for RetraceWait to take it into account.
    if (noSnow != 0) {
        SetNoSnow(noSnow);
        ScreenInit();
    }
}

// Retrace waiting is expected only for a colour mode without EGA and with NoSnow at 0. EGA in mode
// 3 turns NoSnow from 0 to 1, while in mode 7 it stays 0. A nonzero flag is kept as it was, so
// 0x80 suppresses the wait and is still 0x80 afterwards.
TEST(ScreenInit, AdapterDecidesSegmentTableCursorsAndRetraceWaiting) {
    struct Case {
        uint8_t mode;
        bool ega;
        uint8_t noSnow;
        uint16_t segment;
        const uint8_t* table;
        uint16_t normal, insert;
        bool retrace;
        uint8_t noSnowAfter;
    };
    static const Case cases[] = {
        {7, false, 0, 0xB000, MonoTable, 0x0B0C, 0x090C, false, 0},
        {7, true, 0, 0xB000, MonoTable, 0x0B0C, 0x090C, false, 0},
        {3, true, 0, 0xB800, ColourTable, 0x0607, 0x0507, false, 1},
        {3, false, 0, 0xB800, ColourTable, 0x0607, 0x0507, true, 0},
        {3, false, 1, 0xB800, ColourTable, 0x0607, 0x0507, false, 1},
        {2, false, 0, 0xB800, ColourTable, 0x0607, 0x0507, true, 0},
        {2, false, 0x80, 0xB800, ColourTable, 0x0607, 0x0507, false, 0x80},
    };
    for (const Case& c : cases) {
        StartOn(c.mode, c.ega, c.noSnow);
        std::string label = "mode " + std::to_string(c.mode) + (c.ega ? " EGA" : " CGA") +
                            " NoSnow " + std::to_string(c.noSnow);
        EXPECT_EQ(VideoMode, c.mode) << label;
        EXPECT_EQ(ColourDisplay, c.mode != 7) << label;
        EXPECT_EQ(EgaDisplay, c.ega) << label;
        EXPECT_EQ(VideoSegment, c.segment) << label;
        EXPECT_EQ(NormalCursor, c.normal) << label;
        EXPECT_EQ(InsertCursor, c.insert) << label;
        EXPECT_EQ(RetraceWait, c.retrace) << label;
        EXPECT_EQ(NoSnow(), c.noSnowAfter) << label;
        for (int i = 0; i < 16; i++) EXPECT_EQ(AttrTable[i], c.table[i]) << label << " entry " << i;
        // Entry 1 serves control characters, which gives 0x0F in mode 7 and 0x17 in the colour
        // modes.
        EXPECT_EQ(ControlAttr, c.table[1]) << label;
        EXPECT_EQ(ScreenWidth, 80);
        EXPECT_EQ(ScreenRows, 25);
        // Row 1 is kept for messages, so the windows start at row 2 and share the remaining 25 - 1
        // = 24 rows.
        EXPECT_EQ(MessageRow, 1);
        EXPECT_EQ(FirstWindowRow, 2);
        EXPECT_EQ(WindowAreaRows, 24);
    }
}

TEST(ScreenInit, APatchedColourTableIsWhatTheScreenUses) {
    ViewerOptions o;
    o.FirstWindow = false;
    StartViewer(o);
    // Offset 2 in the table is the entry behind StatusAttr. Entry 0, behind TextAttr, is left
    // alone and must still read 0x1E after ScreenInit.
    ScreenArea[ScreenColourTableOffset + 2] = 0x4F;
    ScreenInit();
    EXPECT_EQ(StatusAttr, 0x4F);
    EXPECT_EQ(TextAttr, 0x1E);
    StartViewer(o);
    EXPECT_EQ(StatusAttr, 0x38) << "the next start sees the shipped table again";
}

class VideoOutput : public ::testing::Test {
  protected:
    // Mode 3 with EGA needs no retrace waiting. Tests that need another adapter call StartOn again
    // themselves.
    void SetUp() override { StartOn(3, true); }
    // Fills all 82 entries of the row buffers, two more than the screen has columns. Positions
    // past the end of chars get 'x', so an empty list gives a full row of 'x'.
    static void FillRow(const std::vector<uint8_t>& chars, uint8_t attr) {
        for (int i = 0; i < 82; i++) {
            RowChars[i] = i < int(chars.size()) ? chars[size_t(i)] : 'x';
            RowAttrs[i] = attr;
        }
    }
};

// In a text row a byte below 0x20 is shown 0x40 higher in ControlAttr, so 0x09 becomes 0x49, 'I'.
// Bytes from 0x20 up keep their value and their own attribute.
TEST_F(VideoOutput, TextRowsShowControlCharactersAsLettersWriteRowRaw) {
    const std::vector<uint8_t> chars = {0x00, 0x09, 0x1B, 0x41, 0x1F, 0x20, 0x7F, 0x80, 0xFF};
    FillRow(chars, 0x1E);
    // One differing attribute, under the 'A', shows that attributes are taken cell by cell.
    RowAttrs[3] = 0x2A;
    WriteTextRow(5);
    // Writing the raw row second, from the same buffers, also proves that WriteTextRow leaves
    // RowChars unchanged.
    WriteRow(6);
    const uint8_t shown[] = {'@', 'I', '[', 'A', '_', ' ', 0x7F, 0x80, 0xFF};
    const bool control[] = {true, true, true, false, true, false, false, false, false};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(HeadlessChar(5, i + 1), shown[i]) << "text row, byte " << int(chars[size_t(i)]);
        EXPECT_EQ(HeadlessAttr(5, i + 1), control[i] ? ControlAttr : RowAttrs[i])
            << "text row, byte " << int(chars[size_t(i)]);
        EXPECT_EQ(HeadlessChar(6, i + 1), chars[size_t(i)]) << "raw row, byte " << i;
        EXPECT_EQ(HeadlessAttr(6, i + 1), RowAttrs[i]) << "raw row, byte " << i;
    }
    EXPECT_EQ(ScreenRow(5).substr(9), std::string(71, 'x'));
    EXPECT_EQ(ScreenRow(4), std::string(80, ' ')) << "only the row itself is written";
    EXPECT_EQ(ScreenRow(7), std::string(80, ' '));
}

TEST_F(VideoOutput, StringsAndAttributesStayWithinTheirRowAndTheScreen) {
    const std::string before = HeadlessScreenDump();
    // An empty string, a count of 0 and the rows 0 and 26 just outside the screen must all leave
    // it untouched.
    WriteString(Str(""), 3, 10, 0x4E);
    SetAttributes(0, 3, 10, 0x4E);
    WriteString(Str("zz"), 0, 1, 0x4E);
    WriteString(Str("zz"), 26, 1, 0x4E);
    SetAttributes(5, 26, 1, 0x4E);
    EXPECT_EQ(HeadlessScreenDump(), before);
    for (int c = 1; c <= 80; c++) ASSERT_EQ(HeadlessAttr(3, c), 0x07) << "column " << c;

    // From column 78 only three cells are left, so "abc" is stored and "de" is dropped.
    WriteString(Str("abcde"), 2, 78, 0x4E);
    EXPECT_EQ(ScreenRow(2).substr(77), "abc");
    EXPECT_EQ(HeadlessChar(3, 1), ' ') << "nothing runs over into the next row";
    EXPECT_EQ(HeadlessAttr(2, 78), 0x4E);

    // Four cells from column 78 are cut to 78-80. Column 77 and the start of row 3 keep 0x07.
    SetAttributes(4, 2, 78, 0x70);
    EXPECT_EQ(ScreenRow(2).substr(77), "abc") << "characters stay";
    EXPECT_EQ(HeadlessAttr(2, 80), 0x70);
    EXPECT_EQ(HeadlessAttr(3, 1), 0x07);
    EXPECT_EQ(HeadlessAttr(2, 77), 0x07);

    WriteString(Str("end"), 25, 78, 0x0F);
    EXPECT_EQ(ScreenRow(25).substr(77), "end") << "the last cell of the screen can be written";
}

TEST_F(VideoOutput, EveryStoreWaitsForItsRetraceOnACga) {
    // Each case: the status port's values and how many reads one store takes.
    struct Case {
        std::vector<uint8_t> port;
        int reads;
    };
    const Case cases[] = {
        {{0x09}, 1},                          // vertical retrace: at once
        {{0x08}, 1},                          // vertical retrace without the display bit
        {{0x00, 0x00, 0x00, 0x01}, 4},        // display time, then wait for a retrace
        {{0x01, 0x01, 0x00, 0x00, 0x01}, 5},  // a retrace in progress is let pass first
        {{0x01, 0x08}, 2},                    // ... unless a vertical retrace begins
    };
    StartOn(3, false);
    ASSERT_TRUE(RetraceWait);
    for (const Case& c : cases) {
        std::vector<uint8_t> script = c.port;
        script.push_back(0x09);  // what follows lets later stores through at once
        // Setting a script also restarts the read count, which is why the same number is expected
        // again for WriteString below.
        HeadlessSetStatusPort(script);
        SetAttributes(1, 10, 10, 0x4E);
        EXPECT_EQ(HeadlessStatusPortReads(), uint64_t(c.reads))
            << "first value 0x" << std::hex << int(c.port[0]);
        EXPECT_EQ(HeadlessAttr(10, 10), 0x4E);
        HeadlessSetStatusPort(script);
        WriteString(Str("q"), 10, 10, 0x4E);
        EXPECT_EQ(HeadlessStatusPortReads(), uint64_t(c.reads));
        EXPECT_EQ(HeadlessChar(10, 10), 'q');
    }
    // The last value of a script repeats, so this single one serves every read. The count is not
    // reset between the two rows, hence 80 and then 160.
    HeadlessSetStatusPort({0x09});
    FillRow({}, 0x1E);
    WriteRow(4);
    EXPECT_EQ(HeadlessStatusPortReads(), 80u) << "one wait per cell of a row";
    WriteTextRow(5);
    EXPECT_EQ(HeadlessStatusPortReads(), 160u);
}

// The three cases are the three ways out of waiting: a monochrome mode, an EGA, and a CGA with
// NoSnow set. Not one read of the status port may happen.
TEST_F(VideoOutput, NoWaitingWithoutACga) {
    struct Case {
        uint8_t mode;
        bool ega;
        uint8_t noSnow;
    };
    static const Case cases[] = {{7, false, 0}, {3, true, 0}, {3, false, 1}};
    for (const Case& c : cases) {
        StartOn(c.mode, c.ega, c.noSnow);
        HeadlessSetStatusPort({0x09});
        FillRow({}, 0x1E);
        WriteRow(4);
        WriteString(Str("abc"), 5, 1, 0x07);
        SetAttributes(3, 5, 1, 0x70);
        EXPECT_EQ(HeadlessStatusPortReads(), 0u) << "mode " << int(c.mode);
        EXPECT_EQ(HeadlessChar(4, 1), 'x') << "mode " << int(c.mode);
    }
}

TEST_F(VideoOutput, CursorShapeFollowsTheInsertStateAndPositionTakesLowBytes) {
    for (uint8_t mode : {uint8_t(3), uint8_t(7)}) {
        StartOn(mode, true);
        // A bit that is already set shows that SelectCursor changes only the top bit: 0x01 becomes
        // 0x81 and then 0x01 again.
        BiosKeyboardFlags() = 0x01;
        SelectCursor(true);
        EXPECT_EQ(BiosGetCursorShape(), InsertCursor) << "mode " << int(mode);
        EXPECT_EQ(BiosKeyboardFlags(), 0x81) << "mode " << int(mode);
        SelectCursor(false);
        EXPECT_EQ(BiosGetCursorShape(), NormalCursor) << "mode " << int(mode);
        EXPECT_EQ(BiosKeyboardFlags(), 0x01) << "mode " << int(mode);
    }
    uint16_t row = 0, col = 0;
    // The arguments are column, then row, counted from 1, while the BIOS counts from 0. Column 80,
    // row 25 is therefore read back as 79 and 24.
    MoveHardwareCursor(80, 25);
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 79);
    // Only the low bytes count: 0x105 gives column 5, read back as 4, and 0x203 gives row 3, read
    // back as 2.
    MoveHardwareCursor(0x105, 0x203);
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 4);
}

}  // namespace
