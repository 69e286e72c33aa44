// How the lines of a text lie in the arena, against what the room test is
// told: a text read from a file takes little more than its bytes in the arena
// while the ledger holds it at its described size, and both give every byte
// back when the text goes, after edits that moved its lines about too.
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
    WithEsc([] {
        FreeText(CurrentWindow);
        ASSERT_TRUE(StartEmptyText(CurrentWindow));
    });
    // The empty text's line is as it was before the read, in both.
    EXPECT_EQ(HeapRoomMeasure().TotalFree, ledger0.TotalFree);
    EXPECT_EQ(ArenaMeasure().TotalFree, arena0.TotalFree);
}

}  // namespace
