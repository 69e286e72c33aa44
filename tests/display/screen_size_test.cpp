// The screen is the terminal's size: the geometry and the windows follow a
// resize (shares kept, so a resize and its reverse give the same rows), the
// status line widens after its name field and shows the host path, and text
// rows of a laid-out text fill the wider rows.
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "main/main.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "support/fixture.h"

namespace {

struct Rows {
    int Top, Bottom;
    bool operator==(const Rows&) const = default;
};

std::vector<Rows> WindowRows() {
    std::vector<Rows> v;
    ForEachWindow(FirstWindow, [&](WindowPtr w) { v.push_back({w->TopRow, w->BottomRow}); });
    return v;
}

std::string Show(const std::vector<Rows>& rows) {
    std::string s;
    for (const Rows& r : rows) s += std::to_string(r.Top) + "-" + std::to_string(r.Bottom) + " ";
    return s;
}

std::vector<std::string> Numbered(int n, const std::string& prefix) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; i++) v.push_back(prefix + std::to_string(i));
    return v;
}

// The terminal becomes cols x rows and the main loop takes it on.
void Resize(int cols, int rows) {
    HeadlessSetScreenSize(cols, rows);
    RunKeys("");
}

class ScreenSize : public ViewerTest {
  protected:
    // Three windows, rows 2-7, 8-13 and 14-25, the cursor of each on a line of its own.
    void ThreeWindows() {
        HeadlessRun([] {
            SplitWindow(1);
            SplitWindow(1);
        });
        ASSERT_FALSE(CommandFailed);
        WindowPtr w = FirstWindow;
        for (int i = 1; i <= 3; i++, w = w->Next) {
            SetText(w, Numbered(60, "w" + std::to_string(i) + " line "));
            for (int k = 1; k < 3 + i; k++) {
                w->CurLine = NextOf(w->CurLine);
                w->CursorRow = int16_t(w->CursorRow + 1);
                w->LineNo++;
            }
        }
    }
};

TEST_F(ScreenSize, ResizeSharesTheWindowAreaAndItsReverseGivesTheRowsBack) {
    ThreeWindows();
    SettleScreen();
    const std::vector<Rows> start = WindowRows();
    ASSERT_EQ(Show(start), "2-7 8-13 14-25 ");
    WindowPtr current = CurrentWindow;
    std::vector<LinePtr> cursorLines;
    ForEachWindow(FirstWindow, [&](WindowPtr w) { cursorLines.push_back(w->CurLine); });

    struct Step {
        int cols, rows;
        std::string want;
    };
    const Step steps[] = {
        {120, 49, "2-13 14-25 26-49 "},  // twice the area: twice each window
        {80, 25, "2-7 8-13 14-25 "},        {80, 30, "2-8 9-16 17-30 "},
        {400, 200, "2-51 52-101 102-200 "}, {80, 25, "2-7 8-13 14-25 "},
        {80, 30, "2-8 9-16 17-30 "},        {80, 25, "2-7 8-13 14-25 "},
    };
    for (const Step& s : steps) {
        Resize(s.cols, s.rows);
        EXPECT_EQ(ScreenWidth, s.cols);
        EXPECT_EQ(ScreenRows, s.rows);
        EXPECT_EQ(Show(WindowRows()), s.want) << s.cols << " x " << s.rows;
        EXPECT_EQ(CurrentWindow, current);
        int i = 0;
        ForEachWindow(FirstWindow, [&](WindowPtr w) {
            EXPECT_EQ(w->CurLine, cursorLines[size_t(i++)]) << "window " << i;
            EXPECT_GE(w->CursorRow, 1);
            EXPECT_LE(w->CursorRow, TextRows(w)) << "window " << i << " at " << s.rows;
            EXPECT_EQ(TextOf(w) ? TextOf(w)->LineCount : 0, 60);
        });
        // Every status line is drawn where its window now starts.
        ForEachWindow(FirstWindow, [&](WindowPtr w) {
            EXPECT_EQ(ScreenRow(w->TopRow).substr(1, 18), "//PELIX// Reading ")
                << "row " << w->TopRow;
        });
    }
    EXPECT_EQ(WindowRows(), start);
}

TEST_F(ScreenSize, WindowsKeepAStatusLineAndATextRowWhenTheAreaShrinks) {
    HeadlessRun([] {
        for (int i = 0; i < 5; i++) SplitWindow(ChooseWindowToSplit());
    });
    ASSERT_EQ(WindowCount(), 6);
    Resize(80, 25);
    const std::vector<Rows> before = WindowRows();
    Resize(100, 30);
    Resize(80, 25);
    EXPECT_EQ(WindowRows(), before);
    for (const Rows& r : WindowRows()) EXPECT_GE(r.Bottom - r.Top + 1, 2) << Show(WindowRows());
}

TEST_F(ScreenSize, StatusLineWidensAfterTheNameFieldAndShowsTheHostPath) {
    const std::string host = "a-rather-long-file-name.txt";
    std::ofstream(HeadlessStartDir() + "/" + host) << "x\r\n";
    WindowPtr w = CurrentWindow;
    w->FileName.Clear();
    w->FileName.Set(Str<64>("D:\\A-RATH~1.TXT"));

    SettleScreen();
    EXPECT_EQ(ScreenRow(2).substr(19, 14), "A-RATH~1.TXT  ");  // 80 columns: the DOS name
    EXPECT_EQ(ScreenRow(2).substr(50, 4), "Line");

    Resize(120, 30);
    SettleScreen();
    const std::string row = ScreenRow(2);
    ASSERT_EQ(row.size(), 120u);
    EXPECT_EQ(row.substr(19, host.size()), host);
    EXPECT_EQ(row.substr(33 + 40, 14), "(^KQ exits...)");
    EXPECT_EQ(row.substr(50 + 40, 4), "Line");
    EXPECT_EQ(row.substr(61 + 40, 3), "Col");
    EXPECT_EQ(row.substr(69 + 40, 4), "Byte");

    // A path longer than the field is cut at its left, one blank before the hint.
    Resize(90, 30);
    SettleScreen();
    const std::string narrow = ScreenRow(2);
    EXPECT_EQ(narrow.substr(19, 23), host.substr(host.size() - 23));
    EXPECT_EQ(narrow.substr(42, 1), " ");
    EXPECT_EQ(narrow.substr(43, 14), "(^KQ exits...)");
}

TEST_F(ScreenSize, AHostPathInUtf8ShowsItsCharacters) {
    const std::string host = "caf\xc3\xa9-na\xc3\xafve.txt";
    std::ofstream(HeadlessStartDir() + "/" + host) << "x\r\n";
    WindowPtr w = CurrentWindow;
    w->FileName.Clear();
    w->FileName.Set(Str<64>(DosNameOfHostPath((HeadlessStartDir() + "/" + host).c_str()).c_str()));
    Resize(100, 30);
    SettleScreen();
    // 14 characters in the name field, then the hint where it always is.
    const std::string shown = HeadlessPresentedText(2);
    EXPECT_EQ(shown.substr(19, host.size()), host) << shown;
    EXPECT_EQ(ScreenRow(2).substr(53, 14), "(^KQ exits...)");
}

TEST_F(ScreenSize, TextRowsFillTheWiderScreen) {
    std::string longLine;
    for (int i = 0; i < 300; i++) longLine += char('a' + i % 26);
    SetText(CurrentWindow, {longLine});
    Resize(240, 70);
    SettleScreen();
    EXPECT_EQ(ScreenRow(3), longLine.substr(0, 240));
    EXPECT_EQ(CurrentWindow->BottomRow, 70);
    // Horizontal scrolling keeps the rule on the wider row.
    RunKeys(Ctrl('Q') + "D");
    SettleScreen();
    EXPECT_EQ(CurrentWindow->CursorCol, 301);
    EXPECT_EQ(CurrentWindow->LeftCol, 301 - 240 + 1);
    EXPECT_EQ(ScreenRow(3).substr(0, 239), longLine.substr(61, 239));
}

}  // namespace
