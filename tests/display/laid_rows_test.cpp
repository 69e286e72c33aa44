// Rows of a Unix text drawn through the layout: tabs, SGR colours and the
// block, a marker and a found string over them; the character motions step
// over what takes no cell, and horizontal scrolling counts cells.
#include <string>
#include <vector>

#include "display/display.h"
#include "main/main.h"
#include "platform/video.h"
#include "support/fixture.h"

namespace {

class LaidRows : public ViewerTest {
  protected:
    void UnixText(const std::vector<std::string>& lines) {
        SetText(CurrentWindow, lines);
        CurrentWindow->UnixText = true;
        RedrawPending = true;
        SettleScreen();
    }
    uint8_t AttrAt(int row, int col) { return HeadlessAttr(row, col); }
};

// The CGA attribute of SGR 31 (red) on the text's own background.
uint8_t Red() {
    return uint8_t((TextAttr & 0xF0) | 0x04);
}

TEST_F(LaidRows, TabsAndColoursBecomeCellsUnderTheBlockAndMarkers) {
    // Bytes: a 1, tab 2, ESC[31m 3-7, r 8, e 9, d 10, ESC[0m 11-14, z 15.
    UnixText({"a\t\x1b[31mred\x1b[0mz"});
    EXPECT_EQ(ScreenRow(3).substr(0, 13), "a       redz ");
    EXPECT_EQ(AttrAt(3, 2), TextAttr) << "the tab's blanks";
    EXPECT_EQ(AttrAt(3, 9), Red());
    EXPECT_EQ(AttrAt(3, 11), Red());
    EXPECT_EQ(AttrAt(3, 12), TextAttr) << "after the reset";

    // The block from e to z keeps its own colour over the text's red.
    LinePtr l = LineAt(CurrentWindow, 1);
    SetFlag(l, BlockBit);
    BlockBegin = {l, 9};
    BlockEnd = {l, 16};
    BlockHidden = false;
    RedrawPending = true;
    SettleScreen();
    EXPECT_EQ(AttrAt(3, 9), Red());
    for (int c = 10; c <= 12; c++) EXPECT_EQ(AttrAt(3, c), BlockAttr) << "cell " << c;
    EXPECT_EQ(AttrAt(3, 13), TextAttr);

    // A marker on a byte of the escape shows on the character before it.
    ClearFlag(l, BlockBit);
    BlockHidden = true;
    SetFlag(l, MarkerBit);
    Markers[4] = {l, 3};
    RedrawPending = true;
    SettleScreen();
    EXPECT_EQ(ScreenRow(3).substr(0, 12), "a4      redz") << "on the tab's first cell";
    EXPECT_EQ(AttrAt(3, 2), StatusAttr);
}

TEST_F(LaidRows, CharacterMotionsStepOverBytesThatTakeNoCell) {
    UnixText({"a\x1b[31mb\x1b[0m\tc"});
    // Columns: a 1, ESC[31m 2-6, b 7, ESC[0m 8-11, tab 12, c 13.
    const int right[] = {7, 12, 13, 14};
    for (int want : right) {
        RunKeys(Ctrl('D'));
        EXPECT_EQ(CurrentWindow->CursorCol, want);
    }
    const int left[] = {13, 12, 7, 1, 1};
    for (int want : left) {
        RunKeys(Ctrl('S'));
        EXPECT_EQ(CurrentWindow->CursorCol, want);
    }
    // A go-to column inside an escape lands on the character before it; the
    // cursor shows on its cell.
    RunKeys(Ctrl('J') + "C" + "4" + Keys::Enter);
    EXPECT_EQ(CurrentWindow->CursorCol, 1);
    RunKeys(Ctrl('J') + "C" + "9" + Keys::Enter);
    EXPECT_EQ(CurrentWindow->CursorCol, 7);
    SettleScreen();
    EXPECT_EQ(HeadlessPresentedCursorCol(), 2);
}

TEST_F(LaidRows, HorizontalScrollingCountsCells) {
    // 40 tabs: 320 cells, then x. The line end is cell 322.
    UnixText({std::string(40, '\t') + "x"});
    RunKeys(Ctrl('Q') + "D");
    SettleScreen();
    EXPECT_EQ(CurrentWindow->CursorCol, 42);
    EXPECT_EQ(CurrentWindow->LeftCol, 322 - 80 + 1);
    EXPECT_EQ(HeadlessPresentedCursorCol(), 80);
    EXPECT_EQ(ScreenRow(3).substr(78, 1), "x");
    // Back to the start: the view follows the cursor's cell.
    RunKeys(Ctrl('Q') + "S");
    SettleScreen();
    EXPECT_EQ(CurrentWindow->LeftCol, 1);
}

TEST_F(LaidRows, AFoundStringIsHighlightedOnItsCells) {
    UnixText({"\tone\x1b[1m two\x1b[0m three"});
    RunKeys(Ctrl('Q') + "F" + "two" + Keys::Enter + Keys::Enter);
    // one at cells 9-11, the blank 12, two at 13-15.
    for (int c = 13; c <= 15; c++) EXPECT_EQ(AttrAt(3, c), StatusAttr) << "cell " << c;
    EXPECT_NE(AttrAt(3, 12), StatusAttr);
    EXPECT_NE(AttrAt(3, 16), StatusAttr);
}

}  // namespace
