// A large file read on by the main loop has its lines found and stored a
// stretch at a time on several processors. Whatever the bytes, the text must
// come out as the whole read makes it: every record's characters, capacity
// and flags, the counts, the memory taken, the styles, the end's position,
// and the line where memory runs short.
#include <random>

#include "files_fixture.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/heap.h"

namespace {

// What a read left: each record as its capacity's bytes and its flags, and
// what the text and the heap say.
struct Read {
    std::vector<std::pair<std::string, uint16_t>> Records;
    int32_t LineCount = 0;
    uint64_t LedgerFree = 0;
    bool Unix = false, Utf8 = false;
    int32_t EndLine = 0;
    int64_t EndByte = 0;
    std::string Message;
};

Read ReadFile(const std::string& bytes, bool background, uint32_t heapBytes = 0) {
    ViewerOptions o;
    if (heapBytes) o.Machine.HeapBytes = heapBytes;
    StartViewer(o);
    PutFile("wide.txt", bytes);
    ReadInBackground = background;
    EscAtNextWaits();
    HeadlessRun([] { OpenFile(Str<64>("D:\\WIDE.TXT")); });
    if (!CommandFailed) OpenFileCount++;
    Read r;
    r.Message = MessageLine();
    SettleScreen();
    EXPECT_FALSE(ReadingOn());
    WindowPtr w = CurrentWindow;
    for (LinePtr l = FirstLineOf(w); l; l = NextOf(l))
        r.Records.push_back(
            {std::string(reinterpret_cast<const char*>(LineBytes(l)), size_t(CapacityOf(l)) + 1),
             l->Flags});
    r.LineCount = TextOf(w)->LineCount;
    r.LedgerFree = HeapRoomMeasure().TotalFree;
    r.Unix = w->UnixText;
    r.Utf8 = w->Utf8Text;
    RunKeys(Ctrl('Q') + "C");
    r.EndLine = w->LineNo;
    r.EndByte = w->BytePos;
    return r;
}

void ExpectSameRead(const Read& whole, const Read& wide) {
    ASSERT_EQ(wide.Records.size(), whole.Records.size());
    for (size_t i = 0; i < whole.Records.size(); i++) {
        ASSERT_EQ(wide.Records[i].first, whole.Records[i].first) << "record " << i;
        ASSERT_EQ(wide.Records[i].second, whole.Records[i].second) << "record " << i;
    }
    EXPECT_EQ(wide.LineCount, whole.LineCount);
    EXPECT_EQ(wide.LedgerFree, whole.LedgerFree);
    EXPECT_EQ(wide.Unix, whole.Unix);
    EXPECT_EQ(wide.Utf8, whole.Utf8);
    EXPECT_EQ(wide.EndLine, whole.EndLine);
    EXPECT_EQ(wide.EndByte, whole.EndByte);
}

// About 3 MB of lines that try the cuts: lengths around a record's size and
// beyond, trailing blanks, blank lines, a CR or an LF alone, CR CR LF, and,
// from highFrom on, UTF-8 characters.
std::string Mixed(uint32_t seed, const char* lineEnd, size_t highFrom, size_t bytes = 3 << 20) {
    std::mt19937 rng(seed);
    std::string s;
    auto pick = [&rng](int n) { return int(rng() % uint32_t(n)); };
    while (s.size() < bytes) {
        int kind = pick(40);
        size_t len = kind == 0   ? 990 + size_t(pick(20))
                     : kind == 1 ? 1990 + size_t(pick(20))
                     : kind == 2 ? 3000 + size_t(pick(3000))
                                 : size_t(pick(90));
        std::string line;
        for (size_t i = 0; i < len; i++) line += char('a' + pick(26));
        if (pick(8) == 0) line += std::string(size_t(1 + pick(4)), ' ');
        if (pick(30) == 0) line = std::string(size_t(pick(5)), ' ');
        if (pick(50) == 0 && !line.empty()) line[size_t(pick(int(line.size())))] = '\r';
        if (pick(50) == 0 && !line.empty()) line[size_t(pick(int(line.size())))] = '\n';
        if (pick(80) == 0) line += "\r";
        if (s.size() > highFrom && pick(10) == 0) line += "\xc3\xa9t\xc3\xa9";
        s += line + lineEnd;
    }
    return s;
}

using WideRead = FilesTest;

TEST_F(WideRead, AFileReadOnInStretchesComesOutAsTheWholeReadMakesIt) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"DOS text", Mixed(1, "\r\n", 1u << 30)},
        {"Unix text", Mixed(2, "\n", 1u << 30)},
        {"DOS text, UTF-8 from the second megabyte", Mixed(3, "\r\n", 3u << 19)},
        {"Unix text, no line end at the end of a long line",
         Mixed(4, "\n", 1u << 30) + std::string(2500, 'z')},
        {"DOS text ended by a ^Z in its third megabyte",
         Mixed(5, "\r\n", 1u << 30).insert(5u << 19, "end\x1a") + "after\r\n"},
        {"DOS text whose LFs are mostly alone", "first\r\n" + Mixed(7, "\n", 1u << 30)},
        {"DOS text whose lines are all longer than a record",
         [] {
             std::string s;
             for (int i = 0; s.size() < (3u << 20); i++)
                 s += std::string(size_t(1000 + i % 3000), char('a' + i % 26)) + "\r\n";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read whole = ReadFile(c.bytes, false);
        EXPECT_EQ(WideSteps, 0u);
        Read wide = ReadFile(c.bytes, true);
        EXPECT_GT(WideSteps, 0u);
        ExpectSameRead(whole, wide);
    }
}

// Line memory that runs out during a stretch: the text ends at the same line
// with the same memory taken.
TEST_F(WideRead, MemoryRunsShortAtTheLineTheWholeReadStopsAt) {
    const std::string bytes = Mixed(6, "\r\n", 1u << 30, 6 << 20);
    Read whole = ReadFile(bytes, false, 5u << 20);
    Read wide = ReadFile(bytes, true, 5u << 20);
    EXPECT_GT(WideSteps, 0u);
    EXPECT_EQ(whole.Message, ErrorLine(ErrNoMemory));
    ExpectSameRead(whole, wide);
    EXPECT_LT(whole.Records.size(), 60000u);
}

// A read that fails inside a stretch: the error ends the read, and every line
// the bytes before it decide stays, in order.
TEST_F(WideRead, AReadErrorInAStretchKeepsTheLinesBeforeIt) {
    std::string bytes;
    for (int i = 0; bytes.size() < (3u << 20); i++) bytes += "line " + std::to_string(i) + "\r\n";
    Read whole = ReadFile(bytes, false);
    StartViewer();
    PutFile("wide.txt", bytes);
    ReadInBackground = true;
    // The open's first blocks, then a stretch's reads of 32 KB: the 60th
    // read lies in the second stretch.
    DosFailNext(DosCall::Read, 60, DosReadFault);
    EscAtNextWaits();
    HeadlessRun([] { OpenFile(Str<64>("D:\\WIDE.TXT")); });
    SettleScreen();
    DosClearFaults();
    EXPECT_FALSE(ReadingOn());
    EXPECT_GT(WideSteps, 0u);
    std::vector<std::string> lines = TextLines(CurrentWindow);
    ASSERT_GT(lines.size(), 80000u);  // more than the first megabyte's
    ASSERT_LT(lines.size(), whole.Records.size());
    for (size_t i = 0; i + 1 < lines.size(); i++)
        ASSERT_EQ(lines[i], "line " + std::to_string(i)) << "line " << i + 1;
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(TextOf(CurrentWindow)->LineCount, int32_t(lines.size()));
}

}  // namespace
