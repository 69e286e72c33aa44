// While a found string is highlighted, the status line shows the line it is on
// and the byte under the cursor, also after a jump above the view.
#include <string>
#include <vector>

#include "display/display.h"
#include "support/fixture.h"

namespace {

TEST(FindStatus, LineNumberIsRightWhileTheOccurrenceIsShown) {
    StartViewer();
    std::vector<std::string> lines;
    for (int i = 1; i <= 100; i++)
        lines.push_back(i == 5 ? "the needle here" : "hay " + std::to_string(i));
    SetText(CurrentWindow, lines);
    OpenFileCount = 1;
    const std::string find = Ctrl('Q') + Ctrl('F');
    // Down to line 90, then search backward: the occurrence lies above the view.
    RunKeys(Keys::CtrlPgDn + Keys::Up + Keys::Up);
    RunKeys(find + "needle\r" + "b\r");
    ASSERT_EQ(CurrentWindow->CurLine, LineAt(CurrentWindow, 5));
    std::string status = ScreenRow(2);
    EXPECT_EQ(status.substr(50, 7), "Line 5 ") << status;
    // Lines 1-4 are "hay N" (5 bytes + CR LF each) and a backward find puts
    // the cursor on the n of "needle", column 5: the 33rd byte.
    EXPECT_EQ(status.substr(69, 8), "Byte 33 ") << status;
    EXPECT_EQ(HeadlessAttr(3, 5), StatusAttr) << "the occurrence is highlighted on the top row";
}

}  // namespace
