// tests/platform/video_test.cpp: video segments and their glyph planes, the
// screen's size, the BIOS video services and the status port.
#include "platform/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/video_internal.h"

namespace {

// Checks an emulated text screen by putting it in a known state, calling one service and reading
// back the cells, glyphs, cursor and counters. The screen is shared global state, so each test
// calls VideoReset before it touches anything. Where movement matters, FillPattern marks the cells
// first, and the expected result is rebuilt from the same formulas with PatternGlyph and compared
// through SameGlyph. Cell and Glyph turn a row and column into an offset using the current
// VideoCols, so the size must be set before the pattern is written.
uint8_t* Cell(uint8_t* seg, int row, int col) {
    return seg + (row * VideoCols + col) * 2;
}

// One glyph per cell, so unlike Cell there is no factor of two: at 80 columns, row 1 column 0 is
// entry 80 here but byte 160 in the segment.
VideoGlyph& Glyph(VideoGlyph* plane, int row, int col) {
    return plane[row * VideoCols + col];
}

// The glyph that tells cell (row, col) of segment seg apart from every other.
VideoGlyph PatternGlyph(uint16_t seg, int row, int col) {
    // The parts of the code cannot overlap: row 255, column 511 gives 0xFF000 + 0x200 = 0xFF200,
    // still below the 0x100000 that marks segment 0xB000. The + 1 keeps the code of row 0, column
    // 0 from being 0.
    return VideoGlyph{uint32_t(0x100000 * (seg == 0xB000) + row * 0x1000 + col + 1), uint32_t(row),
                      uint8_t(col % 8)};
}

bool SameGlyph(const VideoGlyph& a, const VideoGlyph& b) {
    return a.Code == b.Code && a.Mark == b.Mark && a.Flags == b.Flags;
}

// Fill a segment with a pattern that tells every cell apart: the character
// names the row ('A' + row), the attribute the column, and the glyph both.
void FillPattern(uint16_t seg) {
    // Both bytes wrap on large screens: column 300 is stored as attribute 44, the same as column
    // 44. Only the glyph still tells such cells apart, which is why the tests compare it as well.
    uint8_t* cells = VideoMemory(seg);
    VideoGlyph* plane = VideoGlyphs(seg);
    for (int r = 0; r < VideoRows; r++)
        for (int c = 0; c < VideoCols; c++) {
            Cell(cells, r, c)[0] = uint8_t('A' + r);
            Cell(cells, r, c)[1] = uint8_t(c);
            Glyph(plane, r, c) = PatternGlyph(seg, r, c);
        }
}

TEST(Video, ResetGivesBlankSegmentsAndPowerOnState) {
    VideoReset(3);
    // Size, a cell, a glyph, the cursor and the keyboard flags are all moved off their defaults,
    // so that the checks below can only pass if the second reset restores them.
    VideoSetSize(200, 60);
    VideoMemory(0xB800)[10] = 'x';
    VideoGlyphs(0xB000)[5].Code = 0xE9;
    BiosSetCursorPosition(5, 6);
    BiosKeyboardFlags() = 0x80;
    VideoReset(7);
    EXPECT_EQ(VideoCols, 80);
    EXPECT_EQ(VideoRows, 25);
    EXPECT_EQ(VideoBytes(), 4000);
    for (uint16_t seg : {0xB800, 0xB000}) {
        const uint8_t* m = VideoMemory(seg);
        const VideoGlyph* g = VideoGlyphs(seg);
        for (int i = 0; i < VideoBytes(); i += 2) {
            ASSERT_EQ(m[i], ' ') << seg << " " << i;
            ASSERT_EQ(m[i + 1], 0x07) << seg << " " << i;
            ASSERT_TRUE(SameGlyph(g[i / 2], VideoGlyph{})) << seg << " " << i;
        }
    }
    // Started at 1 so that a call that wrote nothing could not pass for a cursor at 0, 0.
    uint16_t row = 1, col = 1;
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
    EXPECT_NE(VideoGlyphs(0xB800), VideoGlyphs(0xB000));
    // A segment number that is neither of the two gets the memory of 0xB800, and likewise its
    // glyphs.
    EXPECT_EQ(VideoMemory(0x1234), VideoMemory(0xB800));
    EXPECT_EQ(VideoGlyphs(0x1234), VideoGlyphs(0xB800));
    EXPECT_EQ(VideoDisplayedCells(), VideoMemory(0xB800));
    EXPECT_EQ(VideoDisplayedGlyphs(), VideoGlyphs(0xB800));
    VideoReset(7);
    EXPECT_EQ(VideoDisplayedCells(), VideoMemory(0xB000));
    EXPECT_EQ(VideoDisplayedGlyphs(), VideoGlyphs(0xB000));
}

TEST(Video, SetModeClearsItsScreenAndHomesTheCursor) {
    // Starts in another mode, so that reading back 3 later proves the mode set took effect.
    VideoReset(0x13);
    VideoSetSize(120, 40);
    FillPattern(0xB800);
    BiosSetCursorPosition(3, 4);
    BiosSetVideoMode(3);
    EXPECT_EQ(BiosGetVideoMode(), 3);
    EXPECT_EQ(VideoCols, 120) << "the screen keeps its size";
    for (int r = 0; r < VideoRows; r++)
        for (int c = 0; c < VideoCols; c++) {
            ASSERT_EQ(Cell(VideoMemory(0xB800), r, c)[0], ' ') << r << "," << c;
            ASSERT_EQ(Cell(VideoMemory(0xB800), r, c)[1], 0x07) << r << "," << c;
            ASSERT_TRUE(SameGlyph(Glyph(VideoGlyphs(0xB800), r, c), VideoGlyph{})) << r << "," << c;
        }
    uint16_t row, col;
    BiosGetCursorPosition(&row, &col);
    // Both are unsigned, so the sum is 0 only if each of them is.
    EXPECT_EQ(row + col, 0);
}

TEST(Video, CursorPositionsPastByteRangeAreKept) {
    VideoReset(3);
    // Kept in single bytes these would come back as 44 and 255. They also lie outside the 80 by 25
    // screen: setting the cursor does not cut it to the screen, only a change of size does.
    BiosSetCursorPosition(300, 511);
    uint16_t row = 0, col = 0;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 300);
    EXPECT_EQ(col, 511);
    BiosGetCursorPosition(nullptr, &col);  // either may be left out
    BiosGetCursorPosition(&row, nullptr);
}

TEST(Video, EgaInformationLeavesCxAloneWithoutAnEga) {
    VideoReset(3);
    // The argument is the value CX holds before the call. With an EGA the result differs from it;
    // without one the same value comes back, which is how a caller can tell.
    EXPECT_NE(BiosEgaInformation(0xFFFF), 0xFFFF);
    VideoSetEga(false);
    EXPECT_EQ(BiosEgaInformation(0xFFFF), 0xFFFF);
    VideoSetEga(true);
    EXPECT_NE(BiosEgaInformation(0xFFFF), 0xFFFF);
}

struct ScrollCase {
    const char* what;
    bool up;
    // Rows and columns count from 0 and both ends belong to the rectangle: top 2 and bottom 5 are
    // four rows. A count of 0 lines, or one above the height, blanks the whole rectangle.
    uint16_t lines, top, left, bottom, right;
    // Expected source row of rows top - 2 .. top + 5 inside the rectangle
    // ('A' + row; '.' = blank fill).
    const char* inside;
};

// Scrolls of a rectangle on screens of several sizes (coordinates past 255
// on the largest): the cells inside move with their glyphs, the freed ones
// are blanks in the fill attribute with no glyph, and nothing outside moves.
TEST(Video, ScrollMovesOnlyTheRectangleAndFillsWithTheAttribute) {
    // Reading "up one": rows 0 and 1 keep A and B, rows 2 to 4 receive D, E and F from one row
    // below, row 5 is blank, and G and H stay where they were.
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
    struct Size {
        int cols, rows, rowOffset, colOffset;  // where the rectangles lie
    };
    // The second size puts the rectangle near the far corner: the eight rows checked are 248 to
    // 255, the last one being the bottom row of the screen, and columns 10 to 20 become 310 to
    // 320.
    for (Size size : {Size{80, 25, 0, 0}, Size{VideoMaxCols, VideoMaxRows, 248, 300}}) {
        for (const ScrollCase& c : cases) {
            std::string what = std::string(c.what) + " at " + std::to_string(size.cols);
            VideoReset(3);
            VideoSetSize(size.cols, size.rows);
            FillPattern(0xB800);
            uint8_t* seg = VideoMemory(0xB800);
            VideoGlyph* plane = VideoGlyphs(0xB800);
            const int dr = size.rowOffset, dc = size.colOffset;
            const int top = c.top + dr, left = c.left + dc, right = c.right + dc;
            if (c.up)
                BiosScrollUp(c.lines, uint16_t(top), uint16_t(left), uint16_t(c.bottom + dr),
                             uint16_t(right), 0x1E);
            else
                BiosScrollDown(c.lines, uint16_t(top), uint16_t(left), uint16_t(c.bottom + dr),
                               uint16_t(right), 0x1E);
            // Runs over the same eight rows whatever the case's own top is, so the string's index
            // is the row less dr. In "one row", with top 3, the blank is therefore at index 3.
            for (int i = 0; i < 8; i++) {
                int r = dr + i;
                // Both edge columns belong to the rectangle, so a range that is one column short
                // at either side fails here.
                for (int col : {left, right}) {
                    const uint8_t* p = Cell(seg, r, col);
                    const VideoGlyph& g = Glyph(plane, r, col);
                    char want = c.inside[i];
                    std::string where =
                        what + " row " + std::to_string(r) + " col " + std::to_string(col);
                    if (want == '.') {
                        EXPECT_EQ(p[0], ' ') << where;
                        EXPECT_EQ(p[1], 0x1E) << where;
                        EXPECT_TRUE(SameGlyph(g, VideoGlyph{})) << where;
                    } else {
                        // A letter names a row before the offset is added: 'D' is row 3, or 251 on
                        // the large screen. There the stored character is 65 + 251 = 316, cut to
                        // 60, so the expected value needs the same cast.
                        int from = dr + (want - 'A');
                        EXPECT_EQ(p[0], uint8_t('A' + from)) << where;
                        EXPECT_EQ(p[1], uint8_t(col)) << where;
                        EXPECT_TRUE(SameGlyph(g, PatternGlyph(0xB800, from, col))) << where;
                    }
                }
                // Just outside the rectangle nothing moves.
                for (int col : {left - 1, right + 1}) {
                    EXPECT_EQ(Cell(seg, r, col)[0], uint8_t('A' + r)) << what << " row " << r;
                    EXPECT_EQ(Cell(seg, r, col)[1], uint8_t(col)) << what << " row " << r;
                    EXPECT_TRUE(SameGlyph(Glyph(plane, r, col), PatternGlyph(0xB800, r, col)))
                        << what << " row " << r << " col " << col;
                }
            }
        }
    }
    // Puts the 80 by 25 screen back, since the loop ends on the largest size.
    VideoReset(3);
}

TEST(Video, ScrollCutsTheRectangleToTheScreenAndUsesTheModeSegment) {
    VideoReset(3);
    uint8_t* colour = VideoMemory(0xB800);
    FillPattern(0xB800);
    BiosScrollUp(1, 23, 0, 0xFFFF, 0xFFFF, 0x70);  // bottom and right past the screen
    // After the cut the rectangle is rows 23 and 24, columns 0 to 79. Row 23 takes row 24's cells,
    // row 24 becomes blank in attribute 0x70, and row 22 above it is untouched.
    EXPECT_EQ(Cell(colour, 23, 79)[0], 'A' + 24);
    EXPECT_TRUE(SameGlyph(Glyph(VideoGlyphs(0xB800), 23, 79), PatternGlyph(0xB800, 24, 79)));
    EXPECT_EQ(Cell(colour, 24, 79)[0], ' ');
    EXPECT_EQ(Cell(colour, 24, 79)[1], 0x70);
    EXPECT_EQ(Cell(colour, 22, 0)[0], 'A' + 22);
    BiosScrollUp(1, 10, 5, 9, 20, 0x70);  // top below bottom: nothing
    EXPECT_EQ(Cell(colour, 9, 5)[0], 'A' + 9);
    BiosScrollUp(1, 30, 0, 40, 79, 0x70);  // below the screen: nothing
    // The left edge lies past the last column. Column 90 of row 0 would have the offset of column
    // 10 of row 1, so such a rectangle has to be dropped rather than addressed.
    BiosScrollUp(1, 0, 90, 24, 100, 0x70);
    EXPECT_EQ(Cell(colour, 0, 79)[0], 'A');

    VideoReset(7);
    uint8_t* mono = VideoMemory(0xB000);
    FillPattern(0xB800);
    FillPattern(0xB000);
    // The call names no segment: mode 7 sends it to 0xB000. Both segments were filled so that a
    // clear reaching 0xB800 would show.
    BiosScrollDown(0, 0, 0, 24, 79, 0x07);
    EXPECT_EQ(Cell(mono, 0, 0)[0], ' ');
    EXPECT_TRUE(SameGlyph(Glyph(VideoGlyphs(0xB000), 0, 0), VideoGlyph{}));
    EXPECT_EQ(Cell(colour, 0, 0)[0], 'A');
    EXPECT_TRUE(SameGlyph(Glyph(VideoGlyphs(0xB800), 0, 0), PatternGlyph(0xB800, 0, 0)));
}

// A new size keeps the cells (and glyphs) that both sizes hold where they
// were, in both segments; the rest is blank. Sizes are cut to the limits and
// the cursor to the screen.
TEST(Video, NewSizeKeepsTheOverlapAndIsCutToTheLimits) {
    struct Case {
        int fromCols, fromRows, toCols, toRows;
        int wantCols, wantRows;
    };
    // The limits seen here are 80 by 25 at the least and 512 by 256 at the most, each dimension
    // cut by itself: 81 by 257 becomes 81 by 256. Zero and negative sizes end at the minimum.
    const Case cases[] = {
        {80, 25, 120, 40, 120, 40},     {120, 40, 100, 30, 100, 30},  {100, 30, 90, 50, 90, 50},
        {200, 60, 80, 25, 80, 25},      {80, 25, 10, 5, 80, 25},      {80, 25, 0, -3, 80, 25},
        {80, 25, 1000, 1000, 512, 256}, {512, 256, 81, 257, 81, 256}, {80, 25, 80, 25, 80, 25},
    };
    for (const Case& c : cases) {
        std::string where = std::to_string(c.fromCols) + "x" + std::to_string(c.fromRows) + " to " +
                            std::to_string(c.toCols) + "x" + std::to_string(c.toRows);
        VideoReset(3);
        VideoSetSize(c.fromCols, c.fromRows);
        ASSERT_EQ(VideoCols, c.fromCols) << where;
        ASSERT_EQ(VideoRows, c.fromRows) << where;
        FillPattern(0xB800);
        FillPattern(0xB000);
        // The last cell of the old screen, so any shrinking dimension forces the cursor to move.
        BiosSetCursorPosition(uint16_t(c.fromRows - 1), uint16_t(c.fromCols - 1));
        uint32_t changes = VideoChangeCount;
        // Keeping a cell in place means moving its bytes, as the row length changes: going from
        // 120 to 100 columns, row 1 moves from byte 240 to byte 200.
        VideoSetSize(c.toCols, c.toRows);
        // Holds even for 80 by 25 to 80 by 25, where the size stays the same.
        EXPECT_NE(VideoChangeCount, changes) << where;
        ASSERT_EQ(VideoCols, c.wantCols) << where;
        ASSERT_EQ(VideoRows, c.wantRows) << where;
        EXPECT_EQ(VideoBytes(), c.wantCols * c.wantRows * 2) << where;
        EXPECT_EQ(BiosGetVideoMode(), 3) << where;
        for (uint16_t s : {0xB800, 0xB000}) {
            uint8_t* seg = VideoMemory(s);
            VideoGlyph* plane = VideoGlyphs(s);
            for (int r = 0; r < VideoRows; r++)
                for (int col = 0; col < VideoCols; col++) {
                    // Only the old size is tested, because the loops already stop at the new one.
                    // From 100 by 30 to 90 by 50, rows 0 to 29 are kept and rows 30 to 49 are
                    // blank.
                    bool kept = r < c.fromRows && col < c.fromCols;
                    const uint8_t* p = Cell(seg, r, col);
                    ASSERT_EQ(p[0], kept ? uint8_t('A' + r) : ' ')
                        << where << " " << r << "," << col;
                    ASSERT_EQ(p[1], kept ? uint8_t(col) : 0x07) << where << " " << r << "," << col;
                    ASSERT_TRUE(SameGlyph(Glyph(plane, r, col),
                                          kept ? PatternGlyph(s, r, col) : VideoGlyph{}))
                        << where << " " << r << "," << col;
                }
        }
        uint16_t row, col;
        BiosGetCursorPosition(&row, &col);
        // From 100 by 30 to 90 by 50 the cursor goes from 29, 99 to 29, 89: growing leaves it
        // alone, shrinking pulls it to the last row or column.
        EXPECT_EQ(row, std::min(c.fromRows, c.wantRows) - 1) << where;
        EXPECT_EQ(col, std::min(c.fromCols, c.wantCols) - 1) << where;
    }
    VideoReset(3);
}

TEST(Video, StatusPortCyclesThroughRetracesOrFollowsItsScript) {
    VideoReset(3);
    bool sawHorizontal = false, sawDisplay = false, sawVertical = false;
    // Eight reads must be enough to meet bit 0 both set and clear, and bit 3 set at least once, so
    // that a loop waiting for any of these comes to an end.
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
    // Another port answers 0xFF and leaves the count of status reads as it was.
    EXPECT_EQ(PortIn(0x60), 0xFF);
    EXPECT_EQ(VideoStatusPortReads(), 8u);

    VideoSetStatusScript({0x01, 0x00, 0x08});
    std::string got;
    // Each value becomes one digit. Once the three scripted values are used up the last one
    // repeats, giving 1, 0, 8, 8, 8. The count of 5 below shows that setting a script starts the
    // count again.
    for (int i = 0; i < 5; i++) got += char('0' + PortIn(0x3DA));
    EXPECT_EQ(got, "10888");
    EXPECT_EQ(VideoStatusPortReads(), 5u);
}

TEST(Video, ChangesAreCounted) {
    VideoReset(3);
    // Taken afresh before each step, and compared only for being different: a step may raise the
    // count by more than one.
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
    // A store through a plain pointer runs no code that could count it, so the count has to move
    // by way of asking for the memory. The glyph plane below works alike.
    VideoMemory(0xB800)[0] = 'q';
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    VideoGlyphs(0xB800)[0].Code = 0xE9;
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    VideoSetSize(100, 30);
    EXPECT_NE(VideoChangeCount, n);
    n = VideoChangeCount;
    BiosSetVideoMode(3);
    EXPECT_NE(VideoChangeCount, n) << "a mode set clears the screen";
    // The shape set earlier outlasts both the new size and the mode set, whereas VideoReset
    // returns it to 0x0607.
    EXPECT_EQ(BiosGetCursorShape(), 0x0507);
    VideoReset(3);
}

}  // namespace
