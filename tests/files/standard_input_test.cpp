// Standard input as the first file: read through its reserved name, with the
// line-end detection, the abort key during a slow pipe, writing it under a
// name, and the name that no host file and no typed name can reach.
#include "platform/standard_input.h"

#include <fcntl.h>
#include <unistd.h>

#include "files_fixture.h"
#include "input/input.h"
#include "main/main.h"

namespace {

using StandardInput = FilesTest;

TEST_F(StandardInput, PipeIsReadAsTheFirstFileWithItsLineEnds) {
    struct {
        std::string bytes;
        std::vector<std::string> lines;
        bool unixText;
    } cases[] = {
        {"one\ntwo\n", {"one", "two", ""}, true},
        {"dos\r\ntext\r\n\x1a", {"dos", "text", ""}, false},
        {"", {"", ""}, false},
    };
    for (const auto& c : cases) {
        StartViewer();
        Pipe p;
        p.Write(c.bytes);
        p.CloseWriter();
        bool opened = false;
        EXPECT_EQ(HeadlessRun([&] { opened = OpenStandardInput(); }), HeadlessEnd::Returned)
            << HeadlessScreenDump();
        EXPECT_TRUE(opened) << c.bytes;
        EXPECT_EQ(TextLines(CurrentWindow), c.lines) << c.bytes;
        EXPECT_EQ(CurrentWindow->UnixText, c.unixText) << c.bytes;
        EXPECT_EQ(FileNameOf(CurrentWindow), "standard input");
        EXPECT_EQ(OpenFileCount, 1);
        EXPECT_EQ(DosOpenHandles(), 0);
    }
}

// The writer goes on without ending; the abort key stops the wait and keeps
// every byte read, the unfinished last line included (here it lies where the
// reader carries a line over into the next block).
TEST_F(StandardInput, AbortKeyStopsASlowPipeKeepingWhatWasRead) {
    Pipe p;
    std::string lines;
    for (int i = 0; i < 31; i++) lines += std::string(100, 'a') + "\n";
    p.Write("one\ntwo\n" + lines + "part");
    HeadlessTypeAfterPolls(3, Ctrl('U'));
    EscAtNextWaits();
    bool opened = false;
    EXPECT_EQ(HeadlessRun([&] { opened = OpenStandardInput(); }), HeadlessEnd::Returned)
        << HeadlessScreenDump();
    EXPECT_TRUE(opened);
    std::vector<std::string> want = {"one", "two"};
    want.insert(want.end(), 31, std::string(100, 'a'));
    want.insert(want.end(), {"part", ""});
    EXPECT_EQ(TextLines(CurrentWindow), want);
    EXPECT_TRUE(CurrentWindow->UnixText);
    EXPECT_FALSE(CommandAborted);
    EXPECT_EQ(HeapReserve, 4000);
}

// ^K N writes the text read from standard input like any other text.
TEST_F(StandardInput, TextIsWrittenUnderANameWithItsLineEnds) {
    Pipe p;
    p.Write("alpha\nbeta\n");
    p.CloseWriter();
    HeadlessRun([] { OpenStandardInput(); });
    HeadlessType(Ctrl('K') + "nout.txt\r");
    RunKeys("");
    EXPECT_EQ(GetFile("out.txt"), "alpha\nbeta\n");
    EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\OUT.TXT");
}

// The reserved name opens standard input only while it is served, only for
// reading, and is never created, deleted or renamed; a typed name never
// reaches it.
TEST_F(StandardInput, ReservedNameNeverReachesAHostFile) {
    uint16_t h = 0;
    EXPECT_EQ(DosOpen(StandardInputName, DosReadOnly, &h), DosFileNotFound);
    EXPECT_EQ(DosCreate(StandardInputName, &h), DosAccessDenied);
    Pipe p;
    EXPECT_EQ(DosOpen(StandardInputName, DosReadWrite, &h), DosAccessDenied);
    EXPECT_EQ(DosDelete(StandardInputName), DosAccessDenied);
    PutFile("a.txt", "x");
    EXPECT_EQ(DosRename("D:\\A.TXT", StandardInputName), DosAccessDenied);
    EXPECT_EQ(StartDirEntries(), std::vector<std::string>{"a.txt"});

    PutFile("standard", "host file\r\n");
    HeadlessType("standard input\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_NE(FileNameOf(CurrentWindow), "standard input");
    EXPECT_EQ(DosOpenHandles(), 0);
}

// PelixMain reads standard input into the first window and opens the files
// named in the windows below it.
TEST(StandardInputStart, FilesNamedFollowStandardInput) {
    std::string dir = FreshDir();
    HeadlessOptions m;
    m.StartDir = dir;
    HeadlessReset(m);
    std::string arg = dir + "/b.txt";
    std::ofstream(arg, std::ios::binary) << "bee\r\n";
    const char* argv[] = {arg.c_str()};
    RuntimeSetParams(1, argv);
    Pipe p;
    p.Write("from the pipe\n");
    p.CloseWriter();
    EXPECT_EQ(HeadlessRun([] { PelixMain(); }), HeadlessEnd::Blocked) << HeadlessScreenDump();
    ASSERT_EQ(OpenFileCount, 2);
    EXPECT_EQ(FileNameOf(FirstWindow), "standard input");
    EXPECT_EQ(TextLines(FirstWindow), (std::vector<std::string>{"from the pipe", ""}));
    EXPECT_EQ(FileNameOf(FirstWindow->Next), "D:\\B.TXT");
    EXPECT_EQ(TextLines(FirstWindow->Next), (std::vector<std::string>{"bee", ""}));
    EXPECT_EQ(DosOpenHandles(), 0);
}

}  // namespace
