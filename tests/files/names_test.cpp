// File names: normalisation, the prompts' limits, the default extension and
// changing the drive and directory.
#include "files_fixture.h"
#include "install/install.h"
#include "main/main.h"

namespace {

// Drives count from 1 here, so 3 is C: and 4 is D:, while DosGetDrive counts from 0 and gives 3
// for D:. The path comes back without the drive or a leading backslash: "WORK" for D:\WORK, "" for
// a root.
std::string CurrentDir(uint8_t drive) {
    // Room for a path of 64 characters and its closing zero.
    char out[65] = {};
    DosGetCurrentDir(drive, out);
    return out;
}

// D:\WORK is current on D:, C:'s current directory is \TMP, D: is current.
void StartInWork() {
    StartViewer();
    std::filesystem::create_directory(HostPath("work"));
    // ChangeDir selects the drive as well as the directory, so D: has to come last; the other
    // order would leave C: current.
    ASSERT_EQ(HeadlessRun([] {
                  ChangeDir(Name("C:\\TMP"));
                  ChangeDir(Name("D:\\WORK"));
              }),
              HeadlessEnd::Returned);
    // A failed ASSERT leaves only this helper, and the calling test runs on in the wrong place, so
    // look at the first failure reported.
    ASSERT_EQ(DosGetDrive(), 3);
    ASSERT_EQ(CurrentDir(4), "WORK");
    ASSERT_EQ(CurrentDir(3), "TMP");
}

// With an empty ext a name that has no dot still ends in one: "   readme" gives README. with its
// dot.
struct NameCase {
    const char* typed;
    const char* ext;
    const char* result;
};

TEST(Names, TypedNamesBecomeFullUpperCaseShortNames) {
    const NameCase cases[] = {
        {"longfilename.text", "", "D:\\WORK\\LONGFILE.TEX"},
        {"readme notes", "", "D:\\WORK\\README."},
        {"readme notes", "PAS", "D:\\WORK\\README.PAS"},
        {"   readme", "", "D:\\WORK\\README."},
        {"   ", "", "D:\\WORK\\."},
        {"   ", "PAS", "D:\\WORK\\.PAS"},
        {"C:notes.txt", "", "C:\\TMP\\NOTES.TXT"},
        {"c:\\notes.txt", "", "C:\\NOTES.TXT"},
        {"D:", "PAS", "D:\\WORK\\.PAS"},
        {"\\TMP\\X.Y", "", "D:\\TMP\\X.Y"},
        {"..\\OTHER.TXT", "", "D:\\WORK\\..\\OTHER.TXT"},
        {"report.pas4", "", "D:\\WORK\\REPORT.PAS"},
        {"abcdefghijk", "", "D:\\WORK\\ABCDEFGH."},
        {"abcdefghijk.c", "", "D:\\WORK\\ABCDEFGH.C"},
        {"longdirectory\\x", "", "D:\\WORK\\LONGDIRECTORY\\X."},
        {"sub.dir\\file", "PAS", "D:\\WORK\\SUB.DIR\\FILE.PAS"},
        {"ReadMe.Txt", "PAS", "D:\\WORK\\README.TXT"},
        {"name.", "PAS", "D:\\WORK\\NAME."},
        {"aaaaaaaa\\bbbbbbbb\\cccccccc\\dddddddd\\eeeeeeee\\ffffffff\\gggggggg", "",
         "D:\\WORK\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GG"},
    };
    StartInWork();
    for (const NameCase& c : cases) {
        NameStr n = Name(c.typed);
        NormalizeFileName(n);
        AddDefaultExt(Str<3>(c.ext), n);
        EXPECT_EQ(std::string(n.View()), c.result)
            << "typed \"" << c.typed << "\", extension " << c.ext;
    }
}

TEST(Names, RootOfTheCurrentDriveKeepsOneBackslash) {
    StartViewer();  // D:\ is the start directory, its root
    NameStr n = Name("x.txt");
    // The current directory of a root is the empty string, so joining it with a backslash on both
    // sides would give two in a row.
    NormalizeFileName(n);
    EXPECT_EQ(std::string(n.View()), "D:\\X.TXT");
}

struct HasExtCase {
    const char* name;
    bool has;
    // Position of the last dot in the whole name, counted from 1, or 0 without one. It is set even
    // when the dot belongs to a directory: C:\A.B\C gives 5 and still has no extension.
    int dot;
};

TEST(Names, ExtensionIsADotInTheLastComponent) {
    const HasExtCase cases[] = {
        {"A.TXT", true, 2}, {"A", false, 0},     {"C:\\A.B\\C", false, 5},
        {"A.", true, 2},    {"..\\X", false, 2},
    };
    for (const HasExtCase& c : cases) {
        // Neither a position nor the 0 for no dot, so a call that leaves it unset shows.
        int dot = -1;
        EXPECT_EQ(HasExtension(Name(c.name), &dot), c.has) << c.name;
        EXPECT_EQ(dot, c.dot) << c.name;
    }
}

// The prompts' fields take at most their width less two characters. A name
// that fills the field may have lost its end there ("...\\PLAIN.TX" cut to
// "...\\PLAIN.", some other file): refused, the last name kept; one shorter
// is taken whole. An offered name the field would cut is refused alike.
TEST(Names, EachPromptRefusesANameThatFillsItsField) {
    struct {
        int message;
        size_t limit;
    } cases[] = {{MsgOpenPrompt, 59},
                 {MsgWriteTextPrompt, 54},
                 {MsgWriteBlockPrompt, 55},
                 {MsgDirPrompt, 54}};
    // Grows by two characters to exactly 80, longer than each limit below, so its beginnings serve
    // as names of any length needed.
    std::string typed = "C:";
    while (typed.size() < 80) typed += "\\A";
    for (const auto& c : cases) {
        // For the open prompt these are 58, 59 and 80 characters: the longest name taken, one that
        // just fills the field, and one cut by it.
        for (size_t len : {c.limit - 1, c.limit, typed.size()}) {
            StartViewer();
            NameStr last = Name("D:\\OLD.TXT");
            NameStr result;
            HeadlessType(typed.substr(0, len) + "\r");
            EscAtNextWaits();
            HeadlessRun(
                [&] { result = AskFileName(MessageText(c.message), ExtStr{}, false, last); });
            if (len < c.limit) {
                // The answer comes back as typed, not normalised: the 53 characters given to the
                // write-text prompt end in a backslash and keep it.
                EXPECT_EQ(std::string(result.View()), typed.substr(0, len)) << c.message;
                EXPECT_EQ(last, result);
            } else {
                EXPECT_TRUE(result.Empty()) << "message " << c.message << ", " << len;
                EXPECT_EQ(MessageLine(), ErrorLine(ErrFieldFull)) << c.message;
                EXPECT_EQ(std::string(last.View()), "D:\\OLD.TXT");
            }
        }
    }
    StartViewer();
    // At 60 characters the offered name is one over the open prompt's limit of 59, so Enter alone
    // must be refused too.
    NameStr last = Name(typed.substr(0, 60).c_str());
    NameStr result = Name("unset");
    HeadlessType("\r");
    EscAtNextWaits();
    HeadlessRun([&] { result = AskFileName(MessageText(MsgOpenPrompt), ExtStr{}, false, last); });
    EXPECT_TRUE(result.Empty());
    EXPECT_EQ(MessageLine(), ErrorLine(ErrFieldFull));
}

TEST(Names, EscapedOrEmptyPromptLeavesTheLastNameAlone) {
    for (const char* keys : {"x\x1b", "\x18\r"}) {  // Esc; ^X clears the field, then Enter
        StartViewer();
        NameStr last = Name("D:\\OLD.TXT");
        // A name that is not empty, so the check below proves that the call itself returned an
        // empty one.
        NameStr result = Name("unset");
        HeadlessType(keys);
        HeadlessRun(
            [&] { result = AskFileName(MessageText(MsgOpenPrompt), ExtStr{}, true, last); });
        EXPECT_TRUE(result.Empty());
        EXPECT_EQ(std::string(last.View()), "D:\\OLD.TXT");
    }
}

// ---- the default extension ---------------------------------------------------------

TEST(Names, DefaultExtensionIsStoredWithoutDotInUpperCase) {
    // The first character typed replaces the extension offered, so "txt" over PAS gives TXT. A
    // leading dot is dropped and the rest cut to three; a lone dot or a cleared field leaves no
    // extension, while Esc or a bare Enter keeps the old one.
    struct {
        const char* keys;
        const char* before;
        const char* after;
    } cases[] = {
        {".pas\r", "", "PAS"}, {"txt\r", "PAS", "TXT"}, {"abcd\r", "", "ABC"}, {".\r", "PAS", ""},
        {"\x18\r", "PAS", ""}, {"x\x1b", "PAS", "PAS"}, {"\r", "PAS", "PAS"},
    };
    for (const auto& c : cases) {
        StartViewer();
        SetDefaultExt(Str<3>(c.before));
        HeadlessType(c.keys);
        EXPECT_EQ(HeadlessRun([] { DefaultExtCommand(); }), HeadlessEnd::Returned) << c.keys;
        EXPECT_EQ(std::string(DefaultExt().View()), c.after) << "keys " << c.keys;
    }
}

TEST(Names, WildcardExtensionIsRefusedAndAskedAgain) {
    StartViewer();
    SetDefaultExt(Str<3>("PAS"));
    HeadlessType("*.*\r");
    // Esc answers the error message; the keys queued next are for the prompt that follows it.
    EscAtNextWaits();
    KeysAtNextWait("\r");  // the prompt again, with the old extension: kept
    EXPECT_EQ(HeadlessRun([] { DefaultExtCommand(); }), HeadlessEnd::Returned);
    // Proves that the second prompt came and took the Enter; a command that gave up at the refusal
    // would leave PAS as well.
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    EXPECT_EQ(std::string(DefaultExt().View()), "PAS");

    // The question mark is refused like the asterisk, and this time a new answer is given at the
    // second prompt.
    StartViewer();
    HeadlessType("a?\r");
    EscAtNextWaits();
    KeysAtNextWait("bas\r");
    HeadlessRun([] { DefaultExtCommand(); });
    EXPECT_EQ(std::string(DefaultExt().View()), "BAS");
}

TEST(Names, DefaultExtensionCompletesTypedNames) {
    StartViewer();
    HeadlessType(".pas\r");
    HeadlessRun([] { DefaultExtCommand(); });
    // Same session as the command above, since a new StartViewer could lose the extension it has
    // just set.
    HeadlessType("prog\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\PROG.PAS");
    EXPECT_EQ(std::string(LastOpenName.View()), "D:\\PROG.PAS");
}

// ---- changing the drive and directory ----------------------------------------------

struct DirCase {
    const char* path;
    bool fails;
    // Counted from 0 as DosGetDrive does, unlike the argument of CurrentDir.
    uint8_t drive;  // current afterwards, 2 = C
    const char* dirC;
    const char* dirD;
};

TEST(Names, ChangeDirSelectsTheDriveAndTheDirectory) {
    const DirCase cases[] = {
        {"D:\\WORK\\SUB\\", false, 3, "TMP", "WORK\\SUB"},
        {"D:\\", false, 3, "TMP", ""},
        {"C:\\", false, 2, "", "WORK"},
        {"C:", false, 2, "TMP", "WORK"},
        {"D:SUB", false, 3, "TMP", "WORK\\SUB"},
        {"D:\\NOPE", true, 3, "TMP", "WORK"},
        {"C:\\NOPE", true, 2, "TMP", "WORK"},  // the drive stays selected
        {"A:\\", true, 3, "TMP", "WORK"},
        {"Q:", true, 3, "TMP", "WORK"},
    };
    for (const DirCase& c : cases) {
        // Drive and directories outlast a command, so each row needs a fresh start.
        StartInWork();
        std::filesystem::create_directory(HostPath("work/sub"));
        EscAtNextWaits();
        HeadlessRun([&] { ChangeDir(Name(c.path)); });
        EXPECT_EQ(CommandFailed, c.fails) << c.path;
        if (c.fails) {
            // An unknown directory and an unusable drive give the same message.
            EXPECT_EQ(MessageLine(), ErrorLine(122)) << c.path;
        }
        EXPECT_EQ(DosGetDrive(), c.drive) << c.path;
        EXPECT_EQ(CurrentDir(3), c.dirC) << c.path;
        EXPECT_EQ(CurrentDir(4), c.dirD) << c.path;
        DosClearFaults();
    }
}

TEST(Names, ChangeDirCommandOffersTheCurrentDirectoryAndNormalisesTheAnswer) {
    StartInWork();
    std::filesystem::create_directory(HostPath("work/longsubdirectory"));
    HeadlessType("\r");  // Enter accepts the current directory
    HeadlessRun([] { ChangeDirCommand(); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(CurrentDir(4), "WORK");
    // Typed from D:\WORK, where the first command stayed. Cut to eight characters the name is
    // LONGSUBD, which must still find the directory although its alias reads LONGSU~1.
    HeadlessType("longsubdirectory\r");
    HeadlessRun([] { ChangeDirCommand(); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(CurrentDir(4), "WORK\\LONGSU~1");  // entered by its short form, known by its alias
}

}  // namespace
