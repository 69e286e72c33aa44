// Unix texts as a user of grep -n, grep -b and diff sees them: the file opened
// from the command line and driven with keys, its lines counted and found as
// the file has them, and ^K N writing it back byte for byte. The pieces a long
// line is kept in, its trailing blanks and a missing final line end are what
// the cases straddle.
#include "files_fixture.h"
#include "input/input.h"
#include "support/invariants.h"
#include "text/text_store.h"

namespace {

std::string Rep(int n, char c) {
    return std::string(size_t(n), c);
}

// n bytes of varied letters and digits, blanks inside, none at the end.
std::string Varied(int n, int seed) {
    std::string s;
    for (int i = 0; i < n; i++) {
        int k = (i * 7 + seed * 13) % 37;
        s += k == 36 ? ' ' : char(k < 26 ? 'a' + k : '0' + (k - 26));
    }
    if (!s.empty()) s.back() = 'z';
    return s;
}

struct UnixCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> needles;  // each occurs in bytes; the first occurrence is checked
};

std::vector<UnixCase> Cases() {
    return {
        {"trailing blanks", "a  \n  b \t \n   \nend\n", {"b ", "end"}},
        {"lines of 997, 998 and 999 bytes",
         Varied(997, 1) + "\n" + Varied(998, 2) + "\n" + Varied(999, 3) + "\nlast\n",
         {"last"}},
        {"a line of 2500: a string across its first piece boundary, one ending its second piece",
         Rep(995, 'x') + "NEEDLE" + Rep(991, 'y') + "ENDS" + Rep(504, 'y') + "\nafter\n",
         {"NEEDLE", "ENDS", "after"}},
        {"a line of 100000 bytes",
         "top\n" + Varied(99990, 4) + "TAILWORD\nbottom\n",
         {"TAILWORD", "bottom"}},
        {"tabs, NUL, ^Z and a CR inside a line",
         std::string("a\tb\n") + std::string("x\0y", 3) +
             "\nbefore\x1a"
             "after\nc\rr\n",
         {"after", "y"}},
        {"no final line end", "one\ntwo", {"two"}},
        {"no final line end after a long line", "one\n" + Varied(2500, 5), {"one"}},
        {"a last line of exactly 998 bytes and no line end", "x\n" + Rep(998, 'q'), {"qqq"}},
        {"a line of exactly two pieces", Rep(1996, 'w') + "\nnext\n", {"next"}},
        {"UTF-8", "na\xc3\xafve caf\xc3\xa9\n\xe6\x97\xa5\xe6\x9c\xac  \nz\n", {"caf", "z"}},
    };
}

// The file's lines as grep -n numbers them: the text after the last LF is
// one more line, empty or not.
std::vector<std::string> FileLines(const std::string& bytes) {
    std::vector<std::string> v(1);
    for (char c : bytes) {
        if (c == '\n')
            v.emplace_back();
        else
            v.back() += c;
    }
    return v;
}

// The record's bytes followed by those of the records its line goes on in.
std::string WholeLine(LinePtr l) {
    std::string s = LineText(l);
    while (Continues(l)) {
        l = NextOf(l);
        s += LineText(l);
    }
    return s;
}

// A fresh viewer with in.txt (these bytes) opened from the command line.
void OpenUnixFile(const std::string& bytes) {
    std::string dir = FreshDir();
    std::ofstream(dir + "/in.txt", std::ios::binary) << bytes;
    ViewerOptions o;
    o.Machine.StartDir = dir;
    o.Args.push_back(dir + "/in.txt");
    o.QueueArgs = true;
    StartViewer(o);
    RunKeys("");
}

TEST(UnixRoundTrip, WrittenBackByteForByte) {
    for (const UnixCase& c : Cases()) {
        OpenUnixFile(c.bytes);
        ASSERT_TRUE(CurrentWindow->UnixText) << c.what;
        std::string why;
        EXPECT_TRUE(CheckTextStore(&why)) << c.what << ": " << why;
        RunKeys(Ctrl('K') + "N" + "OUT.TXT" + Keys::Enter);
        EXPECT_EQ(GetFile("out.txt"), c.bytes) << c.what;
    }
}

TEST(UnixRoundTrip, LinesAreTheFilesLines) {
    for (const UnixCase& c : Cases()) {
        OpenUnixFile(c.bytes);
        const std::vector<std::string> lines = FileLines(c.bytes);
        const int32_t count = int32_t(lines.size());  // wc -l + 1
        WindowPtr w = CurrentWindow;
        RunKeys(Ctrl('Q') + "C");
        EXPECT_EQ(w->LineNo, count) << c.what;
        EXPECT_EQ(w->BytePos, int64_t(c.bytes.size())) << c.what;
        EXPECT_EQ(TextOf(w)->LineCount, count) << c.what;
        // The recount from the first line gives the same.
        w->KnownLine = LinePtr();
        w->LineNo = 0;
        RunKeys("");
        EXPECT_EQ(w->LineNo, count) << c.what;
        EXPECT_EQ(w->BytePos, int64_t(c.bytes.size())) << c.what;
        for (int32_t n = 1; n <= count; n++) {
            RunKeys(Ctrl('J') + "L" + std::to_string(n) + Keys::Enter);
            EXPECT_EQ(w->LineNo, n) << c.what << ", line " << n;
            EXPECT_TRUE(StartsLine(w->CurLine)) << c.what << ", line " << n;
            EXPECT_EQ(WholeLine(w->CurLine), lines[size_t(n - 1)]) << c.what << ", line " << n;
        }
        std::string why;
        EXPECT_TRUE(CheckTextStore(&why)) << c.what << ": " << why;
    }
}

// Backwards the cursor lands on the string's first byte, forwards just after
// it: Byte is then grep -bo's offset plus one, or that plus the string's
// length (less one when the string ends its line: the cursor past a line's end
// counts as on its last byte).
TEST(UnixRoundTrip, ByteAtAFoundStringIsItsOffset) {
    for (const UnixCase& c : Cases()) {
        for (const std::string& needle : c.needles) {
            const size_t at = c.bytes.find(needle);
            ASSERT_NE(at, std::string::npos) << c.what;
            OpenUnixFile(c.bytes);
            WindowPtr w = CurrentWindow;
            RunKeys(Ctrl('Q') + "F" + needle + Keys::Enter + Keys::Enter);
            // A cursor past its line's end stands on the line's last byte.
            const size_t after = at + needle.size();
            const bool endsLine = after == c.bytes.size() || c.bytes[after] == '\n';
            EXPECT_EQ(w->BytePos, int64_t(after) + (endsLine ? 0 : 1)) << c.what << ": " << needle;
            EXPECT_EQ(w->LineNo, int32_t(FileLines(c.bytes.substr(0, at + needle.size())).size()))
                << c.what << ": " << needle;
            RunKeys(Keys::Esc + Ctrl('Q') + "C" + Ctrl('Q') + "F" + needle + Keys::Enter + "B" +
                    Keys::Enter);
            const size_t last = c.bytes.rfind(needle);
            EXPECT_EQ(w->BytePos, int64_t(last) + 1) << c.what << ": " << needle << " backwards";
            EXPECT_EQ(w->LineNo, int32_t(FileLines(c.bytes.substr(0, last)).size()))
                << c.what << ": " << needle << " backwards";
        }
    }
}

// A block from inside the first piece of a long line to inside the next
// line: exactly the bytes it covers, with no line end between the pieces.
TEST(UnixRoundTrip, ABlockWritesTheBytesItCovers) {
    const std::string line = Varied(2500, 7) + "  ";
    const std::string bytes = "top\n" + line + "\nnext line\n";
    OpenUnixFile(bytes);
    WindowPtr w = CurrentWindow;
    LinePtr first = LineAt(w, 2);
    BlockBegin = {first, 500};
    BlockEnd = {LineAt(w, 5), 5};  // line 3 (after line 2's three pieces), after "next"
    BlockHidden = false;
    HeadlessRun([] { WriteBlock(Name("D:\\BLOCK.TXT")); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(GetFile("block.txt"), line.substr(499) + "\nnext");
    // A block that ends past its line's end takes only the line's bytes.
    BlockEnd = {LineAt(w, 4), 999};
    HeadlessRun([] { WriteBlock(Name("D:\\BLOCK2.TXT")); });
    EXPECT_EQ(GetFile("block2.txt"), line.substr(499));
}

// The described DOS text stays as it was: pieces of 998 are lines, trailing
// blanks go, ^Z ends the text.
TEST(UnixRoundTrip, DosTextKeepsItsRules) {
    const std::string bytes = "ab  \r\n" + Rep(1000, 'd') +
                              "\r\nend\x1a"
                              "gone\r\n";
    OpenUnixFile(bytes);
    WindowPtr w = CurrentWindow;
    ASSERT_FALSE(w->UnixText);
    RunKeys(Ctrl('Q') + "C");
    EXPECT_EQ(w->LineNo, 5);  // ab, 998 d, 2 d, end, the line after
    RunKeys(Ctrl('K') + "N" + "OUT.TXT" + Keys::Enter);
    EXPECT_EQ(GetFile("out.txt"), "ab\r\n" + Rep(998, 'd') + "\r\ndd\r\nend\r\n\x1a");
}

}  // namespace
