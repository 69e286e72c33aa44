// The help: every binding of the key table as the executable holds it, with
// what it does, and the additions, in a window of its own.
#include "files_fixture.h"
#include "input/input.h"
#include "install/install.h"
#include "main/main.h"

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& keys,
             const std::string& what) {
    std::string want = " " + keys;
    want.resize(24, ' ');
    want += what;
    for (const std::string& l : lines)
        if (l == want) return true;
    return false;
}

TEST(Help, ListsTheShippedBindingsAndTheAdditionsInAWindowOfItsOwn) {
    StartViewer();
    PutFile("a.txt", "a\r\n");
    RunKeys(Ctrl('O') + Ctrl('A') + "a.txt\r");
    ASSERT_EQ(OpenFileCount, 1);
    RunKeys(Ctrl('J') + "h");
    ASSERT_EQ(OpenFileCount, 2);
    EXPECT_TRUE(IsHelpText(CurrentWindow->FileName));
    std::vector<std::string> lines = TextLines(CurrentWindow);
    EXPECT_TRUE(HasLine(lines, "Left, ^S", "cursor one column left"));
    EXPECT_TRUE(HasLine(lines, "^O A, Shift-F3", "open a file in a new window"));
    EXPECT_TRUE(HasLine(lines, "^O N, F6", "open the next file named on the command line"));
    EXPECT_TRUE(HasLine(lines, "^K 7", "set, move or remove marker 7"));
    EXPECT_TRUE(HasLine(lines, "^V, Ins", "nothing"));
    EXPECT_TRUE(HasLine(lines, "^J H", "this help"));
    EXPECT_TRUE(HasLine(lines, "^Q T", "follow the end as the file grows; any key stops"));
    // Asked again, the help shares its text; ^K Q closes it like any window.
    RunKeys(Ctrl('J') + Ctrl('H'));
    EXPECT_EQ(OpenFileCount, 3);
    EXPECT_EQ(WindowByNumber(2)->TextId, WindowByNumber(3)->TextId);
    RunKeys(Ctrl('K') + "q" + Ctrl('K') + "q");
    EXPECT_EQ(OpenFileCount, 1);
    EXPECT_EQ(std::string(CurrentWindow->FileName.View()), "D:\\A.TXT");
}

TEST(Help, ShowsTheKeysOfAnInstalledTable) {
    StartViewer();
    // The first entry, Left -> cursor left, becomes F9 -> cursor left; ^O A
    // goes to code 105 (free memory).
    volatile uint8_t* t = &KeyboardArea[KeyTableOffset];
    ASSERT_EQ(t[2], 0x4B);
    t[2] = 0x43;
    int pos = 0;
    while (!(t[pos] == 2 && t[pos + 1] == 0x0F && t[pos + 2] == 0x01)) pos += t[pos] + 2;
    t[pos + 3] = 105;
    RunKeys(Ctrl('J') + "h");
    std::vector<std::string> lines = TextLines(CurrentWindow);
    EXPECT_TRUE(HasLine(lines, "F9, ^S", "cursor one column left"));
    EXPECT_TRUE(HasLine(lines, "Shift-F3", "open a file in a new window"));
    EXPECT_TRUE(HasLine(lines, "^O A, ^J R", "show the free memory"));
    RestoreInstallationAreas();
}

// A table that binds ^J H itself keeps its binding: the addition gives way.
TEST(Help, AnInstalledBindingOfItsKeysWins) {
    StartViewer();
    volatile uint8_t* t = &KeyboardArea[KeyTableOffset];
    // ^J ^L (go to line) becomes ^J ^H.
    int pos = 0;
    while (!(t[pos] == 2 && t[pos + 1] == 0x0A && t[pos + 2] == 0x0C)) pos += t[pos] + 2;
    t[pos + 2] = 0x08;
    EXPECT_EQ(RunKeys(Ctrl('J') + "h"), HeadlessEnd::Blocked);
    EXPECT_NE(ScreenRow(1).find("Go to Line number:"), std::string::npos) << HeadlessScreenDump();
    EXPECT_EQ(WindowCount(), 1);
    RestoreInstallationAreas();
}

}  // namespace
