// The previous position after a command that frees a text: closing a window
// must not leave the position pointing into freed line memory.
#include <fstream>

#include "support/fixture.h"
#include "support/invariants.h"

namespace {

TEST(PreviousPosition, ClosingAWindowDoesNotKeepItsFreedLine) {
    ViewerOptions o;
    o.Machine.StartDir.clear();
    StartViewer(o);
    const std::string dir = HeadlessStartDir();
    std::ofstream(dir + "/a.txt", std::ios::binary) << "a1\r\na2\r\na3\r\n";
    std::ofstream(dir + "/b.txt", std::ios::binary) << "b1\r\nb2\r\nb3\r\n";
    const std::string open = Ctrl('O') + Ctrl('A');
    RunKeys(open + "a.txt\r" + open + "b.txt\r");
    ASSERT_EQ(OpenFileCount, 2);

    // Move in b's window, then close it: the position left behind lies in b's
    // text, which the close frees.
    RunKeys(Keys::Down + Keys::Down + Ctrl('K') + "q");
    ASSERT_EQ(OpenFileCount, 1);
    std::string why;
    EXPECT_TRUE(CheckTextStore(&why)) << why;
    if (PreviousPos.Line) {
        bool live = false;
        for (LinePtr l = FirstLineOf(CurrentWindow); l; l = l->Next) live |= l == PreviousPos.Line;
        EXPECT_TRUE(live) << "the previous position refers to a freed line";
    }
    // Going back must not land anywhere strange either.
    RunKeys(Ctrl('Q') + "p");
    EXPECT_TRUE(CheckTextStore(&why)) << why;
}

}  // namespace
