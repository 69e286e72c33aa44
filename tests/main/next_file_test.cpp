// Any number of names on the command line: the first three open, the others
// wait, counted on the message line, for the next-file command (^O N, F6).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "install/commands.h"
#include "install/install.h"
#include "main/main.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// n files 1.txt .. n.txt ("line k" each) named on the command line.
void StartWithFiles(int n) {
    std::string dir = HeadlessTempDir("pelix-next-");
    ViewerOptions o;
    o.Machine.StartDir = dir;
    for (int k = 1; k <= n; k++) {
        std::ofstream(dir + "/" + std::to_string(k) + ".txt") << "line " << k << "\n";
        o.Args.push_back(dir + "/" + std::to_string(k) + ".txt");
    }
    o.QueueArgs = true;
    StartViewer(o);
}

std::vector<std::string> Names() {
    std::vector<std::string> v;
    WindowPtr w = FirstWindow;
    do {
        v.push_back(std::string(w->FileName.View()));
        w = w->Next;
    } while (w != FirstWindow && v.size() < 8);
    return v;
}

std::string Row1() {
    std::string s = ScreenRow(1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(NextFile, FiveNamesOpenThreeAndTheOthersOneByOne) {
    StartWithFiles(5);
    EXPECT_EQ(RunKeys(""), HeadlessEnd::Blocked);
    SettleScreen();
    EXPECT_EQ(Names(), (std::vector<std::string>{"D:\\1.TXT", "D:\\2.TXT", "D:\\3.TXT"}));
    EXPECT_EQ(Row1(), " 2 more files wait for ^O N");
    RunKeys(Ctrl('O') + Ctrl('N'));
    SettleScreen();
    EXPECT_EQ(OpenFileCount, 4);
    EXPECT_EQ(std::string(CurrentWindow->FileName.View()), "D:\\4.TXT");
    EXPECT_EQ(TextLines(CurrentWindow)[0], "line 4");
    EXPECT_EQ(Row1(), " 1 more file waits for ^O N");
    RunKeys(Keys::F6);
    SettleScreen();
    EXPECT_EQ(OpenFileCount, 5);
    EXPECT_EQ(std::string(CurrentWindow->FileName.View()), "D:\\5.TXT");
    EXPECT_EQ(Row1(), "");
    // None waits: both keys do nothing at all.
    RunKeys(Ctrl('O') + Ctrl('N') + Keys::F6);
    EXPECT_EQ(OpenFileCount, 5);
    EXPECT_EQ(Names().size(), 5u);
}

TEST(NextFile, ThreeOrFewerNamesLeaveNothingWaiting) {
    for (int n : {0, 1, 3}) {
        StartWithFiles(n);
        RunKeys("");
        SettleScreen();
        std::vector<std::string> before = Names();
        EXPECT_EQ(Row1().find("wait"), std::string::npos) << n;
        RunKeys(Ctrl('O') + Ctrl('N') + Keys::F6);
        EXPECT_EQ(Names(), before) << n;
        EXPECT_EQ(FilesWaiting(), 0) << n;
    }
}

// At six files the next one takes the current window's place; its old text
// is freed, the other windows stay.
TEST(NextFile, WithoutRoomTheNextTakesTheCurrentWindow) {
    StartWithFiles(8);
    std::string keys;
    for (int k = 0; k < 3; k++) keys += Ctrl('O') + Ctrl('N');
    RunKeys(keys);
    ASSERT_EQ(OpenFileCount, 6);
    WindowPtr w = CurrentWindow;
    std::string shownBefore = std::string(w->FileName.View());
    RunKeys(Keys::F6);
    EXPECT_EQ(OpenFileCount, 6);
    EXPECT_EQ(CurrentWindow, w);
    EXPECT_EQ(std::string(w->FileName.View()), "D:\\7.TXT");
    EXPECT_EQ(TextLines(w), (std::vector<std::string>{"line 7", ""}));
    std::vector<std::string> names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), shownBefore), 0);
    EXPECT_EQ(names.size(), 6u);
}

}  // namespace
