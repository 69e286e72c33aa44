// tests/main/dispatcher_test.cpp: the command dispatcher on the headless machine:
// which handler each code reaches, the bookkeeping after every command (message
// line, per-command flags, redraw request), the previous position, and the
// one-row scroll and redraw request held back while the program feeds its own keys.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "install/commands.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "search/search.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

constexpr int TextLines = 40;

std::string LineOf(int n) {
    return "aaa bbb ccc " + std::to_string(n);
}

// A fresh viewer with the named files (TextLines lines each) opened as the
// command line opens them: the open command's keys, the name and Enter, queued.
// The window of the last file is current.
void StartWithFiles(const std::vector<std::string>& names) {
    StartViewer();
    for (const std::string& name : names) {
        std::ofstream out(HeadlessStartDir() + "/" + name, std::ios::binary);
        for (int i = 1; i <= TextLines; i++) out << LineOf(i) << "\r\n";
    }
    String keys;
    keys.Clear();
    for (const std::string& name : names) {
        keys.Append(KeysForCommand(CmdOpenFile));
        keys.Append(name.c_str());
        keys.Append('\r');
    }
    QueueKeys(keys);
    RunKeys("");
    ASSERT_EQ(OpenFileCount, int(names.size())) << HeadlessScreenDump();
}

// Number of a line within whichever window's text holds it: window * 1000 + line.
int Where(LinePtr l) {
    if (!l) return 0;
    for (uint8_t n = 1; n <= 6; n++) {
        WindowPtr w = WindowByNumber(n);
        int i = 1;
        for (LinePtr x = FirstLineOf(w); x; x = NextOf(x), i++)
            if (x == l) return n * 1000 + i;
        if (w->Next == FirstWindow) break;
    }
    return -1;
}

void Place(WindowPtr w, int top, int line, int col) {
    w->TopLine = LineAt(w, top);
    w->CurLine = LineAt(w, line);
    w->CursorRow = int16_t(line - top + 1);
    w->CursorCol = int16_t(col);
    w->LineNo = line;
}

// What the commands without prompts change, as line numbers.
struct State {
    int Window, Top, Line, Row, Col, Left;
    int BlockBegin, BlockBeginCol, BlockEnd, BlockEndCol;
    bool BlockHidden, MarkersHidden;
    int Markers[10][2];
    bool operator==(const State& o) const = default;
};
State Capture() {
    WindowPtr w = CurrentWindow;
    State s = {CurrentWindowNumber(),
               Where(w->TopLine),
               Where(w->CurLine),
               w->CursorRow,
               w->CursorCol,
               w->LeftCol,
               Where(BlockBegin.Line),
               BlockBegin.Col,
               Where(BlockEnd.Line),
               BlockEnd.Col,
               BlockHidden,
               MarkersHidden,
               {}};
    for (int i = 0; i < 10; i++) {
        s.Markers[i][0] = Where(Markers[i].Line);
        s.Markers[i][1] = Markers[i].Col;
    }
    return s;
}
std::string Show(const State& s) {
    std::ostringstream o;
    o << "window " << s.Window << " top " << s.Top << " line " << s.Line << " row " << s.Row
      << " col " << s.Col << " left " << s.Left << " block " << s.BlockBegin << ":"
      << s.BlockBeginCol << "-" << s.BlockEnd << ":" << s.BlockEndCol
      << (s.BlockHidden ? " hidden" : "") << (s.MarkersHidden ? " markers hidden" : "")
      << " markers";
    for (auto& m : s.Markers) o << " " << m[0] << ":" << m[1];
    return o.str();
}

// Two files, the second one's window current with its cursor inside the view,
// the block and every marker set elsewhere in the first file's text, and a
// previous position in the current text.
void StartFromKnownState() {
    StartWithFiles({"a.txt", "b.txt"});
    WindowPtr a = WindowByNumber(1);
    Place(a, 1, 1, 1);
    Place(CurrentWindow, 5, 10, 5);
    BlockBegin = {LineAt(a, 2), 2};
    BlockEnd = {LineAt(a, 30), 4};
    for (int i = 0; i < 10; i++) Markers[i] = {LineAt(a, 12 + i), int16_t(1 + i)};
    PreviousPos = {LineAt(CurrentWindow, 3), 2};
    SettleScreen();
}

class DispatcherTest : public ViewerTest {};

TEST_F(DispatcherTest, EachCodeRunsItsHandler) {
    struct Case {
        int Code;
        std::function<void()> Handler;
    };
    std::vector<Case> cases = {
        {CmdCharLeft, CharLeft},
        {CmdCharRight, CharRight},
        {CmdWordLeft, WordLeft},
        {CmdWordRight, WordRight},
        {CmdLineUp, LineUp},
        {CmdLineDown, LineDown},
        {CmdScrollUp, ScrollUp},
        {CmdScrollDown, ScrollDown},
        {CmdPageDown, PageDown},
        {CmdPageUp, PageUp},
        {CmdTextStart, TextStart},
        {CmdTextEnd, TextEnd},
        {CmdLineStart, LineStart},
        {CmdLineEnd, LineEnd},
        {CmdWindowTop, WindowTop},
        {CmdWindowBottom, WindowBottom},
        {CmdGoToPreviousPos, GoToPreviousPos},
        {CmdMarkBlockBegin, MarkBlockBegin},
        {CmdMarkBlockEnd, MarkBlockEnd},
        {CmdGoToBlockBegin, [] { GoToPos(BlockBegin); }},
        {CmdGoToBlockEnd, [] { GoToPos(BlockEnd); }},
        {CmdToggleBlockDisplay, ToggleBlockDisplay},
        {CmdMarkWord, MarkWord},
        {CmdToggleMarkerDisplay, ToggleMarkerDisplay},
        {CmdPreviousWindow, PreviousWindowCommand},
    };
    for (int m = 0; m <= 9; m++) {
        cases.push_back({CmdSetMarker0 + m, [m] { SetMarker(uint8_t(m)); }});
        cases.push_back({CmdGoToMarker0 + m, [m] { GoToPos(Markers[m]); }});
    }
    for (const Case& c : cases) {
        StartFromKnownState();
        State before = Capture();
        HeadlessRun([&] { DispatchCommand(uint8_t(c.Code)); });
        State dispatched = Capture();

        StartFromKnownState();
        HeadlessRun([&] { c.Handler(); });
        State direct = Capture();
        EXPECT_FALSE(CommandFailed) << "code " << c.Code << ": the known state does not suit it";
        EXPECT_FALSE(dispatched == before) << "code " << c.Code << " did nothing";
        EXPECT_TRUE(dispatched == direct) << "code " << c.Code << "\n dispatched "
                                          << Show(dispatched) << "\n handler    " << Show(direct);
    }
}

TEST_F(DispatcherTest, EveryCommandEndsWithTheSameBookkeeping) {
    // Codes without a handler (bound, unbound, inside and outside the groups)
    // and a few with one, among them a failing one.
    const int codes[] = {16,  17,  20,  22,       24,  26,          29,           32,
                         33,  35,  45,  47,       50,  82,          106,          108,
                         126, 133, 154, CmdAbort, 255, CmdCharLeft, CmdCharRight, CmdGoToMarker0};
    StartFromKnownState();
    Markers[0].Line = LinePtr();  // CmdGoToMarker0 fails: marker 0 is not set
    for (int code : codes) {
        State before = Capture();
        ShowMessage(Str("junk"));
        KeySeqLen = 2;
        AbortEnabled = true;
        CommandFailed = true;
        CommandAborted = true;  // also keeps the error of CmdGoToMarker0 from waiting
        RedrawPending = false;
        HeadlessRun([&] { DispatchCommand(uint8_t(code)); });
        bool handled = code == CmdCharLeft || code == CmdCharRight;
        if (!handled) {
            EXPECT_TRUE(Capture() == before) << "code " << code << ": " << Show(Capture());
        }
        EXPECT_EQ(KeySeqLen, 0) << "code " << code;
        EXPECT_FALSE(CommandAborted) << "code " << code;
        EXPECT_FALSE(CommandFailed) << "code " << code;
        EXPECT_FALSE(AbortEnabled) << "code " << code;
        EXPECT_TRUE(RedrawPending) << "code " << code;
        EXPECT_EQ(MsgCol, 1) << "code " << code;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&MsgChars[1]), 80),
                  std::string(80, ' '))
            << "code " << code;
    }
    SettleScreen();
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}

TEST_F(DispatcherTest, PreviousPositionFollowsCommandsThatMove) {
    StartWithFiles({"a.txt"});
    WindowPtr w = CurrentWindow;
    const TextPos sentinel = {LineAt(w, 7), 9};
    PreviousPos = sentinel;
    struct Step {
        int Code;
        int Line, Col;          // the cursor afterwards
        int PrevLine, PrevCol;  // PreviousPos afterwards
    };
    const Step steps[] = {
        {CmdCharLeft, 1, 1, 7, 9},     // CharLeft in column 1 does not move
        {106, 1, 1, 7, 9},             // no handler
        {CmdGoToMarker0, 1, 1, 7, 9},  // marker 0 not set: an error, no move
        {CmdCharRight, 1, 2, 1, 1},    // one column counts as a move
        {CmdLineDown, 2, 2, 1, 2},
        {CmdLineDown, 3, 2, 2, 2},
        {CmdGoToPreviousPos, 2, 2, 3, 2},  // back to the previous position...
        {CmdGoToPreviousPos, 3, 2, 2, 2},  // ...and again swaps the two
    };
    for (const Step& s : steps) {
        if (s.Code == CmdGoToMarker0) HeadlessType(Keys::Esc);  // acknowledges the error
        HeadlessRun([&] { DispatchCommand(uint8_t(s.Code)); });
        EXPECT_EQ(HeadlessKeysLeft(), 0) << "code " << s.Code;
        EXPECT_EQ(Where(w->CurLine), 1000 + s.Line) << "code " << s.Code;
        EXPECT_EQ(w->CursorCol, s.Col) << "code " << s.Code;
        EXPECT_EQ(Where(PreviousPos.Line), 1000 + s.PrevLine) << "code " << s.Code;
        EXPECT_EQ(PreviousPos.Col, s.PrevCol) << "code " << s.Code;
    }
}

TEST_F(DispatcherTest, NoPreviousPositionBeforeAFileIsOpen) {
    SetText(CurrentWindow, {"one", "two"});
    ASSERT_EQ(OpenFileCount, 0);
    TextPos before = PreviousPos;
    HeadlessRun([] {
        DispatchCommand(CmdCharRight);
        DispatchCommand(CmdLineDown);
    });
    EXPECT_EQ(CurrentWindow->CursorCol, 2);
    EXPECT_EQ(CurrentWindow->CurLine, LineAt(CurrentWindow, 2));
    EXPECT_TRUE(PreviousPos.Line == before.Line && PreviousPos.Col == before.Col);
}

TEST_F(DispatcherTest, SwitchingWindowsRecordsThePositionLeft) {
    struct Case {
        const char* What;
        std::vector<std::string> Files;
        int Line, Col;  // the cursor in the window that is left
        bool Recorded;
    };
    const Case cases[] = {
        {"another text", {"a.txt", "b.txt"}, 1, 1, true},
        {"the same text, another line", {"a.txt", "a.txt"}, 4, 1, true},
        {"the same text, same line, other column", {"a.txt", "a.txt"}, 1, 3, true},
        {"the same line and column", {"a.txt", "a.txt"}, 1, 1, false},
    };
    for (const Case& c : cases) {
        StartWithFiles(c.Files);
        WindowPtr above = WindowByNumber(1);
        Place(above, 1, 1, 1);
        WindowPtr left = CurrentWindow;
        Place(left, 1, c.Line, c.Col);
        const TextPos sentinel = {LineAt(above, 30), 9};
        PreviousPos = sentinel;
        HeadlessRun([] { DispatchCommand(CmdPreviousWindow); });
        ASSERT_EQ(CurrentWindow, above) << c.What;
        if (c.Recorded) {
            EXPECT_EQ(PreviousPos.Line, LineAt(left, c.Line)) << c.What;
            EXPECT_EQ(PreviousPos.Col, c.Col) << c.What;
        } else {
            EXPECT_EQ(PreviousPos.Line, sentinel.Line) << c.What;
            EXPECT_EQ(PreviousPos.Col, sentinel.Col) << c.What;
        }
    }
}

TEST_F(DispatcherTest, LineDownOnTheBottomRowScrollsOneRowAtOnce) {
    StartWithFiles({"a.txt"});
    WindowPtr w = CurrentWindow;
    const int rows = w->BottomRow - w->FirstTextRow + 1;
    auto shown = [](int row) {
        std::string s = ScreenRow(row);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };

    // Not on the bottom row: nothing to scroll.
    HeadlessRun([] { DispatchCommand(CmdLineDown); });
    EXPECT_EQ(PendingScroll, 0);
    SettleScreen();

    Place(w, 1, rows, 1);
    SettleScreen();
    ASSERT_EQ(shown(w->BottomRow), LineOf(rows));
    HeadlessRun([] { DispatchCommand(CmdLineDown); });
    // Before any idle pass the text has moved up and the new bottom row is drawn.
    EXPECT_EQ(shown(w->BottomRow), LineOf(rows + 1));
    EXPECT_EQ(shown(w->FirstTextRow), LineOf(2));
    EXPECT_EQ(PendingScroll, 0);
    EXPECT_TRUE(RedrawPending);

    // While the program's own keys are still queued the scroll waits.
    QueuedKeys = 1;
    HeadlessRun([] { DispatchCommand(CmdLineDown); });
    QueuedKeys = 0;
    EXPECT_NE(PendingScroll, 0);
    EXPECT_EQ(shown(w->BottomRow), LineOf(rows + 1));
    SettleScreen();
    EXPECT_EQ(PendingScroll, 0);
    EXPECT_EQ(shown(w->BottomRow), LineOf(rows + 2));
    EXPECT_EQ(shown(w->FirstTextRow), LineOf(3));
}

TEST_F(DispatcherTest, RedrawIsNotRequestedAgainWhileQueuedKeysRemain) {
    // Find-next redraws the screen itself and leaves the found string
    // highlighted until a key is waiting; the redraw request that follows every
    // command waits while that key is one the program queued.
    for (bool queued : {true, false}) {
        StartWithFiles({"a.txt"});
        SearchString.Set("ccc 30");
        SearchOptions.Clear();
        LastSearchKind = 0;
        // The key arrives once the redraw is done, so that the redraw is complete.
        QueuedKeys = queued ? 1 : 0;
        HeadlessTypeAfterPolls(200, "x");
        HeadlessRun([] { DispatchCommand(CmdFindNext); });
        QueuedKeys = 0;
        EXPECT_EQ(Where(CurrentWindow->CurLine), 1030) << (queued ? "queued" : "typed");
        EXPECT_EQ(RedrawPending, !queued) << (queued ? "queued" : "typed");
    }
    SearchString.Clear();
    LastSearchKind = 3;
}

}  // namespace
