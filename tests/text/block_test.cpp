// Block and markers: marking, the display toggles, word marking, InBlock, and
// the flags they keep.
#include "text_fixture.h"

namespace {

using Lines = std::vector<std::string>;

void Cursor(int line, int col) {
    CurrentWindow->CurLine = LineAt(CurrentWindow, line);
    CurrentWindow->CursorRow = int16_t(line);
    CurrentWindow->CursorCol = int16_t(col);
}

// A mark: 'B' begin or 'E' end, at line and column of the current window.
struct Mark {
    char which;
    int line, col;
};
struct Pos {
    int line, col;  // line 0: not set
};
struct MarkCase {
    const char* name;
    std::vector<Mark> marks;
    bool hidden;
    Pos begin, end;
};

// Turns a text position into a line number in the current window, with 0 for a nil line, so that
// it can be compared with the table.
Pos PosOf(const TextPos& p) {
    return {p.Line ? LineNumberOf(CurrentWindow, p.Line) : 0, p.Col};
}

// The newest mark wins: if it leaves the end at or before the begin, the other mark is dropped and
// the block stays hidden. A column past the end of the line is pulled back to just after the last
// character, so column 40 on a line of ten characters becomes 11.
TEST_F(TextTest, MarkingTheBlockInEveryOrder) {
    static const MarkCase cases[] = {
        {"begin alone", {{'B', 1, 3}}, true, {1, 3}, {0, 0}},
        {"end alone", {{'E', 2, 4}}, true, {0, 0}, {2, 4}},
        {"begin then end", {{'B', 1, 3}, {'E', 2, 4}}, false, {1, 3}, {2, 4}},
        {"end then begin", {{'E', 2, 4}, {'B', 1, 3}}, false, {1, 3}, {2, 4}},
        {"one line", {{'B', 2, 3}, {'E', 2, 4}}, false, {2, 3}, {2, 4}},
        {"end above the begin", {{'B', 2, 3}, {'E', 1, 5}}, true, {0, 0}, {1, 5}},
        {"begin below the end", {{'E', 1, 5}, {'B', 2, 3}}, true, {2, 3}, {0, 0}},
        {"end on the begin", {{'B', 1, 3}, {'E', 1, 3}}, true, {0, 0}, {1, 3}},
        {"end left of the begin", {{'B', 1, 6}, {'E', 1, 2}}, true, {0, 0}, {1, 2}},
        {"begin past the end of the line", {{'B', 1, 15}}, true, {1, 11}, {0, 0}},
        {"end past the end of the line", {{'B', 1, 3}, {'E', 1, 40}}, false, {1, 3}, {1, 11}},
        {"marked again after a discard",
         {{'B', 2, 3}, {'E', 1, 5}, {'B', 1, 1}},
         false,
         {1, 1},
         {1, 5}},
        {"moving the begin keeps a valid block",
         {{'B', 1, 3}, {'E', 3, 2}, {'B', 2, 1}},
         false,
         {2, 1},
         {3, 2}},
    };
    // Every case starts over with StartText, so marks left by one case cannot affect the next.
    for (const MarkCase& c : cases) {
        StartText();
        Fill(W(), {"0123456789", "abcdefghij", "ABCDEFGHIJ"});
        for (const Mark& m : c.marks) {
            Cursor(m.line, m.col);
            if (m.which == 'B')
                MarkBlockBegin();
            else
                MarkBlockEnd();
        }
        EXPECT_EQ(BlockHidden, c.hidden) << c.name;
        Pos b = PosOf(BlockBegin), e = PosOf(BlockEnd);
        EXPECT_EQ(b.line, c.begin.line) << c.name;
        EXPECT_EQ(e.line, c.end.line) << c.name;
        // Columns are compared only for an end that is expected to be set.
        if (c.begin.line) {
            EXPECT_EQ(b.col, c.begin.col) << c.name;
        }
        if (c.end.line) {
            EXPECT_EQ(e.col, c.end.col) << c.name;
        }
        // A discarded end is cleared with its column.
        if (!c.begin.line && c.marks.size() > 1) {
            EXPECT_EQ(BlockBegin.Col, 0) << c.name;
        }
        // With a single mark the other end was never set, so there is no discarded column to look
        // at.
        if (!c.end.line && c.marks.size() > 1) {
            EXPECT_EQ(BlockEnd.Col, 0) << c.name;
        }
        EXPECT_STORE_OK();
    }
}

// Begin and end have to lie in the same text. SplitWindow gives two windows with different texts,
// and after SelectWindow(2) both Cursor and the marking act on the second one.
TEST_F(TextTest, MarkingTheEndInAnotherTextDiscardsTheBegin) {
    SplitWindow(1);
    Fill(FirstWindow, {"first text"});
    Fill(FirstWindow->Next, {"second text"});
    Cursor(1, 2);
    MarkBlockBegin();
    SelectWindow(2);
    Cursor(1, 5);
    MarkBlockEnd();
    EXPECT_TRUE(BlockHidden);
    EXPECT_FALSE(BlockBegin.Line);
    EXPECT_TRUE(BlockEnd.Line == CurrentWindow->CurLine);
    EXPECT_STORE_OK();
}

TEST_F(TextTest, MarkingClearsBlockBitsInEveryTextShown) {
    SplitWindow(1);
    WindowPtr a = FirstWindow, b = a->Next;
    Fill(a, {"a1", "a2", "a3", "a4"});
    Fill(b, {"b1", "b2"});
    a->TopLine = a->CurLine = LineAt(a, 3);  // lines above the top are cleared too
    // The bits are set by hand, without real markers or a block. CheckTextStore would reject that
    // state, and this test ends without a store check.
    for (int i = 1; i <= 4; i++) SetFlag(LineAt(a, i), BlockBit | MarkerBit);
    for (int i = 1; i <= 2; i++) SetFlag(LineAt(b, i), BlockBit);
    SelectWindow(2);
    // An end with no begin gives no block to show, yet the bits have to go from both texts, not
    // only from that of the current window.
    MarkBlockEnd();
    for (int i = 1; i <= 4; i++) {
        EXPECT_FALSE(TestFlag(LineAt(a, i), BlockBit)) << "a" << i;
        EXPECT_TRUE(TestFlag(LineAt(a, i), MarkerBit)) << "a" << i << " keeps its other flags";
    }
    for (int i = 1; i <= 2; i++) EXPECT_FALSE(TestFlag(LineAt(b, i), BlockBit)) << "b" << i;
}

TEST_F(TextTest, ToggleBlockDisplay) {
    Fill(W(), {"0123456789", "abcdefghij"});
    Cursor(1, 3);
    MarkBlockBegin();
    Cursor(2, 4);
    MarkBlockEnd();
    ASSERT_FALSE(BlockHidden);
    SetFlag(LineAt(W(), 1), BlockBit);
    SetFlag(LineAt(W(), 2), BlockBit);
    // Copies for checking that hiding and showing leave both ends where they were.
    TextPos b = BlockBegin, e = BlockEnd;

    ToggleBlockDisplay();
    EXPECT_TRUE(BlockHidden && NoBlock());
    EXPECT_FALSE(TestFlag(LineAt(W(), 1), BlockBit) || TestFlag(LineAt(W(), 2), BlockBit));
    ToggleBlockDisplay();
    EXPECT_FALSE(BlockHidden || NoBlock());
    EXPECT_TRUE(BlockBegin.Line == b.Line && BlockBegin.Col == b.Col && BlockEnd.Line == e.Line &&
                BlockEnd.Col == e.Col);

    // Showing an invalid block keeps it hidden.
    ToggleBlockDisplay();
    BlockEnd = {LineAt(W(), 1), 2};
    ToggleBlockDisplay();
    EXPECT_TRUE(BlockHidden);
    EXPECT_STORE_OK();
}

// The expected end is the column after the last character of the word: "hello" from column 1 gives
// 1 and 6.
struct WordCase {
    const char* line;
    int col;
    int begin, end;  // begin 0: nothing changes
};

// From a blank the search goes right: in "hello world" column 6 gives 7 to 12. From beyond the
// line it falls back to the end of the text, so column 20 gives the same word, while "end." from
// column 9 gives the empty block 5 to 5.
TEST_F(TextTest, MarkWordTakesTheWordAtOrAfterTheCursor) {
    static const WordCase cases[] = {
        {"hello world", 3, 1, 6},    // inside a word
        {"hello world", 1, 1, 6},    // at its start
        {"hello world", 5, 1, 6},    // at its end
        {"hello world", 6, 7, 12},   // on the blank between: the next word
        {"hello world", 20, 7, 12},  // past the end of a line ending in a word
        {"  lead", 1, 3, 7},         //
        {"end.", 9, 5, 5},           // past the end, the line ends with a full stop: empty
        {"a . ;", 2, 5, 6},          // ';' is a word character, '.' is not
        {"mail user@host.org now", 8, 6, 15},
        {"x-y", 1, 1, 2},
        {"x-y", 2, 3, 4},
        {"\"q\"%;?@_|z", 4, 1, 11},  // every punctuation word character
        {"caf\x82 ok", 2, 1, 5},     // 0x80-0xFE count as letters
        {"ab\xff"
         "cd",
         1, 1, 3},  // 0xFF does not
        {"", 1, 0, 0},
        {"     ", 3, 0, 0},  // a line of blanks is empty
    };
    for (const WordCase& c : cases) {
        StartText();
        Fill(W(), {c.line});
        Cursor(1, c.col);
        MarkWord();
        // On an empty or blank line MarkWord sets neither end and the block stays hidden, so the
        // column checks are skipped.
        if (c.begin == 0) {
            EXPECT_FALSE(BlockBegin.Line || BlockEnd.Line) << c.line;
            EXPECT_TRUE(BlockHidden) << c.line;
            continue;
        }
        EXPECT_TRUE(BlockBegin.Line == W()->CurLine && BlockEnd.Line == W()->CurLine) << c.line;
        EXPECT_EQ(BlockBegin.Col, c.begin) << c.line << " at " << c.col;
        EXPECT_EQ(BlockEnd.Col, c.end) << c.line << " at " << c.col;
        EXPECT_FALSE(BlockHidden);
        // An empty result still clears BlockHidden; only NoBlock, through the equal columns, tells
        // that nothing is marked.
        EXPECT_EQ(NoBlock(), c.begin == c.end) << c.line;
        EXPECT_STORE_OK();
    }
}

// Needs no viewer, since IsWordChar is given just a character. The counter is an int because a
// uint8_t would wrap before reaching 256 and the loop would not end.
TEST(WordChars, MembersAreExactlyTheWordCharacters) {
    for (int c = 0; c < 256; c++) {
        bool want = c == '"' || c == '%' || (c >= '0' && c <= '9') || c == ';' || c == '?' ||
                    c == '@' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
                    c == '|' || (c >= 0x80 && c <= 0xFE);
        EXPECT_EQ(IsWordChar(uint8_t(c)), want) << "char 0x" << std::hex << c;
    }
}

// A position to ask InBlock about, and the expected answer.
struct InBlockCase {
    int line, col;
    bool in;
};

// On the first line only the begin column limits the block, so even column 900 is inside. Lines
// between are inside at column 1 too, and on the last line column 5 still counts but 6 does not.
TEST_F(TextTest, InBlockIncludesBothEndColumns) {
    Fill(W(), {"line one", "line two", "line three", "line four", "line five"});
    BlockBegin = {LineAt(W(), 2), 3};
    BlockEnd = {LineAt(W(), 4), 5};
    static const InBlockCase spanning[] = {
        {1, 5, false}, {2, 2, false}, {2, 3, true},  {2, 900, true}, {3, 1, true},
        {4, 1, true},  {4, 5, true},  {4, 6, false}, {5, 1, false},
    };
    for (const InBlockCase& c : spanning)
        EXPECT_EQ(InBlock(LineAt(W(), c.line), c.col), c.in)
            << "line " << c.line << " col " << c.col;
    BlockEnd = {LineAt(W(), 2), 6};
    static const InBlockCase oneLine[] = {
        {2, 2, false}, {2, 3, true}, {2, 6, true}, {2, 7, false}, {3, 1, false}};
    for (const InBlockCase& c : oneLine)
        EXPECT_EQ(InBlock(LineAt(W(), c.line), c.col), c.in)
            << "one line: line " << c.line << " col " << c.col;
    BlockHidden = true;
    EXPECT_TRUE(InBlock(LineAt(W(), 2), 4)) << "hiding does not matter";
    // Without a begin there is no block to be in, even though the end is still set.
    ClearPos(BlockBegin);
    EXPECT_FALSE(InBlock(LineAt(W(), 2), 4));
}

TEST_F(TextTest, NoBlockAndBlockReversed) {
    Fill(W(), {"aaaa", "bbbb"});
    LinePtr l1 = LineAt(W(), 1), l2 = LineAt(W(), 2);
    // The two ends and the hidden state as written into the globals, followed by the expected
    // results of NoBlock and BlockReversed.
    struct Case {
        LinePtr b;
        int bc;
        LinePtr e;
        int ec;
        bool hidden, noBlock, reversed;
    };
    // BlockReversed ignores hiding and also holds for equal positions and for an end that is not
    // set. NoBlock is true for a hidden block, a missing end, or a begin at or after the end on
    // the same line.
    const Case cases[] = {
        {l1, 1, l2, 1, false, false, false},      {l1, 1, l2, 1, true, true, false},
        {l2, 3, l1, 1, false, false, true},  // different lines are not ordered by NoBlock
        {l1, 2, l1, 3, false, false, false},      {l1, 3, l1, 3, false, true, true},
        {l1, 1, LinePtr(), 1, false, true, true}, {LinePtr(), 1, l1, 1, false, true, true},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        // The casts are needed because braces do not allow narrowing from int.
        BlockBegin = {c.b, int16_t(c.bc)};
        BlockEnd = {c.e, int16_t(c.ec)};
        BlockHidden = c.hidden;
        EXPECT_EQ(NoBlock(), c.noBlock) << "case " << i;
        EXPECT_EQ(BlockReversed(), c.reversed) << "case " << i;
    }
}

TEST_F(TextTest, ToggleMarkerDisplaySetsAndClearsTheMarkerBits) {
    Fill(W(), {"m0", "none", "m3 m4", "plain"});
    Markers[0] = {LineAt(W(), 1), 1};
    Markers[3] = {LineAt(W(), 3), 1};
    Markers[4] = {LineAt(W(), 3), 4};
    SetFlag(LineAt(W(), 1), MarkerBit);
    SetFlag(LineAt(W(), 3), MarkerBit);
    SetFlag(LineAt(W(), 4), BlockBit);  // other flags are left alone
    std::vector<uint16_t> before;
    for (int i = 1; i <= 4; i++) before.push_back(LineAt(W(), i)->Flags);

    ToggleMarkerDisplay();
    EXPECT_TRUE(MarkersHidden);
    for (int i = 1; i <= 4; i++) EXPECT_FALSE(TestFlag(LineAt(W(), i), MarkerBit)) << "line " << i;
    EXPECT_TRUE(TestFlag(LineAt(W(), 4), BlockBit));
    ToggleMarkerDisplay();
    EXPECT_FALSE(MarkersHidden);
    for (int i = 1; i <= 4; i++)
        EXPECT_EQ(LineAt(W(), i)->Flags, before[size_t(i - 1)]) << "line " << i;
    EXPECT_TRUE(Markers[4].Line == LineAt(W(), 3) && Markers[4].Col == 4)
        << "markers themselves stay";
}

}  // namespace
