// Cursor motion: lines, scrolling, pages, words, line and text ends, window
// rows, checked on the window fields and, where the keys are typed, on screen.
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "navigation_fixture.h"
#include "support/fixture.h"
#include "support/invariants.h"

using Motion = ViewerTest;

// The tests load a text into a window, set its position fields, run commands through HeadlessRun
// or typed keys through RunKeys, and compare the fields or the painted rows afterwards. The
// position fields depend on one another: the cursor line is the top line plus the row minus 1, so
// SetView sets them together, LineNo included. The cursor column is no part of View or SetView and
// is set and checked apart. The unsplit window has 23 text rows, screen rows 3 to 25, with the
// status line in row 2.
TEST_F(Motion, LineAndScrollStepsAtTheEdges) {
    SetText(CurrentWindow, Numbered(30));
    WindowPtr w = CurrentWindow;
    struct Case {
        const char* what;
        void (*command)();
        int top, row;  // before
        View after;
        int scrollStep, pendingScroll;
    };
    const Case cases[] = {
        {"LineUp on line 1", LineUp, 1, 1, {1, 1, 1}, 0, 0},
        {"ScrollUp on line 1", ScrollUp, 1, 1, {1, 1, 1}, 0, 0},
        {"LineDown on the last line", LineDown, 8, 23, {8, 30, 23}, 0, 0},
        {"ScrollDown with the last line on top", ScrollDown, 30, 1, {30, 30, 1}, 0, 0},
        {"LineDown on the bottom row", LineDown, 1, 23, {2, 24, 23}, -1, 0},
        {"LineDown on the row above", LineDown, 1, 22, {1, 23, 23}, 0, 0},
        {"LineUp on the top row", LineUp, 5, 1, {4, 4, 1}, 1, 0},
        {"LineUp below the top row", LineUp, 5, 2, {5, 5, 1}, 0, 0},
        {"ScrollUp, cursor on the bottom row", ScrollUp, 5, 23, {4, 26, 23}, 0, 1},
        {"ScrollUp, cursor above it", ScrollUp, 5, 3, {4, 7, 4}, 0, 1},
        {"ScrollDown, cursor on the top row", ScrollDown, 5, 1, {6, 6, 1}, 0, -1},
        {"ScrollDown, cursor below it", ScrollDown, 5, 3, {6, 7, 2}, 0, -1},
        {"ScrollDown near the end", ScrollDown, 29, 2, {30, 30, 1}, 0, -1},
    };
    for (const Case& c : cases) {
        SetView(w, c.top, c.row);
        // Both are globals that outlive a command, so without the reset a case that expects 0
        // would see the step of the case before.
        ScrollStep = 0;
        PendingScroll = 0;
        HeadlessRun(c.command);
        EXPECT_EQ(ViewOf(w), c.after) << c.what;
        // ViewOf finds the cursor line by walking the text, while LineNo is a number the commands
        // keep up to date themselves, so it needs a check of its own.
        EXPECT_EQ(w->LineNo, c.after.cur) << c.what;
        EXPECT_EQ(ScrollStep, c.scrollStep) << c.what;
        EXPECT_EQ(PendingScroll, c.pendingScroll) << c.what;
    }
}

// A page is 22 lines, one less than the rows, so one line stays in sight: 1 + 22 = 23. The next
// page would reach 45 and stops at the last line, 30, and the page back gives 30 - 22 = 8.
TEST_F(Motion, PagingThirtyLinesInTwentyThreeRows) {
    SetText(CurrentWindow, Numbered(30));
    WindowPtr w = CurrentWindow;
    HeadlessRun([] { PageDown(); });
    EXPECT_EQ(ViewOf(w), (View{23, 23, 1}));
    HeadlessRun([] { PageDown(); });
    EXPECT_EQ(ViewOf(w), (View{30, 30, 1}));
    HeadlessRun([] { PageUp(); });
    EXPECT_EQ(ViewOf(w), (View{8, 8, 1}));
    EXPECT_EQ(w->LineNo, 8);

    // From the top line 5 and the cursor on line 14: four scroll steps, then
    // the rest of the page moves the cursor up to line 1.
    SetView(w, 5, 10);
    HeadlessRun([] { PageUp(); });
    EXPECT_EQ(ViewOf(w), (View{1, 1, 1}));
    EXPECT_EQ(w->LineNo, 1);

    // The last line stays under the cursor as it moves up the window.
    SetView(w, 5, 23);
    w->CurLine = LineAt(w, 27);
    HeadlessRun([] { PageDown(); });
    EXPECT_EQ(ViewOf(w), (View{27, 30, 4}));
    EXPECT_EQ(w->LineNo, 30);
    EXPECT_EQ(PendingScroll, 0);
}

TEST_F(Motion, PagingTypedShowsThePage) {
    SetText(CurrentWindow, Numbered(30));
    RunKeys(Keys::PgDn);
    EXPECT_EQ(ScreenRow(3), Padded("line 23"));
    EXPECT_EQ(ScreenRow(10), Padded("line 30"));
    EXPECT_EQ(ScreenRow(11), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(2).substr(50, 10), "Line 23   ");
    RunKeys(Ctrl('C') + Ctrl('R'));
    EXPECT_EQ(ScreenRow(3), Padded("line 8"));
}

TEST_F(Motion, LineDownTypedOnBottomRowScrollsTheScreen) {
    SetText(CurrentWindow, Numbered(30));
    // Twenty-two steps take the cursor from row 1 to row 23, the last place where a line down does
    // not scroll.
    RunKeys(std::string(22, Ctrl('X')[0]));
    EXPECT_EQ(CurrentWindow->CursorRow, 23);
    RunKeys(Keys::Down);
    EXPECT_EQ(ViewOf(CurrentWindow), (View{2, 24, 23}));
    EXPECT_EQ(ScreenRow(3), Padded("line 2"));
    EXPECT_EQ(ScreenRow(25), Padded("line 24"));
    // Unlike the scroll commands, a line motion over the edge leaves nothing in PendingScroll, and
    // the rows checked above are already painted.
    EXPECT_EQ(PendingScroll, 0);
}

TEST_F(Motion, CharacterMotionsAndLineEnds) {
    SetText(CurrentWindow, {"abcde"});
    WindowPtr w = CurrentWindow;
    HeadlessRun([] { CharLeft(); });
    EXPECT_EQ(w->CursorCol, 1);
    // The text ends at column 6, yet the cursor goes on to 8: character motion is not bound by the
    // line's length, only by column 1 and MaxColumn.
    for (int want = 2; want <= 8; want++) {
        HeadlessRun([] { CharRight(); });
        EXPECT_EQ(w->CursorCol, want);
    }
    // Setting the column directly saves walking there; the two steps that follow must end on
    // MaxColumn.
    w->CursorCol = 998;
    HeadlessRun([] {
        CharRight();
        CharRight();
    });
    EXPECT_EQ(w->CursorCol, MaxColumn);
    HeadlessRun([] { LineEnd(); });
    EXPECT_EQ(w->CursorCol, 6);
    HeadlessRun([] { LineStart(); });
    EXPECT_EQ(w->CursorCol, 1);

    // LineEnd goes to the column after the last character, 6 for five characters. With a text this
    // long it must still give exactly MaxColumn.
    SetText(w, {std::string(999, 'x')});
    HeadlessRun([] { LineEnd(); });
    EXPECT_EQ(w->CursorCol, MaxColumn);
}

TEST_F(Motion, CharacterMotionUpdatesStatusLineAtOnce) {
    SetText(CurrentWindow, {"abcde"});
    SettleScreen();
    // Column 80 is the right edge while the view starts at column 1, so one step right has to
    // shift the view: 81 - 80 + 1 gives LeftCol 2.
    CurrentWindow->CursorCol = 80;
    HeadlessRun([] { CharRight(); });
    // No idle pass has run: the motion drew the status line itself.
    EXPECT_EQ(ScreenRow(2).substr(61, 6), "Col 81");
    EXPECT_EQ(CurrentWindow->LeftCol, 2);
    EXPECT_FALSE(CursorPending);

    // Not while the program's own keys are still being read.
    QueuedKeys = 3;
    HeadlessRun([] { CharLeft(); });
    // The cursor is back in column 80 but the status line still shows 81: with keys queued the
    // motion changes the field and leaves the drawing undone.
    EXPECT_EQ(ScreenRow(2).substr(61, 6), "Col 81");
    EXPECT_EQ(CurrentWindow->CursorCol, 80);
}

TEST_F(Motion, WordMotions) {
    struct Case {
        void (*command)();
        const char* name;
        int line, col;
        int wantLine, wantCol;
    };
    // In "abc  def" the words start at columns 1 and 6 and the text ends before column 9.
    // WordRight from the last word stops at 9 first and only from there goes on to 3:1. WordLeft
    // from column 1 goes to the end of the line above, 1:3 after "xy", and from far beyond the
    // text, column 40, it goes to the last word.
    const Case cases[] = {
        {WordLeft, "WordLeft", 2, 6, 2, 1},   {WordLeft, "WordLeft", 2, 7, 2, 6},
        {WordLeft, "WordLeft", 2, 4, 2, 1},   {WordLeft, "WordLeft", 2, 1, 1, 3},
        {WordLeft, "WordLeft", 2, 9, 2, 6},   {WordLeft, "WordLeft", 2, 40, 2, 6},
        {WordLeft, "WordLeft", 3, 5, 3, 4},   {WordLeft, "WordLeft", 3, 30, 3, 4},
        {WordRight, "WordRight", 2, 1, 2, 6}, {WordRight, "WordRight", 2, 2, 2, 6},
        {WordRight, "WordRight", 2, 6, 2, 9}, {WordRight, "WordRight", 2, 9, 3, 1},
        {WordRight, "WordRight", 2, 4, 2, 6}, {WordRight, "WordRight", 2, 30, 3, 1},
    };
    // Lines read from a file have buffers that end with their text; the
    // motions must not depend on that.
    for (bool exact : {false, true}) {
        // The flag is on only while SetText builds the lines, so nothing allocated later is
        // affected.
        ExactLineSize = exact;
        SetText(CurrentWindow, {"xy", "abc  def", "nx y", "end"});
        ExactLineSize = false;
        WindowPtr w = CurrentWindow;
        for (const Case& c : cases) {
            SetView(w, 1, c.line);
            w->CursorCol = int16_t(c.col);
            HeadlessRun(c.command);
            std::string what = std::string(c.name) + " from " + std::to_string(c.line) + ":" +
                               std::to_string(c.col) + (exact ? ", exact buffers" : "");
            EXPECT_EQ(NumberOf(w, w->CurLine), c.wantLine) << what;
            EXPECT_EQ(w->CursorCol, c.wantCol) << what;
            EXPECT_EQ(w->LineNo, c.wantLine) << what;
        }
    }
}

TEST_F(Motion, WordCharactersIncludePunctuationOfTheWordSet) {
    WindowPtr w = CurrentWindow;
    // In a?bc d the character sits in column 2, "bc" starts at 3 and "d" at 6. A character of the
    // word set makes a?bc one word, so the motions land on 1 and 6; one outside it splits the
    // word, and both land on 3.
    for (char c : std::string("\"%;?@|_")) {
        // The second line keeps the first from being the last one, where WordRight follows
        // different rules.
        SetText(w, {std::string("a") + c + "bc d", "x"});
        w->CursorCol = 4;
        HeadlessRun([] { WordLeft(); });
        EXPECT_EQ(w->CursorCol, 1) << "WordLeft over " << c;
        w->CursorCol = 1;
        HeadlessRun([] { WordRight(); });
        EXPECT_EQ(w->CursorCol, 6) << "WordRight over " << c;
    }
    for (char c : std::string(",.-+(")) {
        SetText(w, {std::string("a") + c + "bc d", "x"});
        w->CursorCol = 4;
        HeadlessRun([] { WordLeft(); });
        EXPECT_EQ(w->CursorCol, 3) << "WordLeft over " << c;
        w->CursorCol = 1;
        HeadlessRun([] { WordRight(); });
        EXPECT_EQ(w->CursorCol, 3) << "WordRight over " << c;
    }
}

TEST_F(Motion, WordRightStopsOnLastLine) {
    SetText(CurrentWindow, {"one", "ab cd"});
    WindowPtr w = CurrentWindow;
    SetView(w, 1, 2);
    struct Case {
        int col, want;
    };
    // At or after the last character nothing happens; from the gap before the
    // last word the cursor goes to it; from inside it, past its end.
    const Case cases[] = {{5, 5}, {9, 9}, {3, 4}, {4, 6}};
    for (const Case& c : cases) {
        w->CursorCol = int16_t(c.col);
        HeadlessRun([] { WordRight(); });
        EXPECT_EQ(w->CursorCol, c.want) << "from " << c.col;
        EXPECT_EQ(NumberOf(w, w->CurLine), 2) << "from " << c.col;
    }
}

TEST_F(Motion, TextEndMatchesSteppingDownLineByLine) {
    struct Case {
        int lines, top, row;
    };
    const Case cases[] = {
        {1, 1, 1},   {5, 1, 1},   {5, 1, 3},     {23, 1, 1},    {24, 1, 1},   {24, 1, 23},
        {100, 1, 1}, {100, 1, 7}, {100, 40, 23}, {100, 78, 23}, {100, 90, 5}, {100, 100, 1},
    };
    WindowPtr w = CurrentWindow;
    for (const Case& c : cases) {
        std::vector<std::string> text = Numbered(c.lines);
        // A last line of the same seven characters in every case puts its end at column 8,
        // whatever the line count.
        text.back() = "the end";
        SetText(w, text);
        SetView(w, c.top, c.row);
        w->CursorCol = 3;
        // The lambdas capture nothing, so they reach the window through CurrentWindow rather than
        // w.
        HeadlessRun([] {
            while (NextOf(CurrentWindow->CurLine)) LineDown();
            LineEnd();
        });
        View stepped = ViewOf(w);
        int32_t steppedLineNo = w->LineNo;

        // The second run must start from the same place as the first, so the view, LineNo and
        // column are all put back.
        SetView(w, c.top, c.row);
        w->CursorCol = 3;
        HeadlessRun([] { TextEnd(); });
        EXPECT_EQ(ViewOf(w), stepped) << c.lines << " lines from top " << c.top << " row " << c.row;
        EXPECT_EQ(w->LineNo, steppedLineNo) << c.lines << " lines";
        EXPECT_EQ(w->CursorCol, 8) << c.lines << " lines";
    }
}

TEST_F(Motion, TextStartResetsTheView) {
    SetText(CurrentWindow, Numbered(50));
    WindowPtr w = CurrentWindow;
    SetView(w, 20, 5);
    w->CursorCol = 300;
    // Column 300 is then at the right edge, 300 - 80 + 1 = 221, so the test sees the sideways
    // scroll undone too.
    w->LeftCol = 221;
    HeadlessRun([] { TextStart(); });
    EXPECT_EQ(ViewOf(w), (View{1, 1, 1}));
    EXPECT_EQ(w->LineNo, 1);
    EXPECT_EQ(w->CursorCol, 1);
    EXPECT_EQ(w->LeftCol, 1);
}

TEST_F(Motion, WindowTopAndBottomLeaveLineNumberStale) {
    WindowPtr w = CurrentWindow;
    struct Case {
        int lines, top, row;
        void (*command)();
        View want;
    };
    const Case cases[] = {
        {50, 10, 5, WindowTop, {10, 10, 1}},
        {50, 10, 5, WindowBottom, {10, 32, 23}},
        {12, 1, 5, WindowBottom, {1, 12, 12}},  // the text ends inside the window
    };
    for (const Case& c : cases) {
        SetText(w, Numbered(c.lines));
        SetView(w, c.top, c.row);
        w->CursorCol = 17;
        int32_t lineNo = w->LineNo;
        HeadlessRun(c.command);
        EXPECT_EQ(ViewOf(w), c.want);
        EXPECT_EQ(w->LineNo, lineNo);
        EXPECT_EQ(w->CursorCol, 17);
    }
}

// The end of the text from the kept last line and line count gives what
// stepping down line by line gives, in windows of several heights, on texts
// just shorter than, as long as and just longer than the window, and after
// lines were split and joined (which change the count and the last line).
TEST_F(Motion, TextEndInWindowsOfEveryHeightAfterSplitsAndJoins) {
    SplitWindow(1);  // 11 and 11 rows
    SplitWindow(2);  // 11, 5 and 5 rows
    SplitWindow(1);  // 5, 5, 5 and 5 rows... and the last stays
    struct Edit {
        const char* name;
        void (*apply)(WindowPtr w);
    };
    const Edit edits[] = {
        {"none", [](WindowPtr) {}},
        {"split of the last line",
         [](WindowPtr w) {
             LinePtr l = FirstLineOf(w);
             while (NextOf(l)) l = NextOf(l);
             SplitLine(l, 3);
         }},
        {"join of the last two lines",
         [](WindowPtr w) {
             // Stops on the last line but one, so that the join takes away the text's last line.
             LinePtr l = FirstLineOf(w);
             while (NextOf(l) && NextOf(NextOf(l))) l = NextOf(l);
             JoinWithNext(l, LineLength(l));
         }},
        {"split and join in the middle",
         [](WindowPtr w) {
             LinePtr l = NextOf(FirstLineOf(w));
             // A text of one line has no second line to split.
             if (!l) return;
             SplitLine(l, 2);
             SplitLine(l, 2);
             // Two splits against one join leave the count changed, so a missed update cannot
             // cancel out.
             JoinWithNext(FirstLineOf(w), 4);
         }},
    };
    for (WindowPtr w = FirstWindow;; w = w->Next) {
        // The commands act on CurrentWindow, so it has to follow the loop.
        CurrentWindow = w;
        const int rows = w->BottomRow - w->FirstTextRow + 1;
        // For 5 rows this gives 1, 2, 4, 5, 6 and 28 lines.
        for (int lines : {1, 2, rows - 1, rows, rows + 1, 5 * rows + 3}) {
            if (lines < 1) continue;
            for (const Edit& e : edits) {
                for (int start : {1, 2}) {
                    std::vector<std::string> text = Numbered(lines);
                    SetText(w, text);
                    e.apply(w);
                    const int now = int(TextLines(w).size());
                    if (start > now) continue;
                    SetView(w, start, 1);
                    w->CursorCol = 1;
                    HeadlessRun([] {
                        while (NextOf(CurrentWindow->CurLine)) LineDown();
                        LineEnd();
                    });
                    const View stepped = ViewOf(w);
                    const int32_t steppedLineNo = w->LineNo;
                    // The edits change the length of the last line, so the column to expect comes
                    // from the stepped run, not from a constant.
                    const int16_t steppedCol = w->CursorCol;

                    SetView(w, start, 1);
                    w->CursorCol = 1;
                    HeadlessRun([] { TextEnd(); });
                    std::string why;
                    EXPECT_TRUE(CheckTextStore(&why)) << why;
                    EXPECT_EQ(ViewOf(w), stepped)
                        << rows << " rows, " << lines << " lines, " << e.name << ", from " << start;
                    EXPECT_EQ(w->LineNo, steppedLineNo) << rows << " rows, " << lines << " lines";
                    EXPECT_EQ(w->CursorCol, steppedCol) << rows << " rows, " << lines << " lines";
                }
            }
        }
        // The windows form a ring, so the end is tested after the body; as a loop condition it
        // would already stop at the first window.
        if (w->Next == FirstWindow) break;
    }
}
