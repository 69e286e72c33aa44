// Find over the pieces of a Unix text's long line: a string that crosses a
// piece boundary is found once in each direction, and a whole word is bounded
// by the bytes next to it in the line, not by the boundary.
#include "files/files_fixture.h"
#include "input/input.h"
#include "search/search.h"
#include "support/invariants.h"

namespace {

std::string Rep(int n, char c) {
    return std::string(size_t(n), c);
}

void OpenUnix(const std::string& bytes) {
    StartViewer();
    PutFile("in.txt", bytes);
    HeadlessRun([] { OpenFile(Name("D:\\IN.TXT")); });
    ASSERT_TRUE(CurrentWindow->UnixText);
    std::string why;
    ASSERT_TRUE(CheckTextStore(&why)) << why;
}

// Line 1 of 2500 bytes holds NEEDLE at columns 996..1001: three bytes in each
// of its first two pieces.
const std::string Crossing = Rep(995, 'x') + "NEEDLE" + Rep(1499, 'y') + "\nend\n";

TEST(FindPieces, AStringAcrossAPieceBoundaryForwards) {
    OpenUnix(Crossing);
    WindowPtr w = CurrentWindow;
    LinePtr first = w->TopLine;
    RunKeys(Ctrl('Q') + "F" + "NEEDLE" + Keys::Enter + Keys::Enter);
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(w->CurLine, NextOf(first));  // just after it, in the second piece
    EXPECT_EQ(w->CursorCol, 4);
    EXPECT_EQ(w->CursorRow, 2);
    EXPECT_EQ(w->LineNo, 1);
    EXPECT_EQ(w->BytePos, 995 + 6 + 1);
}

TEST(FindPieces, AStringAcrossAPieceBoundaryBackwards) {
    OpenUnix(Crossing);
    WindowPtr w = CurrentWindow;
    LinePtr first = w->TopLine;
    RunKeys(Ctrl('Q') + "C" + Ctrl('Q') + "F" + "NEEDLE" + Keys::Enter + "B" + Keys::Enter);
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(w->CurLine, first);
    EXPECT_EQ(w->CursorCol, 996);
    EXPECT_EQ(w->LineNo, 1);
    EXPECT_EQ(w->BytePos, 996);
    // Backwards from inside the string in the second piece: the occurrence
    // does not end before the cursor, so it is not found.
    RunKeys(Keys::Esc + Keys::Down + Ctrl('Q') + "S" + Keys::Right + Keys::Right);
    ASSERT_EQ(w->CurLine, NextOf(first));
    ASSERT_EQ(w->CursorCol, 3);
    RunKeys(Ctrl('Q') + "F" + "NEEDLE" + Keys::Enter + "B" + Keys::Enter);
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(w->CurLine, NextOf(first));
}

// Backwards from the line just below a long line whose string crosses into
// its last piece: that piece is passed whole (it holds no string of its own),
// so the string's bytes in it all count, wherever the cursor stood below.
TEST(FindPieces, AStringIntoTheLastPieceFromTheLineBelow) {
    OpenUnix(Rep(995, 'x') + "NEEDLE" + "\nend\n");
    WindowPtr w = CurrentWindow;
    LinePtr first = w->TopLine;
    ASSERT_EQ(LineText(NextOf(first)), "DLE");
    RunKeys(Keys::Down + Keys::Down + Keys::Right);
    ASSERT_EQ(LineText(w->CurLine), "end");
    ASSERT_EQ(w->CursorCol, 2);
    RunKeys(Ctrl('Q') + "F" + "NEEDLE" + Keys::Enter + "B" + Keys::Enter);
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(w->CurLine, first);
    EXPECT_EQ(w->CursorCol, 996);
}

// Whole words at a boundary: WORD after a blank at the end of the first piece
// is one; WORD after a letter there, or followed by a letter at the start of
// the next piece, is not.
TEST(FindPieces, WholeWordsAtAPieceBoundary) {
    const std::string bytes = Rep(998, 'b') + "WORD tail\n" +            // after a letter
                              Rep(993, 'c') + " WORD" + "s tail\n" +     // a letter follows
                              Rep(997, 'a') + " WORD tail\n" + "end\n";  // a word
    OpenUnix(bytes);
    WindowPtr w = CurrentWindow;
    LinePtr wordPiece = LineAt(w, 6);  // line 3's second piece
    ASSERT_EQ(LineText(wordPiece).substr(0, 4), "WORD");
    // Forwards from the top the cursor lands after the word, backwards from
    // the end on its first letter.
    const struct {
        std::string Keys;
        int Col;
    } ways[] = {
        {Ctrl('Q') + "F" + "WORD" + Keys::Enter + "W" + Keys::Enter, 5},
        {Keys::Esc + Ctrl('Q') + "C" + Ctrl('Q') + "F" + "WORD" + Keys::Enter + "WB" + Keys::Enter,
         1},
    };
    for (const auto& way : ways) {
        RunKeys(way.Keys);
        EXPECT_FALSE(CommandFailed);
        EXPECT_EQ(w->CurLine, wordPiece);
        EXPECT_EQ(w->CursorCol, way.Col);
        EXPECT_EQ(w->LineNo, 3);
    }
    // Without W (U replaces the options offered) the first line's WORD comes first.
    RunKeys(Keys::Esc + Ctrl('Q') + "R" + Ctrl('Q') + "F" + "WORD" + Keys::Enter + "U" +
            Keys::Enter);
    EXPECT_EQ(w->CurLine, LineAt(w, 2));
    EXPECT_EQ(w->LineNo, 1);
}

}  // namespace
