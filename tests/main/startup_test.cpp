// Start-up, the command line turned into keys, and the program's ends.
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "main/main.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "search/search.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// Copies the waiting typeahead without consuming it: the index runs from tail to head and is
// masked to the ring's 256 slots on each use, so a stretch that wraps from slot 255 to slot 0 is
// read in order. Equal tail and head give an empty string.
std::string RingText() {
    std::string s;
    for (uint16_t i = TypeaheadTail; (i & 0xFF) != TypeaheadHead; i++)
        s += char(Typeahead[i & 0xFF]);
    return s;
}

ViewerOptions WithoutWindow() {
    ViewerOptions o;
    o.FirstWindow = false;
    return o;
}

ViewerOptions OnMachine(const HeadlessOptions& machine) {
    ViewerOptions o;
    o.Machine = machine;
    return o;
}

// The limit of 100 ends the walk if the free list is ever linked into a circle, so a damaged list
// gives a wrong count instead of a hanging test.
int FreeWindowCount() {
    int n = 0;
    for (WindowPtr w = FreeWindows; w && n < 100; w = w->Next) n++;
    return n;
}

TEST(StartUp, GivesTheSharedStateItsStartValues) {
    ViewerOptions o;
    o.Args = {"a.txt", "b.txt"};
    o.FirstWindow = false;
    // Dirty the state first, as an earlier run in this process may have left it.
    StartViewer(o);
    // The values set from here on differ from the start values checked below, so a variable that
    // start-up forgets to set shows up as a failure.
    RedrawPending = CursorPending = InterruptOK = false;
    PendingScroll = 3;
    CommandAborted = CommandFailed = ExitRequested = AbortReporting = AbortEnabled = true;
    QueuedKeys = 9;
    LastOpenName.Set("X");
    MsgCol = 40;
    BlockHidden = false;
    MarkersHidden = true;
    LastSearchKind = 0;
    HeapReserve = 5998;
    OpenFileCount = 4;
    PromptInsert = false;
    ExactLineSize = true;
    SearchString.Set("old");
    // Typed keys wait in the headless keyboard at first; the poll is there to bring them into the
    // typeahead ring, so that the second start has something to empty.
    HeadlessType("zz");
    PollKeyboard();

    StartViewer(o);
    EXPECT_TRUE(RedrawPending && CursorPending && InterruptOK);
    EXPECT_EQ(PendingScroll, 0);
    EXPECT_FALSE(CommandAborted || CommandFailed || ExitRequested);
    EXPECT_FALSE(AbortReporting || AbortEnabled);
    EXPECT_EQ(QueuedKeys, 0);
    EXPECT_TRUE(LastOpenName.Empty() && LastBlockName.Empty());
    EXPECT_EQ(MsgCol, 1);
    EXPECT_TRUE(BlockHidden);
    EXPECT_FALSE(MarkersHidden);
    EXPECT_EQ(LastSearchKind, 3);
    EXPECT_EQ(HeapReserve, 4000);
    EXPECT_EQ(OpenFileCount, 0);
    EXPECT_TRUE(PromptInsert);
    EXPECT_FALSE(ExactLineSize);
    EXPECT_TRUE(SearchString.Empty());
    EXPECT_TRUE(TypeaheadEmpty());
    // No first window was asked for, so all seven records are still on the free list; creating one
    // leaves six.
    EXPECT_EQ(FreeWindowCount(), 7);
    EXPECT_FALSE(BlockBegin.Line || BlockEnd.Line);
    for (const TextPos& m : Markers) EXPECT_FALSE(m.Line);
    // The parameters are only counted at this point. QueueCommandLine uses them up and sets the
    // count to 0.
    EXPECT_EQ(ArgCount, 2);
    EXPECT_EQ(AbortKey, 0x15);
    EXPECT_EQ(KeySeqLen, 0);
    EXPECT_EQ(VideoSegment, 0xB800);
}

TEST(StartUp, SevenWindowRecordsAreDistinctHeapRecords) {
    StartViewer(WithoutWindow());
    std::vector<uint32_t> seen;
    for (WindowPtr w = FreeWindows; w; w = w->Next) {
        for (uint32_t s : seen) ASSERT_NE(s, w.Off);
        // The whole record, not just its start, must lie below the top of the heap.
        ASSERT_GE(HeapRoomMeasure().HeapPtr, w.Off + sizeof(WindowRec));
        seen.push_back(w.Off);
    }
    EXPECT_EQ(seen.size(), 7u);
}

uint8_t ChainRan;
void EarlierExitProcedure() {
    ChainRan++;
}

// Start-up from a machine whose DOS had Ctrl-Break checking in the state given,
// with an exit procedure already on the chain; body ends the program.
HeadlessEnd RunFromBreakState(uint8_t state, const std::function<void()>& body,
                              HeadlessOptions machine = HeadlessOptions()) {
    // The order matters: the reset comes first, then the break state and the earlier exit
    // procedure, and StartUp last, because it has to find both in place to save the state and keep
    // the chain.
    ResetMachine(OnMachine(machine));
    DosSetBreakState(state);
    ChainRan = 0;
    ExitProc = EarlierExitProcedure;
    return HeadlessRun([&] {
        StartUp();
        body();
    });
}

TEST(StartUp, CtrlBreakStateIsRestoredAtEveryEnd) {
    struct Case {
        const char* how;
        std::function<void()> end;
        int code;
    };
    const Case cases[] = {
        {"Halt(0)", [] { Halt(0); }, 0},
        {"a run-time error", [] { RunError(204); }, 204},
    };
    for (uint8_t state : {uint8_t(0), uint8_t(1)}) {
        for (const Case& c : cases) {
            // 9 is neither break state, so the check for 0 below also fails if the body never ran.
            uint8_t during = 9;
            EXPECT_EQ(RunFromBreakState(state,
                                        [&] {
                                            during = DosGetBreakState();
                                            c.end();
                                        }),
                      HeadlessEnd::Halted);
            std::string label = std::string(c.how) + ", state " + std::to_string(state);
            EXPECT_EQ(during, 0) << label << ": off while the program runs";
            EXPECT_EQ(BreakStateAtStart, state) << label;
            // StartUp turned checking off, so for state 1 this holds only if the exit path put the
            // saved value back.
            EXPECT_EQ(DosGetBreakState(), state) << label;
            EXPECT_EQ(HeadlessExitCode(), c.code) << label;
            EXPECT_EQ(ChainRan, 1) << label << ": the rest of the chain ran";
        }
    }
}

TEST(StartUp, NoHeapForTheWindowRecordsIsRunTimeError203) {
    HeadlessOptions tiny;
    tiny.HeapBytes = 512;
    // The body is empty: if StartUp came back, the run would not end as Halted. The halt therefore
    // comes from start-up itself, and the break state and the exit chain must be in order even
    // then.
    EXPECT_EQ(RunFromBreakState(
                  1, [] {}, tiny),
              HeadlessEnd::Halted);
    EXPECT_EQ(HeadlessExitCode(), 203);
    EXPECT_EQ(DosGetBreakState(), 1);
    EXPECT_EQ(ChainRan, 1);
}

TEST(StartUp, ParameterCountSaturatesAtAByte) {
    ViewerOptions o;
    o.FirstWindow = false;
    for (int i = 0; i < 300; i++) o.Args.push_back("f" + std::to_string(i));
    StartViewer(o);
    // A count kept in a byte without a limit would wrap: 300 - 256 = 44.
    EXPECT_EQ(ArgCount, 255) << "300 parameters must not count as 44";
    QueueCommandLine();
    EXPECT_EQ(ArgCount, 0);
    EXPECT_EQ(RingText(), "\x0f\x01\r\x0f\x01\r\x0f\x01\r");
}

TEST(StartUp, FirstWindowCoversTheWindowArea) {
    StartViewer();
    WindowPtr w = CurrentWindow;
    ASSERT_TRUE(w);
    EXPECT_EQ(FirstWindow, w);
    // The window list is a ring, so a single window is its own neighbour in both directions.
    EXPECT_EQ(w->Next, w);
    EXPECT_EQ(w->Prev, w);
    EXPECT_EQ(w->TopRow, 2);
    EXPECT_EQ(w->BottomRow, 25);
    EXPECT_TRUE(w->FileName == "NONAME");
    EXPECT_EQ(w->CursorRow, 1);
    EXPECT_EQ(w->CursorCol, 1);
    EXPECT_EQ(PreviousPos.Line, w->TopLine);
    EXPECT_EQ(PreviousPos.Col, 1);
    // The NONAME window does not count as an open file.
    EXPECT_EQ(OpenFileCount, 0);
    EXPECT_EQ(FreeWindowCount(), 6);
}

// The keys QueueCommandLine leaves, "O" standing for the open-file keys: the
// names themselves never enter the ring.
std::string Expand(const std::string& pattern) {
    std::string s;
    // Each "O" grows to two bytes, so "O\rO\r" becomes six bytes in the ring.
    for (char c : pattern) s += c == 'O' ? std::string("\x0f\x01") : std::string(1, c);
    return s;
}

TEST(QueueCommandLine, NamesBecomeOpenFileCommands) {
    struct Case {
        std::vector<std::string> args;
        const char* queued;
    };
    // At most three names are queued. A wildcard among those first three gives the same single
    // command as no name at all, whatever its place; as the fourth name it is out of reach and
    // changes nothing.
    const Case cases[] = {
        {{}, "O\r"},
        {{"a.txt"}, "O\r"},
        {{"a.txt", "b.txt", "c.txt", "d.txt"}, "O\rO\rO\r"},
        {{"a.txt", "*.doc"}, "O\r"},
        {{"*.doc", "a.txt"}, "O\r"},
        {{"a.txt", "b?.txt", "c.txt"}, "O\r"},
        {{"a.txt", "b.txt", "c.txt", "*.doc"}, "O\rO\rO\r"},
    };
    for (const Case& c : cases) {
        ViewerOptions o;
        o.Args = c.args;
        o.QueueArgs = true;
        StartViewer(o);
        const std::string expected = Expand(c.queued);
        EXPECT_EQ(RingText(), expected) << ::testing::PrintToString(c.args);
        // The counter must match the ring byte for byte, three for each command queued here.
        EXPECT_EQ(QueuedKeys, int(expected.size())) << ::testing::PrintToString(c.args);
        EXPECT_EQ(ArgCount, 0);
    }
}

// With standard input already open in the first window, the names fill the
// two windows left of the three, and no name queues nothing at all.
TEST(QueueCommandLine, AfterStandardInputTwoNamesAtMost) {
    struct Case {
        std::vector<std::string> args;
        const char* queued;
    };
    const Case cases[] = {
        {{}, ""},
        {{"a.txt"}, "O\r"},
        {{"a.txt", "b.txt", "c.txt"}, "O\rO\r"},
        {{"a.txt", "*.doc"}, ""},
    };
    for (const Case& c : cases) {
        ViewerOptions o;
        o.Args = c.args;
        StartViewer(o);
        // Stands for the file read from standard input. It has to be set after StartViewer, which
        // puts the count back to 0, and before QueueCommandLine, which subtracts it from the
        // three.
        OpenFileCount = 1;
        QueueCommandLine();
        EXPECT_EQ(RingText(), Expand(c.queued)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(ArgCount, 0);
    }
}

TEST(QueueCommandLine, WithoutAnOpenFileBindingOnlyAnEmptyAnswerIsQueued) {
    for (bool withArgs : {false, true}) {
        ViewerOptions o;
        if (withArgs) o.Args = {"a.txt"};
        // The start is done step by step here, so that the key table can be changed between the
        // reset and StartUp.
        ResetMachine(o);
        // Rebind every entry of the open-file command to a code without a handler.
        volatile uint8_t* t = &KeyboardArea[KeyTableOffset];
        // An entry is a length byte, that many key bytes and a command byte; a length of 0 ends
        // the table. With length 2 at p = 0, the keys are at 1 and 2, the command at 3 and the
        // next entry at 4.
        for (int p = 0; p < KeyTableSpace && t[p] != 0; p += t[p] + 2)
            if (t[p + t[p] + 1] == CmdOpenFile) t[p + t[p] + 1] = 47;
        StartUp();
        CreateFirstWindow();
        QueueCommandLine();
        // A name cannot be opened without the command's keys, so nothing is queued for it, yet the
        // parameters still count as used up.
        EXPECT_EQ(RingText(), withArgs ? "" : "\r") << "with arguments: " << withArgs;
        EXPECT_EQ(ArgCount, 0);
    }
}

TEST(PelixMain, ClosingTheLastWindowEndsWithExitCodeZeroAndAClearScreen) {
    ResetMachine();
    DosSetBreakState(1);
    // The keys are typed before the run. If they did not lead to the end of the program, the run
    // would stop as Blocked, waiting for more.
    HeadlessType(Keys::Esc + Ctrl('k') + "q");
    EXPECT_EQ(HeadlessRun([] { PelixMain(); }), HeadlessEnd::Halted) << HeadlessScreenDump();
    EXPECT_EQ(HeadlessExitCode(), 0);
    EXPECT_TRUE(HeadlessScreenCleared());
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(DosGetBreakState(), 1);
}

TEST(PelixMain, AFirstWindowThatCannotBeCreatedEndsTheProgramAfterEsc) {
    // Room for the window records, but not for a line under the heap reserve.
    HeadlessOptions small;
    // Start-up does not fit in 512 bytes, as the run-time error 203 test shows, so fewer than 3584
    // of these 4096 are left, less than the reserve of 4000.
    small.HeapBytes = 4096;
    ResetMachine(OnMachine(small));
    DosSetBreakState(1);
    // The "x" must be swallowed by the error display and only Esc may end it; both keys are gone
    // afterwards.
    HeadlessType("x" + Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { PelixMain(); }), HeadlessEnd::Halted) << HeadlessScreenDump();
    // Unlike missing room for the window records, which halts with 203, this is reported on the
    // screen and the program then ends normally.
    EXPECT_EQ(HeadlessExitCode(), 0);
    EXPECT_EQ(HeadlessKeysLeft(), 0) << "the error waited for Esc";
    EXPECT_TRUE(HeadlessScreenCleared());
    EXPECT_EQ(DosGetBreakState(), 1);
}

}  // namespace
