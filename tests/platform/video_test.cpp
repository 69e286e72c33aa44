// tests/platform/video_test.cpp: video segments, the BIOS video services and
// the status port.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/video_internal.h"

namespace {

// A cell is two bytes, the character and then its attribute, so row 4, column 10 starts at byte
// 660. Row and column are not checked against the screen.
uint8_t* Cell(uint8_t* seg, int row, int col) {
    return seg + (row * VideoCols + col) * 2;
}

// Fill the colour segment with a pattern that tells every cell apart: the
// character names the row ('A' + row) and the attribute the column.
void FillPattern(uint8_t* seg) {
    for (int r = 0; r < VideoRows; r++)
        for (int c = 0; c < VideoCols; c++) {
            Cell(seg, r, c)[0] = uint8_t('A' + r);
            Cell(seg, r, c)[1] = uint8_t(c);
        }
}

TEST(Video, ResetGivesBlankSegmentsAndPowerOnState) {
    // State is dirtied in mode 3 and the reset then asks for mode 7, so the checks show that the
    // segment not on display is blanked as well.
    VideoReset(3);
    VideoMemory(0xB800)[10] = 'x';
    BiosSetCursorPosition(5, 6);
    BiosKeyboardFlags() = 0x80;
    VideoReset(7);
    for (uint16_t seg : {0xB800, 0xB000}) {
        const uint8_t* m = VideoMemory(seg);
        for (int i = 0; i < VideoBytes; i += 2) {
            ASSERT_EQ(m[i], ' ') << seg << " " << i;
            ASSERT_EQ(m[i + 1], 0x07) << seg << " " << i;
        }
    }
    // Starting from 1 makes sure the zeros below were written by the call.
    uint8_t row = 1, col = 1;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(BiosGetCursorShape(), 0x0607);
    EXPECT_EQ(BiosGetVideoMode(), 7);
    EXPECT_EQ(BiosKeyboardFlags(), 0);
    EXPECT_EQ(VideoDisplayedSegment(), 0xB000);
}

TEST(Video, SegmentsAreDistinctAndModeSelectsTheDisplayedOne) {
    VideoReset(3);
    EXPECT_NE(VideoMemory(0xB800), VideoMemory(0xB000));
    // A segment number that is neither of the two leads to the colour segment.
    EXPECT_EQ(VideoMemory(0x1234), VideoMemory(0xB800));
    EXPECT_EQ(VideoDisplayedCells(), VideoMemory(0xB800));
    VideoReset(7);
    EXPECT_EQ(VideoDisplayedCells(), VideoMemory(0xB000));
}

TEST(Video, SetModeClearsItsScreenAndHomesTheCursor) {
    VideoReset(0x13);
    VideoMemory(0xB800)[0] = 'x';
    VideoMemory(0xB800)[1] = 0x1E;
    BiosSetCursorPosition(3, 4);
    BiosSetVideoMode(3);
    EXPECT_EQ(BiosGetVideoMode(), 3);
    EXPECT_EQ(VideoMemory(0xB800)[0], ' ');
    EXPECT_EQ(VideoMemory(0xB800)[1], 0x07);
    uint8_t row, col;
    BiosGetCursorPosition(&row, &col);
    // Neither value can be negative, so a sum of 0 means both are 0.
    EXPECT_EQ(row + col, 0);
}

TEST(Video, EgaInformationLeavesCxAloneWithoutAnEga) {
    VideoReset(3);
    // The argument stands for what CX held before the call. A caller tells that there is no EGA by
    // getting its own value back; after a reset one is present.
    EXPECT_NE(BiosEgaInformation(0xFFFF), 0xFFFF);
    VideoSetEga(false);
    EXPECT_EQ(BiosEgaInformation(0xFFFF), 0xFFFF);
    VideoSetEga(true);
    EXPECT_NE(BiosEgaInformation(0xFFFF), 0xFFFF);
}

struct ScrollCase {
    const char* what;
    bool up;
    uint8_t lines, top, left, bottom, right;
    // Expected character of rows 0..7 inside the rectangle ('.' = blank fill).
    const char* inside;
};

TEST(Video, ScrollMovesOnlyTheRectangleAndFillsWithTheAttribute) {
    static const ScrollCase cases[] = {
        {"up one", true, 1, 2, 10, 5, 20, "ABDEF.GH"},
        {"up two", true, 2, 2, 10, 5, 20, "ABEF..GH"},
        {"down one", false, 1, 2, 10, 5, 20, "AB.CDEGH"},
        {"down three", false, 3, 2, 10, 5, 20, "AB...CGH"},
        {"zero clears", true, 0, 2, 10, 5, 20, "AB....GH"},
        {"zero clears down", false, 0, 2, 10, 5, 20, "AB....GH"},
        {"more than the height clears", true, 9, 2, 10, 5, 20, "AB....GH"},
        {"one row", true, 1, 3, 10, 3, 20, "ABC.EFGH"},
    };
    for (const ScrollCase& c : cases) {
        VideoReset(3);
        uint8_t* seg = VideoMemory(0xB800);
        FillPattern(seg);
        if (c.up)
            BiosScrollUp(c.lines, c.top, c.left, c.bottom, c.right, 0x1E);
        else
            BiosScrollDown(c.lines, c.top, c.left, c.bottom, c.right, 0x1E);
        for (int r = 0; r < 8; r++) {
            // Checking the two edge columns is enough to catch a rectangle that is a column short.
            // Since the attribute holds the column number, it also shows that attributes travel
            // with their characters and nothing slides sideways.
            for (int col : {int(c.left), int(c.right)}) {
                const uint8_t* p = Cell(seg, r, col);
                char want = c.inside[r];
                if (want == '.') {
                    EXPECT_EQ(p[0], ' ') << c.what << " row " << r << " col " << col;
                    EXPECT_EQ(p[1], 0x1E) << c.what << " row " << r << " col " << col;
                } else {
                    EXPECT_EQ(p[0], want) << c.what << " row " << r << " col " << col;
                    EXPECT_EQ(p[1], col) << c.what << " row " << r << " col " << col;
                }
            }
            // Just outside the rectangle nothing moves.
            for (int col : {int(c.left) - 1, int(c.right) + 1}) {
                EXPECT_EQ(Cell(seg, r, col)[0], 'A' + r)
                    << c.what << " row " << r << " col " << col;
                EXPECT_EQ(Cell(seg, r, col)[1], col) << c.what << " row " << r << " col " << col;
            }
        }
    }
}

TEST(Video, ScrollCutsTheRectangleToTheScreenAndUsesTheModeSegment) {
    VideoReset(3);
    uint8_t* colour = VideoMemory(0xB800);
    FillPattern(colour);
    // The limits are cut to row 24 and column 79, leaving rows 23 and 24. Row 24's letter moves
    // up, the last row gets the fill, and row 22 stays.
    BiosScrollUp(1, 23, 0, 0xFF, 0xFF, 0x70);  // bottom and right past the screen
    EXPECT_EQ(Cell(colour, 23, 79)[0], 'A' + 24);
    EXPECT_EQ(Cell(colour, 24, 79)[0], ' ');
    EXPECT_EQ(Cell(colour, 24, 79)[1], 0x70);
    EXPECT_EQ(Cell(colour, 22, 0)[0], 'A' + 22);
    BiosScrollUp(1, 10, 5, 9, 20, 0x70);  // top below bottom: nothing
    EXPECT_EQ(Cell(colour, 9, 5)[0], 'A' + 9);

    VideoReset(7);
    uint8_t* mono = VideoMemory(0xB000);
    FillPattern(colour);
    FillPattern(mono);
    // Zero lines clears the rectangle. In mode 7 this must reach the monochrome segment alone,
    // which is why both were filled first.
    BiosScrollDown(0, 0, 0, 24, 79, 0x07);
    EXPECT_EQ(Cell(mono, 0, 0)[0], ' ');
    EXPECT_EQ(Cell(colour, 0, 0)[0], 'A');
}

TEST(Video, StatusPortCyclesThroughRetracesOrFollowsItsScript) {
    VideoReset(3);
    bool sawHorizontal = false, sawDisplay = false, sawVertical = false;
    // Eight reads must be enough to meet every state, for code that waits on this port in a loop
    // would hang if one never came. Bit 3 marks the vertical retrace; bit 0 is clear while the
    // display is being drawn.
    for (int i = 0; i < 8; i++) {
        uint8_t v = PortIn(0x3DA);
        if (v & 0x08) sawVertical = true;
        if (v & 0x01)
            sawHorizontal = true;
        else
            sawDisplay = true;
    }
    EXPECT_TRUE(sawHorizontal && sawDisplay && sawVertical);
    EXPECT_EQ(VideoStatusPortReads(), 8u);
    // Another port reads as 0xFF and leaves the count of status reads alone.
    EXPECT_EQ(PortIn(0x60), 0xFF);
    EXPECT_EQ(VideoStatusPortReads(), 8u);

    VideoSetStatusScript({0x01, 0x00, 0x08});
    std::string got;
    for (int i = 0; i < 5; i++) got += char('0' + PortIn(0x3DA));
    // Once the script runs out its last value repeats. Setting it also restarts the count, so the
    // reads are 5 and not 13.
    EXPECT_EQ(got, "10888");
    EXPECT_EQ(VideoStatusPortReads(), 5u);
}

TEST(Video, ChangesAreCounted) {
    VideoReset(3);
    uint32_t n = VideoChangeCount;
    BiosSetCursorPosition(1, 1);
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    BiosSetCursorShape(0x0507);
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    BiosScrollUp(1, 0, 0, 24, 79, 0x07);
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    // A store through a plain byte pointer cannot be counted, so it is the call to VideoMemory
    // that raises the count. A write through a pointer fetched earlier would not.
    VideoMemory(0xB800)[0] = 'q';
    EXPECT_NE(VideoChangeCount, n);
    EXPECT_EQ(BiosGetCursorShape(), 0x0507);
}

}  // namespace

namespace {

// A UTF-8 row keeps the line's bytes it shows and up to three on either side,
// however the view lies on the line.
TEST(Video, Utf8RowsKeepTheBytesAroundTheView) {
    std::string line;
    // The characters repeat only after 40, so a copy that starts a few bytes off cannot match by
    // chance.
    for (int i = 0; i < 200; i++) line += char('0' + i % 40);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line.data());
    struct Case {
        int len, first;
        int before, shown, after;
    };
    // With 200 bytes seen from 118, three are kept in front, 80 are shown up to 197, and only 198
    // and 199 remain behind. A view that starts at or past the end keeps nothing, not even the
    // bytes in front of it.
    const Case cases[] = {
        {200, 0, 0, 80, 3},   {200, 2, 2, 80, 3}, {200, 10, 3, 80, 3}, {200, 118, 3, 80, 2},
        {200, 150, 3, 50, 0}, {81, 0, 0, 80, 1},  {5, 0, 0, 5, 0},     {5, 5, 0, 0, 0},
        {5, 90, 0, 0, 0},     {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VideoReset(3);
        VideoSetUtf8Row(4, bytes, c.len, c.first);
        const VideoRowText& t = VideoRowTexts()[4];
        std::string where = "len " + std::to_string(c.len) + " first " + std::to_string(c.first);
        EXPECT_EQ(t.Kind, RowText) << where;
        EXPECT_EQ(int(t.Before), c.before) << where;
        EXPECT_EQ(int(t.Shown), c.shown) << where;
        EXPECT_EQ(int(t.After), c.after) << where;
        int n = t.Before + t.Shown + t.After;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Bytes), size_t(n)),
                  line.substr(size_t(c.first - c.before), size_t(n)))
            << where;
    }
}

TEST(Video, ScrollingMovesTheMarksOfWholeRowsOnly) {
    const uint8_t text[] = "x";
    // One digit for each row: 0 is plain, 1 has a text and 2 is marked by VideoSetUtf8OwnRow.
    auto kinds = [] {
        std::string s;
        for (int r = 0; r < VideoRows; r++) s += char('0' + VideoRowTexts()[r].Kind);
        return s;
    };
    VideoReset(3);
    VideoSetUtf8Row(2, text, 1, 0);
    VideoSetUtf8OwnRow(0);
    // The mark on row 2 moves up to row 1, and the next scroll takes it down three to row 4. Row 0
    // lies outside both rectangles and keeps its 2.
    BiosScrollUp(1, 1, 0, 24, 79, 0x07);
    EXPECT_EQ(kinds(), "2100000000000000000000000");
    BiosScrollDown(3, 1, 0, 24, 79, 0x07);
    EXPECT_EQ(kinds(), "2000100000000000000000000");
    // A rectangle narrower than the screen leaves its rows plain.
    BiosScrollUp(1, 3, 0, 10, 40, 0x07);
    EXPECT_EQ(kinds(), "2000000000000000000000000");
    VideoClearUtf8Row(0);
    EXPECT_EQ(kinds(), std::string(25, '0'));
    VideoSetUtf8Row(7, text, 1, 0);
    BiosSetVideoMode(3);
    EXPECT_EQ(kinds(), std::string(25, '0')) << "a mode set clears the screen and the marks";
}

}  // namespace
