// Drawing windows: status lines, text rows with block and markers, the order of
// a full redraw and how it gives way to the keyboard, the one-row scroll, the
// pause after a redraw and the hardware cursor.
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "platform/console.h"
#include "platform/video.h"
#include "support/fixture.h"

namespace {

// An 80-column row of blanks with texts placed at 1-based columns, in order.
struct Piece {
    int Col;
    std::string Text;
};
std::string RowOf(const std::vector<Piece>& pieces) {
    std::string row(80, ' ');
    for (const Piece& p : pieces) row.replace(size_t(p.Col - 1), p.Text.size(), p.Text);
    return row.substr(0, 80);
}

// Attributes: `a` over columns from..to (1-based), `rest` elsewhere.
std::string AttrsOf(uint8_t rest, uint8_t a, int from, int to) {
    std::string s(80, char(rest));
    for (int c = from; c <= to; c++) s[size_t(c - 1)] = char(a);
    return s;
}

std::vector<std::string> Numbered(int n, const std::string& prefix = "line ") {
    std::vector<std::string> v;
    for (int i = 1; i <= n; i++) v.push_back(prefix + std::to_string(i));
    return v;
}

std::string Padded(const std::string& s) {
    return (s + std::string(80, ' ')).substr(0, 80);
}

// Fill the whole screen with a pattern no drawing produces, to see which rows
// a partial redraw reached.
const std::string SentinelRow(80, '\xB1');
void FillSentinel() {
    uint8_t* v = VideoMemory(VideoSegment);
    for (int i = 0; i < VideoBytes(); i += 2) {
        v[i] = 0xB1;
        v[i + 1] = 0x5A;
    }
}
std::vector<int> RowsDrawn() {
    std::vector<int> rows;
    for (int r = 1; r <= 25; r++)
        if (ScreenRow(r) != SentinelRow) rows.push_back(r);
    return rows;
}

// Three windows: rows 2-7, 8-13 and 14-25, each with its own text.
void ThreeWindows() {
    HeadlessRun([] {
        SplitWindow(1);
        SplitWindow(1);
    });
    ASSERT_FALSE(CommandFailed);
    WindowPtr w = FirstWindow;
    for (int i = 1; i <= 3; i++, w = w->Next)
        SetText(w, Numbered(30, "w" + std::to_string(i) + " line "));
}

}  // namespace

using Render = ViewerTest;

TEST_F(Render, NewWindowShowsStatusLineAndBlankArea) {
    SettleScreen();
    EXPECT_EQ(ScreenRow(2), RowOf({{2, "//PELIX// Reading "},
                                   {34, "(^KQ exits...)"},
                                   {20, "NONAME"},
                                   {51, "Line"},
                                   {56, "1"},
                                   {62, "Col"},
                                   {66, "1"},
                                   {70, "Byte"},
                                   {75, "0"}}));
    EXPECT_EQ(ScreenAttrs(2), std::string(80, char(StatusAttr)));
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenAttrs(1), std::string(80, char(MessageAttr)));
    for (int r = 3; r <= 25; r++) {
        EXPECT_EQ(ScreenRow(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(ScreenAttrs(r), std::string(80, char(TextAttr))) << "row " << r;
    }
    EXPECT_FALSE(RedrawPending);
}

TEST_F(Render, StatusLineFieldsAndLimits) {
    struct Case {
        const char* name;
        int32_t lineNo;
        int16_t col;
        int64_t bytePos;
        std::string row;  // the whole status row
    };
    // Numbers of up to six digits stand in their columns; one that needs more
    // moves all three into one piece ending at column 80, over the exit hint,
    // and none is ever cut. The name goes in after the hint, so a long one
    // covers its start.
    const std::string head = " //PELIX// Reading ";
    const std::string hint = "(^KQ exits...)";
    const Case cases[] = {
        {"C:\\WORK\\README.TXT", 12, 7, 345,
         head + "README.TXT    " + hint + "   Line 12    Col 7   Byte 345   "},
        {"ABCDEFGHIJKLMNOPQRS", 1, 1, 0,
         head + "ABCDEFGHIJKLMNOPQRS" + "exits...)   Line 1     Col 1   Byte 0     "},
        {"D:\\NOTE.TXT", 999999, 1, 999999,
         head + "NOTE.TXT      " + hint + "   Line 999999Col 1   Byte 999999"},
        {"D:\\NOTE.TXT", 1000000, 1, 999999,
         head + "NOTE.TXT      " + hint + " Line 1000000  Col 1  Byte 999999"},
        {"D:\\NOTE.TXT", 12, 7, 1000000,
         head + "NOTE.TXT      " + hint + "     Line 12  Col 7  Byte 1000000"},
        {"D:\\LONGNAME.TXT", 999999, 80, 123456789,
         head + "LONGNAME.TXT  " + "(^KQ exits. Line 999999  Col 80  Byte 123456789"},
        {"D:\\SUB\\ABCDEFGH.TXT", 1000000, 999, 123456789,
         head + "ABCDEFGH.TXT  " + "(^KQ exit Line 1000000  Col 999  Byte 123456789"},
        {"C:\\LONGNAME12.TXT", 2147483647, 999, 2147483647,
         head + "LONGNAME12.TXT" + "(^KQ  Line 2147483647  Col 999  Byte 2147483647"},
        // Past 2 GiB (a text of more than 2 GB) the byte number goes on.
        {"D:\\BIG.TXT", 40000000, 12, 2147483648ll,
         head + "BIG.TXT       " + "(^KQ exi Line 40000000  Col 12  Byte 2147483648"},
        {"D:\\BIG.TXT", 61000000, 1, 3999999999ll,
         head + "BIG.TXT       " + "(^KQ exit Line 61000000  Col 1  Byte 3999999999"},
    };
    for (const Case& c : cases) {
        WindowPtr w = CurrentWindow;
        w->FileName.Set(c.name);
        w->LineNo = c.lineNo;
        w->CursorCol = c.col;
        w->BytePos = c.bytePos;
        HeadlessRun([] { DrawStatusLine(CurrentWindow); });
        ASSERT_EQ(c.row.size(), 80u) << c.name << " " << c.lineNo;
        EXPECT_EQ(ScreenRow(2), c.row) << c.name << " " << c.lineNo << " " << c.bytePos;
        EXPECT_EQ(ScreenAttrs(2), std::string(80, char(StatusAttr))) << c.name;
    }
}

TEST_F(Render, StatusLineWaitsWhileKeyIsWaiting) {
    FillSentinel();
    HeadlessType("x");
    HeadlessRun([] { DrawStatusLine(CurrentWindow); });
    EXPECT_EQ(ScreenRow(2), SentinelRow);
}

TEST(BareFileName, PartAfterLastDriveOrDirectory) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"NONAME", "NONAME"},
        {"C:\\WORK\\A.TXT", "A.TXT"},
        {"D:A.TXT", "A.TXT"},
        {"C:\\WORK\\", "WORK\\"},
        {"\\A", "A"},
        {"C:", "C:"},
        {"", ""},
        {"X:\\B:C\\D", "D"},
    };
    for (const Case& c : cases) {
        NameStr n;
        n.Len = 0;
        n.Set(c.in);
        EXPECT_EQ(std::string(BareFileName(n).View()), c.out) << c.in;
    }
}

TEST_F(Render, TextShorterThanWindowLeavesBlankRows) {
    SetText(CurrentWindow, {"one", "two", "three"});
    // A block and a marker on the last line must not spill onto the empty rows.
    BlockBegin = {LineAt(CurrentWindow, 2), 1};
    BlockEnd = {LineAt(CurrentWindow, 3), 4};
    BlockHidden = false;
    Markers[1] = {LineAt(CurrentWindow, 3), 2};
    SetFlag(Markers[1].Line, MarkerBit);
    RedrawPending = true;
    SettleScreen();
    EXPECT_EQ(ScreenRow(3), Padded("one"));
    EXPECT_EQ(ScreenRow(5), Padded("t1ree"));
    for (int r = 6; r <= 25; r++) {
        EXPECT_EQ(ScreenRow(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(ScreenAttrs(r), std::string(80, char(TextAttr))) << "row " << r;
    }
}

TEST_F(Render, HorizontalOffsetOfLongLine) {
    std::string text;
    for (int i = 0; i < 100; i++) text += char('!' + i % 90);
    SetText(CurrentWindow, {text});
    struct Case {
        int left;
        std::string shown;
    };
    const Case cases[] = {
        {1, text.substr(0, 80)},
        {30, text.substr(29) + std::string(9, ' ')},
        {100, text.substr(99) + std::string(79, ' ')},
        {101, std::string(80, ' ')},
    };
    for (const Case& c : cases) {
        HeadlessRun([&] { DrawTextRow(LineAt(CurrentWindow, 1), 3, c.left); });
        EXPECT_EQ(ScreenRow(3), c.shown) << "LeftCol " << c.left;
        EXPECT_EQ(ScreenAttrs(3), std::string(80, char(TextAttr))) << "LeftCol " << c.left;
    }
}

TEST_F(Render, BlockOverThreeLines) {
    SetText(CurrentWindow, {"first line of text", "second", "third line"});
    BlockBegin = {LineAt(CurrentWindow, 1), 5};
    BlockEnd = {LineAt(CurrentWindow, 3), 3};
    BlockHidden = false;
    RedrawPending = true;
    SettleScreen();
    // The block runs to the right edge on its first lines and stops before the
    // end column on the last.
    EXPECT_EQ(ScreenAttrs(3), AttrsOf(TextAttr, BlockAttr, 5, 80));
    EXPECT_EQ(ScreenAttrs(4), AttrsOf(TextAttr, BlockAttr, 1, 80));
    EXPECT_EQ(ScreenAttrs(5), AttrsOf(TextAttr, BlockAttr, 1, 2));
    EXPECT_EQ(ScreenAttrs(6), std::string(80, char(TextAttr)));
}

TEST_F(Render, BlockSpansClippedToTheScreen) {
    std::string text(300, 'x');
    SetText(CurrentWindow, {text, text, text});
    LinePtr a = LineAt(CurrentWindow, 1), b = LineAt(CurrentWindow, 2),
            c = LineAt(CurrentWindow, 3);
    struct Case {
        int beginLine, beginCol, endLine, endCol, drawn, left;
        int from, to;  // highlighted screen columns, 0 = none
    };
    const Case cases[] = {
        {1, 5, 1, 11, 1, 1, 5, 10},    // inside one line
        {1, 5, 1, 11, 1, 8, 1, 3},     // begins left of the view
        {1, 5, 1, 11, 1, 11, 0, 0},    // ends at the view's first column
        {1, 5, 1, 200, 1, 1, 5, 80},   // ends right of the view
        {1, 81, 1, 200, 1, 1, 0, 0},   // begins just right of the view
        {1, 80, 3, 2, 1, 1, 80, 80},   // first line, last screen column
        {1, 90, 3, 2, 1, 1, 0, 0},     // first line, right of the view
        {1, 90, 3, 2, 1, 50, 41, 80},  // the same, scrolled
        {1, 1, 3, 81, 3, 1, 1, 80},    // last line, end at the edge
        {1, 1, 3, 85, 3, 1, 1, 80},    // last line, end right of the view
        {1, 1, 3, 20, 3, 20, 0, 0},    // last line, end at the view's start
        {1, 1, 3, 20, 3, 15, 1, 5},    // last line, scrolled
        {1, 90, 3, 2, 2, 200, 1, 80},  // a line in between, whatever LeftCol
    };
    LinePtr lines[] = {LinePtr(), a, b, c};
    for (const Case& k : cases) {
        for (LinePtr l : {a, b, c}) SetFlag(l, BlockBit);
        BlockBegin = {lines[k.beginLine], int16_t(k.beginCol)};
        BlockEnd = {lines[k.endLine], int16_t(k.endCol)};
        HeadlessRun([&] { DrawTextRow(lines[k.drawn], 3, k.left); });
        std::string want =
            k.from ? AttrsOf(TextAttr, BlockAttr, k.from, k.to) : std::string(80, char(TextAttr));
        EXPECT_EQ(ScreenAttrs(3), want)
            << "block " << k.beginLine << ":" << k.beginCol << " to " << k.endLine << ":"
            << k.endCol << ", line " << k.drawn << ", LeftCol " << k.left;
    }
}

TEST_F(Render, MarkerDigitsOverTextAndBlock) {
    SetText(CurrentWindow, {std::string(200, 'a')});
    LinePtr l = LineAt(CurrentWindow, 1);
    SetFlag(l, MarkerBit);
    SetFlag(l, BlockBit);
    BlockBegin = {l, 1};
    BlockEnd = {l, 20};
    Markers[7] = {l, 10};
    Markers[3] = {l, 10};  // the higher number wins the cell
    Markers[2] = {l, 5};
    Markers[5] = {l, 85};
    Markers[6] = {l, 86};
    struct Case {
        int left;
        std::vector<std::pair<int, char>> digits;  // screen column, digit
    };
    const Case cases[] = {
        {1, {{5, '2'}, {10, '7'}}},
        {6, {{5, '7'}, {80, '5'}}},  // marker 2 left of the view, 6 one past its edge
    };
    for (const Case& c : cases) {
        HeadlessRun([&] { DrawTextRow(LineAt(CurrentWindow, 1), 3, c.left); });
        std::string chars(80, 'a');
        std::string attrs = AttrsOf(TextAttr, BlockAttr, 1, 20 - c.left);
        for (auto [col, d] : c.digits) {
            chars[size_t(col - 1)] = d;
            attrs[size_t(col - 1)] = char(StatusAttr);
        }
        EXPECT_EQ(ScreenRow(3), chars) << "LeftCol " << c.left;
        EXPECT_EQ(ScreenAttrs(3), attrs) << "LeftCol " << c.left;
    }
}

TEST_F(Render, TabShowsAsLetterInControlColour) {
    SetText(CurrentWindow, {"a\tb", "c\td"});
    BlockBegin = {LineAt(CurrentWindow, 2), 1};
    BlockEnd = {LineAt(CurrentWindow, 2), 4};
    BlockHidden = false;
    RedrawPending = true;
    SettleScreen();
    for (int r : {3, 4}) {
        EXPECT_EQ(HeadlessChar(r, 2), 'I') << "row " << r;
        EXPECT_EQ(HeadlessAttr(r, 2), ControlAttr) << "row " << r;
    }
    EXPECT_EQ(HeadlessAttr(3, 1), TextAttr);
    EXPECT_EQ(HeadlessAttr(4, 1), BlockAttr);
}

TEST_F(Render, RedrawDrawsCursorRowBeforeGivingWay) {
    SetText(CurrentWindow, Numbered(40));
    CurrentWindow->CursorRow = 10;
    CurrentWindow->CurLine = LineAt(CurrentWindow, 10);
    FillSentinel();
    HeadlessType("x");
    RedrawPending = true;
    HeadlessRun([] { RedrawScreen(); });
    EXPECT_EQ(RowsDrawn(), std::vector<int>{12});
    EXPECT_EQ(ScreenRow(12), Padded("line 10"));
    EXPECT_TRUE(RedrawPending);
}

TEST_F(Render, WindowTextDrawsRowsBelowCursorFirst) {
    SetText(CurrentWindow, Numbered(40));
    CurrentWindow->CursorRow = 10;
    CurrentWindow->CurLine = LineAt(CurrentWindow, 10);
    FillSentinel();
    HeadlessType("x");
    HeadlessRun([] { DrawWindowText(CurrentWindow); });
    EXPECT_EQ(RowsDrawn(), (std::vector<int>{13, 14, 15, 16}));
    EXPECT_EQ(ScreenRow(13), Padded("line 11"));

    // With the cursor on the bottom row, the walk starts at the top.
    CurrentWindow->CursorRow = 23;
    CurrentWindow->CurLine = LineAt(CurrentWindow, 23);
    FillSentinel();
    HeadlessRun([] { DrawWindowText(CurrentWindow); });
    EXPECT_EQ(RowsDrawn(), (std::vector<int>{3, 4, 5, 6}));
}

TEST_F(Render, KeyDuringRedrawOfThreeWindowsStopsItWithinFourRows) {
    ThreeWindows();
    CurrentWindow = FirstWindow->Next;
    for (int polls : {1, 2, 3, 6}) {
        SCOPED_TRACE("key after " + std::to_string(polls) + " polls");
        FillSentinel();
        uint64_t before = HeadlessPolls();
        HeadlessTypeAfterPolls(polls, "x");
        RedrawPending = true;
        HeadlessRun([] { RedrawScreen(); });
        EXPECT_TRUE(RedrawPending);
        // Each test for a key costs at most one poll, and at most four rows
        // are drawn between two tests.
        size_t drawn = RowsDrawn().size();
        EXPECT_GE(drawn, 1u);
        EXPECT_LE(drawn, size_t(1 + 4 * (HeadlessPolls() - before)));
        EXPECT_LE(drawn, size_t(1 + 4 * (polls + 1)));
        EXPECT_LT(drawn, 25u);
        HeadlessRun([] {
            if (PollKeyboard()) GetKey();
        });
    }
    SettleScreen();
    WindowPtr w = FirstWindow;
    for (int i = 1; i <= 3; i++, w = w->Next) {
        EXPECT_EQ(ScreenRow(w->TopRow).substr(1, 18), "//PELIX// Reading ") << "window " << i;
        for (int r = w->FirstTextRow; r <= w->BottomRow; r++)
            EXPECT_EQ(ScreenRow(r), Padded("w" + std::to_string(i) + " line " +
                                           std::to_string(r - w->FirstTextRow + 1)))
                << "row " << r;
    }
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_FALSE(RedrawPending);
}

TEST_F(Render, RedrawReportedCompleteOnlyWhenEveryRowIsDrawn) {
    ThreeWindows();
    // Wherever the key lands, a redraw that clears RedrawPending has drawn the
    // whole screen, status lines and message line included.
    for (int polls = 0; polls <= 30; polls++) {
        FillSentinel();
        HeadlessTypeAfterPolls(polls, "x");
        RedrawPending = true;
        HeadlessRun([] { RedrawScreen(); });
        if (!RedrawPending) {
            EXPECT_EQ(RowsDrawn().size(), 25u) << "key after " << polls << " polls";
        }
        HeadlessRun([] {
            while (PollKeyboard()) GetKey();
        });
    }
}

TEST_F(Render, ScrollOneLineMovesTextAndDrawsNewRow) {
    SetText(CurrentWindow, Numbered(24));
    WindowPtr w = CurrentWindow;
    SettleScreen();
    // The view one line down: the text moves up, line 24 comes in at the bottom.
    HeadlessRun([] { ScrollDown(); });
    ASSERT_EQ(PendingScroll, -1);
    HeadlessRun([] { ScrollOneLine(); });
    EXPECT_EQ(PendingScroll, 0);
    EXPECT_EQ(ScreenRow(3), Padded("line 2"));
    EXPECT_EQ(ScreenRow(25), Padded("line 24"));
    // Once more: no line is left for the bottom row, which stays blank.
    HeadlessRun([] { ScrollDown(); });
    HeadlessRun([] { ScrollOneLine(); });
    EXPECT_EQ(ScreenRow(3), Padded("line 3"));
    EXPECT_EQ(ScreenRow(24), Padded("line 24"));
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    EXPECT_EQ(ScreenAttrs(25), std::string(80, char(TextAttr)));
    // The view one line up: the text moves down and the top line is drawn.
    HeadlessRun([] { ScrollUp(); });
    ASSERT_EQ(PendingScroll, 1);
    HeadlessRun([] { ScrollOneLine(); });
    EXPECT_EQ(PendingScroll, 0);
    EXPECT_EQ(ScreenRow(3), Padded("line 2"));
    EXPECT_EQ(ScreenRow(4), Padded("line 3"));
    EXPECT_EQ(ScreenRow(25), Padded("line 24"));
    EXPECT_EQ(ScreenRow(2).substr(1, 9), "//PELIX//");  // the status line stays
    EXPECT_EQ(w->TopLine, LineAt(w, 2));
}

TEST_F(Render, PauseEndsAtKeyOrAfterItsTime) {
    SetText(CurrentWindow, {"text"});
    uint64_t t0 = ConsoleMillis();
    HeadlessRun([] { RedrawAndPause(1500); });
    EXPECT_GE(ConsoleMillis() - t0, 1500u);
    EXPECT_EQ(ScreenRow(3), Padded("text"));

    HeadlessTypeAfterPolls(20, "q");
    t0 = ConsoleMillis();
    HeadlessRun([] { RedrawAndPause(1500); });
    EXPECT_LT(ConsoleMillis() - t0, 1500u);
    // The key is left for the main loop.
    bool waiting = false;
    uint8_t key = 0;
    HeadlessRun([&] {
        waiting = PollKeyboard();
        if (waiting) key = GetKey();
    });
    EXPECT_TRUE(waiting);
    EXPECT_EQ(key, 'q');
}

TEST_F(Render, CursorPlacedAtWindowColumnAndRow) {
    SetText(CurrentWindow, Numbered(30));
    WindowPtr w = CurrentWindow;
    w->CursorRow = 4;
    w->CurLine = LineAt(w, 4);
    w->CursorCol = 100;
    w->LeftCol = 21;
    CursorPending = true;
    HeadlessRun([] { PlaceCursor(); });
    uint16_t row, col;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(int(row), 6 - 1);  // screen row 6, 0-based at the BIOS
    EXPECT_EQ(int(col), 80 - 1);
    EXPECT_FALSE(CursorPending);
}
