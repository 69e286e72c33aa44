// Where reading a file into a small arena runs out of memory: the room test
// counts each line as a 16-byte record and a buffer of its length + 2 (byte 0
// and a blank past the text, exact while reading), the two in 8-byte units,
// with the reading reserve kept free. However
// the heap lays lines out, error 35 comes at the line this accounting gives,
// and the free-memory figure is the one it leaves.
#include "files_fixture.h"
#include "main/main.h"

namespace {

// The described accounting from the arena's state before the read: how many
// lines of these lengths fit, and the free bytes after them. The read takes
// the text's empty last line first (a record and 2 bytes); at its end the
// file's first line (here an empty one) is joined onto the line the read went
// in at, and its record and buffer are given back.
struct RoomModel {
    size_t Lines;
    uint64_t Free;
};
RoomModel LinesThatFit(const HeapMeasurements& m, const std::vector<int>& lengths) {
    const int64_t kept = (int64_t(ReadingReserve) / 16 + 1) * 16;
    constexpr int64_t EmptyLine = (16 + 2 + 7) / 8 * 8;
    int64_t ptr = m.HeapPtr + EmptyLine;
    size_t n = 0;
    for (int len : lengths) {
        const int64_t need = 16 + len + 2;
        if (!(need < int64_t(m.HeapEnd) - kept - ptr)) break;
        ptr += (need + 7) / 8 * 8;
        n++;
    }
    return {n, uint64_t(int64_t(m.HeapEnd) - ptr + EmptyLine)};
}

TEST(LineRoom, OutOfMemoryComesAtTheLineTheRoomTestGives) {
    // Lengths that meet every rounding, and the arena sizes that end the read
    // at different points of the cycle.
    for (uint32_t arena : {200u << 10, (200u << 10) + 40, (300u << 10) + 8}) {
        SCOPED_TRACE(arena);
        ViewerOptions o;
        o.Machine.HeapBytes = arena;
        StartViewer(o);
        std::vector<int> lengths;
        std::string bytes;
        for (int i = 0; bytes.size() < 600000; i++) {
            const int len = (i * 37) % 121;
            std::string line(size_t(len), char('a' + i % 26));
            bytes += line + "\r\n";
            lengths.push_back(len);
        }
        PutFile("t.txt", bytes);
        const HeapMeasurements before = HeapRoomMeasure();
        ASSERT_EQ(before.TotalFree, uint64_t(before.HeapEnd - before.HeapPtr))
            << "a freed block would let the room test take it";
        const RoomModel want = LinesThatFit(before, lengths);
        ASSERT_GT(want.Lines, 100u);
        ASSERT_LT(want.Lines, lengths.size());

        EscAtNextWaits();
        HeadlessRun([] { ReadFileIntoText(Name("D:\\T.TXT")); });
        EXPECT_EQ(MessageLine(), ErrorLine(35));
        std::vector<std::string> lines = TextLines(CurrentWindow);
        // The lines read, then the text's final empty line.
        ASSERT_EQ(lines.size(), want.Lines + 1);
        for (size_t i = 0; i < want.Lines; i++)
            ASSERT_EQ(lines[i].size(), size_t(lengths[i])) << "line " << i + 1;
        EXPECT_EQ(HeapRoomMeasure().TotalFree, want.Free);
    }
}

}  // namespace
