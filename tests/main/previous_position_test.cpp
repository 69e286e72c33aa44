// The previous position after a command that frees a text: closing a window
// must not leave the position pointing into freed line memory, and going back
// to a position whose text is gone says that no window shows it.
#include <fstream>
#include <string>

#include "support/fixture.h"
#include "support/invariants.h"

namespace {

const std::string CloseWindowKeys = Ctrl('K') + "q";
const std::string PreviousPosKeys = Ctrl('Q') + Ctrl('P');
const std::string OtherWindowKeys = Ctrl('O') + Ctrl('P');

// The viewer with the named files open, each of five lines "<name>1" to
// "<name>5" (names without extension); the last file's window is current.
void StartWithFiles(const std::string& names) {
    ViewerOptions o;
    o.Machine.StartDir.clear();
    StartViewer(o);
    const std::string dir = HeadlessStartDir();
    const std::string open = Ctrl('O') + Ctrl('A');
    std::string keys;
    for (char c : names) {
        std::ofstream out(dir + "/" + c + ".txt", std::ios::binary);
        for (int i = 1; i <= 5; i++) out << c << i << "\r\n";
        keys += open + c + ".txt\r";
    }
    RunKeys(keys);
    ASSERT_EQ(OpenFileCount, int(names.size()));
}

std::string Row1() {
    std::string s = ScreenRow(1);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(PreviousPosition, ClosingAWindowDoesNotKeepItsFreedLine) {
    StartWithFiles("ab");

    // Move in b's window, then close it: the position left behind lies in b's
    // text, which the close frees.
    RunKeys(Keys::Down + Keys::Down + CloseWindowKeys);
    ASSERT_EQ(OpenFileCount, 1);
    std::string why;
    EXPECT_TRUE(CheckTextStore(&why)) << why;
    if (PreviousPos.Line) {
        bool live = false;
        for (LinePtr l = FirstLineOf(CurrentWindow); l; l = NextOf(l))
            live |= l == PreviousPos.Line;
        EXPECT_TRUE(live) << "the previous position refers to a freed line";
    }
    // Going back must not land anywhere strange either.
    RunKeys(PreviousPosKeys + Keys::Esc);
    EXPECT_TRUE(CheckTextStore(&why)) << why;
}

TEST(PreviousPosition, JumpsAfterClosingAWindow) {
    const std::string NotViewable =
        "  Marker is not in a viewable window - Press <Esc> to continue";
    const std::string NotSet = "  Marker has not been set - Press <Esc> to continue";
    struct Case {
        const char* What;
        const char* Files;
        std::string Keys;     // typed first; the window of the last file is current
        std::string Jump;     // then these
        std::string Message;  // empty: the jump is made
        const char* Line;     // the cursor's line afterwards
        int Col;
    };
    const Case cases[] = {
        {"the position lay in the closed window's text", "ab",
         Keys::Down + Keys::Down + CloseWindowKeys, PreviousPosKeys, NotViewable, "a1", 1},
        {"recorded before the close in the text that stays", "ab",
         OtherWindowKeys + Keys::Down + OtherWindowKeys + CloseWindowKeys, PreviousPosKeys,
         NotViewable, "a2", 1},
        {"a failed jump leaves the position as it was", "ab",
         Keys::Down + CloseWindowKeys + PreviousPosKeys + Keys::Esc, PreviousPosKeys, NotViewable,
         "a1", 1},
        {"another window still shows the closed window's text", "aa",
         Keys::Down + Keys::Down + Keys::Right + CloseWindowKeys, PreviousPosKeys, "", "a3", 2},
        {"a move after the close records a new position", "ab",
         Keys::Down + CloseWindowKeys + Keys::Down + Keys::Right, PreviousPosKeys, "", "a2", 1},
        {"a marker in the closed window's text", "ab",
         Keys::Down + Ctrl('K') + "0" + CloseWindowKeys, Ctrl('Q') + "0", NotSet, "a1", 1},
    };
    for (const Case& c : cases) {
        StartWithFiles(c.Files);
        RunKeys(c.Keys);
        ASSERT_EQ(OpenFileCount, 1) << c.What;
        // Without Esc an error display is still waiting.
        RunKeys(c.Jump);
        EXPECT_EQ(Row1(), c.Message) << c.What;
        if (!c.Message.empty()) RunKeys(Keys::Esc);
        LinePtr cur = CurrentWindow->CurLine;
        EXPECT_EQ(std::string(LineBytes(cur) + 1, LineBytes(cur) + 3), c.Line) << c.What;
        EXPECT_EQ(CurrentWindow->CursorCol, c.Col) << c.What;
        std::string why;
        EXPECT_TRUE(CheckTextStore(&why)) << c.What << ": " << why;
    }
}

}  // namespace
