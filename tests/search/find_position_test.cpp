// After a find, the status line's line number and byte are those a count from
// the text's first line gives, however far the find went and from wherever it
// began: texts read from a file (DOS lines with trailing blanks and lines of
// blanks only, a Unix text's long lines in pieces), a text built line by line
// (buffers with room past their text), and after an edit above the cursor.
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files_fixture.h"
#include "input/input.h"
#include "search/search.h"
#include "support/fixture.h"
#include "text/text_store.h"

namespace {

struct Figures {
    int32_t line;
    int64_t byte;
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Figures& f) {
    return os << "line " << f.line << " byte " << f.byte;
}

// The cursor's line and byte in the file, counted record by record from the
// first: a piece that goes on has no line end and starts no line.
Figures Counted(WindowPtr w) {
    const int lineEnd = w->UnixText ? 1 : 2;
    Figures f{1, 0};
    for (LinePtr l = FirstLineOf(w); l != w->CurLine; l = NextOf(l)) {
        f.byte += TextLength(l);
        if (!Continues(l)) {
            f.byte += lineEnd;
            f.line++;
        }
    }
    const int len = TextLength(w->CurLine);
    f.byte += w->CursorCol > len ? len : w->CursorCol;
    return f;
}

// Does the status line show the label with n after it?
bool Shows(const std::string& status, const char* label, int64_t n) {
    const std::string k = std::string(label) + " " + std::to_string(n);
    const size_t at = status.find(k);
    return at != std::string::npos &&
           (at + k.size() == status.size() || status[at + k.size()] == ' ');
}

// Each occurrence in turn from the cursor, found one after another until
// "Not found", the figures checked at each; how many were found. The options
// typed replace those offered ("-" is none).
int CheckEachOccurrence(const std::string& pattern, const std::string& options,
                        const std::string& what) {
    int found = 0;
    for (;;) {
        RunKeys(Ctrl('Q') + Ctrl('F') + pattern + Keys::Enter + options + Keys::Enter);
        if (CommandFailed || found == 200) break;
        found++;
        WindowPtr w = CurrentWindow;
        const Figures want = Counted(w);
        EXPECT_EQ((Figures{w->LineNo, w->BytePos}), want)
            << what << ", options \"" << options << "\", occurrence " << found;
        const std::string status = ScreenRow(w->TopRow);
        EXPECT_TRUE(Shows(status, "Line", want.line)) << what << ": " << status;
        EXPECT_TRUE(Shows(status, "Byte", want.byte)) << what << ": " << status;
        if (testing::Test::HasFailure()) break;
    }
    return found;
}

std::string Rep(int n, char c) {
    return std::string(size_t(n), c);
}

// 3000 lines of random lengths, some ending in blanks, some all blanks or
// empty (a few blanks mostly, eight or more now and then), NEEDLE in about
// one in 40 at random columns (twice on a line now and then), joined by
// lineEnd.
std::string BuildFile(const char* lineEnd, bool longLines) {
    uint32_t x = 12345;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7FFF;
    };
    std::string file;
    for (int i = 0; i < 3000; i++) {
        std::string s;
        const uint32_t kind = next() % 10;
        auto blanks = [&](int few) {
            return Rep(next() % 50 == 0 ? 8 + int(next() % 20) : few, ' ');
        };
        if (kind == 0) {
            s = blanks(int(next() % 8));
        } else {
            const int len =
                longLines && next() % 30 == 0 ? 1000 + int(next() % 2500) : int(next() % 150);
            for (int k = 0; k < len; k++) s += "abcdefgh ,."[next() % 11];
            if (kind == 1) s += blanks(1 + int(next() % 6));
        }
        if (next() % 40 == 0) {
            const size_t at = s.empty() ? 0 : next() % s.size();
            s.insert(at, "NEEDLE");
            if (next() % 3 == 0) s += "NEEDLE";
        }
        file += s + lineEnd;
    }
    return file;
}

void Open(const std::string& bytes) {
    StartViewer();
    PutFile("in.txt", bytes);
    HeadlessRun([] { OpenFile(Name("D:\\IN.TXT")); });
    OpenFileCount = 1;
    RunKeys("");
}

// Forwards and backwards (with and without folding) from the ends, meeting
// each occurrence once either way, and both ways from a line in the middle
// whose figures the idle recount has just stored.
void CheckAllWays(const std::string& what) {
    for (const char* fold : {"", "U"}) {
        RunKeys(Ctrl('Q') + Ctrl('R'));
        const int forwards = CheckEachOccurrence("NEEDLE", fold + std::string("-"), what);
        EXPECT_GT(forwards, 20) << what;
        RunKeys(Ctrl('Q') + Ctrl('C'));
        EXPECT_EQ(CheckEachOccurrence("NEEDLE", fold + std::string("B"), what), forwards) << what;
    }
    RunKeys(Ctrl('J') + Ctrl('L') + "1500" + Keys::Enter);
    EXPECT_GT(CheckEachOccurrence("NEEDLE", "-", what + " from line 1500"), 5);
    RunKeys(Ctrl('J') + Ctrl('L') + "1500" + Keys::Enter);
    EXPECT_GT(CheckEachOccurrence("NEEDLE", "B", what + " from line 1500"), 5);
}

TEST(FindPosition, FiguresAfterEachFindInAReadText) {
    Open(BuildFile("\r\n", false));
    ASSERT_FALSE(CurrentWindow->UnixText);
    CheckAllWays("DOS text");
    Open(BuildFile("\n", true));
    ASSERT_TRUE(CurrentWindow->UnixText);
    CheckAllWays("Unix text with pieces");
    // A string across a piece boundary: the cursor after it stands in the
    // next piece.
    Open(Rep(995, 'x') + "NEEDLE" + Rep(3000, 'y') + "\n" + BuildFile("\n", true));
    CheckAllWays("Unix text, a string across pieces");
}

TEST(FindPosition, FiguresAfterEachFindInABuiltText) {
    StartViewer();
    std::vector<std::string> lines;
    for (int i = 0; i < 2000; i++) {
        std::string s = "line " + std::to_string(i) + Rep(i % 23, ' ');
        if (i % 37 == 5) s += " NEEDLE" + Rep(i % 11, ' ');
        if (i % 29 == 0) s = Rep(i % 17, ' ');
        lines.push_back(s);
    }
    SetText(CurrentWindow, lines);
    OpenFileCount = 1;
    RunKeys("");
    CheckAllWays("built text");
}

// How often NEEDLE stands in w's text.
int Occurrences(WindowPtr w) {
    int n = 0;
    for (const std::string& s : TextLines(w))
        for (size_t at = s.find("NEEDLE"); at != std::string::npos; at = s.find("NEEDLE", at + 6))
            n++;
    return n;
}

// Edits after a find: above the cursor, so that the next find counts afresh,
// and lines grown in the middle, whose buffers no longer lie beside their
// neighbours (some given an occurrence): each find still meets every
// occurrence once, either way.
TEST(FindPosition, FiguresAfterEdits) {
    Open(BuildFile("\r\n", false));
    for (int i = 0; i < 3; i++) {
        RunKeys(Ctrl('Q') + Ctrl('F') + "NEEDLE" + Keys::Enter + Keys::Enter);
        ASSERT_FALSE(CommandFailed);
    }
    HeadlessRun([] {
        LinePtr third = LineAt(CurrentWindow, 3);
        ASSERT_TRUE(InsertBlanks(third, 1, 7));
        ASSERT_TRUE(SplitLine(LineAt(CurrentWindow, 2), 4));
        for (int n : {1000, 1001, 1003, 1500, 2000, 2002}) {
            LinePtr l = LineAt(CurrentWindow, n);
            ASSERT_TRUE(InsertBlanks(l, 1, 10));
            if (n != 1003) std::memcpy(&LineBytes(l)[2], "NEEDLE", 6);
        }
        // Two buffers moved out of the lines read, one right after the other
        // in the arena, of lines three apart (either way round), so that
        // each lies near a line's buffer that is not its neighbour's, and
        // NEEDLE on the line between: in several places, as a run may begin
        // anywhere.
        int moved = 0;
        for (int n = 1100; n < 2900 && moved < 8; n += 7) {
            const int step = moved % 2 ? -3 : 3;  // the room after the line, or before it
            LinePtr l = LineAt(CurrentWindow, n), room = LineAt(CurrentWindow, n + step);
            LinePtr between = LineAt(CurrentWindow, n + step / 3);
            const int size = (CapacityOf(room) + 1 + 7) / 8 * 8;
            if (CapacityOf(l) > size - 8 || TextLength(between) < 8) continue;
            ASSERT_TRUE(GrowLine(room, CapacityOf(room) + 40));
            const uint32_t spot = LineBytesOff(room) + CapacityOf(room) + 1;
            ASSERT_TRUE(GrowLine(l, size - 8));
            ASSERT_EQ(LineBytesOff(l), spot) << "the buffers are not one after the other";
            std::memcpy(&LineBytes(between)[2], "NEEDLE", 6);
            moved++;
        }
        ASSERT_EQ(moved, 8);
    });
    const int all = Occurrences(CurrentWindow);
    EXPECT_GT(CheckEachOccurrence("NEEDLE", "-", "after the edits"), 20);
    RunKeys(Ctrl('Q') + Ctrl('R'));
    EXPECT_EQ(CheckEachOccurrence("NEEDLE", "-", "after the edits, from the top"), all);
    RunKeys(Ctrl('Q') + Ctrl('C'));
    EXPECT_EQ(CheckEachOccurrence("NEEDLE", "B", "after the edits, from the end"), all);
}

}  // namespace
