// The line scanner against a plain reference: each line copied with its line
// end (CR LF, blanks on the last line), folded with U, and looked through one
// position at a time. The texts are built so that occurrences stand at the
// first and last columns, across the sixteen-byte steps of the scan, in lines
// that fill a buffer and in lines that hold lone CR and LF characters.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "search/search.h"
#include "support/fixture.h"
#include "support/invariants.h"
#include "text/text_store.h"

namespace {

struct Options {
    bool u, b, w, l;
};

struct Hit {
    int line, col;  // line 0: none
    bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hit& h) {
    return os << "(" << h.line << "," << h.col << ")";
}

std::string Printable(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '\r')
            r += "\\r";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

uint8_t Up(uint8_t c) {
    return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : c;
}

bool Delimiter(uint8_t c) {
    for (uint8_t d : WordDelimiters)
        if (d == c) return true;
    return false;
}

struct Block {
    int beginLine, beginCol, endLine, endCol;
};

// The described search over plain strings, lines numbered from 1.
Hit Reference(const std::vector<std::string>& text, int line, int col, std::string pat, Options o,
              const Block& blk) {
    const int m = int(pat.size());
    if (o.u)
        for (char& c : pat) c = char(Up(uint8_t(c)));
    auto occursAt = [&](const std::string& buf, int k) {  // buf from position 1
        for (int i = 0; i < m; i++)
            if (buf[size_t(k + i)] != pat[size_t(i)]) return false;
        return true;
    };
    bool limit = false;
    for (;;) {
        const std::string& s = text[size_t(line - 1)];
        const bool more = line < int(text.size());
        std::string buf = " " + s + (more ? "\r\n" : "  ");
        if (o.u)
            for (char& c : buf) c = char(Up(uint8_t(c)));
        const int n = int(s.size()) + 2;
        int found = 0;
        if (col >= 1 && col <= n && m > 0) {
            std::vector<int> starts;  // every occurrence, left to right
            for (int k = 1; k + m - 1 <= n; k++)
                if (occursAt(buf, k)) starts.push_back(k);
            auto bounded = [&](int k) {
                bool before = k == 1 || Delimiter(uint8_t(buf[size_t(k - 1)]));
                bool after = k + m > n || Delimiter(uint8_t(buf[size_t(k + m)]));
                return before && after;
            };
            if (!o.b) {
                // Forward with W: after a candidate that is not bounded, the
                // next must start further right and still end before n.
                int from = col;
                for (int k : starts) {
                    if (k < from) continue;
                    if (!o.w || bounded(k)) {
                        found = k;
                        break;
                    }
                    from = k + 1;
                    if (from + m > n) break;
                }
            } else {
                int upto = col;
                for (size_t i = starts.size(); i-- > 0;) {
                    int k = starts[i];
                    if (k + m - 1 > upto) continue;
                    if (!o.w || bounded(k)) {
                        found = k;
                        break;
                    }
                    upto = k + m - 2;
                    if (upto < m) break;
                }
            }
        }
        if (found) {
            if (o.l) {
                bool in =
                    (line > blk.beginLine || (line == blk.beginLine && found >= blk.beginCol)) &&
                    (line < blk.endLine || (line == blk.endLine && found <= blk.endCol));
                if (!in) return {0, 0};
            }
            return {line, found};
        }
        if (o.l && limit) return {0, 0};
        line += o.b ? -1 : 1;
        if (line < 1 || line > int(text.size())) return {0, 0};
        col = o.b ? int(text[size_t(line - 1)].size()) + 2 : 1;
        if (o.l && line == (o.b ? blk.beginLine : blk.endLine)) limit = true;
    }
}

// Lines whose lengths straddle the scan's sixteen-byte steps and the 128
// starts it looks at in one go, with the words put at their first and last
// columns and across a step.
std::vector<std::string> BuildText(int seed) {
    std::vector<std::string> t;
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7FFF;
    };
    const char* alphabet = "abcNEedl .,\r\n_x";
    const int lengths[] = {0,  1,  2,  15,  16,  17,  18,  31,  32,  33,  47,  48,
                           63, 64, 65, 120, 126, 127, 128, 129, 135, 998, 999, 5};
    for (int len : lengths) {
        std::string s;
        for (int i = 0; i < len; i++) s += alphabet[next() % 15];
        // Trailing blanks are not part of a line's text.
        while (!s.empty() && s.back() == ' ') s.back() = 'x';
        t.push_back(s);
    }
    const char* words[] = {"needle", "NeEdLe", "ab", "l.e"};
    for (size_t i = 0; i < t.size(); i++) {
        std::string w = words[(i + size_t(seed)) % 4];
        std::string& s = t[i];
        if (s.size() < w.size() + 2) continue;
        switch ((i + size_t(seed)) % 3) {
            case 0:
                s.replace(0, w.size(), w);
                break;
            case 1:
                s.replace(s.size() - w.size(), w.size(), w);
                break;
            default: {
                size_t at = s.size() > 20 ? 14 : 1;  // across the first step
                s.replace(at, w.size(), w);
            }
        }
    }
    return t;
}

using FindReference = ViewerTest;

// The scanner's answer from line `from`, column `col` of the current window's
// text, with the options and the block set as given.
Hit ScanFrom(const std::string& pat, const Options& o, const Block& blk, int from, int col) {
    IgnoreCase = o.u;
    Backward = o.b;
    WholeWords = o.w;
    LimitToBlock = o.l;
    BlockBegin = {LineAt(CurrentWindow, blk.beginLine), int16_t(blk.beginCol)};
    BlockEnd = {LineAt(CurrentWindow, blk.endLine), int16_t(blk.endCol)};
    PStr<80> p;
    p.Set(reinterpret_cast<const uint8_t*>(pat.data()), int(pat.size()));
    LinePtr start = LineAt(CurrentWindow, from);
    int c = col;
    LinePtr got;
    HeadlessRun([&] { got = SearchText(start, p, c); });
    Hit h = {0, 0};
    if (got) {
        h.line = 1;
        for (LinePtr l = FirstLineOf(CurrentWindow); l != got; l = NextOf(l)) h.line++;
        h.col = c;
    }
    return h;
}

}  // namespace

TEST_F(FindReference, ScannerGivesThePlainLineByLineResult) {
    const std::vector<std::string> patterns = {
        "needle",
        "NEEDLE",
        "ab",
        "a",
        "l.e",
        "e\r",
        "b\r\n",
        "\r\n",
        "x ",
        " n",
        "dl",
        "needle needle",
        "E",
        "\n",
        "eEd",
        "c,",
        std::string(40, 'x'),
    };
    const Options options[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {false, false, true, false},  {true, true, true, false},   {false, false, false, true},
        {true, true, false, true},    {false, false, true, true},
    };
    for (int seed = 0; seed < 4; seed++) {
        const std::vector<std::string> text = BuildText(seed);
        const int lines = int(text.size());
        SetText(CurrentWindow, text);
        // Either style: the scan adds CR LF whatever the text's line ends.
        CurrentWindow->UnixText = seed % 2 == 1;
        const Block blk = {3, 2, lines - 2, 10};
        for (const std::string& pat : patterns) {
            for (const Options& o : options) {
                for (int from : {1, 2, 7, lines / 2, lines - 1, lines}) {
                    for (int col : {1, 2, 17, 999}) {
                        Hit h = ScanFrom(pat, o, blk, from, col);
                        Hit want = Reference(text, from, col, pat, o, blk);
                        EXPECT_EQ(h, want)
                            << "text " << seed << " \"" << Printable(pat) << "\" options "
                            << (o.u ? "U" : "") << (o.b ? "B" : "") << (o.w ? "W" : "")
                            << (o.l ? "L" : "") << " from line " << from << " col " << col;
                        if (h != want) return;
                    }
                }
            }
        }
    }
}

namespace {

// A text as a file gives it: lines of random lengths (the reader lays them
// out record and buffer after one another, so that the scan takes many of
// them as one stretch), the words at a line's first and last columns, split
// over the end of one line and the start of the next, and around lines too
// short to hold them.
std::string BuildFile(int seed, const char* lineEnd) {
    uint32_t x = uint32_t(seed) * 2654435761u + 7;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7FFF;
    };
    const char* alphabet = "abcNEedl .,_x";
    std::string file;
    for (int i = 0; i < 3000; i++) {
        std::string s;
        const int len = int(next() % 9 == 0 ? next() % 4 : next() % 140);
        for (int k = 0; k < len; k++) s += alphabet[next() % 13];
        if (i % 97 == 5 && s.size() >= 6) s.replace(0, 6, "needle");
        if (i % 89 == 7 && s.size() >= 6) s.replace(s.size() - 6, 6, "NeEdLe");
        if (i % 61 == 3) s += "nee";
        if (i % 61 == 4) s = "dle" + s;
        while (!s.empty() && s.back() == ' ') s.back() = 'x';
        file += s + lineEnd;
    }
    return file;
}

}  // namespace

TEST(FindReferenceLoaded, ScannerGivesThePlainLineByLineResultOnAReadText) {
    const char* patterns[] = {"needle", "NEEDLE", "l.e", "dl", "eEd", "c,", "edle nee"};
    const Options options[] = {
        {false, false, false, false}, {true, false, false, false}, {false, false, true, false},
        {true, false, true, false},   {false, false, false, true}, {true, true, false, false},
    };
    for (int seed = 0; seed < 2; seed++) {
        StartViewer();
        PutFile("in.txt", BuildFile(seed, seed == 0 ? "\r\n" : "\n"));
        HeadlessRun([] { OpenFile(Name("D:\\IN.TXT")); });
        ASSERT_EQ(CurrentWindow->UnixText, seed == 1);
        const std::vector<std::string> text = TextLines(CurrentWindow);
        ASSERT_EQ(text.size(), 3001u);  // the blank line after the last line end
        const int lines = int(text.size());
        const Block blk = {40, 3, lines - 700, 20};
        for (const char* pat : patterns) {
            for (const Options& o : options) {
                for (int from : {1, 2, 60, lines / 2, lines - 1}) {
                    for (int col : {1, 5, 999}) {
                        Hit h = ScanFrom(pat, o, blk, from, col);
                        Hit want = Reference(text, from, col, pat, o, blk);
                        ASSERT_EQ(h, want)
                            << "text " << seed << " \"" << pat << "\" options " << (o.u ? "U" : "")
                            << (o.b ? "B" : "") << (o.w ? "W" : "") << (o.l ? "L" : "")
                            << " from line " << from << " col " << col;
                    }
                }
            }
        }
        // The command goes to each occurrence in turn and knows its line
        // number without a walk: it counts the lines the scan passed.
        LimitToBlock = false;
        RunKeys(Ctrl('Q') + "F" + "NeEdLe" + Keys::Enter + "U" + Keys::Enter);
        for (int i = 0; i < 6; i++) {
            WindowPtr w = CurrentWindow;
            int n = 1;
            for (LinePtr l = FirstLineOf(w); l != w->CurLine; l = NextOf(l)) n++;
            ASSERT_FALSE(CommandFailed) << "occurrence " << i;
            EXPECT_EQ(w->LineNo, n) << "occurrence " << i;
            const std::string status = ScreenRow(2);
            EXPECT_NE(status.find("Line " + std::to_string(n) + " "), std::string::npos)
                << "occurrence " << i << ": " << status;
            std::string at = text[size_t(n - 1)].substr(size_t(w->CursorCol - 7), 6);
            for (char& c : at) c = char(Up(uint8_t(c)));
            EXPECT_EQ(at, "NEEDLE") << "occurrence " << i << " on line " << n;
            RunKeys(Ctrl('L'));
        }
    }
}
