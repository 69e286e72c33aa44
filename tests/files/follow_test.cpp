// Following the end of a text: ^Q T keeps the window at the end while the file
// grows or the pipe sends more; a shrunk file is read again, a replaced one is
// followed under its name; a key ends it. The lines that come are those a
// fresh read of the file would give, and the loop sleeps between its looks.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "files_fixture.h"
#include "input/input.h"
#include "install/commands.h"
#include "main/main.h"
#include "platform/dos_watch.h"
#include "platform/standard_input.h"

namespace {

void Append(const std::string& leaf, const std::string& bytes) {
    std::ofstream(HostPath(leaf), std::ios::binary | std::ios::app) << bytes;
}

void Open(const std::string& leaf) {
    RunKeys(Ctrl('O') + Ctrl('A') + leaf + "\r");
    ASSERT_EQ(OpenFileCount, 1);
}

// The lines of w's text, pieces that go on joined to the line they go on.
std::vector<std::string> Lines(WindowPtr w) {
    std::vector<std::string> v;
    bool goesOn = false;
    for (LinePtr l = FirstLineOf(w); l; l = NextOf(l)) {
        if (goesOn)
            v.back() += LineText(l);
        else
            v.push_back(LineText(l));
        goesOn = Continues(l);
    }
    return v;
}

// The lines a viewer started afresh reads from a file holding bytes.
std::vector<std::string> FreshRead(const std::string& bytes) {
    StartViewer();
    PutFile("fresh.txt", bytes);
    Open("fresh.txt");
    return Lines(CurrentWindow);
}

// The window at the last line of its text, as ^Q C leaves it.
void ExpectAtEnd() {
    const TextRec* t = TextOf(CurrentWindow);
    EXPECT_EQ(CurrentWindow->CurLine, t->LastLine);
    EXPECT_EQ(CurrentWindow->LineNo, t->LineCount);
}

// One sleep of the main loop and what follows it.
void OneLook() {
    RunKeys("");
}

using Follow = FilesTest;

TEST_F(Follow, AGrowingFileGivesTheLinesAFreshReadWould) {
    struct Case {
        const char* Name;
        std::string Before, Added;
    };
    std::string big;  // read on by the main loop while the window follows
    for (int i = 1; i <= 150000; i++) big += "line " + std::to_string(i) + "\r\n";
    const Case cases[] = {
        {"DOS", "a\r\nb\r\n", "c\r\nd\r\n"},
        {"DOS, a line unfinished", "a\r\nb", "c\r\nd"},
        {"DOS, a line end split", "a\r\nb", "\r\nd\r\n"},
        {"Unix, a line unfinished", "a\nb", "c\nd\n"},
        {"empty, then Unix", "", "x\ny\n"},
        {"read in the background", big, "last\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> whole = FreshRead(c.Before + c.Added);
        StartViewer();
        PutFile("log.txt", c.Before);
        ReadInBackground = true;
        Open("log.txt");
        RunKeys(Ctrl('Q') + "t");
        ASSERT_TRUE(Following());
        OneLook();  // a read still going on ends, the window at its end
        EXPECT_EQ(MessageLine(), std::string(MessageText(MsgFollowing).View()).substr(0, 46));
        ExpectAtEnd();
        Append("log.txt", c.Added);
        OneLook();
        EXPECT_TRUE(Following());
        EXPECT_EQ(Lines(CurrentWindow), whole);
        EXPECT_EQ(TextOf(CurrentWindow)->LineCount, int32_t(whole.size()));
        ExpectAtEnd();
        EXPECT_EQ(ScreenRow(25).substr(0, 4).find_first_not_of(' '), std::string::npos)
            << "the last line, empty, is on the window's last row";
        StopFollowing();
    }
}

TEST_F(Follow, IsAnAdditionTheShippedTableLeavesFree) {
    KeySeq[1] = 0x11;
    KeySeq[2] = 0x14;
    uint8_t code = 0;
    EXPECT_EQ(MatchKeySequence(2, &code), KeyMatch::Complete);
    EXPECT_EQ(code, CmdFollow);
    EXPECT_EQ(KeysForCommand(CmdFollow).Len, 0) << "no entry of the table binds it";
}

// The next key ends following; it acts as usual, the abort key only ends it.
TEST_F(Follow, TheNextKeyEndsIt) {
    PutFile("log.txt", "1\r\n2\r\n3\r\n");
    Open("log.txt");
    RunKeys(Ctrl('Q') + "t");
    ASSERT_TRUE(Following());
    RunKeys(Keys::Up);
    EXPECT_FALSE(Following());
    EXPECT_EQ(CurrentWindow->LineNo, 3);
    EXPECT_EQ(MessageLine(), "");
    RunKeys(Ctrl('Q') + "t" + Ctrl('U'));
    EXPECT_FALSE(Following());
    EXPECT_EQ(CurrentWindow->LineNo, 4);
    EXPECT_FALSE(DosWatchOn());
    Append("log.txt", "4\r\n");
    OneLook();
    EXPECT_EQ(TextOf(CurrentWindow)->LineCount, 4) << "no longer followed";
}

// A rotated log: what the old file still got is shown, then the new file
// under the name from its start; a truncated file is read again from its
// start. Both say so, and the lines already shown stay.
TEST_F(Follow, ARotatedOrTruncatedFileIsReadFromItsStart) {
    PutFile("log.txt", "old 1\r\nold 2\r\n");
    Open("log.txt");
    RunKeys(Ctrl('Q') + "t");
    std::filesystem::rename(HostPath("log.txt"), HostPath("log.1"));
    Append("log.1", "old 3\r\n");
    PutFile("log.txt", "new 1\r\n");
    OneLook();
    OneLook();
    EXPECT_EQ(TextLines(CurrentWindow),
              (std::vector<std::string>{"old 1", "old 2", "old 3", "new 1", ""}));
    EXPECT_EQ(MessageLine(), std::string(MessageText(MsgFollowReplaced).View()).substr(0, 74));
    ExpectAtEnd();
    Append("log.1", "lost\r\n");  // the old file is no longer followed
    Append("log.txt", "new 2\r\n");
    OneLook();
    EXPECT_EQ(TextLines(CurrentWindow).size(), 6u);
    EXPECT_EQ(LineText(PrevOf(CurrentWindow->CurLine)), "new 2");
    EXPECT_EQ(MessageLine(), std::string(MessageText(MsgFollowReplaced).View()).substr(0, 74))
        << "the notice stays until a key";
    PutFile("log.txt", "short\r\n");  // truncated in place
    OneLook();
    EXPECT_EQ(LineText(PrevOf(CurrentWindow->CurLine)), "short");
    EXPECT_EQ(TextLines(CurrentWindow).size(), 7u);
    EXPECT_EQ(MessageLine(), std::string(MessageText(MsgFollowShrank).View()).substr(0, 69));
    EXPECT_TRUE(Following());
}

// A file truncated and written again between two looks, as long as before
// or longer, is no growth: it is read again from its start, and says so.
TEST_F(Follow, AFileWrittenAnewInPlaceIsReadFromItsStart) {
    PutFile("log.txt", "one\r\ntwo\r\n");
    Open("log.txt");
    RunKeys(Ctrl('Q') + "t");
    PutFile("log.txt", "ONE AGAIN\r\nTWO\r\nTHREE\r\n");
    OneLook();
    EXPECT_EQ(TextLines(CurrentWindow),
              (std::vector<std::string>{"one", "two", "ONE AGAIN", "TWO", "THREE", ""}));
    EXPECT_EQ(MessageLine(), std::string(MessageText(MsgFollowRewritten).View()).substr(0, 79));
    ExpectAtEnd();
    Append("log.txt", "FOUR\r\n");  // growth again
    OneLook();
    EXPECT_EQ(TextLines(CurrentWindow).size(), 7u);
    EXPECT_EQ(LineText(PrevOf(CurrentWindow->CurLine)), "FOUR");
    EXPECT_TRUE(Following());
}

TEST_F(Follow, APipeIsFollowedAsItSends) {
    Pipe p;
    p.Write("first\n");
    ReadInBackground = true;
    HeadlessRun([] { OpenStandardInput(); });
    ASSERT_TRUE(ReadingOn());
    RunKeys(Ctrl('Q') + "t");
    ASSERT_TRUE(Following());
    std::string more;
    for (int i = 1; i <= 60; i++) more += "more " + std::to_string(i) + "\n";
    p.Write(more);
    OneLook();
    EXPECT_TRUE(Following());
    ExpectAtEnd();
    EXPECT_EQ(CurrentWindow->LineNo, 62);
    EXPECT_EQ(ScreenRow(24).substr(0, 7), "more 60") << HeadlessScreenDump();
    EXPECT_FALSE(DosWatchOn()) << "standard input has no name to follow";
    close(p.Fd[1]);
    p.Fd[1] = -1;
    OneLook();
    EXPECT_FALSE(ReadingOn());
    EXPECT_TRUE(Following());
    ExpectAtEnd();
}

// A quiet file costs one look for each sleep of the loop, and the loop
// sleeps: it never spins while it follows.
TEST_F(Follow, AQuietFileIsLookedAtOnlyBetweenSleeps) {
    PutFile("log.txt", "a\r\n");
    Open("log.txt");
    RunKeys(Ctrl('Q') + "t");
    OneLook();
    uint64_t looks = DosWatchLooks(), sleeps = HeadlessIdleCalls();
    for (int i = 0; i < 20; i++) OneLook();
    EXPECT_EQ(HeadlessIdleCalls() - sleeps, 20u);
    EXPECT_EQ(DosWatchLooks() - looks, 20u);
    EXPECT_TRUE(Following());
}

}  // namespace
