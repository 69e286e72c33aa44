// Find and find-next: the byte scanners, case folding, and whole sessions typed
// at the keyboard (the prompts, the options, the starting point, the result, the
// highlighted occurrence and the key that ends its display).
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files_fixture.h"
#include "input/input.h"
#include "search/search.h"
#include "support/fixture.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace {

PStr<80> Pattern(const std::string& s) {
    PStr<80> p;
    p.Clear();
    p.Set(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
    return p;
}

// s as a buffer addressed from 1.
std::vector<uint8_t> Buffer(const std::string& s) {
    std::vector<uint8_t> b(s.size() + 1, 0xEE);
    std::memcpy(b.data() + 1, s.data(), s.size());
    return b;
}

int NumberOf(WindowPtr w, LinePtr l) {
    int n = 1;
    for (LinePtr x = FirstLineOf(w); x; x = NextOf(x), n++)
        if (x == l) return n;
    return 0;
}

// The pattern as typed at the prompt: control codes through the literal key ^P.
std::string Typed(const std::string& s) {
    std::string k;
    for (char c : s) {
        if (uint8_t(c) < 0x20) k += Ctrl('P');
        k += c;
    }
    return k;
}

std::string FindKeys(const std::string& pattern, const std::string& options) {
    return Ctrl('Q') + Ctrl('F') + Typed(pattern) + Keys::Enter + options + Keys::Enter;
}

struct Pos {
    int line = 0, col = 0;
    // Written out so that Pos(1, 5) builds with clang 14 too, which lacks
    // aggregate initialisation from parentheses.
    constexpr Pos() = default;
    constexpr Pos(int l, int c) : line(l), col(c) {}
    bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.line << "," << p.col << ")";
}
constexpr Pos NotFound = {0, 0};

bool RowStartsWith(int row, const std::string& text) {
    return ScreenRow(row).compare(0, text.size(), text) == 0;
}

// A fresh viewer showing lines with the cursor at `at`, as a loaded file.
void Show(const std::vector<std::string>& lines, Pos at) {
    StartViewer();
    OpenFileCount = 1;
    SetText(CurrentWindow, lines);
    WindowPtr w = CurrentWindow;
    w->CurLine = LineAt(w, at.line);
    w->CursorRow = int16_t(at.line);
    w->CursorCol = int16_t(at.col);
    w->LineNo = at.line;
}

// Where the occurrence starts, told from the cursor after the command: just
// behind it after a forward find, on it after a backward one. NotFound when the
// command reported "  Not found".
Pos Occurrence(int len) {
    if (RowStartsWith(1, "  Not found")) return NotFound;
    WindowPtr w = CurrentWindow;
    int col = w->CursorCol - (Backward ? 0 : len);
    return {NumberOf(w, w->CurLine), col};
}

}  // namespace

TEST(Scanners, ForwardAndBackwardOverPositions) {
    struct Case {
        const char* buf;
        int a, b;  // forward: from, to; backward: upto (b unused)
        const char* pat;
        int forward, backward;
    };
    // backward is ScanBackward(buf, a, pat); forward is ScanForward(buf, a, b, pat).
    static const Case cases[] = {
        {"abcabc", 1, 6, "abc", 1, 0},     // backward: upto 1 is shorter than the pattern
        {"abcabc", 2, 6, "abc", 4, 0},     // forward skips the one before from
        {"abcabc", 6, 6, "abc", 0, 4},     // range shorter than the pattern; rightmost ending by 6
        {"abcabc", 4, 6, "abc", 4, 1},     // wholly inside from..to; backward: ends by 4
        {"abcabc", 3, 5, "abc", 0, 1},     // the second would end past to
        {"aaab", 1, 4, "aab", 2, 0},       // a failed compare moves on one position
        {"aaaa", 3, 4, "aa", 3, 2},        // overlapping candidates
        {"xyz", 1, 3, "", 0, 0},           // empty pattern
        {"xyz", 1, 3, "xyzw", 0, 0},       // longer than the buffer
        {"x\r\ny", 1, 4, "\r\n", 2, 0},    // control bytes compare like any
        {"\xe4\xc4", 1, 2, "\xc4", 2, 0},  // bytes above 0x7F are exact
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Buffer(c.buf);
        PStr<80> p = Pattern(c.pat);
        EXPECT_EQ(ScanForward(b.data(), c.a, c.b, p), c.forward)
            << "forward \"" << c.buf << "\" " << c.a << ".." << c.b << " for \"" << c.pat << "\"";
        EXPECT_EQ(ScanBackward(b.data(), c.a, p), c.backward)
            << "backward \"" << c.buf << "\" upto " << c.a << " for \"" << c.pat << "\"";
    }
    // Backward from the far end: the rightmost occurrence, and the last byte counts.
    std::vector<uint8_t> b = Buffer("abcabcab");
    EXPECT_EQ(ScanBackward(b.data(), 8, Pattern("abc")), 4);
    EXPECT_EQ(ScanBackward(b.data(), 8, Pattern("ab")), 7);
    EXPECT_EQ(ScanBackward(b.data(), 7, Pattern("ab")), 4);
}

TEST(Scanners, UpcaseFoldsOnlyAtoZWithinCount) {
    // Every byte value at every alignment the word-at-a-time loop can meet.
    for (int start = 0; start < 8; start++) {
        for (int n : {0, 1, 7, 8, 9, 255, 256}) {
            std::vector<uint8_t> buf(size_t(start + n + 2), 0x61);
            for (int i = 1; i <= n; i++) buf[size_t(start + i)] = uint8_t((i - 1) & 0xFF);
            UpcaseBytes(buf.data() + start, n);
            for (int i = 1; i <= n; i++) {
                uint8_t c = uint8_t((i - 1) & 0xFF);
                uint8_t want = c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : c;
                ASSERT_EQ(buf[size_t(start + i)], want)
                    << "byte 0x" << std::hex << int(c) << " offset " << start << " n " << n;
            }
            EXPECT_EQ(buf[size_t(start)], 0x61) << "before position 1";
            EXPECT_EQ(buf[size_t(start + n + 1)], 0x61) << "after position n";
        }
    }
}

TEST(Find, FromTheCursorWithOptions) {
    struct Case {
        std::vector<std::string> lines;
        Pos cursor;
        std::string pattern, options;
        Pos want;  // first column of the occurrence, or NotFound
    };
    const std::vector<Case> cases = {
        {{"a cat sat"}, {1, 3}, "cat", "", {1, 3}},  // at the cursor itself
        {{"a cat sat"}, {1, 4}, "cat", "", NotFound},
        {{"one", "two cat"}, {1, 2}, "cat", "", {2, 5}},
        // Backward from column 1 starts on the previous line, line end included.
        {{"cat one", "two cat", "cat x"}, {3, 1}, "cat", "B", {2, 5}},
        {{"ab", "x"}, {2, 1}, "b\r\n", "B", {1, 2}},
        {{"cat cat"}, {1, 5}, "cat", "b", {1, 1}},  // left of the cursor only
        // CR LF at the end of the pattern: only at the end of a line with a successor.
        {{"cat x", "the cat", "cat"}, {1, 1}, "t\r\n", "", {2, 7}},
        {{"cat"}, {1, 1}, "t\r\n", "", NotFound},
        {{"cat", "cat"}, {1, 4}, "t\r\n", "", NotFound},  // the last line ends in blanks
        {{"cat"}, {1, 1}, "t\r", "", NotFound},
        {{"x", "cat"}, {1, 1}, "t ", "", {2, 3}},
        // Whole words.
        {{"concatenate cats (cat)"}, {1, 1}, "cat", "W", {1, 19}},
        {{"concatenate cats cat."}, {1, 1}, "cat", "w", {1, 18}},
        {{"_cat cat"}, {1, 1}, "cat", "W", {1, 6}},
        {{"concatenate", "_cat", "cats"}, {1, 1}, "cat", "W", NotFound},
        {{"x", "cat"}, {1, 1}, "cat", "W", {2, 1}},          // start and end of a line
        {{"cat catcat cat"}, {1, 14}, "cat", "WB", {1, 1}},  // backward skips the joined ones
        {{"x ---a"}, {1, 7}, "--", "WB", {1, 3}},  // the next may end one position further left
        // Case: a to z only; bytes above 0x7F exact.
        {{"xABC"}, {1, 1}, "abc", "U", {1, 2}},
        {{"aBc"}, {1, 1}, "abc", "u", {1, 1}},
        {{"aBc ABC abc"}, {1, 1}, "abc", "", {1, 9}},
        {{"\xe4"}, {1, 1}, "\xc4", "U", NotFound},
        {{"x\xe4"}, {1, 1}, "\xe4", "U", {1, 2}},
        {{"[{"}, {1, 1}, "[[", "U", NotFound},  // '[' and '{' differ in bit 5 too
        // Letters in either case; anything else ignored.
        {{"ABC abc"}, {1, 8}, "abc", "ub", {1, 5}},
        {{"ABC abc"}, {1, 8}, "abc", "UB", {1, 5}},
        {{"ABC abc"}, {1, 1}, "abc", "X", {1, 5}},
        // A backward start past the line's length + 3 leaves that line out.
        {{"cat", "cat"}, {2, 7}, "cat", "B", {1, 1}},
        {{"cat", "cat"}, {2, 6}, "cat", "B", {2, 1}},
        // G: from the start, or with B from the end.
        {{"cat", "x cat", "cat"}, {2, 1}, "cat", "G", {1, 1}},
        {{"cat", "x cat", "cat"}, {1, 1}, "cat", "GB", {3, 1}},
    };
    for (const Case& c : cases) {
        Show(c.lines, c.cursor);
        RunKeys(FindKeys(c.pattern, c.options));
        EXPECT_EQ(Occurrence(int(c.pattern.size())), c.want)
            << "\"" << c.pattern << "\" with \"" << c.options << "\" from " << c.cursor;
    }
}

// The line-end pair CR LF at the end of a pattern matches at the end of a line
// that has a following line, whatever ends the file's lines; a lone LF never
// matches a line end.
TEST(Find, LineEndPairMatchesInEitherStyle) {
    struct Case {
        std::string pattern, options;
        Pos want;
    };
    const Case cases[] = {
        {"t\r\n", "", {2, 7}},
        {"cat\r\n", "B", {3, 1}},
        {"t\n", "", NotFound},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (const Case& c : cases) {
            StartViewer();
            PutFile("t.txt",
                    std::string("cat x") + lineEnd + "the cat" + lineEnd + "cat" + lineEnd);
            HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
            OpenFileCount = 1;
            if (c.options == "B") RunKeys(Keys::CtrlPgDn);
            RunKeys(FindKeys(c.pattern, c.options));
            EXPECT_EQ(Occurrence(int(c.pattern.size())), c.want)
                << "\"" << c.pattern << "\" in a text with "
                << (lineEnd[0] == '\n' ? "LF" : "CR LF");
        }
    }
}

TEST(Find, LimitedToTheBlock) {
    struct Case {
        std::vector<std::string> lines;
        Pos begin, end;  // the block; the cursor starts on line 1, column 1
        std::string options;
        Pos want;
    };
    const std::vector<Case> cases = {
        {{"cat cat", "x", "cat"}, {1, 3}, {3, 4}, "L", {1, 5}},  // starts at the block's begin
        {{"xx", "yy cat"}, {1, 1}, {2, 4}, "L", {2, 4}},
        {{"xx", "yy cat"}, {1, 1}, {2, 3}, "L", NotFound},         // starts after the block end
        {{"xx", "yy", "cat"}, {1, 1}, {2, 2}, "L", NotFound},      // ends after the last line
        {{"cat xx", "yy", "zz"}, {1, 3}, {3, 3}, "LB", NotFound},  // left of the begin
        {{"cat cat cat"}, {1, 2}, {1, 8}, "LB", {1, 5}},           // left of the block end
        {{"cat cat cat"}, {1, 2}, {1, 8}, "L", {1, 5}},
        {{"cat", "cat cat"}, {2, 2}, {2, 8}, "LG", {2, 5}},  // L wins over G
    };
    for (const Case& c : cases) {
        Show(c.lines, {1, 1});
        WindowPtr w = CurrentWindow;
        BlockBegin = {LineAt(w, c.begin.line), int16_t(c.begin.col)};
        BlockEnd = {LineAt(w, c.end.line), int16_t(c.end.col)};
        BlockHidden = false;
        RunKeys(FindKeys("cat", c.options));
        EXPECT_EQ(Occurrence(3), c.want) << c.options << " in block " << c.begin << c.end;
    }
}

TEST(Find, LimitWithoutBlockReportsAndStaysPut) {
    Show({"cat", "cat"}, {2, 2});
    RunKeys(FindKeys("cat", "L"));
    EXPECT_TRUE(RowStartsWith(1, "  No block is defined")) << ScreenRow(1);
    EXPECT_EQ(NumberOf(CurrentWindow, CurrentWindow->CurLine), 2);
    EXPECT_EQ(CurrentWindow->CursorCol, 2);
}

TEST(Find, NotFoundLeavesTheCursorAtTheStartingPoint) {
    Show({"one", "two", "three"}, {2, 2});
    RunKeys(FindKeys("dog", ""));
    EXPECT_TRUE(RowStartsWith(1, "  Not found")) << ScreenRow(1);
    EXPECT_EQ(Pos(NumberOf(CurrentWindow, CurrentWindow->CurLine), CurrentWindow->CursorCol),
              Pos(2, 2));
    Show({"one", "two", "three"}, {2, 2});
    RunKeys(FindKeys("dog", "G"));
    EXPECT_EQ(Pos(NumberOf(CurrentWindow, CurrentWindow->CurLine), CurrentWindow->CursorCol),
              Pos(1, 1));
}

TEST(FindNext, RepeatsWithTheSameStringAndOptions) {
    struct Case {
        std::vector<std::string> lines;
        Pos cursor;
        std::string options;
        int repeats;  // ^L typed after the find
        Pos want;
    };
    const std::vector<Case> cases = {
        // Forward: behind each occurrence, so the next one follows.
        {{"cat cat", "cat"}, {1, 1}, "", 0, {1, 1}},
        {{"cat cat", "cat"}, {1, 1}, "", 1, {1, 5}},
        {{"cat cat", "cat"}, {1, 1}, "", 2, {2, 1}},
        {{"cat cat", "cat"}, {1, 1}, "", 3, NotFound},
        // Backward: on the occurrence, so the next one lies further left.
        {{"cat cat", "cat"}, {2, 4}, "B", 0, {2, 1}},
        {{"cat cat", "cat"}, {2, 4}, "B", 1, {1, 5}},
        // G: back to the start each time, the same occurrence again.
        {{"x", "cat cat"}, {1, 1}, "G", 1, {2, 1}},
        {{"x", "cat cat"}, {1, 1}, "G", 2, {2, 1}},
    };
    for (const Case& c : cases) {
        Show(c.lines, c.cursor);
        std::string keys = FindKeys("cat", c.options);
        for (int i = 0; i < c.repeats; i++) keys += Ctrl('L');
        RunKeys(keys);
        EXPECT_EQ(Occurrence(3), c.want)
            << "\"" << c.options << "\" from " << c.cursor << ", " << c.repeats << " repeats";
    }
    // Once find-next has run, the find command asks again.
    Show({"x", "cat cat"}, {1, 1});
    RunKeys(FindKeys("cat", "G") + Ctrl('L') + "z" + Ctrl('Q') + Ctrl('F'));
    EXPECT_TRUE(RowStartsWith(1, " Search for:  cat")) << ScreenRow(1);
}

TEST(FindPrompts, EscapeAndEmptyAnswersKeepState) {
    // Find-next before any find does nothing.
    Show({"cat"}, {1, 2});
    RunKeys(Ctrl('L'));
    EXPECT_EQ(CurrentWindow->CursorCol, 2);
    EXPECT_FALSE(RowStartsWith(1, "  Not found"));

    // Esc at the search prompt: nothing changes, find-next still has nothing.
    RunKeys(Ctrl('Q') + Ctrl('F') + "cat" + Keys::Esc + Ctrl('L'));
    EXPECT_TRUE(SearchString.Empty());
    EXPECT_EQ(LastSearchKind, 3);
    EXPECT_EQ(CurrentWindow->CursorCol, 2);

    // An empty answer does nothing either.
    RunKeys(Ctrl('Q') + Ctrl('F') + Keys::Enter);
    EXPECT_EQ(LastSearchKind, 3);

    // Esc at the options prompt keeps the options and their flags, though the
    // new string is taken and find-next is ready. ("z" ends the first display
    // and does nothing.)
    Show({"abc ABC abc"}, {1, 1});
    RunKeys(FindKeys("ABC", "u") + "z" + Ctrl('Q') + Ctrl('F') + "abc" + Keys::Enter + "B" +
            Keys::Esc);
    EXPECT_TRUE(SearchString == "abc");
    EXPECT_TRUE(SearchOptions == "u");
    EXPECT_TRUE(IgnoreCase);
    EXPECT_FALSE(Backward);
    EXPECT_EQ(LastSearchKind, 0);
    EXPECT_EQ(CurrentWindow->CursorCol, 4);

    // The old string and options are offered again: Enter twice repeats them.
    RunKeys(Ctrl('Q') + Ctrl('F') + Keys::Enter + Keys::Enter);
    EXPECT_EQ(Occurrence(3), Pos(1, 5));
}

TEST(FindPrompts, DrawnOnlyForTypedKeys) {
    Show({"cat"}, {1, 1});
    RunKeys(Ctrl('Q') + Ctrl('F') + "ca");
    EXPECT_TRUE(RowStartsWith(1, " Search for:  ca")) << ScreenRow(1);

    // The same keys queued by the program itself are edited unseen.
    Show({"cat"}, {1, 1});
    String keys;
    keys.Clear();
    keys.Append((Ctrl('Q') + Ctrl('F') + "ca").c_str());
    QueueKeys(keys);
    RunKeys("");
    EXPECT_EQ(ScreenRow(1).find("Search"), std::string::npos) << ScreenRow(1);
}

TEST(FindPrompts, LongSearchStringStaysOnItsRow) {
    Show({"cat"}, {1, 1});
    SettleScreen();
    const std::string row2 = ScreenRow(2);
    RunKeys(Ctrl('Q') + Ctrl('F') + std::string(70, 'x'));
    // The field takes 67 characters; the last of them does not fit on the row.
    EXPECT_EQ(ScreenRow(1).substr(13), " " + std::string(66, 'x'));
    EXPECT_EQ(ScreenRow(2), row2);

    Show({"cat"}, {1, 1});
    RunKeys(Ctrl('Q') + Ctrl('F') + std::string(70, 'x') + Keys::Enter + Keys::Enter);
    EXPECT_EQ(SearchString.Length(), 67);
    EXPECT_TRUE(RowStartsWith(1, "  Not found")) << ScreenRow(1);
}

TEST(FindDisplay, OccurrenceHighlightedWithContext) {
    struct Case {
        int leftCol;      // horizontal scroll before the find
        int at;           // column of the occurrence on line 2
        int wantLeftCol;  // after it
    };
    static const Case cases[] = {
        {1, 10, 1},                 // in view: no scroll
        {50, 10, 9},                // left of the view: one column of context
        {50, 1, 1},  {1, 120, 47},  // right of the view: ends in the second-to-last column
        {1, 73, 1},                 // ends in column 78
        {1, 74, 1},                 // ends in column 79
        {1, 75, 2},
    };
    for (const Case& c : cases) {
        std::string line(130, '.');
        line.replace(size_t(c.at - 1), 6, "needle");
        Show({"first", line, "last"}, {1, 1});
        CurrentWindow->LeftCol = int16_t(c.leftCol);
        RunKeys(FindKeys("needle", ""));
        WindowPtr w = CurrentWindow;
        ASSERT_EQ(Occurrence(6), Pos(2, c.at)) << "needle at " << c.at;
        EXPECT_EQ(w->LeftCol, c.wantLeftCol) << "needle at " << c.at;
        const int row = CursorScreenRow(w);
        const int x = c.at - w->LeftCol + 1;
        EXPECT_EQ(ScreenRow(row).substr(size_t(x - 1), 6), "needle") << "needle at " << c.at;
        const std::string attrs = ScreenAttrs(row);
        for (int col = 1; col <= 80; col++) {
            uint8_t want = col >= x && col < x + 6 ? StatusAttr : TextAttr;
            EXPECT_EQ(uint8_t(attrs[size_t(col - 1)]), want)
                << "column " << col << ", needle at " << c.at;
        }
        EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << "the message line is cleared";
    }
}

TEST(FindDisplay, WaitsAsleepAndTheKeyRunsAsTheNextCommand) {
    // The key comes only once the display sleeps: a busy wait would poll on
    // and never get it.
    Show({"x cat y"}, {1, 1});
    HeadlessTypeAfterPolls(1000000, Keys::Right);
    const uint64_t polls = HeadlessPolls(), idles = HeadlessIdleCalls();
    RunKeys(FindKeys("cat", ""));
    EXPECT_LT(HeadlessPolls() - polls, 1000u);
    EXPECT_GT(HeadlessIdleCalls(), idles);
    WindowPtr w = CurrentWindow;
    EXPECT_EQ(w->CursorCol, 7) << "Right moved on from behind the occurrence";
    const int row = CursorScreenRow(w);
    for (int col = 1; col <= 80; col++)
        EXPECT_EQ(HeadlessAttr(row, col), TextAttr) << "column " << col << " after the redraw";
}

TEST(FindAbort, AbortKeyStopsALongSearch) {
    std::vector<std::string> lines(40000, "nothing to see on this line");
    lines.back() = "the cat";
    for (const std::string& abort : {Ctrl('U'), Ctrl('U') + Keys::Esc}) {
        Show(lines, {1, 1});
        HeadlessTypeAfterPolls(300, abort);
        RunKeys(FindKeys("cat", ""));
        if (abort.size() == 1) {
            EXPECT_TRUE(RowStartsWith(1, "  Command aborted")) << ScreenRow(1);
        } else {
            EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << "no \"Not found\" after the abort";
        }
        // Had the search run on, the cursor would stand on the last line.
        EXPECT_EQ(NumberOf(CurrentWindow, CurrentWindow->CurLine), 1);
        EXPECT_EQ(CurrentWindow->CursorCol, 1);
    }
}
