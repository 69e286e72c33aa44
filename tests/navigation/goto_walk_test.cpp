// GoToPos walks down in one loop; it must land exactly where LineDown steps
// would, for targets inside, below and above the view.
#include <string>
#include <vector>

#include "display/display.h"
#include "navigation/navigation.h"
#include "support/fixture.h"

namespace {

struct View {
    LinePtr Top, Cur;
    int Row, Col;
    int32_t LineNo;
};

View Snapshot(WindowPtr w) {
    return {w->TopLine, w->CurLine, w->CursorRow, w->CursorCol, w->LineNo};
}

void Restore(WindowPtr w, const View& v) {
    w->TopLine = v.Top;
    w->CurLine = v.Cur;
    w->CursorRow = int16_t(v.Row);
    w->CursorCol = int16_t(v.Col);
    w->LineNo = v.LineNo;
}

// The walk as stepwise motion would do it.
View Stepwise(WindowPtr w, TextPos p) {
    while (PrevOf(w->CurLine) && w->CurLine != w->TopLine && w->CurLine != p.Line) LineUp();
    while (NextOf(w->CurLine) && w->CurLine != p.Line) LineDown();
    if (w->CurLine != p.Line) {
        w->TopLine = p.Line;
        w->CurLine = p.Line;
        w->CursorRow = 1;
        int n = 1;
        for (LinePtr l = FirstLineOf(w); l != p.Line; l = NextOf(l)) n++;
        w->LineNo = n;  // counted, not left stale
    }
    w->CursorCol = p.Col;
    return Snapshot(w);
}

TEST(GoToPosWalk, LandsWhereLineStepsWould) {
    StartViewer();
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; i++) lines.push_back("line " + std::to_string(i));
    SetText(CurrentWindow, lines);
    OpenFileCount = 1;
    WindowPtr w = CurrentWindow;
    const int starts[][2] = {{1, 1}, {50, 10}, {100, 23}, {180, 1}, {200, 23}};  // line, row
    const int targets[] = {1, 2, 40, 49, 50, 60, 72, 73, 74, 120, 199, 200};
    for (const auto& s : starts) {
        for (int t : targets) {
            // Put the cursor on line s[0] at row s[1] (or as near as the text allows).
            w->CurLine = LineAt(w, s[0]);
            w->LineNo = s[0];
            int row = s[1] < s[0] ? s[1] : s[0];
            w->TopLine = LineAt(w, s[0] - row + 1);
            w->CursorRow = int16_t(row);
            w->CursorCol = 1;
            View start = Snapshot(w);
            TextPos p = {LineAt(w, t), 7};
            View want = Stepwise(w, p);
            Restore(w, start);
            GoToPos(p);
            View got = Snapshot(w);
            std::string what = "from line " + std::to_string(s[0]) + " row " +
                               std::to_string(s[1]) + " to line " + std::to_string(t);
            EXPECT_EQ(got.Top, want.Top) << what;
            EXPECT_EQ(got.Cur, want.Cur) << what;
            EXPECT_EQ(got.Row, want.Row) << what;
            EXPECT_EQ(got.Col, want.Col) << what;
            EXPECT_EQ(got.LineNo, want.LineNo) << what;
        }
    }
}

}  // namespace
