// The layout of a line's bytes into cells: tabs, SGR escapes, overstrike,
// UTF-8 characters of every width, the edges of the view, the one byte per
// cell layout of a DOS text, and the column/cell mappings, which are checked
// against the laid-out cells on every line here and on random lines.
#include "display/layout.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The fields in order are Unix, Utf8, Colour and the text's own attribute, to which a reset
// returns. 0x07 is light grey on black, so an expected attribute of 07 below means that no escape
// or overstrike has changed the cell.
constexpr LayoutStyle Dos = {false, false, true, 0x07};
constexpr LayoutStyle DosUtf8 = {false, true, true, 0x07};
constexpr LayoutStyle Unix = {true, false, true, 0x07};
constexpr LayoutStyle UnixUtf8 = {true, true, true, 0x07};
constexpr LayoutStyle UnixMono = {true, true, false, 0x07};

// The pointer aims into the string itself, so the string must outlive it. The length travels
// separately, since a line may hold NUL bytes.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Escapes in a failure message must not reach the terminal raw, so bytes outside printable ASCII
// become \xNN. The loop variable is unsigned because a negative char would print as FFFFFFE4
// instead of E4.
std::string Printed(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        char buf[8];
        if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        } else {
            r += char(c);
        }
    }
    return r;
}

// The name serves failure messages: UnixMono reads "unix+utf8+mono". The text's own attribute is
// not part of it.
std::string Style(const LayoutStyle& s) {
    return std::string(s.Unix ? "unix" : "dos") + (s.Utf8 ? "+utf8" : "") +
           (s.Colour ? "" : "+mono");
}

// left is a cell number counted from 1, so element i of the result is cell left + i. The vector is
// sized first because the layout writes into its storage.
std::vector<LaidCell> Lay(const std::string& t, const LayoutStyle& s, int left, int width) {
    std::vector<LaidCell> v(static_cast<size_t>(width));
    LayOutCells(Bytes(t), int(t.size()), s, left, width, v.data());
    return v;
}

// The cells of the text itself, from cell 1 (the blanks past it dropped).
std::vector<LaidCell> TextCells(const std::string& t, const LayoutStyle& s) {
    // A tab takes at most eight cells and no other byte takes more, so eight cells per byte hold
    // the whole text. Cells past it carry columns above its size: "\tx" is laid into 24 cells, of
    // which the nine with columns 1 and 2 stay. An empty text leaves none.
    std::vector<LaidCell> v = Lay(t, s, 1, int(t.size()) * 8 + 8);
    while (!v.empty() && v.back().Col > int(t.size())) v.pop_back();
    return v;
}

// A cell as a test reads it: "a", "^[" for a control byte, "\xB0" for a
// byte's glyph past ASCII, "U+4E2D" for a character, "{301}" after it for its
// mark, "<R>" for a wide character's right half.
std::string Glyphs(const std::vector<LaidCell>& v) {
    std::string r;
    for (const LaidCell& c : v) {
        char buf[24];
        if (!r.empty()) r += '|';
        // The right half is tested first so that it is shown as the second cell of its character
        // and not as a character of its own.
        if (c.Flags & CellRightHalf) {
            r += "<R>";
            continue;
        }
        // Code is set only for a decoded character past ASCII. With Code 0 the byte in Char is
        // shown, and adding 0x40 to a control byte gives its caret letter: 0x09 becomes ^I, 0x1B
        // becomes ^[.
        if (c.Code) {
            std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c.Code));
        } else if (c.Char < 0x20) {
            std::snprintf(buf, sizeof buf, "^%c", c.Char + 0x40);
        } else if (c.Char >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c.Char);
        } else {
            std::snprintf(buf, sizeof buf, "%c", c.Char);
        }
        r += buf;
        if (c.Mark) {
            std::snprintf(buf, sizeof buf, "{%X}", unsigned(c.Mark));
            r += buf;
        }
    }
    return r;
}

std::string Cols(const std::vector<LaidCell>& v) {
    std::string r;
    for (const LaidCell& c : v) r += (r.empty() ? "" : ",") + std::to_string(c.Col);
    return r;
}

// Attributes in hex, "u" after one for an underlined cell.
std::string Attrs(const std::vector<LaidCell>& v) {
    std::string r;
    for (const LaidCell& c : v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%02X%s", r.empty() ? "" : ",", c.Attr,
                      c.Flags & CellUnderline ? "u" : "");
        r += buf;
    }
    return r;
}

// Every mapping agrees with the cells laid out from cell 1, and a view from
// any left edge shows the same cells, a wide character cut by an edge as
// blanks.
void CheckConsistent(const std::string& t, const LayoutStyle& s) {
    const uint8_t* p = Bytes(t);
    int len = int(t.size());
    std::string what = Style(s) + " \"" + Printed(t) + "\"";
    // The text takes at most len * 8 cells, so at least 24 blanks follow it, one per column. The
    // searches below look as far as column len + 11, and these blanks ensure that they find a cell
    // there and stop inside the arrays.
    int total = len * 8 + 24;
    std::vector<LaidCell> all = Lay(t, s, 1, total);
    // Indexed by column, with index 0 never set since columns start at 1. The expected mappings
    // are derived from the laid-out cells alone, so they do not depend on the functions being
    // checked.
    std::vector<bool> takes(size_t(len + 12), false);
    std::vector<int> firstCell(size_t(len + 12), 0);
    for (int c = 1; c <= total; c++) {
        const LaidCell& cell = all[size_t(c - 1)];
        ASSERT_GE(cell.Col, 1) << what << " cell " << c;
        ASSERT_EQ(ColumnOfCell(p, len, s, c), cell.Col) << what << " cell " << c;
        // The blanks reach columns beyond the arrays, hence the bound. Only the first cell of a
        // column is kept: a tab at the line start covers cells 1 to 8 and its column maps to cell
        // 1.
        if (cell.Col < int(takes.size()) && !takes[size_t(cell.Col)]) {
            takes[size_t(cell.Col)] = true;
            firstCell[size_t(cell.Col)] = c;
        }
        if (cell.Flags & CellRightHalf) {
            ASSERT_TRUE(c > 1 && (all[size_t(c - 2)].Flags & CellWide)) << what << " cell " << c;
            ASSERT_EQ(all[size_t(c - 2)].Col, cell.Col) << what << " cell " << c;
        }
    }
    // next is the first column from col on that takes a cell, after the first one beyond col,
    // before the last one ahead of it, or 0. In a line of just ESC[1m, columns 1 to 4 take none,
    // so column 2 maps to cell 1, which belongs to column 5. Where before is 0, the previous
    // column is expected to be col itself.
    for (int col = 1; col <= len + 10; col++) {
        int next = col;
        while (!takes[size_t(next)]) next++;
        int after = col + 1;
        while (!takes[size_t(after)]) after++;
        int before = col - 1;
        while (before >= 1 && !takes[size_t(before)]) before--;
        ASSERT_EQ(TakesCell(p, len, s, col), takes[size_t(col)]) << what << " col " << col;
        ASSERT_EQ(CellOfColumn(p, len, s, col), firstCell[size_t(next)]) << what << " col " << col;
        ASSERT_EQ(NextCellColumn(p, len, s, col), after) << what << " col " << col;
        ASSERT_EQ(PrevCellColumn(p, len, s, col), before >= 1 ? before : col)
            << what << " col " << col;
        // Only a column with a cell of its own survives the round trip. Any other maps to the cell
        // of the next one that has one, and comes back as that column.
        if (takes[size_t(col)]) {
            ASSERT_EQ(ColumnOfCell(p, len, s, CellOfColumn(p, len, s, col)), col) << what;
        }
    }
    // The step grows with the distance: every left edge up to 8 is tried, then 10, 12 and so on,
    // which keeps long lines affordable. Stopping at total - 8 leaves room for the widest view,
    // seven cells, inside the reference cells.
    for (int left = 1; left <= total - 8; left += 1 + left / 8) {
        for (int width : {1, 2, 7}) {
            std::vector<LaidCell> v = Lay(t, s, left, width);
            for (int i = 0; i < width; i++) {
                LaidCell want = all[size_t(left - 1 + i)];
                // A view one cell wide can cut a wide character at either side. The remaining
                // blank keeps the attribute and column but loses code, mark and flags, underline
                // included.
                bool cutLeft = i == 0 && (want.Flags & CellRightHalf);
                bool cutRight = i == width - 1 && (want.Flags & CellWide);
                if (cutLeft || cutRight) want = {' ', want.Attr, 0, 0, 0, want.Col};
                const LaidCell& got = v[size_t(i)];
                ASSERT_TRUE(got.Char == want.Char && got.Attr == want.Attr &&
                            got.Flags == want.Flags && got.Code == want.Code &&
                            got.Mark == want.Mark && got.Col == want.Col)
                    << what << " left " << left << " width " << width << " cell " << left + i
                    << ": " << Glyphs({got}) << " col " << got.Col << " attr " << int(got.Attr)
                    << " flags " << int(got.Flags) << ", want " << Glyphs({want}) << " col "
                    << want.Col << " attr " << int(want.Attr) << " flags " << int(want.Flags);
            }
        }
    }
}

class Layout : public ::testing::Test {
  protected:
    // A program starts in the "C" locale, and LC_CTYPE decides how the C library classifies and
    // measures characters. The setting is global to the process.
    void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

// The cells of a line as Glyphs, Cols and Attrs show them; an empty
// expectation is not checked.
struct CellCase {
    LayoutStyle S;
    std::string Text, Glyphs, Cols, Attrs;
};

void CheckCases(const std::vector<CellCase>& cases) {
    for (const CellCase& c : cases) {
        std::string what = Style(c.S) + " \"" + Printed(c.Text) + "\"";
        std::vector<LaidCell> v = TextCells(c.Text, c.S);
        // Glyphs is compared even when empty; only Cols and Attrs can be left out of a case.
        EXPECT_EQ(Glyphs(v), c.Glyphs) << what;
        if (!c.Cols.empty()) {
            EXPECT_EQ(Cols(v), c.Cols) << what;
        }
        if (!c.Attrs.empty()) {
            EXPECT_EQ(Attrs(v), c.Attrs) << what;
        }
        // A fatal failure in there returns from that function only, so the remaining cases still
        // run.
        CheckConsistent(c.Text, c.S);
    }
}

TEST_F(Layout, TabsFillUpToTheNextStopOfEight) {
    // Zero to nine characters ahead of the tab cross a stop: after 7 the tab takes one cell, after
    // 8 it takes eight.
    for (int k = 0; k <= 9; k++) {
        std::string t = std::string(size_t(k), 'x') + "\ty";
        // For k = 7 this gives 8, for k = 8 it gives 16.
        int stop = (k / 8 + 1) * 8;  // the tab's last cell
        std::vector<LaidCell> v = TextCells(t, Unix);
        // The y follows directly after the stop, which makes stop + 1 cells. This has to be fatal
        // because the lines below index up to that cell.
        ASSERT_EQ(int(v.size()), stop + 1) << "tab after " << k;
        for (int c = k + 1; c <= stop; c++) {
            EXPECT_EQ(v[size_t(c - 1)].Char, ' ') << "tab after " << k << ", cell " << c;
            // Each blank of the tab carries the column of the tab byte, so a click of the count in
            // cells does not advance the column until y.
            EXPECT_EQ(v[size_t(c - 1)].Col, k + 1) << "tab after " << k << ", cell " << c;
        }
        EXPECT_EQ(v[size_t(stop)].Char, 'y') << "tab after " << k;
        EXPECT_EQ(v[size_t(stop)].Col, k + 2) << "tab after " << k;
        CheckConsistent(t, Unix);
        CheckConsistent(t, UnixUtf8);
        // A DOS text shows the tab as its byte, a UTF-8 one too.
        EXPECT_EQ(TextCells(t, Dos)[size_t(k)].Char, 0x09) << "tab after " << k;
        EXPECT_EQ(TextCells(t, DosUtf8)[size_t(k)].Char, 0x09) << "tab after " << k;
    }
    // Tab stops count the cells of wide characters, not bytes.
    CheckCases(
        {{UnixUtf8, "\xE4\xB8\xAD\tx", "U+4E2D|<R>| | | | | | |x", "1,1,4,4,4,4,4,4,5", ""}});
}

TEST_F(Layout, SgrEscapesColourWhatFollows) {
    struct SgrCase {
        // What stands between ESC [ and the final m.
        std::string Params;
        uint8_t Attr;
        bool Underline;
    };
    // SGR numbers red 1 and blue 4, while the CGA attribute has blue 1 and red 4, so 31 gives 0x04
    // and 34 gives 0x01. Bold adds 0x08 to the foreground; a background has no bright form, so 102
    // gives 0x27. An empty parameter counts as 0, a reset. In 38;5;1;1 the colour uses up three
    // numbers and the last 1 is bold, giving 0x0C. Palette and RGB colours come down to the
    // sixteen, and incomplete or out-of-range ones change nothing.
    static const SgrCase colour[] = {
        {"31", 0x04, false},
        {"34;43", 0x61, false},
        {"91", 0x0C, false},
        {"102", 0x27, false},
        {"30;47", 0x70, false},
        {"1", 0x0F, false},
        {"1;34", 0x09, false},
        {"34;1", 0x09, false},
        {"1;34;32", 0x0A, false},
        {"1;34;22", 0x01, false},
        {"1;34;0;32", 0x02, false},
        {"31;44;39", 0x17, false},
        {"31;44;49", 0x04, false},
        {"31;", 0x07, false},
        {"", 0x07, false},
        {"7", 0x70, false},
        {"31;7", 0x40, false},
        {"7;27", 0x07, false},
        {"1;7", 0x78, false},
        {"4", 0x07, true},
        {"4;24", 0x07, false},
        {"4:0", 0x07, false},
        {"38;5;9", 0x0C, false},
        {"38;5;4", 0x01, false},
        {"38:5:2", 0x02, false},
        {"48;5;12", 0x17, false},
        {"38;5;226", 0x0E, false},
        {"38;5;232", 0x00, false},
        {"38;5;255", 0x0F, false},
        {"38;2;255;255;85", 0x0E, false},
        {"38:2::0:170:170", 0x03, false},
        {"38:2:0:170:170", 0x03, false},
        {"48;2;170;85;0", 0x67, false},
        {"48;2;255;255;255", 0x77, false},
        {"38;5;1;1", 0x0C, false},
        {"38;5;300", 0x07, false},
        {"38;5", 0x07, false},
        {"38;2;1;2", 0x07, false},
        {"5;99999999999", 0x07, false},
    };
    // Without colour the colour parameters have no effect, while bold, reverse and underline still
    // do. Reverse wins over bold here: 1;7 gives 0x70, against 0x78 in colour.
    static const SgrCase mono[] = {
        {"31", 0x07, false},  {"1", 0x0F, false}, {"44;1", 0x0F, false}, {"7", 0x70, false},
        {"1;7", 0x70, false}, {"4", 0x07, true},  {"1;0", 0x07, false},
    };
    for (bool isMono : {false, true}) {
        LayoutStyle s = isMono ? UnixMono : UnixUtf8;
        // The two tables differ in length and so in type; copying them into vectors gives both
        // branches one type.
        for (const SgrCase& c : isMono
                                    ? std::vector<SgrCase>(std::begin(mono), std::end(mono))
                                    : std::vector<SgrCase>(std::begin(colour), std::end(colour))) {
            std::string t = "\x1B[" + c.Params + "mA";
            std::vector<LaidCell> v = TextCells(t, s);
            std::string what = Style(s) + " ESC [" + c.Params + "m";
            ASSERT_EQ(int(v.size()), 1) << what;
            EXPECT_EQ(v[0].Char, 'A') << what;
            // The escape takes no cell but its bytes count as columns: with "31" the A is byte 6
            // and column 6, though it stands in cell 1.
            EXPECT_EQ(v[0].Col, int(t.size())) << what;
            EXPECT_EQ(int(v[0].Attr), int(c.Attr)) << what;
            EXPECT_EQ((v[0].Flags & CellUnderline) != 0, c.Underline) << what;
        }
    }
    // A foreground colour leaves the background of the text's own attribute alone, so 0x9E turns
    // into 0x94. Reversing 0x1E gives 0x61, as only the low three bits of the E fit the
    // background. The mark after the bold escape does not change the attribute its character
    // already has.
    CheckCases({
        // Up to the next escape, then the text's own attribute again.
        {UnixUtf8, "a\x1B[31mb\x1B[0mc", "a|b|c", "1,7,12", "07,04,07"},
        {{true, true, true, 0x9E}, "\x1B[31mb\x1B[39mc", "b|c", "", "94,9E"},
        {{true, true, true, 0x1E}, "\x1B[7mb", "b", "", "61"},
        // Tab blanks take the colour; a combining mark keeps its character
        // across an escape.
        {UnixUtf8, "\x1B[4;32m\tx\x1B[0me\x1B[1m\xCC\x81", " | | | | | | | |x|e{301}",
         "8,8,8,8,8,8,8,8,9,14", "02u,02u,02u,02u,02u,02u,02u,02u,02u,07"},
    });
    // Past the text: the text's own attribute; the state from the line's
    // start holds for a view that starts later.
    std::string t = "\x1B[31mabc";
    // The escape is columns 1 to 5, so cells 1 to 3 are columns 6 to 8 and this view starts on the
    // c. It is red although the escape lies left of the view, and the two blanks after it are not.
    std::vector<LaidCell> v = Lay(t, UnixUtf8, 3, 3);
    EXPECT_EQ(Attrs(v), "04,07,07");
    EXPECT_EQ(Cols(v), "8,9,10");
}

TEST_F(Layout, EscapesThatAreNotSgrAreControlBytesAndText) {
    // A failed escape gives up only its ESC byte as a control cell, and reading resumes at the
    // next byte. That is why the second ESC in a row can still begin a valid sequence, with A in
    // column 6. The NUL case passes its length, since a plain literal would end at the NUL.
    CheckCases({
        {UnixUtf8, "\x1B[3x", "^[|[|3|x", "1,2,3,4", "07,07,07,07"},
        {UnixUtf8, "\x1B[31", "^[|[|3|1", "", ""},
        {UnixUtf8, "a\x1B[", "a|^[|[", "", ""},
        {UnixUtf8, "a\x1B", "a|^[", "", ""},
        {UnixUtf8, "\x1B(B", "^[|(|B", "", ""},
        {UnixUtf8, "\x1B[?25h", "^[|[|?|2|5|h", "", ""},
        {UnixUtf8, "\x1B\x1B[1mA", "^[|A", "1,6", "07,0F"},
        {Unix, "\x1B[31;1m\x1B[x", "^[|[|x", "", "0C,0C,0C"},
        // CR, NUL and BEL take a cell as themselves.
        {UnixUtf8, std::string("a\r\0\x07", 4), "a|^M|^@|^G", "1,2,3,4", ""},
    });
}

TEST_F(Layout, OverstrikeShowsBoldAndUnderline) {
    // A character struck over itself is bold, and one struck with an underscore in either order is
    // underlined. The cell takes the column of the first byte, so in "xA\bAy" the A is column 2
    // and y column 5. Whole characters are compared: without UTF-8 the bytes next to the backspace
    // are A9 and C3, which differ, so nothing combines.
    CheckCases({
        {UnixUtf8, "A\bA", "A", "1", "0F"},
        {UnixUtf8, "_\bA", "A", "1", "07u"},
        {UnixUtf8, "A\b_", "A", "1", "07u"},
        {UnixUtf8, "_\bA\bA", "A", "1", "0Fu"},
        {UnixUtf8, "xA\bAy", "x|A|y", "1,2,5", "07,0F,07"},
        {UnixUtf8, "\x1B[34mA\bA", "A", "6", "09"},
        {UnixUtf8, "\xC3\xA9\b\xC3\xA9", "U+00E9", "1", "0F"},
        {UnixUtf8, "_\b\xC3\xA9", "U+00E9", "1", "07u"},
        {UnixUtf8, "\xE4\xB8\xAD\b\xE4\xB8\xAD", "U+4E2D|<R>", "1,1", "0F,0F"},
        {Unix, "\xB0\b\xB0", "\\xB0", "1", "0F"},
        // Not a pattern: the backspace is a control byte.
        {UnixUtf8, "A\bB", "A|^H|B", "1,2,3", ""},
        {UnixUtf8, "A\b", "A|^H", "", ""},
        {UnixUtf8, "\bA", "^H|A", "", ""},
        {UnixUtf8, "\xC3\xA9\b\xC3", "U+00E9|^H|\\xC3", "1,3,4", ""},
        {UnixUtf8, "A\b\t", "A|^H| | | | | | ", "1,2,3,3,3,3,3,3", ""},
        {Unix, "\xC3\xA9\b\xC3\xA9", "\\xC3|\\xA9|^H|\\xC3|\\xA9", "", ""},
        {DosUtf8, "A\bA", "A|^H|A", "", "07,07,07"},
    });
}

TEST_F(Layout, Utf8CharactersTakeTheirWidth) {
    // Both styles must decode alike. Truncated sequences and encoded surrogates fall back to one
    // cell per byte, while U+0085, validly encoded but a control character, shows as U+FFFD. A
    // mark or zero-width character takes no cell, yet its bytes still move the columns on. A mark
    // joins neither a control byte nor an empty line start.
    for (const LayoutStyle& s : {DosUtf8, UnixUtf8}) {
        // Some literals are split because a hex escape takes in every hex digit that follows:
        // "\xAD" directly before an a would read as one longer escape.
        CheckCases({
            {s,
             "\xE4\xB8\xAD"
             "a",
             "U+4E2D|<R>|a", "1,1,4", ""},
            {s, "\xF0\x9F\x98\x80", "U+1F600|<R>", "1,1", ""},
            {s, "e\xCC\x81x", "e{301}|x", "1,4", ""},
            {s, "e\xCC\x81\xCC\x81x", "e{301}|x", "1,6", ""},
            {s, "\xE4\xB8\xAD\xCC\x81", "U+4E2D{301}|<R>", "1,1", ""},
            {s, "\xCC\x81x", "x", "3", ""},
            {s,
             "a\xE2\x80\x8B"
             "b",
             "a|b", "1,5", ""},
            {s, "\xC2\x85", "U+FFFD", "1", ""},
            {s, "\x80\xC3", "\\x80|\\xC3", "1,2", ""},
            {s, "a\xE4\xB8", "a|\\xE4|\\xB8", "1,2,3", ""},
            {s, "\xED\xA0\x80", "\\xED|\\xA0|\\x80", "1,2,3", ""},
            {s, "\x01\xCC\x81", "^A", "1", ""},
        });
    }
    // A mark after a tab has no character to join.
    CheckCases({{UnixUtf8,
                 "\t\xCC\x81"
                 "a",
                 " | | | | | | | |a", "1,1,1,1,1,1,1,1,4", ""}});
}

TEST_F(Layout, EdgesCutWideCharactersToBlanks) {
    struct EdgeCase {
        std::string Text;
        int Left, Width;
        std::string Glyphs, Cols;
    };
    // These views are spelled out by hand and not derived from a full layout. In the first, cell 2
    // is the right half of a character whose left half is outside, so it is a blank that still has
    // column 1; the a after it is column 4.
    static const EdgeCase cases[] = {
        {"\xE4\xB8\xAD"
         "a",
         2, 3, " |a| ", "1,4,5"},
        {"a\xE4\xB8\xAD", 1, 2, "a| ", "1,2"},
        {"a\xE4\xB8\xAD", 2, 1, " ", "2"},
        {"a\xE4\xB8\xAD"
         "b",
         2, 3, "U+4E2D|<R>|b", "2,2,5"},
        {"e\xCC\x81", 1, 1, "e{301}", "1"},
        {"\tx", 3, 8, " | | | | | |x| ", "1,1,1,1,1,1,2,3"},
        {"ab", 5, 2, " | ", "5,6"},
        {"", 1, 2, " | ", "1,2"},
    };
    for (const EdgeCase& c : cases) {
        std::vector<LaidCell> v = Lay(c.Text, UnixUtf8, c.Left, c.Width);
        std::string what = "\"" + Printed(c.Text) + "\" left " + std::to_string(c.Left);
        EXPECT_EQ(Glyphs(v), c.Glyphs) << what;
        EXPECT_EQ(Cols(v), c.Cols) << what;
    }
}

TEST_F(Layout, DosTextIsOneBytePerCell) {
    std::string t = "a\t\x1B[31mb\xE4\xB8\xAD\b\r";
    // The view starts at cell 2 and is as wide as the 13 bytes, so it ends one cell past the text,
    // on a blank with column 14.
    std::vector<LaidCell> v = Lay(t, {false, false, true, 0x1E}, 2, int(t.size()));
    EXPECT_EQ(Glyphs(v), "^I|^[|[|3|1|m|b|\\xE4|\\xB8|\\xAD|^H|^M| ");
    EXPECT_EQ(Cols(v), "2,3,4,5,6,7,8,9,10,11,12,13,14");
    for (const LaidCell& c : v) {
        EXPECT_EQ(c.Attr, 0x1E) << "col " << c.Col;
        // The three values are joined with OR so that one comparison shows that all are zero.
        EXPECT_EQ(c.Code | c.Mark | c.Flags, 0u) << "col " << c.Col;
    }
    const uint8_t* p = Bytes(t);
    int len = int(t.size());
    // Cell and column are the same number here, past the end of the text too. Only the step back
    // from column 1 has nowhere to go and stays.
    for (int col : {1, 2, 9, len, len + 1, 999}) {
        EXPECT_EQ(CellOfColumn(p, len, Dos, col), col);
        EXPECT_EQ(ColumnOfCell(p, len, Dos, col), col);
        EXPECT_TRUE(TakesCell(p, len, Dos, col));
        EXPECT_EQ(NextCellColumn(p, len, Dos, col), col + 1);
        EXPECT_EQ(PrevCellColumn(p, len, Dos, col), col == 1 ? 1 : col - 1);
    }
    CheckConsistent(t, Dos);
}

TEST_F(Layout, CursorStepsOverBytesThatTakeNoCell) {
    // cols: 1-3 wide (cells 1-2), 4-7 SGR, 8-9 e-acute (cell 3), 10 tab (cells 4-8),
    // 11 e (cell 9), 12-13 its mark, 14 x (cell 10)
    std::string t = "\xE4\xB8\xAD\x1B[1m\xC3\xA9\te\xCC\x81x";
    struct CursorCase {
        // A column inside a character takes no cell and maps forward: column 2, within the wide
        // character, gives cell 3, where the e-acute of column 8 stands.
        int Col, Cell, Next, Prev;
        bool Takes;
    };
    // Past the end each column has one cell. The 14 bytes fill 10 cells, so column 999 is cell 999
    // - 14 + 10 = 995.
    static const CursorCase cases[] = {
        {1, 1, 8, 1, true},     {2, 3, 8, 1, false},    {3, 3, 8, 1, false},
        {4, 3, 8, 1, false},    {8, 3, 10, 1, true},    {9, 4, 10, 8, false},
        {10, 4, 11, 8, true},   {11, 9, 14, 10, true},  {12, 10, 14, 11, false},
        {14, 10, 15, 11, true}, {15, 11, 16, 14, true}, {999, 995, 1000, 998, true},
    };
    const uint8_t* p = Bytes(t);
    int len = int(t.size());
    for (const CursorCase& c : cases) {
        EXPECT_EQ(CellOfColumn(p, len, UnixUtf8, c.Col), c.Cell) << "col " << c.Col;
        EXPECT_EQ(NextCellColumn(p, len, UnixUtf8, c.Col), c.Next) << "col " << c.Col;
        EXPECT_EQ(PrevCellColumn(p, len, UnixUtf8, c.Col), c.Prev) << "col " << c.Col;
        EXPECT_EQ(TakesCell(p, len, UnixUtf8, c.Col), c.Takes) << "col " << c.Col;
    }
    EXPECT_EQ(ColumnOfCell(p, len, UnixUtf8, 2), 1);
    // Cell 7 is in the middle of the tab's cells 4 to 8, and each of them leads back to column 10.
    EXPECT_EQ(ColumnOfCell(p, len, UnixUtf8, 7), 10);
    // A line of escapes only: nothing before the end takes a cell.
    std::string e = "\x1B[1m";
    // Column 5, just past the four bytes, is the first with a cell. Column 2 therefore maps to
    // cell 1, stepping back from 5 stays put, and stepping on from 0 goes straight to 5.
    EXPECT_EQ(CellOfColumn(Bytes(e), 4, UnixUtf8, 2), 1);
    EXPECT_EQ(PrevCellColumn(Bytes(e), 4, UnixUtf8, 5), 5);
    EXPECT_EQ(NextCellColumn(Bytes(e), 4, UnixUtf8, 0), 5);
}

TEST_F(Layout, RandomLinesMapConsistently) {
    // Single bytes of escapes and characters are mixed with whole ones, so that chance builds
    // valid sequences, broken ones and overstrikes next to each other.
    static const char* const pieces[] = {
        "a",        "_",
        "\b",       "\t",
        "\x1B",     "[",
        "3",        "1",
        ";",        ":",
        "m",        "\r",
        "\xC3\xA9", "\xE4\xB8\xAD",
        "\xCC\x81", "\xE2\x80\x8B",
        "\x80",     "\xE4",
        "\xC2\x85", "\xF0\x9F\x98\x80",
        "\x1B[1m",  "\x1B[0m",
    };
    // The seed is fixed and the standard defines this generator's output. Taking remainders
    // instead of a library distribution keeps the lines the same on every platform, so a failure
    // can be repeated.
    std::mt19937 rng(12345);
    const LayoutStyle styles[] = {Unix, UnixUtf8, DosUtf8, UnixMono, Dos};
    for (int i = 0; i < 600; i++) {
        std::string t;
        // Zero to 23 pieces; zero tests the empty line.
        int n = int(rng() % 24);
        for (int k = 0; k < n; k++) t += pieces[rng() % std::size(pieces)];
        for (const LayoutStyle& s : styles) {
            CheckConsistent(t, s);
            // A fatal assertion leaves only CheckConsistent, so without this test one broken
            // mapping could be reported for thousands of line and style pairs.
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
