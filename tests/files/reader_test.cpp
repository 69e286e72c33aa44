// The reader: file bytes to lines, block boundaries, sizing, and its failures.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "display/display.h"
#include "files_fixture.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/dos_read_ahead.h"
#include "platform/standard_input.h"

namespace {

// The count is cast to size_t, so a negative n would ask for a huge string; callers pass zero or
// more.
std::string Rep(int n, char c) {
    return std::string(size_t(n), c);
}
// A line takes 102 bytes in the file with its CR LF, which is the unit for placing bytes around
// the 4096-byte blocks: 40 lines end at byte 4080, so 15 more characters put the CR at 4096.
std::string Lines100(int count, char c = 'a') {
    std::string s;
    for (int i = 0; i < count; i++) s += Rep(100, c) + "\r\n";
    return s;
}
std::vector<std::string> Many(int count, const std::string& line) {
    return std::vector<std::string>(size_t(count), line);
}
// The first list is taken by value, so the append works on a copy and the caller's expected lines
// stay unchanged.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // the text afterwards, its final empty line included
};

std::vector<ReadCase> ReadCases() {
    const std::string a100 = Rep(100, 'a');
    return {
        {"empty file", "", {"", ""}},
        {"abc without CR LF", "abc", {"abc", ""}},
        {"abc with CR LF", "abc\r\n", {"abc", ""}},
        {"empty lines only", "\r\n\r\n", {"", "", ""}},
        {"2500 characters",
         Rep(2500, 'x') + "\r\n",
         {Rep(998, 'x'), Rep(998, 'x'), Rep(504, 'x'), ""}},
        {"998 characters", Rep(998, 'x') + "\r\n", {Rep(998, 'x'), ""}},
        {"999 characters", Rep(999, 'x') + "\r\n", {Rep(998, 'x'), "x", ""}},
        {"1997 characters at the end of the file",
         Rep(1997, 'x'),
         {Rep(998, 'x'), Rep(998, 'x'), "x", ""}},
        // 40 lines end at 4080; the CR of the next line is byte 4096, its LF byte 4097.
        {"CR LF split across the block boundary", Lines100(40) + Rep(15, 'b') + "\r\ntail\r\n",
         Cat(Many(40, a100), {Rep(15, 'b'), "tail", ""})},
        {"line crossing the block boundary", Lines100(31) + Rep(950, 'c') + "\r\n",
         Cat(Many(31, a100), {Rep(950, 'c'), ""})},
        {"long line crossing the block boundary", Lines100(30) + Rep(2000, 'd') + "\r\n",
         Cat(Many(30, a100), {Rep(998, 'd'), Rep(998, 'd'), "dddd", ""})},
        // The second piece of 998 ends right before a CR that is byte 4096: no extra empty line.
        {"cut piece ending at the boundary's CR",
         Lines100(20) + Rep(57, 'f') + "\r\n" + Rep(1996, 'e') + "\r\n",
         Cat(Many(20, a100), {Rep(57, 'f'), Rep(998, 'e'), Rep(998, 'e'), ""})},
        {"^Z ends the text",
         "ab\x1a"
         "cd\r\n" +
             Rep(10000, 'z'),
         {"ab", ""}},
        {"^Z in a later block", Lines100(50) + "tail\x1a" + Rep(9000, 'z') + "\r\n",
         Cat(Many(50, a100), {"tail", ""})},
        {"^Z first",
         "\x1a"
         "abc\r\n",
         {"", ""}},
        // The first line ends in CR LF, so that the text is a DOS one.
        {"lone CR and LF kept",
         "x\r\na\rb\nc\r\n\n\r\r\nabc\r",
         {"x", "a\rb\nc", "\n\r", "abc\r", ""}},
        {"tab, NUL and 0xFF kept",
         std::string("a\tb\0\xff", 5) + "\r\n",
         {std::string("a\tb\0\xff", 5), ""}},
        {"trailing blanks dropped", "ab  \r\n   \r\nc", {"ab", "", "c", ""}},
    };
}

TEST(Reader, FileBytesBecomeLines) {
    for (const ReadCase& c : ReadCases()) {
        // The viewer is started afresh for each row, since reading inserts at the cursor and would
        // otherwise add to the previous row's lines.
        StartViewer();
        PutFile("t.txt", c.bytes);
        EXPECT_EQ(HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); }), HeadlessEnd::Returned)
            << c.what << "\n"
            << HeadlessScreenDump();
        WindowPtr w = CurrentWindow;
        EXPECT_EQ(TextLines(w), c.lines) << c.what;
        // Although the reading inserts many lines, the cursor and the top of the window must end
        // up at the first line, where the insertion began.
        EXPECT_EQ(w->CurLine, FirstLineOf(w)) << c.what;
        EXPECT_EQ(w->TopLine, FirstLineOf(w)) << c.what;
        EXPECT_EQ(w->CursorCol, 1) << c.what;
        EXPECT_EQ(w->CursorRow, 1) << c.what;
        EXPECT_EQ(w->LineNo, 1) << c.what;
        EXPECT_FALSE(CommandFailed) << c.what;
        // Reading works with a larger heap reserve and exact line sizes. Both are global, so they
        // must be back at 4000 and false, or later editing would run under the reader's settings.
        EXPECT_EQ(HeapReserve, 4000) << c.what;
        EXPECT_FALSE(ExactLineSize) << c.what;
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
    }
}

// The same table through the read-ahead below the reader's 4096-byte reads,
// with pieces that end on, before and after the reader's blocks.
TEST(Reader, FileBytesBecomeLinesThroughTheReadAhead) {
    // The sizes cover the ways pieces and blocks can meet: 1000 needs several pieces for one
    // block, 4096 ends with it, 4097 ends one byte later so the boundary drifts from block to
    // block, and 65536 holds any file of the table whole.
    for (uint32_t piece : {1000u, 4096u, 4097u, 65536u})
        for (const ReadCase& c : ReadCases()) {
            StartViewer();
            // Set after the start and before the file is opened, so the whole reading goes through
            // the read-ahead.
            DosReadAheadSetup(piece, 0);
            PutFile("t.txt", c.bytes);
            HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
            EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.what << ", pieces of " << piece;
            EXPECT_FALSE(CommandFailed) << c.what;
            EXPECT_EQ(DosOpenHandles(), 0) << c.what;
            // Closing the file must also end its read-ahead; an active one left behind would
            // outlast the handle it reads from.
            EXPECT_EQ(DosReadAheadActive(), 0) << c.what;
        }
}

// The style is decided by the file's first LF: with no CR right before it the
// text is a Unix one, read with LF line ends and ^Z as a character.
struct StyleCase {
    const char* what;
    std::string bytes;
    bool unixText;
    std::vector<std::string> lines;  // the text afterwards, its final empty line included
    bool dosOption = false;          // the run has --dos
};

// With a bare LF a line takes 101 bytes, not 102, so block positions differ from those of the CR
// LF table: 40 lines end at byte 4040 and 41 lines at 4141, already past the first block.
std::string LinesLf(int count, char c = 'a') {
    std::string s;
    for (int i = 0; i < count; i++) s += Rep(100, c) + "\n";
    return s;
}

std::vector<StyleCase> StyleCases() {
    const std::string a100 = Rep(100, 'a');
    // One CR LF pair in the first block is enough for a DOS text, where a later bare LF is then
    // kept as a character. In a Unix text it is the reverse: a CR before the LF stays at the end
    // of its line. A first block without an LF, as in an empty file or "abc", counts as DOS. The
    // cut at 998 characters is the same in both styles.
    return {
        {"LF lines", "a\nb\n", true, {"a", "b", ""}},
        {"no final LF", "a\nb", true, {"a", "b", ""}},
        {"CR LF first: the LF stays a character", "a\r\nb\n", false, {"a", "b\n", ""}},
        // 41 lines of 101 bytes fill the first block; the CR LF comes after it.
        {"CR LF only in the second block: the CR stays a character", LinesLf(41) + "x\r\ny\n", true,
         Cat(Many(41, a100), {"x\r", "y", ""})},
        {"^Z inside a Unix text is kept",
         "ab\x1a"
         "cd\nef\n",
         true,
         {"ab\x1a"
          "cd",
          "ef", ""}},
        {"2500-character Unix line",
         Rep(2500, 'x') + "\n",
         true,
         {Rep(998, 'x'), Rep(998, 'x'), Rep(504, 'x'), ""}},
        // 40 lines end at 4040; the next LF is byte 4096, the last of the block.
        {"LF as the 4096th byte", LinesLf(40) + Rep(55, 'b') + "\ntail\n", true,
         Cat(Many(40, a100), {Rep(55, 'b'), "tail", ""})},
        // A CR as byte 4096 and its LF as byte 4097: no pair in the first block.
        {"CR at the block's end, LF after it", LinesLf(40) + Rep(55, 'b') + "\r\ntail\n", true,
         Cat(Many(40, a100), {Rep(55, 'b') + "\r", "tail", ""})},
        {"line of a Unix text crossing the block boundary", LinesLf(31) + Rep(950, 'c') + "\nz\n",
         true, Cat(Many(31, a100), {Rep(950, 'c'), "z", ""})},
        {"empty file", "", false, {"", ""}},
        {"no line end at all", "abc", false, {"abc", ""}},
        {"empty lines only", "\n\n", true, {"", "", ""}},
        {"--dos on an LF file: one line", "a\nb\n", false, {"a\nb\n", ""}, true},
    };
}

TEST(Reader, LineEndStyleIsTakenFromTheFirstLineEnd) {
    for (const StyleCase& c : StyleCases()) {
        StartViewer();
        OptionDos = c.dosOption;
        PutFile("t.txt", c.bytes);
        EXPECT_EQ(HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); }), HeadlessEnd::Returned)
            << c.what;
        EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.what;
        EXPECT_EQ(CurrentWindow->UnixText, c.unixText) << c.what;
        EXPECT_FALSE(CommandFailed) << c.what;
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
    }
}

// ---- a first line longer than a block -----------------------------------------

// n bytes in which no two stretches of 6 are alike, so that a piece cut in
// the wrong place shows: "00000,00001,...".
std::string Counted(int n) {
    std::string s;
    for (int i = 0; int(s.size()) < n; i++) {
        char b[16];
        std::snprintf(b, sizeof b, "%05d,", i);
        s += b;
    }
    s.resize(size_t(n));
    return s;
}

// A line of a file as the reader stores it: pieces of 998.
std::vector<std::string> Pieces(const std::string& line) {
    std::vector<std::string> v;
    for (size_t i = 0; i < line.size(); i += 998) v.push_back(line.substr(i, 998));
    return v;
}

struct FirstLineCase {
    std::string what;
    std::string bytes;
    bool unixText;
    std::vector<std::string> lines;  // the text afterwards, its final empty line included
    bool dosOption = false;          // the run has --dos
};

// The first LF decides however far it lies, and a ^Z before it ends the text
// only when that makes a DOS text.
std::vector<FirstLineCase> FirstLineCases() {
    std::vector<FirstLineCase> v;
    for (int len : {4095, 4096, 4097, 10000}) {
        const std::string line = Counted(len);
        const std::string n = std::to_string(len);
        v.push_back({"first line of " + n + " bytes, LF", line + "\nnext\r\nlast\n", true,
                     Cat(Pieces(line), {"next\r", "last", ""})});
        v.push_back({"first line of " + n + " bytes, CR LF", line + "\r\nnext\nlast\r\n", false,
                     Cat(Pieces(line), {"next\nlast", ""})});
    }
    const std::string c5000 = Counted(5000);
    v.insert(
        v.end(),
        {
            {"no line end, longer than a block", Counted(10000), false,
             Cat(Pieces(Counted(10000)), {""})},
            {"no line end, two whole blocks", Counted(8192), false,
             Cat(Pieces(Counted(8192)), {""})},
            {"LF as the first byte", "\nab\r\n", true, {"", "ab\r", ""}},
            {"a lone LF before the first CR LF",
             "a\rb\nc\r\n\n\r\r\nabc\r",
             true,
             {"a\rb", "c\r", "", "\r\r", "abc\r", ""}},
            {"^Z in a long first line, LF after it", "ab\x1a" + c5000 + "\nz\x1a\n", true,
             Cat(Pieces("ab\x1a" + c5000), {"z\x1a", ""})},
            {"^Z in a long first line, CR LF after it",
             "ab\x1a" + c5000 + "\r\nz\n",
             false,
             {"ab", ""}},
            {"^Z in a first line that never ends", "ab\x1a" + Counted(10000), false, {"ab", ""}},
            {"^Z in the second block, LF in the third", c5000 + "\x1a" + c5000 + "\nz\n", true,
             Cat(Pieces(c5000 + "\x1a" + c5000), {"z", ""})},
            {"^Z in the second block, CR LF in the third", c5000 + "\x1a" + c5000 + "\r\nz\n",
             false, Cat(Pieces(c5000), {""})},
            {"^Z and LF in the second block", c5000 + "\x1a" + "cd\nz\n", true,
             Cat(Pieces(c5000 + "\x1a" + "cd"), {"z", ""})},
            // The byte before the LF is the last of the block that held the ^Z.
            {"^Z at the block's end, LF right after", Counted(4095) + "\x1a\nz\n", true,
             Cat(Pieces(Counted(4095) + "\x1a"), {"z", ""})},
            {"^Z, then CR at the block's end, LF right after", Counted(4094) + "\x1a\r\nz\n", false,
             Cat(Pieces(Counted(4094)), {""})},
            {"^Z, the LF 70000 bytes on", "ab\x1a" + Counted(70000) + "\nz\n", true,
             Cat(Pieces("ab\x1a" + Counted(70000)), {"z", ""})},
            {"--dos on a long first line", Counted(10000) + "\nz\n", false,
             Cat(Pieces(Counted(10000) + "\nz\n"), {""}), true},
        });
    return v;
}

// Without the read-ahead (0) and through it, in pieces that end on, before
// and after the reader's blocks.
TEST(Reader, FirstLineEndDecidesHoweverFarItLies) {
    for (uint32_t piece : {0u, 1000u, 4097u, 65536u})
        for (const FirstLineCase& c : FirstLineCases()) {
            StartViewer();
            if (piece) DosReadAheadSetup(piece, 0);
            OptionDos = c.dosOption;
            PutFile("t.txt", c.bytes);
            EXPECT_EQ(HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); }),
                      HeadlessEnd::Returned)
                << c.what;
            const std::string where = c.what + ", pieces of " + std::to_string(piece);
            EXPECT_EQ(TextLines(CurrentWindow), c.lines) << where;
            EXPECT_EQ(CurrentWindow->UnixText, c.unixText) << where;
            EXPECT_FALSE(CommandFailed) << where;
            EXPECT_EQ(DosOpenHandles(), 0) << where;
        }
}

// A read that fails while the first line runs on: past a ^Z the text, found
// without an LF, is a DOS one that ends before the failed bytes, as if they
// had never been asked for; without a ^Z the failure is the reader's usual
// one, keeping the lines of the blocks before it.
TEST(Reader, ReadFailingWhileTheFirstLineRunsOn) {
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        bool failed;
    } cases[] = {
        {"past a ^Z", "ab\x1a" + Counted(10000) + "\nz\n", {"ab", ""}, false},
        // The first block's four pieces; the rest of it was carried and is dropped.
        {"no ^Z", Counted(10000) + "\nz\n", Cat(Pieces(Counted(998 * 4)), {""}), true},
    };
    for (const auto& c : cases) {
        StartViewer();
        PutFile("t.txt", c.bytes);
        DosFailNext(DosCall::Read, 2, DosReadFault);
        if (c.failed) EscAtNextWaits();
        EXPECT_EQ(HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); }), HeadlessEnd::Returned)
            << c.what;
        EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.what;
        EXPECT_FALSE(CurrentWindow->UnixText) << c.what;
        EXPECT_EQ(CommandFailed, c.failed) << c.what;
        if (c.failed) {
            EXPECT_EQ(MessageLine(), ErrorLine(100)) << c.what;
        }
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
        DosClearFaults();
    }
}

// A pipe whose read end the viewer's standard input reads; a thread writes
// into it, a piece at a time, so that the reader meets the bytes as they come.
// Bytes that stay unread must fit the pipe when the writer does not close.
struct WrittenPipe {
    int Fd[2] = {-1, -1};
    std::thread Writer;
    bool Closes;  // the writer closes its end once all is written
    explicit WrittenPipe(const std::string& bytes, bool close = true) : Closes(close) {
        EXPECT_EQ(pipe(Fd), 0);
        ServeStandardInput(Fd[0]);
        Writer = std::thread([this, bytes, close] {
            for (size_t i = 0; i < bytes.size(); i += 1500) {
                size_t k = std::min(bytes.size() - i, size_t(1500));
                if (write(Fd[1], bytes.data() + i, k) != ssize_t(k)) break;
            }
            if (close) CloseWriter();
        });
    }
    void CloseWriter() {
        if (Fd[1] >= 0) close(Fd[1]);
        Fd[1] = -1;
    }
    // What the reader left is drained, so that the writer is never stuck.
    ~WrittenPipe() {
        char rest[4096];
        if (Closes)
            while (read(Fd[0], rest, sizeof rest) > 0) {
            }
        Writer.join();
        CloseWriter();
        close(Fd[0]);
    }
};

TEST(Reader, StandardInputTakesItsStylesByTheSameRules) {
    for (const FirstLineCase& c : FirstLineCases()) {
        StartViewer();
        OptionDos = c.dosOption;
        WrittenPipe p(c.bytes);
        bool opened = false;
        EXPECT_EQ(HeadlessRun([&] { opened = OpenStandardInput(); }), HeadlessEnd::Returned)
            << c.what << "\n"
            << HeadlessScreenDump();
        EXPECT_TRUE(opened) << c.what;
        EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.what;
        EXPECT_EQ(CurrentWindow->UnixText, c.unixText) << c.what;
    }
    struct {
        const char* what;
        std::string bytes;
        bool utf8;
    } utf8Cases[] = {
        {"ASCII for 5000 bytes, then UTF-8", Rep(5000, 'a') + "\ncaf\xc3\xa9\n", true},
        {"ASCII for 5000 bytes, then CP437", Rep(5000, 'a') + "\nd\x82j\xc3\xa0 vu\n", false},
    };
    for (const auto& c : utf8Cases) {
        StartViewer();
        WrittenPipe p(c.bytes);
        HeadlessRun([] { OpenStandardInput(); });
        EXPECT_EQ(CurrentWindow->Utf8Text, c.utf8) << c.what;
        EXPECT_TRUE(CurrentWindow->UnixText) << c.what;
    }
}

// Past a ^Z the reader waits for the first LF of a pipe that goes on; the
// abort key ends the wait, and without an LF the text is a DOS one, ending at
// its ^Z.
TEST(Reader, AbortKeyEndsTheLookForTheFirstLineEnd) {
    StartViewer();
    WrittenPipe p("ab\x1a" + Counted(5000), false);
    HeadlessTypeAfterPolls(3, Ctrl('U'));
    EscAtNextWaits();
    bool opened = false;
    EXPECT_EQ(HeadlessRun([&] { opened = OpenStandardInput(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_TRUE(opened);
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"ab", ""}));
    EXPECT_FALSE(CurrentWindow->UnixText);
    EXPECT_FALSE(CommandAborted);
    EXPECT_EQ(HeapReserve, 4000);
}

// The style belongs to the text: a second window on the same file shares it;
// a new window's empty text is a DOS text.
TEST(Reader, WindowsOnOneTextShareItsStyle) {
    StartViewer();
    PutFile("a.txt", "one\ntwo\n");
    // Keys are queued before the command runs, because the prompt takes its answer from them; with
    // an empty queue the run would stop at the prompt.
    HeadlessType("A.TXT\r");
    HeadlessRun([] { OpenFileCommand(); });
    ASSERT_TRUE(CurrentWindow->UnixText);
    HeadlessType("A.TXT\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_EQ(OpenFileCount, 2);
    EXPECT_TRUE(CurrentWindow->UnixText);
    // Equal TextId values show that the second window was attached to the loaded text. Two
    // separate readings of the file would give the same UnixText and prove nothing about sharing.
    EXPECT_EQ(CurrentWindow->TextId, CurrentWindow->Prev->TextId);
    // The split puts a window with an empty text of its own below the first, and that text must
    // not take over the Unix style of its neighbour.
    HeadlessRun([] { SplitWindow(1); });
    EXPECT_FALSE(FirstWindow->Next->UnixText);
}

TEST(Reader, LoadedLinesTakeExactlyTheirLengthPlusOne) {
    StartViewer();
    PutFile("t.txt", "first\r\nbb\r\nccc  \r\n" + Rep(998, 'x') + "\r\n");
    HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
    LinePtr l = NextOf(FirstLineOf(CurrentWindow));
    ASSERT_TRUE(l);
    EXPECT_EQ(CapacityOf(l), 3);  // "bb" and the blank after it
    EXPECT_EQ(CapacityOf(NextOf(l)), 6);
    EXPECT_EQ(CapacityOf(NextOf(NextOf(l))), 999);
}

TEST(Reader, LinesGoInAtTheCursorOfAnExistingText) {
    StartViewer();
    SetText(CurrentWindow, {"head", "tail"});
    // Column 3 splits "head" into "he" and "ad". The first line read joins the part before the
    // cursor, giving "heX". "Y" has no CR LF after it and still becomes a line of its own, so the
    // rest, "ad", starts a new line instead of giving "Yad".
    CurrentWindow->CursorCol = 3;
    PutFile("t.txt", "X\r\nY");
    HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"heX", "Y", "ad", "tail"}));
}

TEST(Reader, OpenFileReadsARealHostFileWithALongMixedCaseName) {
    struct {
        const char* typed;
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"mylongreport.text\r", "D:\\MYLONGRE.TEX", {"one", "two", ""}},
        {"mixedcase.md\r", "D:\\MIXEDCAS.MD", {"# title", ""}},
    };
    for (const auto& c : cases) {
        StartViewer();
        // Both files exist in each round, so the typed name has to pick the right one and not
        // merely find the only file there.
        PutFile("My Long Report.text", "one\r\ntwo\r\n");
        PutFile("MixedCase.Md", "# title\r\n");
        HeadlessType(c.typed);
        EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned) << c.typed;
        EXPECT_EQ(FileNameOf(CurrentWindow), c.name);
        EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.typed;
        EXPECT_EQ(OpenFileCount, 1);
    }
}

// A host file that refuses write access (even to root) is still viewable.
TEST(Reader, FileWithoutWriteAccessIsViewable) {
    std::string host;
    for (const char* p : {"/proc/sys/kernel/osrelease", "/proc/version"}) {
        // A file counts only if opening it for reading and writing fails while reading alone
        // works. The attempt is made because permission bits do not tell what root may do.
        int fd = open(p, O_RDWR);
        if (fd >= 0) {
            close(fd);
            continue;
        }
        if ((fd = open(p, O_RDONLY)) >= 0) {
            close(fd);
            host = p;
            break;
        }
    }
    // Where neither path qualifies, the test is skipped, not failed: the condition belongs to the
    // machine, not to the reader.
    if (host.empty()) GTEST_SKIP() << "no host file here refuses write access";
    std::ifstream in(host);
    std::string first;
    std::getline(in, first);
    StartViewer();
    HeadlessType(DosNameOfHostPath(host.c_str()) + "\r");
    EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(OpenFileCount, 1);
    // Only as many characters are compared as the host's first line has, so anything after them in
    // the viewer's line does not matter.
    EXPECT_EQ(LineText(FirstLineOf(CurrentWindow)).substr(0, first.size()), first);
    // FileMode is global and governs later opens, so falling back to read-only for this file must
    // not leave it changed.
    EXPECT_EQ(FileMode, 2);
}

// The device test, the existence test and the reading share one open: a
// second open, armed to fail, is still due afterwards.
TEST(Reader, OpenCommandOpensTheFileOnce) {
    StartViewer();
    PutFile("t.txt", "abc\r\n");
    HeadlessType("T.TXT\r");
    // The count 2 lets the first open pass and makes the next one fail. A command that opened the
    // file twice would run into the error here.
    DosFailNext(DosCall::Open, 2, DosTooManyFiles);
    EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"abc", ""}));
    EXPECT_EQ(DosOpenHandles(), 0);
    FileRec f;
    AssignName(f, Name("D:\\T.TXT"));
    // This open must be the one that receives the fault. If the command had made no open at all,
    // this would be the first and would succeed, so together the two checks prove exactly one.
    ResetForReading(f);
    EXPECT_EQ(IoStatus(), DosTooManyFiles);
    DosClearFaults();
}

TEST(Reader, NewNameShowsNoticeAndLeavesNothingOnDisk) {
    StartViewer();
    HeadlessType("newfile.txt\r");
    EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned);
    EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\NEWFILE.TXT");
    // A new name leaves the single empty line of a fresh text, whereas reading an existing empty
    // file gives two.
    EXPECT_EQ(TextLines(CurrentWindow), std::vector<std::string>{""});
    // The name is tried by creating the file, which must be removed again, so the directory is
    // empty until the text is written.
    EXPECT_TRUE(StartDirEntries().empty());
    EXPECT_EQ(OpenFileCount, 1);
    EXPECT_FALSE(CommandFailed);
}

TEST(Reader, NoticeWaitsForAKeyAndLeavesItWaiting) {
    StartViewer();
    HeadlessType("newfile.txt\r");
    HeadlessTypeAfterPolls(40, "q");
    EXPECT_EQ(HeadlessRun([] { OpenFile(Name("D:\\NEWFILE.TXT")); }), HeadlessEnd::Returned);
    EXPECT_FALSE(TypeaheadEmpty());
}

TEST(Reader, EmptyAnswerGivesNoNameWindowWithoutTouchingTheDisk) {
    StartViewer();
    // Enter alone is a valid answer and opens a window that counts, unlike Esc at the same prompt,
    // which gives the window up.
    HeadlessType("\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_EQ(FileNameOf(CurrentWindow), "NONAME");
    EXPECT_EQ(OpenFileCount, 1);
    EXPECT_TRUE(StartDirEntries().empty());
}

// ---- failures of opening and reading --------------------------------------------

struct OpenFailure {
    const char* what;
    std::string file;           // bytes of D:\T.TXT; "-" = no file
    std::string typed;          // the answer to the prompt
    // Kept as a function because faults count calls from the moment they are armed. The setup
    // opens and reads a file itself, and would use up the counts if they were armed earlier.
    std::function<void()> arm;  // faults, set after the prompt's keys are typed
    int error;                  // message number shown, 0 = none
    bool keepsWindow;           // the window counts as opened
    std::vector<std::string> leftOnDisk;
};

std::vector<OpenFailure> OpenFailures() {
    const std::string big = Lines100(2000);  // 204000 bytes: 50 blocks
    // The number in a fault is the call it hits: Read with 3 lets two blocks through and fails on
    // the third. The number shown need not be the one armed; an open failing with 4 is reported as
    // 5, and critical errors appear as 128 whether they hit the open or a read. The abort key
    // comes after 30 polls, early enough to fall inside the 50 blocks.
    return {
        {"device", "-", "NUL\r", [] {}, 34, false, {}},
        // One open is the device test, the existence test and the reader's.
        {"critical error while opening",
         big,
         "T.TXT\r",
         [] { DosCriticalNext(DosCall::Open, 1, 2); },
         128,
         false,
         {"t.txt"}},
        {"missing file that cannot be created",
         "-",
         "T.TXT\r",
         [] { DosFailNext(DosCall::Create, 1, 5); },
         5,
         false,
         {}},
        {"existing file that fails to open is not truncated",
         big,
         "T.TXT\r",
         [] { DosFailNext(DosCall::Open, 1, 4); },
         5,
         false,
         {"t.txt"}},
        {"read error mid-file",
         big,
         "T.TXT\r",
         [] { DosFailNext(DosCall::Read, 3, DosReadFault); },
         100,
         false,
         {"t.txt"}},
        {"critical error while reading",
         big,
         "T.TXT\r",
         [] { DosCriticalNext(DosCall::Read, 2, 2); },
         128,
         false,
         {"t.txt"}},
        {"abort key while reading",
         big,
         "T.TXT\r",
         [] { HeadlessTypeAfterPolls(30, Ctrl('U')); },
         37,
         false,
         {"t.txt"}},
        {"escaped prompt", big, "\x1b", [] {}, 0, false, {"t.txt"}},
    };
}

// Opens a second file next to a first one, so that a failure closes the new window.
TEST(Reader, FailedOpenClosesTheNewWindowAndLeavesTheDiskAsItWas) {
    for (const OpenFailure& c : OpenFailures()) {
        StartViewer();
        PutFile("first.txt", "1\r\n");
        HeadlessType("FIRST.TXT\r");
        HeadlessRun([] { OpenFileCommand(); });
        ASSERT_EQ(OpenFileCount, 1);
        if (c.file != "-") PutFile("t.txt", c.file);
        HeadlessType(c.typed);
        c.arm();
        // An error display waits for Esc. The escaped prompt shows none, and a key queued for it
        // would be left over and fail the check for remaining keys.
        if (c.error) EscAtNextWaits();
        EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned)
            << c.what << "\n"
            << HeadlessScreenDump();
        if (c.error) {
            EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << c.what;
        }
        // One Esc was queued, so none left means the display appeared; a second display would have
        // found no key, and the run would not have returned.
        EXPECT_EQ(HeadlessKeysLeft(), 0) << c.what << ": one error display expected";
        EXPECT_EQ(OpenFileCount, 1) << c.what;
        EXPECT_EQ(WindowCount(), 1) << c.what;
        EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\FIRST.TXT") << c.what;
        EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"1", ""})) << c.what;
        // The closed window's rows must go back to the one that remains, which again reaches row
        // 25.
        EXPECT_EQ(CurrentWindow->BottomRow, 25) << c.what;
        EXPECT_FALSE(ExitRequested) << c.what;
        std::vector<std::string> disk = c.leftOnDisk;
        // Inserted at the front to keep the expected names in alphabetical order, the order in
        // which the directory is compared.
        disk.insert(disk.begin(), "first.txt");
        EXPECT_EQ(StartDirEntries(), disk) << c.what;
        if (c.file != "-") {
            // Presence is not enough: a file created anew under the same name would be there but
            // empty, so its bytes are compared too.
            EXPECT_EQ(GetFile("t.txt"), c.file) << c.what;
        }
        EXPECT_EQ(HeapReserve, 4000) << c.what;
        EXPECT_FALSE(ExactLineSize) << c.what;
        EXPECT_EQ(DosOpenHandles(), 0) << c.what;
        // A row may end before its fault has been reached, and a leftover would then strike in the
        // setup of the next row.
        DosClearFaults();
    }
}

TEST(Reader, FailedFirstOpenEndsTheProgram) {
    for (const OpenFailure& c : OpenFailures()) {
        StartViewer();
        if (c.file != "-") PutFile("t.txt", c.file);
        HeadlessType(c.typed);
        c.arm();
        if (c.error) EscAtNextWaits();
        EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned) << c.what;
        // No other window is left to return to, so the failure requests the exit. This includes
        // the escaped prompt, which shows no error.
        EXPECT_TRUE(ExitRequested) << c.what;
        EXPECT_EQ(OpenFileCount, 0) << c.what;
        DosClearFaults();
    }
}

TEST(Reader, ReadErrorKeepsNoPartOfTheBlockThatFailed) {
    StartViewer();
    PutFile("t.txt", Lines100(200));
    DosFailNext(DosCall::Read, 3, DosReadFault);
    EscAtNextWaits();
    // Called directly and not through OpenFileCommand, which would close the window on failure and
    // take the lines to be examined with it.
    HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
    EXPECT_TRUE(CommandFailed);
    // Two blocks of 4096 bytes: 80 whole lines; the 81st was carried and is dropped.
    std::vector<std::string> lines = TextLines(CurrentWindow);
    // Two blocks are 8192 bytes and 80 lines take 8160, so 32 bytes of the next line were in hand
    // when the third read failed. The count is the 80 whole lines and the final empty one.
    EXPECT_EQ(lines.size(), 81u);
    EXPECT_EQ(lines[79], Rep(100, 'a'));
    EXPECT_EQ(lines.back(), "");
}

// Line memory runs out mid-file: what was read stays, the window counts as
// opened, and the raised reserve leaves room for the work after reading.
TEST(Reader, OutOfLineMemoryKeepsTheLinesRead) {
    ViewerOptions o;
    o.Machine.HeapBytes = 256u << 10;
    StartViewer(o);
    std::string bytes;
    // The number makes each line unique, so a lost, repeated or misplaced line shows. The file has
    // 228890 bytes, less than the heap of 262144, and it is the record kept for each line that
    // makes it too large.
    for (int i = 0; i < 20000; i++) bytes += "line " + std::to_string(i) + "\r\n";
    PutFile("t.txt", bytes);
    HeadlessType("T.TXT\r");
    EscAtNextWaits();
    EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_EQ(MessageLine(), ErrorLine(35));
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    // Running out of memory shows its message but is not a failed command: the window stays and
    // counts, unlike after a read error.
    EXPECT_FALSE(CommandFailed);
    EXPECT_FALSE(ExitRequested);
    EXPECT_EQ(OpenFileCount, 1);
    std::vector<std::string> lines = TextLines(CurrentWindow);
    // The exact count depends on the size of the line records, so only a range is required: a good
    // part was read, but not all.
    ASSERT_GT(lines.size(), 100u);
    ASSERT_LT(lines.size(), 20000u);
    // The last entry is the empty line of the original text and has no number, so the loop stops
    // before it.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        ASSERT_EQ(lines[i], "line " + std::to_string(i)) << "line " << i + 1;
    EXPECT_EQ(lines.back(), "");
    // Asks for 1000 bytes on top of the normal reserve of 4000. That works only if the reader
    // stopped at its own higher reserve and did not fill the heap down to 4000.
    EXPECT_TRUE(HeapRoom(1000, 4000)) << "the reader ate into the room kept for later work";
    EXPECT_EQ(HeapReserve, 4000);
    EXPECT_FALSE(ExactLineSize);
}

TEST(Reader, SplitAtTheCursorFailingClosesTheFile) {
    ViewerOptions o;
    o.Machine.HeapBytes = 1u << 20;
    StartViewer(o);
    PutFile("t.txt", "abc\r\n");
    // Leave less than the reading reserve free, but more than the normal one.
    HeapMeasurements m = HeapRoomMeasure();
    uint32_t fill = (m.HeapEnd - m.HeapPtr) - 6000;
    fill &= ~7u;
    ASSERT_NE(LedgerAlloc(fill), 0u);
    ASSERT_TRUE(HeapRoom(100, 4000));
    EscAtNextWaits();
    HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
    EXPECT_EQ(MessageLine(), ErrorLine(35));
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(TextLines(CurrentWindow), std::vector<std::string>{""});
    EXPECT_EQ(HeapReserve, 4000);
    EXPECT_EQ(DosOpenHandles(), 0);
}

TEST(Reader, AbortKeyStopsTheReadingPartWay) {
    StartViewer();
    PutFile("t.txt", Lines100(2000));
    // Set by hand because the reading is called directly; the tests that go through a command do
    // not need it.
    AbortEnabled = true;
    HeadlessTypeAfterPolls(10, Ctrl('U'));
    EscAtNextWaits();
    EXPECT_EQ(HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); }), HeadlessEnd::Returned);
    EXPECT_EQ(MessageLine(), ErrorLine(37));
    EXPECT_TRUE(CommandAborted);
    size_t n = TextLines(CurrentWindow).size();
    // More than 100 lines show that the reading had begun, fewer than 2000 that the key cut it
    // short. The lines read so far stay in the text.
    EXPECT_GT(n, 100u);
    EXPECT_LT(n, 2000u);
    EXPECT_EQ(HeapReserve, 4000);
    EXPECT_FALSE(ExactLineSize);
}

// ---- sharing ---------------------------------------------------------------------

TEST(Reader, NameAlreadyShownSharesTheTextWithoutReading) {
    StartViewer();
    PutFile("a.txt", Lines100(30, 'q'));
    HeadlessType("A.TXT\r");
    HeadlessRun([] { OpenFileCommand(); });
    WindowPtr first = CurrentWindow;
    first->TopLine = LineAt(first, 5);
    first->CurLine = LineAt(first, 7);
    first->CursorRow = 3;
    first->LeftCol = 4;
    DosFailNext(DosCall::Read, 1, DosReadFault);  // reading the file again would fail
    HeadlessType("a.txt\r");
    EXPECT_EQ(HeadlessRun([] { OpenFileCommand(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_FALSE(CommandFailed);
    WindowPtr second = CurrentWindow;
    // Stops the test if no new window came, since the comparisons below would then set the window
    // against itself.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->TextId, first->TextId);
    EXPECT_EQ(FileNameOf(second), "D:\\A.TXT");
    EXPECT_EQ(second->TopLine, LineAt(first, 5));
    EXPECT_EQ(second->CurLine, LineAt(first, 5));
    EXPECT_EQ(second->CursorRow, 1);
    EXPECT_EQ(second->CursorCol, 1);
    EXPECT_EQ(second->LeftCol, 4);
    EXPECT_EQ(OpenFileCount, 2);
}

}  // namespace
