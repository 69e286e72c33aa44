// Line memory: sizing, the room test, allocation errors, growth, freeing texts,
// line lengths.
#include <cstring>

#include "text_fixture.h"
#include "ui/ui.h"

namespace {

// A requested capacity and the buffer size in bytes expected for it. The size covers one byte more
// than the columns, as byte 0 is no column: exact mode gives n + 1, rounded mode the next multiple
// of 8 above n, so 7 gives 8 but 8 gives 16.
struct RoundCase {
    bool exact;
    int n, size;
};

TEST(LineMemory, RoundCapacityInBothModes) {
    static const RoundCase cases[] = {
        {false, 0, 8},   {false, 1, 8},   {false, 7, 8},      {false, 8, 16},
        {false, 15, 16}, {false, 16, 24}, {false, 998, 1000}, {false, 999, 1000},
        {true, 0, 1},    {true, 5, 6},    {true, 998, 999},   {true, 999, 1000},
    };
    for (const RoundCase& c : cases) {
        ExactLineSize = c.exact;
        EXPECT_EQ(RoundCapacity(c.n), c.size) << "n " << c.n << (c.exact ? " exact" : " rounded");
    }
    // ExactLineSize is global; left true, it would change the line sizes later tests count on.
    ExactLineSize = false;
}

// Leaves exactly `room` bytes between the highest allocation and the kept
// reserve (reserve rounded to (r div 16 + 1) * 16).
void LeaveContiguousRoom(uint32_t keptBytes, uint32_t room) {
    HeapMeasurements m = HeapRoomMeasure();
    // The subtraction is unsigned, so the ledger must still have at least keptBytes + room above
    // HeapPtr when this is called.
    uint32_t fill = m.HeapEnd - keptBytes - room - m.HeapPtr;
    // A remainder here would mean the fill could not land exactly on the wanted boundary, and the
    // tests that probe one byte either side of it would prove nothing.
    ASSERT_EQ(fill % 8, 0u);
    if (fill) {
        ASSERT_NE(LedgerAlloc(fill), 0u);
    }
    ASSERT_EQ(HeapRoomMeasure().HeapEnd - HeapRoomMeasure().HeapPtr, keptBytes + room);
}

// A reserve as passed to HeapRoom and the bytes it really holds back: 4000 div 16 is 250, so 251 *
// 16 = 4016 are kept; 16 is already a whole paragraph and still gains another, giving 32.
struct ReserveCase {
    uint16_t reserve;
    uint32_t kept;
};

TEST(LineMemory, RoomTestKeepsTheReserveInWholeParagraphsAndRefusesAnExactFit) {
    static const ReserveCase cases[] = {{4000, 4016}, {5998, 6000}, {0, 16},
                                        {15, 16},     {16, 32},     {4015, 4016}};
    for (const ReserveCase& c : cases) {
        // The fill is not given back, so each case needs a fresh heap.
        StartText(1u << 20);
        LeaveContiguousRoom(c.kept, 64);
        // The request must be strictly smaller than the room: with 64 bytes left, 63 passes and 64
        // is refused.
        EXPECT_TRUE(HeapRoom(63, c.reserve)) << "reserve " << c.reserve;
        EXPECT_FALSE(HeapRoom(64, c.reserve)) << "reserve " << c.reserve;
        EXPECT_FALSE(HeapRoom(65, c.reserve)) << "reserve " << c.reserve;
    }
}

// An arena for a 2 GB text: the room, the lines and the free figure past what
// 31 bits hold.
TEST(LineMemory, RoomAndFreeFigurePastTwoGiB) {
    StartText(3584u << 20);
    HeapMeasurements m = HeapRoomMeasure();
    // 4016 is what a reserve of 4000 keeps, so room is the first size refused and room - 1 the
    // largest granted.
    uint32_t room = m.HeapEnd - 4016 - m.HeapPtr;
    ASSERT_GT(room, 0x80000000u);
    EXPECT_TRUE(HeapRoom(1000, 4000)) << "a fresh large arena refused a line";
    EXPECT_TRUE(HeapRoom(room - 1, 4000));
    EXPECT_FALSE(HeapRoom(room, 4000));
    EXPECT_EQ(std::string(FreeMemoryText().View()),
              " " + std::to_string(m.TotalFree) + std::string(MessageText(328).View()));

    // Lines above 2 GiB, in the arena and in the ledger.
    ASSERT_NE(HeapAlloc(0x80000000u), 0u);
    // Arena and ledger are filled separately, since a line's record offset comes from one and its
    // LedgerRec from the other; both must pass 2 GiB for the two checks below.
    ASSERT_NE(LedgerAlloc(0x80000000u), 0u);
    LinePtr l = NewLine(40);
    ASSERT_TRUE(l);
    EXPECT_GT(l.Off, 0x80000000u);
    EXPECT_GT(LooseTailOf(l)->LedgerRec, 0x80000000u);
    std::memcpy(&LineBytes(l)[1], "above two gigabytes", 19);
    EXPECT_EQ(LineLength(l), 19);
    uint64_t before = HeapRoomMeasure().TotalFree;
    FreeLine(l);
    // 40 columns round to a 48-byte buffer, and the record takes 16 more.
    EXPECT_EQ(HeapRoomMeasure().TotalFree, before + 16 + 48);
    // With the line gone, the 2 GiB block is all that is missing from the room measured at the
    // start.
    EXPECT_TRUE(HeapRoom(room - 0x80000000u - 1, 4000));
}

TEST(LineMemory, FreedBlockGrantsRegardlessOfTheReserve) {
    StartText(1u << 20);
    // Taken before the fill, so that it lies below it and, once freed, is a hole apart from the
    // fresh memory on top.
    uint32_t hole = LedgerAlloc(200);
    ASSERT_NE(hole, 0u);
    LeaveContiguousRoom(4016, 0);  // fresh memory would eat into the reserve
    LedgerFree(hole, 200);
    ASSERT_EQ(HeapRoomMeasure().LargestFree, 200u);
    EXPECT_TRUE(HeapRoom(199, 4000));
    // The strict comparison holds for a freed block too: 200 bytes do not fit a hole of 200.
    EXPECT_FALSE(HeapRoom(200, 4000));
    EXPECT_TRUE(HeapRoom(8, 65535));  // the reserve plays no part for a freed block

    // A line that fits only into the hole is made there; one more no longer fits.
    LinePtr a = NewLine(150);  // 16 + 152 bytes out of 200
    ASSERT_TRUE(a);
    EXPECT_GE(LooseTailOf(a)->LedgerRec, hole);
    EXPECT_LT(LooseTailOf(a)->LedgerRec, hole + 200);
    // The first line took 168 bytes of the hole, so 32 are left, and the fresh memory is all
    // reserve.
    WithEsc([] { EXPECT_FALSE(NewLine(150)); });
}

// The heap and a line, compared before and after a failing request.
struct Snapshot {
    // text is the buffer's offset, not its contents: a line moved to another buffer with equal
    // characters still counts as changed.
    uint32_t heapPtr, text;
    uint64_t free;
    int16_t cap;
    uint16_t flags;
    std::string chars;
};
// Copies the characters, byte 0 included, so that a later write to the line shows up as a
// difference.
Snapshot Take(LinePtr l) {
    HeapMeasurements m = HeapRoomMeasure();
    return {m.HeapPtr,
            LineBytesOff(l),
            m.TotalFree,
            CapacityOf(l),
            l->Flags,
            std::string(reinterpret_cast<const char*>(LineBytes(l)), size_t(CapacityOf(l)) + 1)};
}
void ExpectSame(const Snapshot& a, const Snapshot& b, const char* what) {
    EXPECT_EQ(a.heapPtr, b.heapPtr) << what;
    EXPECT_EQ(a.free, b.free) << what;
    EXPECT_EQ(a.text, b.text) << what;
    EXPECT_EQ(a.cap, b.cap) << what;
    EXPECT_EQ(a.flags, b.flags) << what;
    EXPECT_EQ(a.chars, b.chars) << what;
}

TEST_F(TextTest, TooLongAndOutOfMemoryChangeNothing) {
    Fill(W(), {"keep this"});
    LinePtr l = W()->CurLine;
    SetFlag(l, MarkerBit);
    Snapshot before = Take(l);

    // 999 is the largest capacity, so 1000 fails on length alone, while there is still plenty of
    // room.
    WithEsc([] { EXPECT_FALSE(NewLine(1000)); });
    EXPECT_TRUE(CommandFailed) << "error 41 for NewLine";
    ExpectSame(before, Take(l), "NewLine(1000)");

    // CommandFailed must be cleared before each request, or the failure of the one before would
    // satisfy the next check.
    CommandFailed = false;
    WithEsc([&] { EXPECT_FALSE(GrowLine(l, 1000)); });
    EXPECT_TRUE(CommandFailed) << "error 41 for GrowLine";
    ExpectSame(before, Take(l), "GrowLine(1000)");

    // Eat fresh memory down to the reserve: now every request is refused.
    HeapMeasurements m = HeapRoomMeasure();
    // This fills the ledger, which the room test reads, and leaves just the 4016 bytes kept for a
    // reserve of 4000.
    ASSERT_NE(LedgerAlloc(m.HeapEnd - 4016 - m.HeapPtr), 0u);
    // The fill itself moved HeapPtr and the free total, so the earlier snapshot no longer serves.
    before = Take(l);
    CommandFailed = false;
    WithEsc([] { EXPECT_FALSE(NewLine(1)); });
    EXPECT_TRUE(CommandFailed) << "error 35 for NewLine";
    ExpectSame(before, Take(l), "NewLine without room");
    CommandFailed = false;
    WithEsc([&] { EXPECT_FALSE(GrowLine(l, 100)); });
    EXPECT_TRUE(CommandFailed) << "error 35 for GrowLine";
    ExpectSame(before, Take(l), "GrowLine without room");
    EXPECT_EQ(LineText(l), "keep this");
}

TEST_F(TextTest, NewLineSizesAndBlanks) {
    LinePtr a = NewLine(999);
    ASSERT_TRUE(a);
    EXPECT_EQ(CapacityOf(a), 999);
    EXPECT_EQ(a->Flags, 0);
    // The loop runs to 999 inclusive: 1000 bytes, byte 0 among them.
    for (int i = 0; i <= 999; i++) ASSERT_EQ(LineBytes(a)[i], BlankChar) << "byte " << i;
    LinePtr b = NewLine(0);
    ASSERT_TRUE(b);
    // The smallest rounded buffer is 8 bytes, which leaves 7 columns; the exact one below is a
    // single byte with no column at all.
    EXPECT_EQ(CapacityOf(b), 7);
    ExactLineSize = true;
    LinePtr c = NewLine(0);
    ExactLineSize = false;
    ASSERT_TRUE(c);
    EXPECT_EQ(CapacityOf(c), 0);
    EXPECT_EQ(LineLength(c), 0);
    // Each line costs its record and its buffer, nothing more.
    uint64_t free0 = HeapRoomMeasure().TotalFree;
    LinePtr d = NewLine(60);
    EXPECT_EQ(free0 - HeapRoomMeasure().TotalFree, 16u + 64u);
    FreeLine(d);
    FreeLine(c);
    FreeLine(b);
    FreeLine(a);
}

// startN and exactStart make the line, growN is the capacity asked of GrowLine. capAfter is the
// rounded buffer size less one: 16 rounds to 24 bytes, so 23.
struct GrowCase {
    bool exactStart;
    int startN, growN;
    int capAfter;
    bool newBuffer;
};

TEST_F(TextTest, GrowLineKeepsTextFlagsLinksAndRecord) {
    static const GrowCase cases[] = {
        {false, 15, 14, 15, false},  // room enough already
        {false, 15, 15, 15, true},   // equal: a fresh buffer of the same size
        {false, 15, 16, 23, true},   //
        {false, 990, 999, 999, true}, {false, 999, 999, 999, true},
        {true, 5, 6, 7, true},  // an exactly sized line rounds again when it grows
    };
    for (const GrowCase& c : cases) {
        Fill(W(), {"x", "y"});
        ExactLineSize = c.exactStart;
        LinePtr l = NewLine(c.startN);
        // Reset before the assertion, which leaves the test at once when it fails; GrowLine must
        // also run in rounded mode.
        ExactLineSize = false;
        ASSERT_TRUE(l);
        // Linked between "x" and "y", the line has a neighbour on both sides, so both links can be
        // checked after growing.
        LinkAfter(W()->TopLine, l);
        for (int i = 0; i <= CapacityOf(l); i++) LineBytes(l)[i] = uint8_t('a' + i % 26);
        Markers[0] = {l, 1};
        // The bit has to go with the marker just set, as the store check at the end demands that
        // they agree.
        l->Flags = MarkerBit;
        int oldCap = CapacityOf(l);
        // A copy is needed because growing can replace the buffer.
        std::string old(reinterpret_cast<const char*>(LineBytes(l)), size_t(oldCap) + 1);
        uint32_t oldText = LineBytesOff(l), rec = l.Off;
        LinePtr next = NextOf(l), prev = PrevOf(l);

        ASSERT_TRUE(GrowLine(l, c.growN)) << c.startN << " -> " << c.growN;
        // The record stays where it is, so markers, windows and neighbours that refer to the line
        // remain valid; just its buffer may move.
        EXPECT_EQ(l.Off, rec);
        EXPECT_EQ(CapacityOf(l), c.capAfter) << c.startN << " -> " << c.growN;
        // Growth is skipped only when the capacity exceeds the request: 15 for 14 keeps the
        // buffer, 15 for 15 gets a new one.
        EXPECT_EQ(LineBytesOff(l) != oldText, c.newBuffer) << c.startN << " -> " << c.growN;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(LineBytes(l)), size_t(oldCap) + 1),
                  old);
        // Columns gained must be blank, or LineLength would count leftovers as text: from 15 to 23
        // these are 16 to 23.
        for (int i = oldCap + 1; i <= CapacityOf(l); i++)
            EXPECT_EQ(LineBytes(l)[i], BlankChar) << "column " << i;
        EXPECT_EQ(l->Flags, MarkerBit);
        EXPECT_TRUE(NextOf(l) == next && PrevOf(l) == prev);
        EXPECT_STORE_OK();
    }
}

TEST(LineMemory, LineLengthFindsTheLastNonBlankAtEveryColumn) {
    StartText();
    static const int capacities[] = {0, 1, 7, 8, 9, 15, 16, 31, 32, 33, 40, 63, 64, 65, 100, 999};
    for (int cap : capacities) {
        // Exact sizing gives the very capacity listed; rounded, a request for 8 would yield 15 and
        // the last column would not be the buffer's last byte.
        ExactLineSize = true;
        LinePtr l = NewLine(cap);
        ExactLineSize = false;
        ASSERT_EQ(CapacityOf(l), cap);
        LineBytes(l)[0] = 'Z';  // byte 0 is no column
        EXPECT_EQ(LineLength(l), 0) << "blank, capacity " << cap;
        for (int pos = 1; pos <= cap; pos++) {
            LineBytes(l)[pos] = 'x';
            ASSERT_EQ(LineLength(l), pos) << "capacity " << cap << ", character at " << pos;
            // Skipped at column 1, where the tab would overwrite the character under test.
            if (pos > 1) LineBytes(l)[1] = '\t';  // a character further left changes nothing
            ASSERT_EQ(LineLength(l), pos) << "capacity " << cap << ", character at " << pos;
            // Both columns go back to blank, so the next position starts from an empty line.
            LineBytes(l)[1] = BlankChar;
            LineBytes(l)[pos] = BlankChar;
        }
        FreeLine(l);
    }
    // Only the blank is empty: NUL, tab and 0xFF are characters.
    static const uint8_t notBlank[] = {0x00, 0x09, 0x1F, 0x21, 0xA0, 0xFF};
    LinePtr l = NewLine(20);
    for (uint8_t ch : notBlank) {
        LineBytes(l)[17] = ch;
        EXPECT_EQ(LineLength(l), 17) << "char 0x" << std::hex << int(ch);
    }
}

// Three lines, the block end in the middle one and the begin in another text.
TEST_F(TextTest, FreeingATextClearsTheBlockAndEveryMarkerInIt) {
    for (bool hidden : {false, true}) {
        StartText();
        // Taken with one window and its empty text; the end of the loop returns to that state
        // before comparing.
        uint64_t free0 = HeapRoomMeasure().TotalFree;
        SplitWindow(1);
        ASSERT_EQ(WindowCount(), 2);
        WindowPtr a = FirstWindow, b = FirstWindow->Next;
        Fill(a, {"other", "text"});
        Fill(b, {"one", "two", "three"});
        // The ends lie in different texts, so freeing the second text must clear the begin as
        // well, though its own line lives on.
        BlockBegin = {LineAt(a, 2), 2};
        BlockEnd = {LineAt(b, 2), 3};
        BlockHidden = false;
        Markers[0] = {LineAt(b, 1), 1};
        Markers[5] = {LineAt(b, 3), 4};
        Markers[9] = {LineAt(a, 1), 7};
        PreviousPos = {LineAt(b, 3), 2};
        if (hidden)
            ToggleMarkerDisplay();
        else {
            // Bits are set by hand only while markers are displayed; while hidden, no line may
            // carry MarkerBit.
            SetFlag(LineAt(b, 1), MarkerBit);
            SetFlag(LineAt(b, 3), MarkerBit);
            SetFlag(LineAt(a, 1), MarkerBit);
        }

        // The second window is b, the only one showing its text, so closing it frees that text.
        CloseWindow(2);
        EXPECT_FALSE(BlockBegin.Line) << "hidden " << hidden;
        EXPECT_FALSE(BlockEnd.Line);
        EXPECT_TRUE(BlockHidden);
        EXPECT_FALSE(Markers[0].Line);
        EXPECT_FALSE(Markers[5].Line);
        EXPECT_EQ(Markers[5].Col, 4) << "a cleared position keeps its column";
        EXPECT_TRUE(Markers[9].Line == LineAt(a, 1)) << "a marker in the other text stays";
        EXPECT_FALSE(PreviousPos.Line);
        EXPECT_TRUE(PreviousPosFreed) << "a previous position in the text is freed, not unset";
        EXPECT_STORE_OK();
        // Refilling the first text with one empty line leaves what StartText made, so a difference
        // would be a line or window record not given back.
        Fill(a, {""});
        EXPECT_EQ(HeapRoomMeasure().TotalFree, free0) << "every line of both texts given back";
    }
}

TEST_F(TextTest, FreeMemoryTextCountsAllFreeHeap) {
    uint32_t hole = LedgerAlloc(800);
    // Keeps the freed 800 bytes apart from the memory above, so the figure must add up separate
    // free pieces, not just the largest.
    LedgerAlloc(8);
    LedgerFree(hole, 800);
    String s = FreeMemoryText();
    std::string want = " " + std::to_string(HeapRoomMeasure().TotalFree) +
                       std::string(MessageText(MsgRamBytesFree).View());
    EXPECT_EQ(std::string(s.View()), want);
}

// An arena for a 2 GB text: the room test and the free-memory figure count
// past what 32 bits hold. The arena is committed lazily, so this costs little.
TEST(BigArena, RoomAndFreeMemoryPastTwoGiB) {
    ViewerOptions o;
    // 2560 MiB is 0xA0000000: above 0x80000000, yet still within an unsigned 32-bit size.
    o.Machine.HeapBytes = 2560u << 20;
    StartViewer(o);
    ASSERT_GT(HeapRoomMeasure().TotalFree, 0x80000000ull);
    EXPECT_TRUE(HeapRoom(1000, 4000));
    LinePtr l;
    HeadlessRun([&] { l = NewLine(80); });
    EXPECT_TRUE(l) << "a line in an arena of 2.5 GiB";
    String s = FreeMemoryText();
    std::string want =
        " " + std::to_string(HeapRoomMeasure().TotalFree) + std::string(MessageText(328).View());
    EXPECT_EQ(std::string(s.View()), want);
}

}  // namespace
