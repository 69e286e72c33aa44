// Reading while the user reads: a long file's first stretch is read by the open
// command and the rest by the main loop between keys. Commands act on what is
// read; those that need more wait for it and land where the whole read would;
// the abort key keeps what was read; a pipe shows what came while it stalls.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "files_fixture.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/heap.h"
#include "platform/standard_input.h"

namespace {

constexpr int Lines = 200000;  // about 2.6 MB: more than the open command reads itself

std::string Numbered(int n) {
    char b[24];
    std::snprintf(b, sizeof b, "line %06d", n);
    return b;
}

std::string LongFile() {
    std::string s;
    for (int i = 1; i <= Lines; i++) s += Numbered(i) + "\r\n";
    return s;
}

void Feed(const std::string& keys) {
    HeadlessType(keys);
    HeadlessRun([] {
        while (PollKeyboard()) HandleKey();
    });
}

// Standard input, p, opened with what it has sent so far: the main loop reads on.
void OpenPipe(Pipe& p, const std::string& sent) {
    p.Write(sent);
    ReadInBackground = true;
    bool opened = false;
    HeadlessRun([&] { opened = OpenStandardInput(); });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ReadingOn());
}

// The viewer started afresh with LONG.TXT open, read as the program reads it.
void OpenLong(bool background) {
    StartViewer();
    PutFile("long.txt", LongFile());
    ReadInBackground = background;
    HeadlessRun([] { OpenFile(Str<64>("D:\\LONG.TXT")); });
    if (!CommandFailed) OpenFileCount++;
}

struct Outcome {
    std::vector<std::string> Text;
    std::string Line;  // the cursor's line
    int32_t LineNo;
    uint32_t HeapPtr;
};

// The keys typed at once after the open, then the main loop until it waits.
Outcome After(bool background, const std::string& keys) {
    OpenLong(background);
    EscAtNextWaits();
    RunKeys(keys);
    return {TextLines(CurrentWindow), LineText(CurrentWindow->CurLine), CurrentWindow->LineNo,
            HeapRoomMeasure().HeapPtr};
}

using BackgroundRead = FilesTest;

TEST_F(BackgroundRead, FirstScreenComesBeforeTheRestAndAMotionActsAtOnce) {
    OpenLong(true);
    ASSERT_TRUE(ReadingOn());
    const TextRec* t = TextOf(CurrentWindow);
    EXPECT_LT(t->LineCount, Lines / 2);
    EXPECT_EQ(LineText(FirstLineOf(CurrentWindow)), Numbered(1));
    HeadlessRun([] { IdleWork(); });  // one pass: the screen, then a slice
    EXPECT_TRUE(ReadingOn());
    EXPECT_EQ(ScreenRow(3).substr(0, 11), Numbered(1));
    EXPECT_EQ(MessageLine().substr(0, 8), " Reading");
    Feed(Keys::Down + Keys::Down);
    EXPECT_TRUE(ReadingOn());
    EXPECT_EQ(LineText(CurrentWindow->CurLine), Numbered(3));
    SettleScreen();  // the main loop reads on to the end, the cursor staying
    EXPECT_FALSE(ReadingOn());
    EXPECT_EQ(TextOf(CurrentWindow)->LineCount, Lines + 1);
    EXPECT_EQ(LineText(CurrentWindow->CurLine), Numbered(3));
    EXPECT_EQ(CurrentWindow->LineNo, 3);
}

// The open command reads a large file only until a screen of the largest
// size is in (a megabyte would cost the first screen a millisecond); a file of
// under a megabyte it reads whole, as described.
TEST_F(BackgroundRead, OpenReadsAScreenfulOfALargeFileAndASmallerFileWhole) {
    OpenLong(true);
    ASSERT_TRUE(ReadingOn());
    EXPECT_GT(TextOf(CurrentWindow)->LineCount, 2 * 256);
    EXPECT_LT(TextOf(CurrentWindow)->LineCount, 1000);

    constexpr int SmallLines = 80000;  // 13 bytes a line: 1040000 bytes
    StartViewer();
    PutFile("small.txt", LongFile().substr(0, size_t(SmallLines) * 13));
    ReadInBackground = true;
    HeadlessRun([] { OpenFile(Str<64>("D:\\SMALL.TXT")); });
    EXPECT_FALSE(ReadingOn());
    EXPECT_EQ(TextOf(CurrentWindow)->LineCount, SmallLines + 1);
}

// What needs more of the text waits for it: the results are those of the
// read done whole, the memory taken included.
TEST_F(BackgroundRead, CommandsThatNeedMoreLandWhereTheWholeReadWould) {
    const std::string cases[] = {
        Ctrl('Q') + "C",                                        // the text's end
        Keys::CtrlPgDn,                                         // the same, on its other key
        Ctrl('J') + "L150000\r",                                // a line far past the first stretch
        Keys::Down + Ctrl('Q') + "Fline 1999\r\r" + Ctrl('L'),  // find, then find next
    };
    for (const std::string& keys : cases) {
        SCOPED_TRACE(keys);
        Outcome whole = After(false, keys);
        Outcome meanwhile = After(true, keys);
        EXPECT_FALSE(ReadingOn());
        EXPECT_EQ(meanwhile.Line, whole.Line);
        EXPECT_EQ(meanwhile.LineNo, whole.LineNo);
        EXPECT_EQ(meanwhile.Text, whole.Text);
        EXPECT_EQ(meanwhile.HeapPtr, whole.HeapPtr);
    }
}

TEST_F(BackgroundRead, AbortKeyStopsTheReadKeepingWhatWasRead) {
    OpenLong(true);
    ASSERT_TRUE(ReadingOn());
    Feed(Keys::Down);
    EscAtNextWaits();
    Feed(Ctrl('U'));
    EXPECT_FALSE(ReadingOn());
    std::vector<std::string> lines = TextLines(CurrentWindow);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_LT(lines.size(), size_t(Lines));
    for (size_t i = 0; i + 1 < lines.size(); i++) ASSERT_EQ(lines[i], Numbered(int(i) + 1));
    EXPECT_EQ(TextOf(CurrentWindow)->LineCount, int32_t(lines.size()));
    EXPECT_EQ(LineText(CurrentWindow->CurLine), Numbered(2));  // the cursor stayed
    EXPECT_EQ(HeapReserve, 4000);
    EXPECT_FALSE(CommandAborted);
    EXPECT_FALSE(CommandFailed);
    // The text is whole: its end is reached as on any text.
    RunKeys(Ctrl('Q') + "C");
    EXPECT_EQ(CurrentWindow->LineNo, int32_t(lines.size()));
}

TEST_F(BackgroundRead, APipeThatStallsShowsWhatCame) {
    Pipe p;
    ASSERT_NO_FATAL_FAILURE(OpenPipe(p, "first\nsecond\npart"));
    SettleScreen();
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"first", "second", ""}));
    EXPECT_EQ(ScreenRow(4).substr(0, 6), "second");
    EXPECT_TRUE(ReadingWaitsForInput());
    // A motion while the pipe is quiet.
    Feed(Keys::Down);
    EXPECT_EQ(LineText(CurrentWindow->CurLine), "second");
    p.Write("ed\nthird\n");
    SettleScreen();
    EXPECT_EQ(TextLines(CurrentWindow),
              (std::vector<std::string>{"first", "second", "parted", "third", ""}));
    p.CloseWriter();
    SettleScreen();
    EXPECT_FALSE(ReadingOn());
    EXPECT_EQ(TextLines(CurrentWindow),
              (std::vector<std::string>{"first", "second", "parted", "third", ""}));
    EXPECT_TRUE(CurrentWindow->UnixText);
    EXPECT_EQ(LineText(CurrentWindow->CurLine), "second");
}

// The end of a text read whole is known when the read ends: going there needs
// no walk over the text, and shows what a walk from the first line gives.
TEST_F(BackgroundRead, TheEndOfATextReadIsKnownAsAWalkWouldCountIt) {
    const std::string longLine(5000, 'w');
    struct Case {
        const char* what;
        std::string bytes;
        const char* lineEnd;  // of the lines put before it to make it long
    };
    const Case cases[] = {
        {"DOS, trailing blanks and blank lines", "a  \r\n  b \r\n   \r\n\r\nend\r\n", "\r\n"},
        {"DOS, no final line end", "one\r\ntwo", "\r\n"},
        {"DOS, ^Z ends it", "x\r\ny\x1azzz\r\n", "\r\n"},
        {"DOS, a lone LF inside a line", "a\r\nb\nc\r\n", "\r\n"},
        {"DOS, a first line longer than a block", longLine + "\r\nnext\r\n", "\r\n"},
        {"Unix, trailing blanks", "a  \n  b \t \n   \nend\n", "\n"},
        {"Unix, no final line end after a long line", "one\n" + longLine, "\n"},
        {"Unix, a first line longer than a block", longLine + "\nnext\n", "\n"},
    };
    for (const Case& c : cases) {
        for (bool background : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (background ? ", read on in the main loop" : ""));
            std::string bytes = c.bytes;
            if (background) {
                std::string before;
                for (int i = 1; i <= 100000; i++) before += Numbered(i) + c.lineEnd;
                bytes = before + bytes;
            }
            StartViewer();
            PutFile("end.txt", bytes);
            ReadInBackground = background;
            HeadlessRun([] { OpenFile(Str<64>("D:\\END.TXT")); });
            SettleScreen();
            ASSERT_FALSE(ReadingOn());
            WindowPtr w = CurrentWindow;
            EXPECT_EQ(w->KnownLine, TextOf(w)->LastLine);
            RunKeys(Ctrl('Q') + "C");
            const int32_t line = w->LineNo;
            const int64_t byte = w->BytePos;
            w->KnownLine = LinePtr();
            w->LineNo = 0;
            w->BytePos = 0;
            RunKeys("");
            EXPECT_EQ(w->LineNo, line);
            EXPECT_EQ(w->BytePos, byte);
        }
    }
}

// A pipe that pauses before its first line end (make that prints nothing for a
// while, a line still being written): the open leaves the wait to the main
// loop, keys act meanwhile, and the lines show as they come.
TEST_F(BackgroundRead, APipeThatPausesBeforeItsFirstLineEndLetsKeysAct) {
    for (const std::string& first : {std::string(), std::string("par")}) {
        SCOPED_TRACE(first);
        StartViewer();
        Pipe p;
        ASSERT_NO_FATAL_FAILURE(OpenPipe(p, first));
        SettleScreen();
        EXPECT_TRUE(ReadingWaitsForInput());
        EXPECT_EQ(MessageLine().substr(0, 8), " Reading");
        Feed(Ctrl('K') + "1");  // a marker on the empty text's line, while nothing came
        p.Write("t one\nline two\n");
        SettleScreen();
        // The marker's digit shows over the line's first column.
        EXPECT_EQ(ScreenRow(3).substr(0, first.size() + 5), "1" + (first + "t one").substr(1));
        EXPECT_EQ(ScreenRow(4).substr(0, 8), "line two");
        Feed(Keys::Down);
        EXPECT_EQ(LineText(CurrentWindow->CurLine), "line two");
        p.CloseWriter();
        SettleScreen();
        EXPECT_FALSE(ReadingOn());
        EXPECT_EQ(TextLines(CurrentWindow),
                  (std::vector<std::string>{first + "t one", "line two", ""}));
        EXPECT_EQ(LineText(CurrentWindow->CurLine), "line two");
        EXPECT_EQ(LineText(Markers[1].Line), first + "t one");
        EXPECT_EQ(CurrentWindow->LineNo, 2);
    }
}

// ^Q C on a pipe waits for it to close.
TEST_F(BackgroundRead, TextEndOnAPipeWaitsForItsEnd) {
    Pipe p;
    ASSERT_NO_FATAL_FAILURE(OpenPipe(p, "a\nb\n"));
    // The pipe sends the rest and closes while the command waits.
    std::string rest;
    for (int i = 0; i < 50; i++) rest += "x\n";
    p.Write(rest + "last\n");
    p.CloseWriter();
    RunKeys(Ctrl('Q') + "C");
    EXPECT_FALSE(ReadingOn());
    EXPECT_EQ(CurrentWindow->LineNo, 54);
}

}  // namespace
