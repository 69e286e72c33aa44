// Windows: the first window, division, closing, sharing a text, selection.
#include "text_fixture.h"

namespace {

// Splits, closes, chooses and selects windows on a fresh viewer whose one window covers rows 2 to
// 25. The windows form a ring through Next and Prev, and Bands() walks it from FirstWindow to turn
// the layout into row pairs that one expectation can compare. A split takes its record from the
// FreeWindows list and a close puts it back there, so the tests watch the ring, the free list and
// the heap together. Splits that must be refused run under WithEsc, because the error display
// waits for that key.
struct Rows {
    int top, bottom;
    bool operator==(const Rows&) const = default;
};
// Found by gtest when a comparison fails, so that a wrong layout is printed as 2-13 rather than as
// raw bytes.
std::ostream& operator<<(std::ostream& o, const Rows& r) {
    return o << r.top << "-" << r.bottom;
}

// The ring has no null end, and a single window is its own Next, so the test for FirstWindow comes
// after the first push. The limit of 8 ends the walk if a broken ring does not lead back to the
// start.
std::vector<Rows> Bands() {
    std::vector<Rows> v;
    WindowPtr w = FirstWindow;
    do {
        v.push_back({w->TopRow, w->BottomRow});
        w = w->Next;
    } while (w != FirstWindow && v.size() < 8);
    return v;
}

TEST_F(TextTest, TheFirstWindowIsItsOwnNeighbour) {
    WindowPtr w = FirstWindow;
    EXPECT_TRUE(CurrentWindow == w && w->Next == w && w->Prev == w);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 25}}));
    EXPECT_EQ(w->FirstTextRow, 3);
    EXPECT_EQ(std::string(w->FileName.View()), "NONAME");
    EXPECT_TRUE(w->TopLine && w->TopLine == w->CurLine && !NextOf(w->TopLine) &&
                !PrevOf(w->TopLine));
    EXPECT_EQ(LineLength(w->TopLine), 0);
    EXPECT_TRUE(w->CursorRow == 1 && w->CursorCol == 1 && w->LineNo == 1 && w->BytePos == 0 &&
                w->LeftCol == 1);
    // One record is in use and six are free, which makes seven in all.
    EXPECT_EQ(FreeRecordCount(), 6);
    EXPECT_EQ(CurrentWindowNumber(), 1);
    EXPECT_TRUE(WindowByNumber(2) == w) << "one past the last wraps round";
    EXPECT_STORE_OK();
}

// Each split halves the lowest window: 24 rows give 12 and 12, then 12 give 6 and 6, then 6 give 3
// and 3. The new window lies below the divided one.
TEST_F(TextTest, DividingTheWindowAreaDownToThreeRowWindows) {
    SplitWindow(1);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 13}, {14, 25}}));
    SplitWindow(2);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 13}, {14, 19}, {20, 25}}));
    SplitWindow(3);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 13}, {14, 19}, {20, 22}, {23, 25}}));
    EXPECT_STORE_OK();
    EXPECT_TRUE(CurrentWindow == FirstWindow) << "dividing does not change the current window";

    // Each new window has its own empty text and a new TextId.
    WindowPtr w = FirstWindow;
    for (int i = 0; i < 4; i++, w = w->Next) {
        EXPECT_EQ(std::string(w->FileName.View()), "NONAME");
        EXPECT_TRUE(w->FirstTextRow == w->TopRow + 1);
        // Starting at w->Next and stopping at FirstWindow compares each pair of windows once; for
        // the last window the loop does not run.
        for (WindowPtr v = w->Next; v != FirstWindow; v = v->Next) EXPECT_NE(v->TextId, w->TextId);
    }

    // A 3-row window cannot be divided; nothing changes.
    WindowPtr free = FreeWindows;
    // The free list and the free heap are noted before the refused split, to show that it takes
    // neither a record nor memory.
    uint64_t heap = HeapRoomMeasure().TotalFree;
    WithEsc([] { SplitWindow(3); });
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 13}, {14, 19}, {20, 22}, {23, 25}}));
    EXPECT_TRUE(FreeWindows == free);
    EXPECT_EQ(HeapRoomMeasure().TotalFree, heap);

    // The top window has 12 rows, so it can be divided twice more: into 2-7 and 8-13, then 2-4 and
    // 5-7.
    SplitWindow(1);
    SplitWindow(1);
    EXPECT_EQ(WindowCount(), 6);
    EXPECT_EQ(FreeRecordCount(), 1) << "with six windows one record is still free";
    EXPECT_STORE_OK();
}

struct SplitSize {
    int rows, upper, lower;  // lower 0: refused
};

// Both halves need at least 3 rows. Of 7 rows the upper window gets 4 and the lower 3; 5 rows
// would leave only 2 below and are refused.
TEST_F(TextTest, SplitKeepsTheOddRowAboveAndRefusesSmallWindows) {
    static const SplitSize cases[] = {{24, 12, 12}, {13, 7, 6}, {7, 4, 3},
                                      {6, 3, 3},    {5, 5, 0},  {3, 3, 0}};
    for (const SplitSize& c : cases) {
        StartText();
        // Shortens the only window by hand; 13 rows end at row 14, and the split then gives 2-8
        // and 9-14.
        FirstWindow->BottomRow = int16_t(2 + c.rows - 1);
        WithEsc([] { SplitWindow(1); });
        EXPECT_EQ(CommandFailed, c.lower == 0) << c.rows << " rows";
        WindowPtr w = FirstWindow;
        EXPECT_EQ(w->BottomRow - w->TopRow + 1, c.upper) << c.rows << " rows";
        if (c.lower) {
            WindowPtr n = w->Next;
            // In a ring of two, each window is both the Next and the Prev of the other.
            EXPECT_TRUE(n != w && n->Next == w && w->Prev == n && n->Prev == w);
            EXPECT_EQ(n->TopRow, w->BottomRow + 1);
            EXPECT_EQ(n->BottomRow - n->TopRow + 1, c.lower) << c.rows << " rows";
        } else {
            EXPECT_TRUE(w->Next == w);
        }
    }
}

TEST_F(TextTest, SplitScrollsTheUpperWindowToKeepItsCursor) {
    std::vector<std::string> text;
    for (int i = 1; i <= 40; i++) text.push_back("line " + std::to_string(i));
    Fill(W(), text);
    W()->CurLine = LineAt(W(), 20);
    W()->CursorRow = 20;
    SplitWindow(1);  // 11 text rows are left
    EXPECT_TRUE(W()->CurLine == LineAt(W(), 20));
    EXPECT_EQ(W()->CursorRow, 11);
    EXPECT_TRUE(W()->TopLine == LineAt(W(), 10));
    EXPECT_STORE_OK();
}

TEST_F(TextTest, ChooseWindowToSplitPrefersTheCurrentWindow) {
    SplitWindow(1);  // 2-13, 14-25
    SplitWindow(2);  // 14-19, 20-25
    SplitWindow(3);  // 20-22, 23-25
    SelectWindow(4);
    // Window 4 has 3 rows and cannot be divided, while window 1 with its 12 rows can.
    EXPECT_EQ(ChooseWindowToSplit(), 1) << "current too small: the first large enough";
    SelectWindow(2);
    EXPECT_EQ(ChooseWindowToSplit(), 2);
    SplitWindow(1);  // 2-7, 8-13
    SplitWindow(1);  // 2-4, 5-7
    SelectWindow(6);
    // 2-4, 5-7, 8-13, 14-19, 20-22, 23-25: the third is the first of 6 rows
    EXPECT_EQ(ChooseWindowToSplit(), 3);
}

TEST_F(TextTest, ClosingGivesTheRowsToANeighbour) {
    SplitWindow(1);
    SplitWindow(2);  // 2-13, 14-19, 20-25
    WindowPtr top = FirstWindow, mid = top->Next, bottom = mid->Next;
    SelectWindow(1);
    CloseWindow(1);  // the top window: its rows go to the one below
    EXPECT_TRUE(FirstWindow == mid && CurrentWindow == mid);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 19}, {20, 25}}));
    // The heir's text area has to move up with its TopRow, from row 15 to row 3.
    EXPECT_EQ(mid->FirstTextRow, 3);
    EXPECT_TRUE(FreeWindows == top);
    EXPECT_STORE_OK();

    SelectWindow(2);
    CloseWindow(2);  // a lower window: its rows go to the one above
    EXPECT_TRUE(CurrentWindow == mid && FirstWindow == mid);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 25}}));
    // A closed record goes to the front of the free list, so the one closed last comes first.
    EXPECT_TRUE(FreeWindows == bottom && bottom->Next == top);
    EXPECT_EQ(FreeRecordCount(), 6);
    EXPECT_STORE_OK();

    CloseWindow(1);  // the last window stays
    EXPECT_TRUE(FirstWindow == mid && mid->Next == mid);
    EXPECT_STORE_OK();
}

TEST_F(TextTest, ClosingKeepsATextThatAnotherWindowShows) {
    SplitWindow(1);
    WindowPtr a = FirstWindow, b = a->Next;
    uint64_t free0 = HeapRoomMeasure().TotalFree;
    CloseWindow(2);  // b's own empty text goes
    EXPECT_GT(HeapRoomMeasure().TotalFree, free0);

    SplitWindow(1);
    b = a->Next;
    // Must come before TextId is replaced, since afterwards no window would lead to b's own empty
    // text.
    FreeText(b);  // b takes over a's text, as opening a shown file does
    b->TextId = a->TextId;
    b->TopLine = b->CurLine = a->TopLine;
    Fill(a, {"shared", "text", "here"});
    // The block is set only after Fill, which clears it.
    BlockBegin = {LineAt(a, 1), 1};
    BlockEnd = {LineAt(a, 3), 2};
    BlockHidden = false;
    free0 = HeapRoomMeasure().TotalFree;
    CloseWindow(1);
    EXPECT_EQ(HeapRoomMeasure().TotalFree, free0) << "the text is still shown";
    EXPECT_EQ(TextLines(b), (std::vector<std::string>{"shared", "text", "here"}));
    EXPECT_TRUE(BlockBegin.Line && !BlockHidden);
    EXPECT_STORE_OK();

    // The last window cannot be closed, so b first gets a neighbour with a text of its own.
    // Closing b then frees the shared text, and the block must let go of its lines.
    SplitWindow(1);
    CloseWindow(1);  // now b is the last window showing it
    EXPECT_FALSE(BlockBegin.Line || BlockEnd.Line);
    EXPECT_TRUE(BlockHidden);
    EXPECT_STORE_OK();
}

TEST_F(TextTest, CreateWindowFailingForMemoryLeavesTheRecordFree) {
    HeapMeasurements m = HeapRoomMeasure();
    // Uses up the heap between HeapPtr and HeapEnd except for 4016 bytes, too little for the split
    // below to succeed.
    ASSERT_NE(LedgerAlloc(m.HeapEnd - 4016 - m.HeapPtr), 0u);
    WindowPtr free = FreeWindows;
    WithEsc([] { SplitWindow(1); });
    EXPECT_TRUE(CommandFailed);
    EXPECT_TRUE(FreeWindows == free);
    EXPECT_EQ(FreeRecordCount(), 6);
    EXPECT_EQ(Bands(), (std::vector<Rows>{{2, 25}}));
    EXPECT_STORE_OK();

    // Without a free record: refused, not a record from nowhere.
    StartText();
    // The restart has given the heap back, so the missing record is the only cause left for a
    // refusal.
    FreeWindows = WindowPtr();
    WithEsc([] { EXPECT_FALSE(CreateWindow(2, 6, 1, 1, Str<64>("NONAME"))); });
    EXPECT_TRUE(CommandFailed);
}

TEST_F(TextTest, TextIdsCountModulo32767AndSkipThoseInUse) {
    EXPECT_EQ(W()->TextId, 0);
    // The split takes 32766 and the counter goes on to 32767 modulo 32767, which is 0. The next
    // split finds 0 in use, takes 1 and leaves 2.
    NextTextId = 32766;
    SplitWindow(1);
    EXPECT_EQ(FirstWindow->Next->TextId, 32766);
    EXPECT_EQ(NextTextId, 0);
    SplitWindow(1);  // 0 belongs to the first window's text
    EXPECT_EQ(FirstWindow->Next->TextId, 1);
    EXPECT_EQ(NextTextId, 2);
    CloseWindow(2);
    EXPECT_FALSE(TextShared(FirstWindow));
    EXPECT_STORE_OK();
}

TEST_F(TextTest, SelectingAndThePreviousWindow) {
    SplitWindow(1);
    SplitWindow(2);
    WindowPtr w1 = FirstWindow, w2 = w1->Next, w3 = w2->Next;
    SelectWindow(3);
    EXPECT_TRUE(CurrentWindow == w3);
    EXPECT_EQ(CurrentWindowNumber(), 3);
    // Numbers past the last window wrap round, so 4 of 3 is the first again.
    EXPECT_TRUE(WindowByNumber(4) == w1);
    PreviousWindowCommand();
    EXPECT_TRUE(CurrentWindow == w2);
    PreviousWindowCommand();
    PreviousWindowCommand();
    EXPECT_TRUE(CurrentWindow == w3) << "from the top window to the bottom one";
    EXPECT_EQ(FirstLineOf(w2), w2->TopLine);
}

}  // namespace
