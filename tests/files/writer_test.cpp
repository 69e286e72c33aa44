// The writers: the text and the block as files, backups, devices, failures,
// and closing windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"
#include "input/input.h"
#include "text/text_store.h"

namespace {

std::string Rep(int n, char c) {
    return std::string(size_t(n), c);
}

// Loads a file of the start directory into the current window's text, under its upper-case DOS
// name. A failed ASSERT here leaves only this helper, and the calling test goes on.
void ReadInto(const std::string& leaf) {
    std::string dos = "D:\\" + leaf;
    // The cast keeps bytes from 0x80 up from reaching toupper as negative values, which it does
    // not accept.
    for (char& ch : dos) ch = char(std::toupper(uint8_t(ch)));
    NameStr n = Name(dos);
    ASSERT_EQ(HeadlessRun([&] { ReadFileIntoText(n); }), HeadlessEnd::Returned);
    ASSERT_FALSE(CommandFailed);
}

// Does not check how the run ended: callers look at CommandFailed, the message line or the files.
void Write(const char* dosName) {
    NameStr n = Name(dosName);
    HeadlessRun([&] { WriteText(n); });
}

// Varied line lengths, 0 to 998, so that the gathering crosses many 4094-byte marks.
std::string VariedLines() {
    std::string s;
    // The length grows by 37 a line and starts again every 27 lines: 0, 37, 74 and so on up to
    // 962. All stay below 998, where a DOS text would be cut into another line. The letter changes
    // from line to line, so a lost or swapped line shows in the comparison.
    for (int i = 0; i < 300; i++) s += Rep((i * 37) % 999, char('a' + i % 26)) + "\r\n";
    return s;
}

// The bytes of in.txt before the read, and those expected in out.txt after the write.
struct RoundTrip {
    const char* what;
    std::string in, out;
};

// CR LF goes between lines and ^Z after the last one. A text read in ends with an empty line, so
// "one\r\ntwo" becomes the lines one, two and an empty one, and gains a CR LF. An empty file is
// read as two empty lines and comes back as CR LF and ^Z.
TEST(Writer, TextReadAndWrittenBackIsTheSameFilePlusCtrlZ) {
    // The lengths 13 and 14 are given because the NUL would otherwise end the literal. A CR or LF
    // alone does not end a line of a DOS text, so "c\rd\n" is written back as it was.
    const RoundTrip cases[] = {
        {"lines ending in CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n\x1a"},
        {"no final CR LF", "one\r\ntwo", "one\r\ntwo\r\n\x1a"},
        {"empty file", "", "\r\n\x1a"},
        {"control and high bytes", std::string("a\tb\0\xff\r\nc\rd\n\r\n", 13),
         std::string("a\tb\0\xff\r\nc\rd\n\r\n\x1a", 14)},
        {"trailing blanks", "ab  \r\n  \r\n", "ab\r\n\r\n\x1a"},
        {"many blocks", VariedLines(), VariedLines() + "\x1a"},
    };
    for (const RoundTrip& c : cases) {
        StartViewer();
        PutFile("in.txt", c.in);
        ReadInto("in.txt");
        Write("D:\\OUT.TXT");
        EXPECT_FALSE(CommandFailed) << c.what;
        EXPECT_EQ(GetFile("out.txt"), c.out) << c.what;
        // The text goes out under another name, so the file it came from must not change.
        EXPECT_EQ(GetFile("in.txt"), c.in) << c.what;
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
    }
}

std::string VariedLfLines() {
    std::string s;
    for (int i = 0; i < 300; i++) s += Rep((i * 37) % 999, char('a' + i % 26)) + "\n";
    return s;
}

// A Unix text goes back with LF line ends and no ^Z: byte for byte what was
// read, plus a final LF where the file had none.
TEST(Writer, UnixTextReadAndWrittenBackIsTheSameFile) {
    // A missing final LF stays missing, unlike in a DOS text: "one\ntwo" comes back as the same 7
    // bytes. ^Z does not end a Unix text, so it is kept like other bytes.
    const RoundTrip cases[] = {
        {"LF lines", "one\ntwo\n", "one\ntwo\n"},
        {"no final LF", "one\ntwo", "one\ntwo"},
        {"empty lines, a lone CR and ^Z kept", "a\rb\n\nc\x1a\n", "a\rb\n\nc\x1a\n"},
        {"many blocks", VariedLfLines(), VariedLfLines()},
    };
    for (const RoundTrip& c : cases) {
        StartViewer();
        PutFile("in.txt", c.in);
        ReadInto("in.txt");
        // The line ends are detected by the read. Without this flag the writer would follow the
        // DOS rules and the comparison below would mean nothing.
        ASSERT_TRUE(CurrentWindow->UnixText) << c.what;
        Write("D:\\OUT.TXT");
        EXPECT_FALSE(CommandFailed) << c.what;
        EXPECT_EQ(GetFile("out.txt"), c.out) << c.what;
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
    }
}

// A block across three lines of a Unix text: LF between its lines, no ^Z.
TEST(Writer, BlockOfAUnixTextIsWrittenWithLf) {
    StartViewer();
    PutFile("in.txt", "first line\nsecond\nthird line\n");
    ReadInto("in.txt");
    // Columns count from 1 and the end column is not included: column 7 of "first line" starts
    // "line", and an end at column 6 takes the five letters of "third".
    BlockBegin = {LineAt(CurrentWindow, 1), 7};
    BlockEnd = {LineAt(CurrentWindow, 3), 6};
    HeadlessRun([] { WriteBlock(Name("D:\\BLOCK.TXT")); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(GetFile("block.txt"), "line\nsecond\nthird");
}

// A new text is one empty line, so no line end comes before the ^Z, whereas an empty file read in
// gives a CR LF first.
TEST(Writer, NewFileTextIsTheSingleByteCtrlZ) {
    StartViewer();
    Write("D:\\NEW.TXT");
    EXPECT_EQ(GetFile("new.txt"), "\x1a");
}

struct BlockCase {
    const char* what;
    std::vector<std::string> lines;
    // Lines and columns count from 1, and the block stops just before endCol.
    int beginLine, beginCol, endLine, endCol;
    std::string out;
};

TEST(Writer, BlockIsWrittenFromItsBeginColumnToTheColumnBeforeItsEnd) {
    // Only the last line is padded: "xy" with its end at column 6 gets three blanks to fill
    // columns 1 to 5. A first line shorter than the begin column adds nothing but its line end. An
    // end in column 1 takes no byte of that line, yet the CR LF before it is written.
    const BlockCase cases[] = {
        {"one-line block", {"abcdefgh"}, 1, 3, 1, 7, "cdef\x1a"},
        {"end past the line's end is padded", {"abcdef", "xy"}, 1, 3, 2, 6, "cdef\r\nxy   \x1a"},
        {"first line shorter than the begin column", {"ab", "cdef"}, 1, 5, 2, 3, "\r\ncd\x1a"},
        {"lines between whole",
         {"abc", "  middle  ", "xyz"},
         1,
         2,
         3,
         2,
         "bc\r\n  middle\r\nx\x1a"},
        {"end in column 1", {"abc", "def"}, 1, 1, 2, 1, "abc\r\n\x1a"},
        {"padding past the line's buffer", {"a"}, 1, 1, 1, 40, "a" + Rep(38, ' ') + "\x1a"},
    };
    for (const BlockCase& c : cases) {
        StartViewer();
        SetText(CurrentWindow, c.lines);
        BlockBegin = {LineAt(CurrentWindow, c.beginLine), int16_t(c.beginCol)};
        BlockEnd = {LineAt(CurrentWindow, c.endLine), int16_t(c.endCol)};
        HeadlessRun([] { WriteBlock(Name("D:\\BLOCK.TXT")); });
        EXPECT_FALSE(CommandFailed) << c.what;
        EXPECT_EQ(GetFile("block.txt"), c.out) << c.what;
    }
}

// A block whose end is not met writes to the end of the text, each line with a
// CR LF; here the last CR LF fills the buffer to its very end.
TEST(Writer, BlockWalkRunningOffTheTextWritesEveryLine) {
    StartViewer();
    std::vector<std::string> lines(4, Rep(998, 'w'));
    lines.push_back(Rep(94, 'z'));  // 4 x 1000 + 94 + CR LF = 4096 gathered bytes
    SetText(CurrentWindow, lines);
    // This line is never linked into the text, so the walk from BlockBegin cannot meet it and has
    // to stop at the end of the text.
    LinePtr stray;
    HeadlessRun([&] { stray = NewLine(1); });
    BlockBegin = {LineAt(CurrentWindow, 1), 1};
    BlockEnd = {stray, 1};
    HeadlessRun([] { WriteBlock(Name("D:\\BLOCK.TXT")); });
    std::string expect;
    for (const std::string& l : lines) expect += l + "\r\n";
    EXPECT_EQ(GetFile("block.txt"), expect + "\x1a");
    // Must come before FreeLine, or BlockEnd would go on pointing at a freed line.
    ClearPos(BlockEnd);
    FreeLine(stray);
}

// The backup name replaces the extension, or adds one where there is none, so both targets use
// report.bak. The backup already there gives way to the file being replaced.
TEST(Writer, OverwrittenTargetKeepsItsOldContentsAsBak) {
    struct {
        const char* target;
        const char* leaf;
        const char* bak;
    } cases[] = {{"D:\\REPORT.TXT", "report.txt", "report.bak"},
                 {"D:\\REPORT", "report", "report.bak"}};
    for (const auto& c : cases) {
        StartViewer();
        PutFile(c.leaf, "old\r\n");
        PutFile("report.bak", "older\r\n");
        SetText(CurrentWindow, {"new"});
        Write(c.target);
        EXPECT_FALSE(CommandFailed) << c.target;
        EXPECT_EQ(GetFile(c.leaf), "new\x1a") << c.target;
        EXPECT_EQ(GetFile(c.bak), "old\r\n") << c.target;
        // Only the target and its backup may be left; a temporary file would make a third entry.
        EXPECT_EQ(StartDirEntries().size(), 2u) << c.target;
    }
}

// Windows 1 and 3 show one text, so a successful write under a new name must rename both, though
// the command runs in window 3 only. Window 2 has its own text and keeps its name.
TEST(Writer, WriteTextAsAsksBeforeOverwritingAndRenamesEveryWindowOnTheText) {
    StartViewer();
    PutFile("a.txt", "alpha\r\n");
    PutFile("b.txt", "beta\r\n");
    PutFile("c.txt", "old\r\n");
    HeadlessType("A.TXT\r");
    HeadlessRun([] { OpenFileCommand(); });
    HeadlessType("B.TXT\r");
    HeadlessRun([] { OpenFileCommand(); });
    HeadlessType("a.txt\r");  // shares window 1's text
    HeadlessRun([] { OpenFileCommand(); });
    ASSERT_EQ(OpenFileCount, 3);
    WindowPtr w1 = WindowByNumber(1), w2 = WindowByNumber(2), w3 = WindowByNumber(3);
    ASSERT_EQ(w3->TextId, w1->TextId);

    // "n" keeps the file as it is.
    HeadlessType("c.txt\rn");
    EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned);
    EXPECT_EQ(GetFile("c.txt"), "old\r\n");
    EXPECT_EQ(FileNameOf(w3), "D:\\A.TXT");

    // The same name again, now with "y": the old contents move to c.bak and the windows take the
    // new name.
    HeadlessType("c.txt\ry");
    EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned);
    EXPECT_EQ(GetFile("c.txt"), "alpha\r\n\x1a");
    EXPECT_EQ(GetFile("c.bak"), "old\r\n");
    EXPECT_EQ(FileNameOf(w1), "D:\\C.TXT");
    EXPECT_EQ(FileNameOf(w3), "D:\\C.TXT");
    EXPECT_EQ(FileNameOf(w2), "D:\\B.TXT");

    // A block write never renames.
    BlockBegin = {w3->TopLine, 1};
    BlockEnd = {w3->TopLine, 3};
    BlockHidden = false;
    HeadlessType("part.txt\r");
    EXPECT_EQ(HeadlessRun([] { WriteBlockCommand(); }), HeadlessEnd::Returned);
    EXPECT_EQ(GetFile("part.txt"), "al\x1a");
    EXPECT_EQ(FileNameOf(w3), "D:\\C.TXT");
    EXPECT_EQ(std::string(LastBlockName.View()), "D:\\PART.TXT");
}

// The target is its own backup name: it is replaced after the question,
// without a backup, instead of being lost.
TEST(Writer, TargetWithExtensionBakIsWrittenWithoutBackup) {
    StartViewer();
    PutFile("keep.bak", "old\r\n");
    SetText(CurrentWindow, {"new"});
    HeadlessType("keep.bak\ry");
    EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(GetFile("keep.bak"), "new\x1a");
    EXPECT_EQ(StartDirEntries(), std::vector<std::string>{"keep.bak"});
}

// A backup name longer than a name can hold would, cut, name another file.
TEST(Writer, BackupNameThatDoesNotFitIsRefused) {
    StartViewer();
    std::string dir = "d1234567/d1234567/d1234567/d1234567/d1234567/d1234567";
    PutFile(dir + "/abcde", "old\r\n");
    PutFile(dir + "/abcde.ba", "other\r\n");
    // "D:\" has 3 characters, the six directories 9 each with their backslash, and ABCDE 5, which
    // makes 62. With .BAK the name would need 66; cut to 65 it would be ABCDE.BA, the other file
    // here, which must keep its contents.
    std::string dos = "D:\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\ABCDE";
    ASSERT_EQ(dos.size(), 62u);
    SetText(CurrentWindow, {"new"});
    // Supplies the key that the error display waits for; without it the run could not return.
    EscAtNextWaits();
    Write(dos.c_str());
    EXPECT_EQ(MessageLine(), ErrorLine(104));
    EXPECT_EQ(GetFile(dir + "/abcde"), "old\r\n");
    EXPECT_EQ(GetFile(dir + "/abcde.ba"), "other\r\n");
}

TEST(Writer, DeviceGetsNoQuestionNoBackupAndNoCtrlZ) {
    StartViewer();
    std::string fifo = HostPath("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reading end is opened first, since opening a FIFO for writing normally waits for a
    // reader. O_NONBLOCK lets this open return although there is no writer yet.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    SetText(CurrentWindow, {"one", "two"});
    HeadlessType("pipe\r");  // no answer to a question is typed: asking would block
    EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_FALSE(CommandFailed);
    char buf[64];
    ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    // A failed read returns -1, which would turn into a huge size; it is compared as an empty
    // string instead.
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "one\r\ntwo");
    EXPECT_EQ(StartDirEntries(), std::vector<std::string>{"pipe"});

    // The device name must not create a file of that name in the start directory.
    HeadlessType("nul\r");
    EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned);
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(StartDirEntries(), std::vector<std::string>{"pipe"});
}

// ---- failures ----------------------------------------------------------------------

struct WriteFailure {
    const char* what;
    // Sets up the fault for one case; the printer case needs none, since PRN itself reports the
    // error.
    std::function<void()> arm;
    const char* target;  // DOS name below D:\ .
    int error;
    std::string report, bak;  // report.txt and report.bak afterwards; "-" = missing
};

// A failed write leaves the target and the older backup as they were,
// whatever step failed: the backup takes its name only with the new text.
TEST(Writer, FailuresLeaveTheTargetAsItWas) {
    // With so many blocks the third write falls in the middle of the text, after earlier blocks
    // have already gone out.
    const std::string text = VariedLines();  // about 150 KB: many blocks
    // The message depends on the step as well as on the code returned. Code 5 shows as 104 when
    // the backup is renamed but as 5 when the new text replaces the target; DosWriteFault shows as
    // 101 on a write and as 29 on the close.
    const WriteFailure cases[] = {
        {"backup not made", [] { DosFailNext(DosCall::Rename, 1, 5); }, "REPORT.TXT", 104, "old",
         "older"},
        {"target cannot be created", [] { DosFailNext(DosCall::Create, 1, 3); }, "REPORT.TXT", 3,
         "old", "older"},
        {"disk full", [] { DosShortWriteNext(2, 100); }, "REPORT.TXT", 240, "old", "older"},
        {"write-protected disk", [] { DosCriticalNext(DosCall::Write, 1, 0); }, "REPORT.TXT", 128,
         "old", "older"},
        {"other write error", [] { DosFailNext(DosCall::Write, 3, DosWriteFault); }, "REPORT.TXT",
         101, "old", "older"},
        // The existence and device tests close the target once each before the write's close.
        {"close fails", [] { DosFailNext(DosCall::Close, 3, DosWriteFault); }, "REPORT.TXT", 29,
         "old", "older"},
        {"target refuses the new text", [] { DosFailNext(DosCall::Replace, 1, 5); }, "REPORT.TXT",
         5, "old", "older"},
        {"printer not ready", [] {}, "PRN", 128, "old", "older"},
    };
    for (const WriteFailure& c : cases) {
        StartViewer();
        PutFile("in.txt", text);
        ReadInto("in.txt");
        PutFile("report.txt", "old");
        PutFile("report.bak", "older");
        // Armed only after the files are laid out and the text is read, because the faults count
        // calls from here on: the third Close has to be the write's own.
        c.arm();
        EscAtNextWaits();
        Write((std::string("D:\\") + c.target).c_str());
        EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << c.what;
        // One Esc was queued, so none left over means that the error display took it.
        EXPECT_EQ(HeadlessKeysLeft(), 0) << c.what << ": one error display expected";
        EXPECT_TRUE(CommandFailed) << c.what;
        std::string report = HasFile("report.txt") ? GetFile("report.txt") : "-";
        std::string bak = HasFile("report.bak") ? GetFile("report.bak") : "-";
        EXPECT_EQ(report, c.report) << c.what;
        EXPECT_EQ(bak, c.bak) << c.what;
        EXPECT_EQ(StartDirEntries(),
                  (std::vector<std::string>{"in.txt", "report.bak", "report.txt"}))
            << c.what << ": no temporary is left";
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
        // A fault that was not used up would otherwise strike in the next case.
        DosClearFaults();
    }
}

// A write given up part way leaves the disk as it was, the older backup too.
TEST(Writer, AbortKeyLeavesTheTargetAsItWasAndTheNameUnchanged) {
    // Without an existing target there is no question to answer, so the "y" is typed only on the
    // second pass.
    for (bool exists : {false, true}) {
        StartViewer();
        PutFile("in.txt", VariedLines());
        ReadInto("in.txt");
        CurrentWindow->FileName = Name("D:\\IN.TXT");
        if (exists) PutFile("out.txt", "old");
        if (exists) PutFile("out.bak", "older");
        HeadlessType(exists ? "out.txt\ry" : "out.txt\r");
        // The key has to arrive after the name has been taken and while the writer is still
        // polling for it, which is why the text is a long one.
        HeadlessTypeAfterPolls(60, Ctrl('U'));
        EscAtNextWaits();
        EXPECT_EQ(HeadlessRun([] { WriteTextAsCommand(); }), HeadlessEnd::Returned);
        EXPECT_EQ(MessageLine(), ErrorLine(37));
        if (exists) {
            EXPECT_EQ(GetFile("out.txt"), "old");
            EXPECT_EQ(GetFile("out.bak"), "older");
        }
        // in.txt, out.txt and out.bak, or in.txt alone: a target that did not exist before must
        // not be left behind half written.
        EXPECT_EQ(StartDirEntries().size(), exists ? 3u : 1u) << "existing target: " << exists;
        // The window takes the new name only from a write that succeeds.
        EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\IN.TXT");
        EXPECT_EQ(DosOpenHandles(), 0);
    }
}

// The refusal comes as an error message; no file name is typed, and no file may appear.
TEST(Writer, BlockCommandNeedsABlock) {
    StartViewer();
    EscAtNextWaits();
    HeadlessRun([] { WriteBlockCommand(); });
    EXPECT_EQ(MessageLine(), ErrorLine(26));
    EXPECT_TRUE(StartDirEntries().empty());
}

// ---- closing windows ---------------------------------------------------------------

TEST(Writer, ClosingMakesTheWindowAboveCurrentAndTheLastOneEndsTheProgram) {
    // The three names belong to no existing file, so each command opens an empty text in a window
    // of its own. A name typed without an extension is kept with its dot, as in "D:\C.".
    StartViewer();
    for (const char* n : {"a\r", "b\r", "c\r"}) {
        HeadlessType(n);
        HeadlessRun([] { OpenFileCommand(); });
    }
    ASSERT_EQ(WindowCount(), 3);
    // Closing the top window makes the bottom window current.
    SelectWindow(1);
    HeadlessRun([] { CloseWindowCommand(); });
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\C.");
    EXPECT_EQ(FileNameOf(FirstWindow), "D:\\B.");
    // The windows below move up to fill the rows of the closed one, so B now starts at row 2.
    EXPECT_EQ(FirstWindow->TopRow, 2);
    EXPECT_EQ(OpenFileCount, 2);
    // Closing the bottom window gives its rows to the one above.
    HeadlessRun([] { CloseWindowCommand(); });
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_EQ(CurrentWindow->BottomRow, 25);
    EXPECT_EQ(OpenFileCount, 1);
    // Checked before the last close, so that the flag is known to come from closing the only
    // window left.
    EXPECT_FALSE(ExitRequested);
    HeadlessRun([] { CloseWindowCommand(); });
    EXPECT_TRUE(ExitRequested);
}

}  // namespace
