// Jumps to stored positions, line and column numbers, setting markers, and the
// version and free-memory notices.
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "navigation_fixture.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

TextPos Target;
void GoToTarget() {
    GoToPos(Target);
}

}  // namespace

using GoTo = ViewerTest;

TEST_F(GoTo, PositionInsideBelowAndAboveTheView) {
    SetText(CurrentWindow, Numbered(200));
    WindowPtr w = CurrentWindow;
    struct Case {
        int line, col;
        View want;
    };
    const Case cases[] = {
        {115, 4, {100, 115, 16}},  // inside: the cursor moves, the view stays
        {100, 1, {100, 100, 1}},   // the top row
        {140, 7, {118, 140, 23}},  // below: scrolled until it is on the bottom row
        {50, 2, {50, 50, 1}},      // above: it becomes the top line
        {200, 1, {178, 200, 23}},
    };
    for (const Case& c : cases) {
        SetView(w, 100, 11);
        Target = {LineAt(w, c.line), int16_t(c.col)};
        HeadlessRun(GoToTarget);
        EXPECT_EQ(ViewOf(w), c.want) << "to line " << c.line;
        EXPECT_EQ(w->CursorCol, c.col) << "to line " << c.line;
        EXPECT_FALSE(CommandFailed);
    }
}

TEST_F(GoTo, PositionInAnotherWindow) {
    HeadlessRun([] { SplitWindow(1); });
    WindowPtr a = FirstWindow, b = FirstWindow->Next;
    ASSERT_NE(a, b);
    SetText(a, Numbered(30));
    SetText(b, {"other", "text"});
    CurrentWindow = b;
    Target = {LineAt(a, 20), 3};
    HeadlessRun(GoToTarget);
    EXPECT_EQ(CurrentWindow, a);
    EXPECT_EQ(NumberOf(a, a->CurLine), 20);
    EXPECT_EQ(a->CursorCol, 3);

    // When both windows show the text, the current one is used.
    b->TextId = a->TextId;
    b->TopLine = b->CurLine = LineAt(a, 1);
    b->CursorRow = 1;
    a->TopLine = a->CurLine = LineAt(a, 1);
    a->CursorRow = 1;
    CurrentWindow = b;
    Target = {LineAt(a, 5), 2};
    HeadlessRun(GoToTarget);
    EXPECT_EQ(CurrentWindow, b);
    EXPECT_EQ(NumberOf(a, b->CurLine), 5);
    EXPECT_EQ(a->CurLine, LineAt(a, 1));
}

TEST_F(GoTo, UnsetOrUnreachablePositionReportsAndChangesNothing) {
    SetText(CurrentWindow, Numbered(30));
    WindowPtr w = CurrentWindow;
    SetView(w, 3, 4);
    w->CursorCol = 9;
    LinePtr stray;
    HeadlessRun([&] { stray = NewLine(4); });  // a line that belongs to no text shown
    struct Case {
        TextPos pos;
        const char* message;
    };
    const Case cases[] = {
        {{LinePtr(), 1}, "  Marker has not been set - Press <Esc> to continue"},
        {{stray, 1}, "  Marker is not in a viewable window - Press <Esc> to continue"},
    };
    for (const Case& c : cases) {
        Target = c.pos;
        CommandFailed = false;
        // Without a key the error display is still waiting for Esc.
        EXPECT_EQ(HeadlessRun(GoToTarget), HeadlessEnd::Blocked);
        EXPECT_EQ(ScreenRow(1), Padded(c.message));
        HeadlessType(Keys::Esc);
        HeadlessRun(GoToTarget);
        EXPECT_TRUE(CommandFailed) << c.message;
        EXPECT_EQ(ViewOf(w), (View{3, 6, 4})) << c.message;
        EXPECT_EQ(w->CursorCol, 9) << c.message;
        EXPECT_EQ(CurrentWindow, w);
    }
}

TEST_F(GoTo, LineNumberAnswers) {
    struct Case {
        int lines;
        std::string keys;
        View want;  // {0,0,0}: unchanged
    };
    const std::string Enter = Keys::Enter, Esc = Keys::Esc;
    const std::string ClearField = Ctrl('X');
    const Case cases[] = {
        {40, "+10" + Enter, {17, 17, 1}},
        {40, "-10" + Enter, {1, 1, 1}},
        {40, "12" + Enter, {12, 12, 1}},
        {40, "500" + Enter, {40, 40, 1}},
        {40, "0" + Enter, {0, 0, 0}},
        {40, ClearField + Enter, {0, 0, 0}},
        {40, "33" + Esc, {0, 0, 0}},
        {40, "abc" + Enter + Esc, {0, 0, 0}},  // Esc for the error display
        {100000, "70000" + Enter, {70000, 70000, 1}},
    };
    for (const Case& c : cases) {
        SetText(CurrentWindow, Numbered(c.lines));
        WindowPtr w = CurrentWindow;
        SetView(w, 3, 5);  // the cursor on line 7
        w->LineNo = 1;     // stale: the prompt offers the recounted number
        RunKeys(Ctrl('J') + Ctrl('L') + c.keys);
        View want = c.want.top ? c.want : View{3, 7, 5};
        EXPECT_EQ(ViewOf(w), want) << "answer " << c.keys;
        EXPECT_EQ(w->LineNo, want.cur) << "answer " << c.keys;
    }
}

TEST_F(GoTo, LineNumberOffersCurrentLine) {
    SetText(CurrentWindow, Numbered(40));
    SetView(CurrentWindow, 3, 5);
    CurrentWindow->LineNo = 1;
    EXPECT_EQ(RunKeys(Ctrl('J') + Ctrl('L')), HeadlessEnd::Blocked);
    // The field starts two columns after the prompt's last visible character.
    EXPECT_EQ(ScreenRow(1).substr(0, 23), " Go to Line number:  7 ");
}

TEST_F(GoTo, ColumnAnswers) {
    struct Case {
        int from;
        std::string keys;
        int wantCol, wantLeft;
    };
    const std::string Enter = Keys::Enter;
    const Case cases[] = {
        {2, "1000" + Enter, 2, 1},  {2, "-3" + Enter, 2, 1},
        {2, "0" + Enter, 2, 1},     {2, "999" + Enter, 999, 920},  // the window scrolls sideways
        {50, "+30" + Enter, 80, 1}, {50, "-49" + Enter, 1, 1},
    };
    for (const Case& c : cases) {
        SetText(CurrentWindow, {"short"});
        CurrentWindow->CursorCol = int16_t(c.from);
        CurrentWindow->LeftCol = 1;
        RunKeys(Ctrl('J') + Ctrl('C') + c.keys);
        EXPECT_EQ(CurrentWindow->CursorCol, c.wantCol) << "from " << c.from << ", " << c.keys;
        EXPECT_EQ(CurrentWindow->LeftCol, c.wantLeft) << "from " << c.from << ", " << c.keys;
    }
}

TEST_F(GoTo, MarkerSetMovedAndRemoved) {
    SetText(CurrentWindow, Numbered(10));
    WindowPtr w = CurrentWindow;
    LinePtr l3 = LineAt(w, 3), l5 = LineAt(w, 5);
    MarkersHidden = true;  // setting a marker shows the markers again
    SetView(w, 1, 3);
    w->CursorCol = 4;
    HeadlessRun([] { SetMarker(2); });
    EXPECT_EQ(Markers[2].Line, l3);
    EXPECT_EQ(Markers[2].Col, 4);
    EXPECT_TRUE(TestFlag(l3, MarkerBit));
    EXPECT_FALSE(MarkersHidden);

    // Marker 5 on the same line, then marker 2 moved away: line 3 keeps its bit.
    w->CursorCol = 8;
    HeadlessRun([] { SetMarker(5); });
    SetView(w, 1, 5);
    HeadlessRun([] { SetMarker(2); });
    EXPECT_EQ(Markers[2].Line, l5);
    EXPECT_EQ(Markers[2].Col, 8);
    EXPECT_TRUE(TestFlag(l3, MarkerBit));
    EXPECT_TRUE(TestFlag(l5, MarkerBit));

    // Set again where it stands: removed, and line 5 loses its digit.
    HeadlessRun([] { SetMarker(2); });
    EXPECT_FALSE(Markers[2].Line);
    EXPECT_FALSE(TestFlag(l5, MarkerBit));

    // Moving marker 5 off line 3 clears that line.
    HeadlessRun([] { SetMarker(5); });
    EXPECT_FALSE(TestFlag(l3, MarkerBit));
    EXPECT_TRUE(TestFlag(l5, MarkerBit));
}

TEST_F(GoTo, MarkerNumberOutOfRangeReported) {
    EXPECT_EQ(HeadlessRun([] { SetMarker(10); }), HeadlessEnd::Blocked);
    EXPECT_EQ(ScreenRow(1), Padded("  Invalid marker number - Press <Esc> to continue"));
    for (const TextPos& m : Markers) EXPECT_FALSE(m.Line);
}

TEST_F(GoTo, MarkersTypedAndGoneTo) {
    SetText(CurrentWindow, Numbered(60));
    OpenFileCount = 1;
    // Marker 3 on line 5 column 4, then down to line 40 and back to it.
    RunKeys(std::string(4, Ctrl('X')[0]) + std::string(3, Ctrl('D')[0]) + Ctrl('K') + "3");
    SettleScreen();
    EXPECT_EQ(ScreenRow(7), Padded("lin3 5"));
    EXPECT_EQ(HeadlessAttr(7, 4), StatusAttr);
    RunKeys(std::string(35, Ctrl('X')[0]) + Ctrl('Q') + "3");
    EXPECT_EQ(NumberOf(CurrentWindow, CurrentWindow->CurLine), 5);
    EXPECT_EQ(CurrentWindow->CursorCol, 4);
    EXPECT_EQ(CurrentWindow->CursorRow, 1);  // above the view: on the top row
    EXPECT_EQ(CurrentWindow->LineNo, 5);     // after the idle recount
}

TEST_F(GoTo, PreviousPositionSwapsTwoPositions) {
    SetText(CurrentWindow, Numbered(30));
    OpenFileCount = 1;
    WindowPtr w = CurrentWindow;
    RunKeys(Keys::Right);
    EXPECT_EQ(w->CursorCol, 2);
    RunKeys(Ctrl('Q') + Ctrl('P'));
    EXPECT_EQ(w->CursorCol, 1);
    RunKeys(Ctrl('Q') + "p");
    EXPECT_EQ(w->CursorCol, 2);

    RunKeys(Keys::PgDn + Ctrl('Q') + Ctrl('P'));
    EXPECT_EQ(NumberOf(w, w->CurLine), 1);
    RunKeys(Ctrl('Q') + Ctrl('P'));
    EXPECT_EQ(NumberOf(w, w->CurLine), 23);
}

TEST_F(GoTo, VersionShownUntilEsc) {
    EXPECT_EQ(HeadlessRun([] { ShowVersion(); }), HeadlessEnd::Blocked);
    EXPECT_EQ(ScreenRow(1), Padded(" PELIX Version4.00A- Press <Esc> to continue"));
    EXPECT_EQ(ScreenAttrs(1), std::string(80, char(MessageAttr)));

    // Every key but Esc is eaten; what follows Esc stays for later.
    HeadlessType("ab" + Keys::Down + "\r" + Keys::Esc + "z");
    EXPECT_EQ(HeadlessRun([] { ShowVersion(); }), HeadlessEnd::Returned);
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    uint8_t next = 0;
    HeadlessRun([&] { next = WaitKey(); });
    EXPECT_EQ(next, 'z');
}

TEST_F(GoTo, FreeMemoryShownUntilEsc) {
    EXPECT_EQ(HeadlessRun([] { ShowFreeMemory(); }), HeadlessEnd::Blocked);
    std::string row = ScreenRow(1);
    String free = FreeMemoryText();
    std::string want = std::string(free.View()) + "- Press <Esc> to continue";
    EXPECT_EQ(row, Padded(want));
    EXPECT_NE(want.find(" RAM bytes free - Press"), std::string::npos) << want;
    HeadlessType("x" + Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { ShowFreeMemory(); }), HeadlessEnd::Returned);
}

// Going to a line known to lie d lines below the cursor (a found string) ends
// where GoToPos ends, whether the line is inside the window or far below.
TEST_F(GoTo, LineBelowEndsWhereGoToPosEnds) {
    SplitWindow(1);  // 11 rows above, 11 below
    for (WindowPtr w : {FirstWindow, FirstWindow->Next}) {
        CurrentWindow = w;
        const int rows = w->BottomRow - w->FirstTextRow + 1;
        SetText(w, Numbered(60));
        for (int top : {1, 5, 40}) {
            for (int row : {1, 4, rows}) {
                for (int d : {0, 1, rows - row, rows - row + 1, rows, 15}) {
                    const int target = top + row - 1 + d;
                    if (d < 0 || target > 60) continue;
                    SetView(w, top, row);
                    HeadlessRun([&] { GoToPos({LineAt(w, target), 7}); });
                    const View want = ViewOf(w);
                    const int32_t wantNo = w->LineNo;
                    SetView(w, top, row);
                    HeadlessRun([&] { GoToLineBelow(LineAt(w, target), d, d, 7); });
                    EXPECT_EQ(ViewOf(w), want)
                        << rows << " rows, " << top << "/" << row << " +" << d;
                    EXPECT_EQ(w->LineNo, wantNo)
                        << rows << " rows, " << top << "/" << row << " +" << d;
                    EXPECT_EQ(w->CursorCol, 7);
                }
            }
        }
    }
}
