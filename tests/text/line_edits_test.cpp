// Line structure edits: splits, blanks, joins, and what they carry along.
#include "text_fixture.h"

namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* line;
    int col;
    const char *left, *right;
};

TEST_F(TextTest, SplitLineMovesTheTextFromTheColumnOn) {
    static const SplitCase cases[] = {
        {"abcde", 3, "ab", "cde"},       {"abcde", 1, "", "abcde"},  {"abcde", 5, "abcd", "e"},
        {"abcde", 6, "abcde", ""},       {"abcde", 10, "abcde", ""}, {"", 1, "", ""},
        {"  a b  c", 4, "  a", " b  c"},
    };
    for (const SplitCase& c : cases) {
        Fill(W(), {"before", c.line, "after"});
        LinePtr l = LineAt(W(), 2);
        LinePtr n = SplitLine(l, c.col);
        ASSERT_TRUE(n);
        EXPECT_EQ(TextLines(W()), (Lines{"before", c.left, c.right, "after"}))
            << c.line << " at " << c.col;
        EXPECT_TRUE(NextOf(l) == n && PrevOf(n) == l && NextOf(n) == LineAt(W(), 4) &&
                    PrevOf(LineAt(W(), 4)) == n);
        EXPECT_GE(CapacityOf(n), int(std::string(c.right).size()));
    }
}

struct MarkerSplitCase {
    int markerCol, splitCol;
    bool moves;
    int colAfter;
};

TEST_F(TextTest, SplitLineCarriesMarkersAndTheirBits) {
    static const MarkerSplitCase cases[] = {
        {4, 3, true, 2},   {3, 3, true, 1},   {2, 3, false, 2},
        {10, 10, true, 1}, {12, 10, true, 3}, {9, 10, false, 9},
    };
    for (bool hidden : {false, true}) {
        for (const MarkerSplitCase& c : cases) {
            StartText();
            if (hidden) ToggleMarkerDisplay();
            Fill(W(), {"abcde"});
            LinePtr l = W()->CurLine;
            Markers[3] = {l, int16_t(c.markerCol)};
            if (!hidden) SetFlag(l, MarkerBit);
            LinePtr n = SplitLine(l, c.splitCol);
            ASSERT_TRUE(n);
            EXPECT_TRUE(Markers[3].Line == (c.moves ? n : l))
                << c.markerCol << " split at " << c.splitCol;
            EXPECT_EQ(Markers[3].Col, c.colAfter) << c.markerCol << " split at " << c.splitCol;
            EXPECT_STORE_OK();  // MarkerBit exactly on the marker's line, or nowhere while hidden
        }
    }
    // Markers on both sides: both lines keep the bit.
    StartText();
    Fill(W(), {"abcdef"});
    LinePtr l = W()->CurLine;
    Markers[0] = {l, 1};
    Markers[1] = {l, 5};
    SetFlag(l, MarkerBit);
    LinePtr n = SplitLine(l, 4);
    EXPECT_TRUE(TestFlag(l, MarkerBit) && TestFlag(n, MarkerBit));
    EXPECT_STORE_OK();
}

struct BlanksCase {
    const char* line;
    int col, count;
    const char* after;
};

TEST_F(TextTest, InsertBlanksShiftsTextMarkersAndBlockEnds) {
    static const BlanksCase cases[] = {
        {"abc", 1, 2, "  abc"}, {"abc", 2, 3, "a   bc"}, {"abc", 4, 2, "abc"},
        {"abc", 9, 2, "abc"},   {"", 1, 4, ""},
    };
    for (const BlanksCase& c : cases) {
        Fill(W(), {c.line});
        ASSERT_TRUE(InsertBlanks(W()->CurLine, c.col, c.count));
        EXPECT_EQ(LineText(W()->CurLine), c.after) << c.line << " at " << c.col;
    }
    // A marker at the column moves with its character; a block end there stays.
    Fill(W(), {"abcdef"});
    LinePtr l = W()->CurLine;
    Markers[0] = {l, 3};
    Markers[1] = {l, 2};
    SetFlag(l, MarkerBit);
    BlockBegin = {l, 3};
    BlockEnd = {l, 5};
    BlockHidden = false;
    ASSERT_TRUE(InsertBlanks(l, 3, 4));
    EXPECT_EQ(LineText(l), "ab    cdef");
    EXPECT_EQ(Markers[0].Col, 7);
    EXPECT_EQ(Markers[1].Col, 2);
    EXPECT_EQ(BlockBegin.Col, 3);
    EXPECT_EQ(BlockEnd.Col, 9);
    EXPECT_STORE_OK();
}

TEST_F(TextTest, InsertBlanksPastTheLimitChangesNothing) {
    Fill(W(), {std::string(995, 'x')});
    LinePtr l = W()->CurLine;
    Markers[0] = {l, 500};
    SetFlag(l, MarkerBit);
    uint32_t text = LineBytesOff(l);
    WithEsc([&] { EXPECT_FALSE(InsertBlanks(l, 1, 4)); });  // would need 1000 positions
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(LineBytesOff(l), text);
    EXPECT_EQ(LineText(l), std::string(995, 'x'));
    EXPECT_EQ(Markers[0].Col, 500);
}

TEST_F(TextTest, JoinPlacesTheNextLineAtTheColumnAndCarriesEverything) {
    Fill(W(), {"ab", "cd", "tail"});
    LinePtr l = LineAt(W(), 1), x = LineAt(W(), 2);
    Markers[2] = {x, 2};
    Markers[4] = {l, 1};
    SetFlag(x, MarkerBit);
    SetFlag(l, MarkerBit);
    BlockBegin = {x, 1};
    BlockEnd = {LineAt(W(), 3), 3};
    BlockHidden = false;
    SetFlag(x, BlockBit);
    SetFlag(LineAt(W(), 3), BlockBit);
    PreviousPos = {x, 2};
    W()->CurLine = l;
    W()->CursorCol = 5;
    JoinAtCursor();
    EXPECT_EQ(TextLines(W()), (Lines{"ab  cd", "tail"}));
    EXPECT_TRUE(PreviousPos.Line == l && PreviousPos.Col == 6)
        << "no reference is left on the freed line";
    EXPECT_TRUE(Markers[2].Line == l);
    EXPECT_EQ(Markers[2].Col, 6);
    EXPECT_EQ(Markers[4].Col, 1);
    EXPECT_TRUE(BlockBegin.Line == l);
    EXPECT_EQ(BlockBegin.Col, 5);
    EXPECT_TRUE(TestFlag(l, BlockBit)) << "the block now starts on the joined line";
    EXPECT_STORE_OK();

    // An empty next line: nothing copied, its marker moves, the line goes.
    // The join on its own moves the block and the windows off it as well.
    Fill(W(), {"abc", "", "z"});
    l = LineAt(W(), 1);
    Markers[7] = {LineAt(W(), 2), 3};
    SetFlag(LineAt(W(), 2), MarkerBit);
    BlockBegin = {l, 2};
    BlockEnd = {LineAt(W(), 2), 1};
    BlockHidden = false;
    W()->CurLine = LineAt(W(), 2);
    W()->CursorRow = 2;
    JoinWithNext(l, 3);
    EXPECT_EQ(TextLines(W()), (Lines{"abc", "z"}));
    EXPECT_TRUE(Markers[7].Line == l);
    EXPECT_EQ(Markers[7].Col, 6);
    EXPECT_TRUE(TestFlag(l, MarkerBit));
    EXPECT_TRUE(BlockEnd.Line == l && BlockEnd.Col == 4);
    EXPECT_TRUE(W()->CurLine == LineAt(W(), 2) && W()->CursorRow == 2);
    EXPECT_STORE_OK();

    // The last line has nothing to join.
    JoinWithNext(LineAt(W(), 2), 0);
    EXPECT_EQ(TextLines(W()), (Lines{"abc", "z"}));
}

TEST_F(TextTest, JoinPastTheLimitChangesNothing) {
    SplitWindow(1);
    WindowPtr a = FirstWindow, b = a->Next;
    b->TextId = a->TextId;  // b shows a's text
    Fill(a, {std::string(600, 'a'), std::string(400, 'b'), "c"});
    LinePtr l = LineAt(a, 1), x = LineAt(a, 2);
    b->TopLine = x;
    b->CurLine = LineAt(a, 3);
    b->CursorRow = 2;
    BlockBegin = {x, 10};
    BlockEnd = {x, 20};
    BlockHidden = false;
    Markers[1] = {x, 5};
    SetFlag(x, MarkerBit);
    a->CursorCol = 601;
    uint32_t text = LineBytesOff(l);
    WithEsc([] { JoinAtCursor(); });
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(TextLines(a), (Lines{std::string(600, 'a'), std::string(400, 'b'), "c"}));
    EXPECT_EQ(LineBytesOff(l), text);
    EXPECT_TRUE(BlockBegin.Line == x && BlockBegin.Col == 10 && BlockEnd.Line == x &&
                BlockEnd.Col == 20);
    EXPECT_TRUE(Markers[1].Line == x && Markers[1].Col == 5);
    EXPECT_TRUE(b->TopLine == x && b->CurLine == LineAt(a, 3) && b->CursorRow == 2);
    EXPECT_STORE_OK();
}

// A second window on the text, and the join of lines 3 and 4 in the first:
// where does the second window's view end up? Lines are named by their text.
struct DetachCase {
    int top, cur;  // second window, by line number before the join
    const char *topAfter, *curAfter;
    int rowAfter;
};

TEST_F(TextTest, JoinMovesOtherWindowsOffTheRemovedLine) {
    static const DetachCase cases[] = {
        {4, 4, "l3l4", "l3l4", 1},  // top and cursor on the removed line
        {4, 6, "l3l4", "l6", 3},    // top on it: the top moves up, the cursor keeps its row
        {2, 4, "l2", "l5", 3},      // cursor on it: the next line moves up into the row
        {1, 3, "l1", "l3l4", 3},    // the joined line itself: unchanged
        {1, 5, "l1", "l6", 5},  // removed line above the cursor: the cursor's row keeps its place
        {5, 6, "l5", "l6", 2},  // all below: unchanged
        {1, 2, "l1", "l2", 2},  // all above: unchanged
    };
    for (const DetachCase& c : cases) {
        StartText();
        SplitWindow(1);
        WindowPtr a = FirstWindow, b = a->Next;
        b->TextId = a->TextId;
        Fill(a, {"l1", "l2", "l3", "l4", "l5", "l6"});
        b->TopLine = LineAt(a, c.top);
        b->CurLine = LineAt(a, c.cur);
        b->CursorRow = int16_t(c.cur - c.top + 1);
        a->CurLine = LineAt(a, 3);
        a->CursorRow = 3;
        a->CursorCol = 3;
        JoinAtCursor();
        EXPECT_EQ(LineText(b->TopLine), c.topAfter) << "top " << c.top << " cur " << c.cur;
        EXPECT_EQ(LineText(b->CurLine), c.curAfter) << "top " << c.top << " cur " << c.cur;
        EXPECT_EQ(b->CursorRow, c.rowAfter) << "top " << c.top << " cur " << c.cur;
        EXPECT_STORE_OK();
    }
    // The removed line was the last: the cursor moves up a row, onto the joined line.
    StartText();
    SplitWindow(1);
    WindowPtr a = FirstWindow, b = a->Next;
    b->TextId = a->TextId;
    Fill(a, {"l1", "l2", "l3"});
    b->CurLine = LineAt(a, 3);
    b->CursorRow = 3;
    a->CurLine = LineAt(a, 2);
    a->CursorRow = 2;
    a->CursorCol = 3;
    JoinAtCursor();
    EXPECT_EQ(LineText(b->CurLine), "l2l3");
    EXPECT_EQ(b->CursorRow, 2);
    // And with the cursor on the last line below the removed one.
    Fill(a, {"l1", "l2", "l3"});
    b->CurLine = LineAt(a, 3);
    b->CursorRow = 3;
    a->CurLine = LineAt(a, 1);
    a->CursorCol = 3;
    JoinAtCursor();
    EXPECT_EQ(LineText(b->CurLine), "l3");
    EXPECT_EQ(b->CursorRow, 2);
    EXPECT_STORE_OK();
}

// A one-line block "cd" of "abcdef" (columns 3 to 4, end 5), split at c.
struct BlockSplitCase {
    int splitCol;
    int beginLine, beginCol, endLine, endCol;  // lines: 1 = old, 2 = new
    bool oldBit, newBit;
};

TEST_F(TextTest, SplitAtCursorCarriesTheBlock) {
    static const BlockSplitCase cases[] = {
        {3, 2, 1, 2, 3, false, true},  // at the begin: the whole block moves
        {2, 2, 2, 2, 4, false, true}, {4, 1, 3, 2, 2, true, true},  // inside: it spans both lines
        {5, 1, 3, 1, 5, true, false},  // at the end: it stays, the new line is not highlighted
        {6, 1, 3, 1, 5, true, false},
    };
    for (const BlockSplitCase& c : cases) {
        StartText();
        W()->AutoIndent = false;
        Fill(W(), {"abcdef"});
        LinePtr l = W()->CurLine;
        BlockBegin = {l, 3};
        BlockEnd = {l, 5};
        BlockHidden = false;
        SetFlag(l, BlockBit);
        W()->CursorCol = int16_t(c.splitCol);
        SplitAtCursor();
        LinePtr n = NextOf(l);
        ASSERT_TRUE(n);
        EXPECT_TRUE(W()->CurLine == n && W()->CursorCol == 1);
        EXPECT_FALSE(InterruptOK);
        EXPECT_TRUE(BlockBegin.Line == (c.beginLine == 1 ? l : n)) << "split at " << c.splitCol;
        EXPECT_EQ(BlockBegin.Col, c.beginCol) << "split at " << c.splitCol;
        EXPECT_TRUE(BlockEnd.Line == (c.endLine == 1 ? l : n)) << "split at " << c.splitCol;
        EXPECT_EQ(BlockEnd.Col, c.endCol) << "split at " << c.splitCol;
        EXPECT_EQ(TestFlag(l, BlockBit), c.oldBit) << "split at " << c.splitCol;
        EXPECT_EQ(TestFlag(n, BlockBit), c.newBit) << "split at " << c.splitCol;
        InterruptOK = true;
        SyncAllWindows();
        EXPECT_STORE_OK();
    }
}

TEST_F(TextTest, SplitAtCursorIndentsLikeTheOldLine) {
    W()->AutoIndent = true;
    Fill(W(), {"    abc def"});
    LinePtr l = W()->CurLine;
    BlockBegin = {l, 9};
    BlockEnd = {l, 12};
    BlockHidden = false;
    Markers[0] = {l, 10};
    SetFlag(l, MarkerBit);
    W()->CursorCol = 9;
    SplitAtCursor();
    EXPECT_EQ(TextLines(W()), (Lines{"    abc", "    def"}));
    EXPECT_EQ(W()->CursorCol, 5);
    LinePtr n = NextOf(l);
    // Every position keeps its character.
    EXPECT_TRUE(BlockBegin.Line == n && BlockBegin.Col == 5);
    EXPECT_TRUE(BlockEnd.Line == n && BlockEnd.Col == 8);
    EXPECT_TRUE(Markers[0].Line == n && Markers[0].Col == 6);
    SyncAllWindows();
    EXPECT_STORE_OK();

    // No indentation for a line that starts in column 1, nor without AutoIndent.
    Fill(W(), {"abc def"});
    W()->CursorCol = 5;
    SplitAtCursor();
    EXPECT_EQ(TextLines(W()), (Lines{"abc", "def"}));
    EXPECT_EQ(W()->CursorCol, 1);
    W()->AutoIndent = false;
    Fill(W(), {"  abc def"});
    W()->CursorCol = 7;
    SplitAtCursor();
    EXPECT_EQ(TextLines(W()), (Lines{"  abc", "def"}));
}

TEST_F(TextTest, OpenLineAtCursorLeavesTheCursorAndSyncsEveryWindow) {
    SplitWindow(1);
    WindowPtr a = FirstWindow, b = a->Next;  // b: rows 14-25, 11 text rows
    b->TextId = a->TextId;
    Lines text;
    for (int i = 1; i <= 30; i++) text.push_back("line" + std::to_string(i));
    Fill(a, text);
    a->CurLine = LineAt(a, 2);
    a->CursorRow = 2;
    a->CursorCol = 3;
    b->TopLine = LineAt(a, 1);
    b->CurLine = LineAt(a, 11);  // on b's last text row
    b->CursorRow = 11;
    OpenLineAtCursor();
    EXPECT_TRUE(a->CurLine == LineAt(a, 2) && a->CursorCol == 3 && a->CursorRow == 2);
    EXPECT_EQ(LineText(LineAt(a, 2)), "li");
    EXPECT_EQ(LineText(LineAt(a, 3)), "ne2");
    // b's cursor line was pushed down a row, past its last one: b scrolls.
    EXPECT_TRUE(b->CurLine == LineAt(a, 12) && b->CursorRow == 11 && b->TopLine == LineAt(a, 2));
    EXPECT_STORE_OK();
}

TEST_F(TextTest, SyncWindowCountsTheRowAndScrollsToTheLastRow) {
    Lines text;
    for (int i = 1; i <= 60; i++) text.push_back(std::to_string(i));
    Fill(W(), text);  // 23 text rows
    struct Case {
        int top, cur, topAfter, rowAfter;
    };
    static const Case cases[] = {
        {1, 1, 1, 1}, {1, 23, 1, 23}, {1, 24, 2, 23}, {10, 50, 28, 23}, {5, 7, 5, 3}};
    for (const Case& c : cases) {
        W()->TopLine = LineAt(W(), c.top);
        W()->CurLine = LineAt(W(), c.cur);
        W()->CursorRow = 99;
        SyncWindow(W());
        EXPECT_EQ(LineNumberOf(W(), W()->TopLine), c.topAfter) << c.top << "/" << c.cur;
        EXPECT_EQ(W()->CursorRow, c.rowAfter) << c.top << "/" << c.cur;
    }
}

TEST_F(TextTest, IndentOf) {
    Fill(W(), {"", "   ", "x", "   y z", "\tq"});
    static const int want[] = {0, 0, 1, 4, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(IndentOf(LineAt(W(), i + 1)), want[i]) << "line " << i + 1;
}

}  // namespace
