// Opening files as a user does: names on the command line and the open command
// typed, through the whole viewer.
#include "files_fixture.h"
#include "main/main.h"
#include "platform/runtime.h"

namespace {

// Runs the viewer from its command line or from typed keys and compares the resulting windows,
// their names and their rows with what is expected. The helpers prepare a directory of small
// files, start the viewer with names queued, and read the ring of windows back as a list. A run
// ends as Blocked once the viewer waits for a key that nobody has queued, which is the normal end
// here; only the last test expects the program to halt.
const std::string OpenKeys = Ctrl('O') + Ctrl('A');

struct Session {
    std::string dir;
};

// Files a.txt to f.txt ("a1" ... "f1", one line each) in a fresh start directory;
// the viewer started with these host arguments queued.
Session StartWith(const std::vector<std::string>& leaves) {
    // The directory must exist and be filled before the viewer starts, since the machine takes it
    // as its start directory.
    Session s{FreshDir()};
    for (char c = 'a'; c <= 'f'; c++) {
        std::ofstream(s.dir + "/" + c + ".txt", std::ios::binary) << c << "1\r\n";
    }
    ViewerOptions o;
    o.Machine.StartDir = s.dir;
    // A leaf that begins with * is passed as it stands, so the viewer sees a bare wildcard; the
    // others become full host paths.
    for (const std::string& l : leaves) o.Args.push_back(l[0] == '*' ? l : s.dir + "/" + l);
    o.QueueArgs = true;
    StartViewer(o);
    return s;
}

struct Band {
    std::string name;
    int top, bottom;
};

// Follows Next from FirstWindow until the ring closes, so there must be at least one window. The
// bound of 8 is above the six windows the viewer allows and ends the loop even if the ring never
// closes.
std::vector<Band> Bands() {
    std::vector<Band> v;
    WindowPtr w = FirstWindow;
    do {
        v.push_back({FileNameOf(w), w->TopRow, w->BottomRow});
        w = w->Next;
    } while (w != FirstWindow && v.size() < 8);
    return v;
}

void ExpectBands(const std::vector<Band>& want, const char* what) {
    std::vector<Band> got = Bands();
    // Stops here on a different count, because the loop below indexes both lists. It leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what << "\n" << HeadlessScreenDump();
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].name, want[i].name) << what << ", window " << i + 1;
        EXPECT_EQ(got[i].top, want[i].top) << what << ", window " << i + 1;
        EXPECT_EQ(got[i].bottom, want[i].bottom) << what << ", window " << i + 1;
    }
}

TEST(OpenScenarios, CommandLineNamesOpenInWindowsOfTheirOwn) {
    struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<Band> bands;
    } cases[] = {
        {"one file", {"a.txt"}, {{"D:\\A.TXT", 2, 25}}},
        {"three files",
         {"a.txt", "b.txt", "c.txt"},
         {{"D:\\A.TXT", 2, 13}, {"D:\\B.TXT", 14, 19}, {"D:\\C.TXT", 20, 25}}},
        {"four files: the fourth is ignored",
         {"a.txt", "b.txt", "c.txt", "d.txt"},
         {{"D:\\A.TXT", 2, 13}, {"D:\\B.TXT", 14, 19}, {"D:\\C.TXT", 20, 25}}},
        {"a wildcard cancels every name", {"a.txt", "*.doc"}, {{"NONAME", 2, 25}}},
        {"no names", {}, {{"NONAME", 2, 25}}},
    };
    for (const auto& c : cases) {
        StartWith(c.args);
        EXPECT_EQ(RunKeys(""), HeadlessEnd::Blocked) << c.what;
        ExpectBands(c.bands, c.what);
        EXPECT_EQ(OpenFileCount, int(c.bands.size())) << c.what;
        EXPECT_FALSE(ExitRequested) << c.what;
    }
}

TEST(OpenScenarios, FirstFileIsShownWithItsNameOnTheStatusLine) {
    StartWith({"b.txt"});
    RunKeys("");
    SettleScreen();
    EXPECT_NE(ScreenRow(2).find("B.TXT"), std::string::npos) << HeadlessScreenDump();
    EXPECT_EQ(ScreenRow(3).substr(0, 2), "b1") << HeadlessScreenDump();
    // The file holds one line, and its line end opens a second, empty one.
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"b1", ""}));
}

TEST(OpenScenarios, NameAlreadyShownSharesItsText) {
    StartWith({"a.txt", "a.txt"});
    RunKeys("");
    // Must hold before the next lines, which use window 2.
    ASSERT_EQ(OpenFileCount, 2);
    EXPECT_EQ(WindowByNumber(1)->TextId, WindowByNumber(2)->TextId);
    EXPECT_EQ(WindowByNumber(1)->TopLine, WindowByNumber(2)->TopLine);
}

TEST(OpenScenarios, SixFilesThenTheSeventhIsRefused) {
    StartWith({"a.txt", "b.txt", "c.txt"});
    std::string keys;
    for (const char* n : {"d.txt\r", "e.txt\r", "f.txt\r"}) keys += OpenKeys + n;
    keys += OpenKeys;  // the seventh: refused before any prompt
    EXPECT_EQ(RunKeys(keys), HeadlessEnd::Blocked);
    EXPECT_EQ(MessageLine(), ErrorLine(127)) << HeadlessScreenDump();
    EXPECT_EQ(OpenFileCount, 6);
    // The rows come from halving: C's 20 to 25 is shared with D, A's 2 to 13 with E, and E's 8 to
    // 13 with F. B keeps its six rows.
    ExpectBands({{"D:\\A.TXT", 2, 7},
                 {"D:\\E.TXT", 8, 10},
                 {"D:\\F.TXT", 11, 13},
                 {"D:\\B.TXT", 14, 19},
                 {"D:\\C.TXT", 20, 22},
                 {"D:\\D.TXT", 23, 25}},
                "six windows");
}

// The first name cannot be opened nor created: after Esc the program ends
// normally, with the screen cleared.
TEST(OpenScenarios, MissingFirstFileThatCannotBeCreatedEndsTheProgram) {
    std::string dir = FreshDir();
    HeadlessOptions m;
    m.StartDir = dir;
    HeadlessReset(m);
    std::string arg = dir + "/missing.txt";
    // Holds a pointer into arg, which therefore has to outlive the run. The first entry is already
    // the file name, not a program name.
    const char* argv[] = {arg.c_str()};
    RuntimeSetParams(1, argv);
    DosFailNext(DosCall::Create, 1, 5);
    EscAtNextWaits();
    EXPECT_EQ(HeadlessRun([] { PelixMain(); }), HeadlessEnd::Halted) << HeadlessScreenDump();
    EXPECT_EQ(HeadlessExitCode(), 0);
    EXPECT_TRUE(HeadlessScreenCleared());
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.txt"));
    // This test has no fixture whose TearDown would clear the faults.
    DosClearFaults();
}

}  // namespace
