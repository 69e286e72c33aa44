// How the lines of a text lie in the arena, against what the room test is
// told: a text read from a file takes little more than its bytes in the arena
// while the ledger holds it at its described size, and both give every byte
// back when the text goes, after edits that moved its lines about too; an
// edit that finds no room for what it must keep apart is refused whole.
#include <string>

#include "files/files_fixture.h"
#include "text_fixture.h"

namespace {

#define EXPECT_LEDGER_EXACT()                         \
    do {                                              \
        std::string why_;                             \
        EXPECT_TRUE(CheckLedgerExact(&why_)) << why_; \
    } while (0)

// A file of n lines of 57 characters in CR LF, the benchmark's shape.
std::string BenchmarkLines(int n) {
    std::string bytes;
    for (int i = 0; i < n; i++) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(57, char('a' + i % 26));
        bytes += line + "\r\n";
    }
    return bytes;
}

TEST(LineLayout, AReadTextTakesLittleMoreThanItsBytesAndTheLedgerItsDescribedSize) {
    StartText();
    const HeapMeasurements arena0 = ArenaMeasure(), ledger0 = HeapRoomMeasure();
    const int lines = 20000;
    PutFile("b.txt", BenchmarkLines(lines));
    HeadlessRun([] { ReadFileIntoText(Name("D:\\B.TXT")); });
    ASSERT_EQ(TextOf(CurrentWindow)->LineCount, lines + 1);
    EXPECT_STORE_OK();
    EXPECT_LEDGER_EXACT();
    // Described: a 16-byte record and a buffer of 57 + 2 bytes rounded to 64.
    const uint64_t described = ledger0.TotalFree - HeapRoomMeasure().TotalFree;
    EXPECT_GE(described, uint64_t(lines) * (16 + 64));
    // In the arena: the 57 characters and at most 11 bytes more a line.
    const uint64_t taken = arena0.TotalFree - ArenaMeasure().TotalFree;
    EXPECT_LE(taken, uint64_t(lines) * (57 + 11)) << "bytes a line: " << taken / lines;
}

TEST(LineLayout, ATextGivesEveryByteBackWhenItGoesAfterEditsMovedItsLines) {
    StartText();
    const HeapMeasurements arena0 = ArenaMeasure(), ledger0 = HeapRoomMeasure();
    PutFile("b.txt", BenchmarkLines(3000));
    HeadlessRun([] { ReadFileIntoText(Name("D:\\B.TXT")); });
    // Joins and splits in the middle of blocks, lines made longer than they
    // were read, a line put between two read ones.
    WithEsc([] {
        for (int n = 2900; n > 100; n -= 37) {
            LinePtr l = LineAt(CurrentWindow, n);
            if (n % 3 == 0) JoinWithNext(l, TextLength(l));
            if (n % 3 == 1) {
                ASSERT_TRUE(SplitLine(l, 20));
            }
            if (n % 3 == 2) {
                ASSERT_TRUE(GrowLine(l, 400));
            }
        }
        LinkAfter(LineAt(CurrentWindow, 50), NewLine(10));
        SyncAllWindows();
    });
    EXPECT_STORE_OK();
    EXPECT_LEDGER_EXACT();
    // Positions on lines of blocks no edit touched, which go in one piece.
    Markers[3] = {LineAt(CurrentWindow, 2990), 5};
    BlockBegin = {LineAt(CurrentWindow, 2995), 1};
    BlockEnd = {LineAt(CurrentWindow, 2996), 1};
    PreviousPos = {LineAt(CurrentWindow, 2997), 3};
    WithEsc([] {
        FreeText(CurrentWindow);
        ASSERT_TRUE(StartEmptyText(CurrentWindow));
    });
    EXPECT_FALSE(Markers[3].Line || BlockBegin.Line || BlockEnd.Line || PreviousPos.Line);
    EXPECT_TRUE(PreviousPosFreed);
    // The empty text's line is as it was before the read, in both.
    EXPECT_EQ(HeapRoomMeasure().TotalFree, ledger0.TotalFree);
    EXPECT_EQ(ArenaMeasure().TotalFree, arena0.TotalFree);
}

// The apart table grows only where an operation may fail: with the arena
// full, a join that would need a larger table is refused with error 35 and
// changes nothing, and the joins before it stand.
TEST(LineLayout, AJoinThatFindsNoRoomForTheApartTableChangesNothing) {
    StartText();
    PutFile("b.txt", BenchmarkLines(3000));
    HeadlessRun([] { ReadFileIntoText(Name("D:\\B.TXT")); });
    // Take every byte the arena has left.
    for (uint32_t size = 1u << 30; size >= 8; size /= 2)
        while (HeapAlloc(size)) {
        }
    int joined = 0;
    bool refused = false;
    for (int n = 2; n < 2900 && !refused; n += 3) {
        LinePtr l = LineAt(CurrentWindow, n);
        const std::vector<std::string> before = TextLines(CurrentWindow);
        CommandFailed = false;
        WithEsc([&] { JoinWithNext(l, 0); });
        if (CommandFailed) {
            refused = true;
            EXPECT_EQ(TextLines(CurrentWindow), before) << "the refused join changed the text";
        } else {
            joined++;
        }
        EXPECT_STORE_OK();
    }
    EXPECT_TRUE(refused) << "every join found room, after " << joined;
    EXPECT_GT(joined, 0);
    EXPECT_LEDGER_EXACT();
}

}  // namespace
