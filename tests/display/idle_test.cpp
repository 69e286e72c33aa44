// The idle recomputation: horizontal scroll, block line flags, and the line and
// byte numbers, including what a key arriving in the middle leaves behind.
#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files_fixture.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "support/fixture.h"
#include "support/invariants.h"

namespace {

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; i++) v.push_back("line " + std::to_string(i));
    return v;
}

void PutCursor(WindowPtr w, int line, int col) {
    w->TopLine = w->CurLine = LineAt(w, line);
    w->CursorRow = 1;
    w->CursorCol = int16_t(col);
}

}  // namespace

using Idle = ViewerTest;

TEST_F(Idle, ColumnKeptVisible) {
    struct Case {
        int cursorCol, leftCol, wantLeft;
    };
    const Case cases[] = {
        {100, 1, 21},  // cursor lands in screen column 80
        {20, 21, 20},  // back left: cursor in screen column 1
        {99, 21, 21}, {100, 21, 21}, {21, 21, 21},  {79, 1, 1},
        {80, 1, 1},   {81, 1, 2},    {999, 1, 920}, {1, 920, 1},
    };
    for (const Case& c : cases) {
        CurrentWindow->CursorCol = int16_t(c.cursorCol);
        CurrentWindow->LeftCol = int16_t(c.leftCol);
        KeepColumnVisible(CurrentWindow);
        EXPECT_EQ(CurrentWindow->LeftCol, c.wantLeft)
            << "CursorCol " << c.cursorCol << ", LeftCol " << c.leftCol;
    }
}

TEST_F(Idle, ColumnsKeptVisibleInEveryWindow) {
    HeadlessRun([] { SplitWindow(1); });
    ASSERT_NE(FirstWindow->Next, FirstWindow);
    FirstWindow->CursorCol = 150;
    FirstWindow->Next->CursorCol = 300;
    CurrentWindow = FirstWindow->Next;
    KeepColumnsVisible();
    EXPECT_EQ(FirstWindow->LeftCol, 71);
    EXPECT_EQ(FirstWindow->Next->LeftCol, 221);
}

TEST_F(Idle, BytePositionOfTheCursor) {
    struct Case {
        std::vector<std::string> text;
        int line, col;
        int32_t bytePos, lineNo;
    };
    const Case cases[] = {
        {{"hello"}, 1, 1, 1, 1},
        {{""}, 1, 1, 0, 1},
        {{"", "x"}, 2, 1, 3, 2},
        {{"0123456789", "abc"}, 2, 1, 13, 2},
        // Past the end of the text counts as on the last character.
        {{"0123456789"}, 1, 50, 10, 1},
        {{"0123456789"}, 1, 10, 10, 1},
        {{"0123456789"}, 1, 11, 10, 1},
        {{"", ""}, 2, 5, 2, 2},
        // Trailing blanks are not written; a tab is one byte.
        {{"ab   ", "c"}, 2, 1, 5, 2},
        {{"a\tb", "c"}, 2, 1, 6, 2},
        {{"x", "y", "z", "w", "v"}, 5, 1, 13, 5},
    };
    for (const Case& c : cases) {
        SetText(CurrentWindow, c.text);
        PutCursor(CurrentWindow, c.line, c.col);
        CurrentWindow->LineNo = 77;
        CurrentWindow->BytePos = -1;
        HeadlessRun([] { RecountPosition(CurrentWindow); });
        EXPECT_EQ(CurrentWindow->BytePos, c.bytePos) << "line " << c.line << " col " << c.col;
        EXPECT_EQ(CurrentWindow->LineNo, c.lineNo) << "line " << c.line << " col " << c.col;
    }
}

// After each command, in a file with LF and one with CR LF line ends, Byte is
// the 1-based offset in the file of the character under the cursor (of the
// last one before it when the cursor lies past its line's end).
TEST(IdleFile, BytePositionIsTheOffsetInTheFileInEitherStyle) {
    const std::vector<std::string> lines = {"first line", "", "  the zebra line", "fourth", "end"};
    struct Case {
        const char* what;
        std::string keys;
        std::string at;  // the file's text at the cursor (LF form): its first occurrence
        int past;        // the cursor's byte: this position in `at`
    };
    const Case cases[] = {
        {"start", "", "first", 0},
        {"two lines down", Keys::Down + Keys::Down, "  the", 0},
        {"found string", Ctrl('Q') + "fzebra\r\r" + Keys::Esc, "zebra line", 5},
        {"line end", Keys::End, "first line", 9},
        {"go to line 4, two right", Ctrl('J') + "l4\r" + Keys::Right + Keys::Right, "urth", 0},
        {"empty line: the line end before it", Keys::Down, "\n\n", 0},
        {"end of the text: the last line end", Keys::CtrlPgDn, "end\n", 3},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        std::string file;
        for (const std::string& l : lines) file += l + lineEnd;
        for (const Case& c : cases) {
            StartViewer();
            PutFile("t.txt", file);
            HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
            ASSERT_EQ(CurrentWindow->UnixText, std::string(lineEnd) == "\n");
            RunKeys(c.keys);
            std::string at = c.at;
            size_t past = size_t(c.past);
            if (std::string(lineEnd) != "\n") {
                // Each LF up to the cursor's byte gains a CR before it.
                past += size_t(std::count(c.at.begin(), c.at.begin() + c.past + 1, '\n'));
                at.clear();
                for (char ch : c.at) at += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
            }
            size_t offset = file.find(at);
            ASSERT_NE(offset, std::string::npos) << c.what;
            EXPECT_EQ(CurrentWindow->BytePos, int32_t(offset + past + 1))
                << c.what << (CurrentWindow->UnixText ? " (LF)" : " (CR LF)");
        }
    }
}

TEST_F(Idle, RecountRequestsRedrawOnlyOnChange) {
    SetText(CurrentWindow, Numbered(30));
    PutCursor(CurrentWindow, 12, 3);
    RedrawPending = false;
    HeadlessRun([] { RecountAllWindows(); });
    EXPECT_TRUE(RedrawPending);
    EXPECT_EQ(CurrentWindow->LineNo, 12);
    RedrawPending = false;
    HeadlessRun([] { RecountAllWindows(); });
    EXPECT_FALSE(RedrawPending);
}

TEST_F(Idle, KeyDuringRecountStoresNothing) {
    SetText(CurrentWindow, Numbered(100));
    PutCursor(CurrentWindow, 100, 1);
    CurrentWindow->LineNo = 7;
    CurrentWindow->BytePos = 5;
    RedrawPending = false;
    HeadlessTypeAfterPolls(3, "x");
    HeadlessRun([] { RecountPosition(CurrentWindow); });
    EXPECT_EQ(CurrentWindow->LineNo, 7);
    EXPECT_EQ(CurrentWindow->BytePos, 5);
    EXPECT_FALSE(RedrawPending);

    // With the key gone, the next run completes.
    HeadlessRun([] {
        while (PollKeyboard()) GetKey();
        RecountPosition(CurrentWindow);
    });
    EXPECT_EQ(CurrentWindow->LineNo, 100);
    // Lines 1-9 are 6 characters, 10-99 are 7, each with 2 for its line end.
    EXPECT_EQ(CurrentWindow->BytePos, 9 * 8 + 90 * 9 + 1);
}

TEST_F(Idle, StaleLineNumberCorrectedAfterWindowBottom) {
    SetText(CurrentWindow, Numbered(40));
    SettleScreen();
    HeadlessRun([] { WindowBottom(); });
    EXPECT_EQ(CurrentWindow->LineNo, 1);  // stale until the recount
    SettleScreen();
    EXPECT_EQ(CurrentWindow->LineNo, 23);
    EXPECT_EQ(ScreenRow(2).substr(50, 10), "Line 23   ");
}

TEST_F(Idle, BlockLinesMarkedAndGivingWayKeepsWhatIsDone) {
    SetText(CurrentWindow, Numbered(12));
    BlockBegin = {LineAt(CurrentWindow, 3), 2};
    BlockEnd = {LineAt(CurrentWindow, 9), 4};
    BlockHidden = false;

    HeadlessType("x");
    HeadlessRun([] { MarkBlockLines(); });
    for (int n = 1; n <= 12; n++)
        EXPECT_EQ(TestFlag(LineAt(CurrentWindow, n), BlockBit), n >= 3 && n <= 6) << "line " << n;
    EXPECT_TRUE(RedrawPending);

    HeadlessRun([] {
        while (PollKeyboard()) GetKey();
        MarkBlockLines();
    });
    for (int n = 1; n <= 12; n++)
        EXPECT_EQ(TestFlag(LineAt(CurrentWindow, n), BlockBit), n >= 3 && n <= 9) << "line " << n;

    // Nothing left to set: no redraw asked for.
    RedrawPending = false;
    HeadlessRun([] { MarkBlockLines(); });
    EXPECT_FALSE(RedrawPending);
}

TEST_F(Idle, HiddenOrEmptyBlockMarksNothing) {
    SetText(CurrentWindow, Numbered(5));
    struct Case {
        int beginLine, beginCol, endLine, endCol;
        bool hidden;
    };
    const Case cases[] = {
        {2, 1, 4, 1, true},   // hidden
        {2, 5, 2, 5, false},  // empty, inside one line
        {2, 6, 2, 5, false},  // reversed inside one line
        {2, 1, 0, 0, false},  // end not set
    };
    for (const Case& c : cases) {
        BlockBegin = {LineAt(CurrentWindow, c.beginLine), int16_t(c.beginCol)};
        BlockEnd = {c.endLine ? LineAt(CurrentWindow, c.endLine) : LinePtr(), int16_t(c.endCol)};
        BlockHidden = c.hidden;
        HeadlessRun([] { MarkBlockLines(); });
        for (int n = 1; n <= 5; n++)
            EXPECT_FALSE(TestFlag(LineAt(CurrentWindow, n), BlockBit)) << "line " << n;
    }
}

// The recount that starts from the last counted line gives the numbers of a
// walk from the first line, after moves either way and after edits above the
// counted line.
TEST_F(Idle, RecountFromTheLastCountedLineMatchesTheWholeWalk) {
    std::vector<std::string> text;
    for (int i = 1; i <= 300; i++) text.push_back(std::string(size_t(i % 13), 'a') + "x");
    SetText(CurrentWindow, text);
    struct Step {
        const char* name;
        void (*apply)();
    };
    const Step steps[] = {
        {"text end", [] { TextEnd(); }},
        {"page up", [] { PageUp(); }},
        {"line 40", [] { GoToLineNumber(40); }},
        {"line 290", [] { GoToLineNumber(290); }},
        {"join above", [] { JoinWithNext(FirstLineOf(CurrentWindow), 3); }},
        {"split above", [] { SplitLine(NextOf(FirstLineOf(CurrentWindow)), 2); }},
        {"text start", [] { TextStart(); }},
        {"line 150, column 9",
         [] {
             GoToLineNumber(150);
             CurrentWindow->CursorCol = 9;
         }},
        {"blanks put in above", [] { InsertBlanks(FirstLineOf(CurrentWindow), 1, 5); }},
        {"window bottom", [] { WindowBottom(); }},
    };
    for (bool unixText : {false, true}) {
        CurrentWindow->UnixText = unixText;
        for (const Step& s : steps) {
            HeadlessRun(s.apply);
            SyncAllWindows();
            HeadlessRun([] { RecountPosition(CurrentWindow); });
            WindowPtr w = CurrentWindow;
            int32_t n = 1;
            int64_t bytes = 0;
            const int lineEnd = unixText ? 1 : 2;
            for (LinePtr l = FirstLineOf(w); l != w->CurLine; l = NextOf(l)) {
                n++;
                bytes += LineLength(l) + lineEnd;
            }
            int len = LineLength(w->CurLine);
            bytes += w->CursorCol > len ? len : w->CursorCol;
            EXPECT_EQ(w->LineNo, n) << s.name << (unixText ? ", Unix text" : "");
            EXPECT_EQ(w->BytePos, bytes) << s.name << (unixText ? ", Unix text" : "");
            std::string why;
            EXPECT_TRUE(CheckTextStore(&why)) << s.name << ": " << why;
        }
    }
}
