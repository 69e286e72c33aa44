// The terminal back-end's screen pieces: CP437 glyphs, attributes, cursor
// styles, the terminal cells of a row (glyph planes, prompt rows), and the
// updates it sends, checked by playing them on a small terminal model.
#include "platform/terminal/terminal_screen.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/video_internal.h"

namespace {

// Swaps each ESC byte for the two visible characters \e, so a failure message shows a sequence as
// text and the console running the tests does not act on it. Comparisons pass both sides through
// it, so matching strings still match.
std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c == 0x1B ? std::string("\\e") : std::string(1, char(c));
    return out;
}

// Decode one UTF-8 character at s[i]; advances i. 0xFFFFFFFF when invalid.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // The caller makes sure that i is inside s, since this first read has no bounds check. i moves
    // past the lead byte even when that byte turns out to be invalid.
    unsigned char b = s[i++];
    // The lead byte's top bits tell how many continuation bytes follow: 0xE4 & 0xF0 is 0xE0, so
    // two more. A stray continuation byte such as 0x80 matches no pattern and gives -1.
    int more = b < 0x80             ? 0
               : (b & 0xE0) == 0xC0 ? 1
               : (b & 0xF0) == 0xE0 ? 2
               : (b & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0) return 0xFFFFFFFF;
    // Keeps the lead byte's payload bits; the longer the sequence, the fewer it carries.
    uint32_t cp = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 0; k < more; k++) {
        // Catches a string that ends in mid-character and a byte that does not start with the bits
        // 10. Masking with 0xC0 also works where char is signed, because the sign-extended bits
        // are dropped.
        if (i >= s.size() || (s[i] & 0xC0) != 0x80) return 0xFFFFFFFF;
        // Each continuation byte adds six bits. For E4 B8 AD, cp goes 0x4, then 0x138, then
        // 0x4E2D.
        cp = (cp << 6) | (s[i++] & 0x3F);
    }
    return cp;
}

// Uses iconv's own table as an independent reference for the upper 128 bytes and checks both
// directions of the mapping against it. Systems whose iconv lacks the converter skip the test.
TEST(TerminalScreen, HighHalfGlyphsAreCodePage437) {
    // Naming the byte order keeps iconv from writing a byte order mark first, so one input byte
    // fills exactly the four bytes of cp.
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter";
    for (int c = 0x80; c <= 0xFF; c++) {
        char in[1] = {char(c)};
        uint32_t cp = 0;
        char* inp = in;
        char* outp = reinterpret_cast<char*>(&cp);
        // iconv advances both pointers and counts both sizes down, so they are set up afresh for
        // each byte.
        size_t inLeft = 1, outLeft = 4;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << c;
        EXPECT_EQ(Cp437CodePoint(uint8_t(c)), cp) << "byte 0x" << std::hex << c;
        EXPECT_EQ(Cp437FromCodePoint(cp), c) << "code point 0x" << std::hex << cp;
    }
    iconv_close(cd);
}

// Covers the low half as well, where control bytes must turn into pictures: sending 0x0A or 0x1B
// as it is would move the cursor or start a sequence instead of showing a character.
TEST(TerminalScreen, EveryByteShowsAPrintableGlyph) {
    struct GlyphCase {
        uint8_t c;
        uint32_t cp;
    };
    const GlyphCase cases[] = {
        {0x00, 0x20},   {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x0D, 0x266A},
        {0x1B, 0x2190}, {0x1F, 0x25BC}, {'A', 'A'},     {0x7F, 0x2302}, {0xFF, 0x00A0},
    };
    for (const GlyphCase& g : cases) EXPECT_EQ(Cp437CodePoint(g.c), g.cp) << int(g.c);
    for (int c = 0; c < 256; c++) {
        char out[4];
        // The glyph comes back as a length and up to four bytes, so the string is built from the
        // length and does not count on a terminating zero.
        int len = Cp437Glyph(uint8_t(c), true, out);
        std::string s(out, size_t(len));
        size_t i = 0;
        EXPECT_EQ(NextCodePoint(s, i), Cp437CodePoint(uint8_t(c))) << c;
        // With i at the end of s, the glyph is a single code point with no bytes left over. One
        // cell per byte depends on that.
        EXPECT_EQ(i, s.size()) << c;
        len = Cp437Glyph(uint8_t(c), false, out);
        ASSERT_EQ(len, 1) << c;
        // 0x7F is left out of the range because DEL is a control character, not something a
        // terminal prints.
        EXPECT_TRUE(out[0] >= 0x20 && out[0] < 0x7F) << "ASCII stand-in of " << c;
    }
    // Glyphs of control codes are not turned back into control keys.
    EXPECT_EQ(Cp437FromCodePoint(0x263A), 0);
    // Plain ASCII gives 0 as well, so a result of 0 does not mean that the character has no CP437
    // byte.
    EXPECT_EQ(Cp437FromCodePoint('A'), 0);
}

// Checks the look of an attribute under each adapter and colour depth. The sequences are compared
// as exact text, so the order of the parameters matters too.
TEST(TerminalScreen, AttributesMapToSgr) {
    using TC = TerminalColours;
    struct AttrCase {
        uint8_t attr;
        bool mono;
        TC colours;
        const char* sgr;  // nullptr: hidden
    };
    // 0x1E is background 1 and foreground 14. Background 1 becomes ANSI 4, hence 44; foreground 14
    // is bright 6, which becomes bright 3, hence 93, or 1;33 with eight colours. In 0x87 the top
    // bit is blink and not a bright background, so the background stays 40 and a 5 is added.
    const AttrCase cases[] = {
        // CGA order to ANSI order: blue 1 -> 4, red 4 -> 1, brown 6 -> 3, cyan 3 -> 6.
        {0x07, false, TC::Sixteen, "\x1b[0;37;40m"},
        {0x1E, false, TC::Sixteen, "\x1b[0;93;44m"},
        {0x4F, false, TC::Sixteen, "\x1b[0;97;41m"},
        {0x63, false, TC::Sixteen, "\x1b[0;36;43m"},
        {0x08, false, TC::Sixteen, "\x1b[0;90;40m"},
        {0x87, false, TC::Sixteen, "\x1b[0;37;40;5m"},
        // Eight colours: bright foregrounds are bold.
        {0x1E, false, TC::Eight, "\x1b[0;1;33;44m"},
        {0x07, false, TC::Eight, "\x1b[0;37;40m"},
        // The monochrome adapter.
        {0x07, true, TC::Sixteen, "\x1b[0m"},
        {0x0F, true, TC::Sixteen, "\x1b[0;1m"},
        {0x70, true, TC::Sixteen, "\x1b[0;7m"},
        {0x01, true, TC::Sixteen, "\x1b[0;4m"},
        {0x09, true, TC::None, "\x1b[0;1;4m"},
        {0x87, true, TC::None, "\x1b[0;5m"},
        {0x00, true, TC::None, nullptr},
        {0x08, true, TC::None, nullptr},
        // Colours on a terminal without any.
        {0x1E, false, TC::None, "\x1b[0;1;7m"},
        {0x07, false, TC::None, "\x1b[0m"},
        {0x11, false, TC::None, nullptr},
    };
    for (const AttrCase& c : cases) {
        AttrLook look = AttrToLook(c.attr, c.mono, c.colours);
        std::string where = "attr 0x" + std::to_string(c.attr) + (c.mono ? " mono" : "");
        EXPECT_EQ(look.Hidden, c.sgr == nullptr) << where;
        // A hidden attribute has no expected sequence in the table, so its Sgr is not checked
        // here.
        if (c.sgr) {
            EXPECT_EQ(Printable(look.Sgr), Printable(c.sgr)) << where;
        }
    }
}

// A shape holds the cursor's first scan line in the high byte and its last in the low byte, and
// the terminal can show just a few styles in its place.
TEST(TerminalScreen, CursorShapesMapToStyles) {
    struct ShapeCase {
        uint16_t shape;
        CursorStyle style;
    };
    // 0x0607 and 0x0B0C cover two lines and count as an underline, while 0x0507 covers three and
    // becomes a block. A start below the end, as in 0x0706, is a block too. Bit 0x2000 hides the
    // cursor whatever the lines say, as 0x2607 shows.
    const ShapeCase cases[] = {
        {0x0607, CursorStyle::Underline}, {0x0B0C, CursorStyle::Underline},
        {0x0C0C, CursorStyle::Underline}, {0x0507, CursorStyle::Block},
        {0x090C, CursorStyle::Block},     {0x0007, CursorStyle::Block},
        {0x0706, CursorStyle::Block},     {0x2000, CursorStyle::Hidden},
        {0x2607, CursorStyle::Hidden},
    };
    for (const ShapeCase& c : cases)
        EXPECT_EQ(int(CursorStyleOfShape(c.shape)), int(c.style)) << std::hex << c.shape;
}

// wcwidth answers according to LC_CTYPE, and a C program starts in the "C" locale, where
// characters outside ASCII have no dependable width. The setting holds for the whole process, so
// it outlasts the test that makes it.
void Utf8Locale() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// U+FFFD in UTF-8, the placeholder expected wherever a cell's code point cannot be shown.
const char Replacement[] = "\xef\xbf\xbd";

// Just enough of a terminal to play the updates on: cursor addressing, clear,
// SGR (a look, then perhaps underline and bold), cursor visibility and style, printing
// with the pending wrap of the last column, characters as wide as wcwidth says
// (a combining mark joins the character before it; overwriting half of a wide
// character blanks the other half).
// Anything else it is sent is a failure.
struct MiniTerminal {
    int Cols, Rows;
    std::vector<std::string> Cells;  // UTF-8; "" for a wide character's right half
    // The look in force when the cell was written. It is empty after a clear, which no real look
    // equals, so a cell that an update forgot to draw fails the comparison even if it should be a
    // blank.
    std::vector<std::string> Sgrs;
    // Kept apart from the look because they arrive as sequences of their own, "4" and "1", after
    // the look's sequence.
    std::vector<char> Unders, Bolds;
    int Row = 0, Col = 0;
    // While WrapPending is set, the cursor has not left the character that filled the row; the
    // move to the next row waits for the next printed character.
    bool WrapPending = false, Visible = true, Underline = false, Bold = false;
    std::string CurrentSgr = "\x1b[0m", Style;

    explicit MiniTerminal(int cols = VideoMinCols, int rows = VideoMinRows)
        : Cols(cols), Rows(rows) {
        // Must come before the first Feed, whose calls to wcwidth depend on the locale.
        Utf8Locale();
        Cells.resize(size_t(cols * rows));
        Sgrs.resize(Cells.size());
        Unders.resize(Cells.size());
        Bolds.resize(Cells.size());
        // resize leaves empty strings, which here mean right halves of wide characters. Clearing
        // turns them into real blanks.
        Clear();
    }
    // Row-major and unchecked: on 80 columns, row 2 column 3 is index 163. Callers keep r and c in
    // range.
    size_t At(int r, int c) const { return size_t(r * Cols + c); }
    const std::string& Cell(int r, int c) const { return Cells[At(r, c)]; }
    const std::string& Sgr(int r, int c) const { return Sgrs[At(r, c)]; }
    bool Under(int r, int c) const { return Unders[At(r, c)] != 0; }
    bool Bolded(int r, int c) const { return Bolds[At(r, c)] != 0; }
    // Resets cells alone. The cursor and the current look stay, as they do on a terminal that gets
    // the clear sequence.
    void Clear() {
        for (size_t i = 0; i < Cells.size(); i++)
            Cells[i] = " ", Sgrs[i].clear(), Unders[i] = Bolds[i] = 0;
    }
    // Column col of the current row gets a new character: a wide character
    // it was part of loses its other half.
    void Overwrite(int col) {
        // An empty cell is a right half, so the wide character to its left is cut and turns into a
        // blank. With a wide character in columns 4 and 5, writing column 5 blanks column 4.
        if (Cells[At(Row, col)].empty() && col > 0) Cells[At(Row, col - 1)] = " ";
        // An empty cell to the right means that col holds the left half of a wide character, so
        // the orphaned right half becomes a blank. This has to run before Put, which would make
        // the old state unreadable.
        if (col + 1 < Cols && Cells[At(Row, col + 1)].empty()) Cells[At(Row, col + 1)] = " ";
    }
    // Stamps the cell with the look, underline and bold in force now. A right half is stored by
    // passing "" and gets the same look as its character.
    void Put(int col, const std::string& bytes) {
        Cells[At(Row, col)] = bytes;
        Sgrs[At(Row, col)] = CurrentSgr;
        Unders[At(Row, col)] = Underline;
        Bolds[At(Row, col)] = Bold;
    }
    // Takes whole sequences and whole characters in each call, since nothing half-read is carried
    // over to the next. A failed ASSERT leaves just this function, so a caller that must stop has
    // to check for the failure itself.
    void Feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            if (s[i] == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
                // j starts after ESC [ and runs over parameter bytes and the space that comes
                // before the q of a cursor style. It stops at the final byte, which names the
                // command.
                size_t j = i + 2;
                while (j < s.size() && ((s[j] >= 0x30 && s[j] <= 0x3F) || s[j] == ' ')) j++;
                ASSERT_LT(j, s.size()) << "unfinished sequence";
                Control(s.substr(i, j + 1 - i));
                i = j + 1;
                continue;
            }
            size_t start = i;
            uint32_t cp = NextCodePoint(s, i);
            ASSERT_NE(cp, 0xFFFFFFFF) << "invalid UTF-8";
            // Control characters below 0x20, DEL and the range 0x80 to 0x9F would be carried out
            // by a terminal rather than shown, so one that came from a cell's contents would upset
            // the screen.
            ASSERT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
                << "control character 0x" << std::hex << cp << " reached the terminal";
            ASSERT_NE(CodePointWidth(cp), -2)
                << "invisible character 0x" << std::hex << cp << " reached the terminal";
            std::string bytes = s.substr(start, i - start);
            // Gives 0 for a combining mark, 2 for a wide character and -1 for an unprintable one.
            int width = wcwidth(wchar_t(cp));
            ASSERT_GE(width, 0) << "unprintable character 0x" << std::hex << cp;
            if (width == 0) {
                // The mark belongs to the character printed last. Normally that is one column left
                // of the cursor, but with a wrap pending the cursor is still on that character.
                int col = WrapPending ? Col : Col - 1;
                ASSERT_GE(col, 0) << "a combining mark with nothing before it";
                // After a wide character in columns 4 and 5 the cursor is at 6, so col is 5, an
                // empty right half. One more step left reaches the character itself.
                if (col > 0 && Cell(Row, col).empty()) col--;  // joins the wide character
                Cells[At(Row, col)] += bytes;
                continue;
            }
            // The postponed wrap happens here, when another character arrives. Filling the
            // bottom-right cell is therefore harmless by itself, and one more character after it
            // fails the next check.
            if (WrapPending) Row++, Col = 0, WrapPending = false;
            ASSERT_LT(Row, Rows) << "the terminal would scroll";
            ASSERT_LE(Col + width, Cols) << "a wide character past the last column";
            // Both cells to be covered give up their old wide characters before either is written.
            // Done after Put, the empty right half just stored would be taken for an old one.
            Overwrite(Col);
            if (width == 2) Overwrite(Col + 1);
            Put(Col, bytes);
            if (width == 2) Put(Col + 1, "");
            // Col stays at the start of the character that reached the edge, not past it. A
            // combining mark that follows finds its character there, even a wide one that starts
            // in the column before the last.
            if (Col + width == Cols)
                WrapPending = true;
            else
                Col += width;
        }
    }
    // Carries out one complete sequence, chosen by its final byte. A failed check returns to Feed,
    // which goes on with the next piece of the string.
    void Control(const std::string& seq) {
        char final = seq.back();
        // Drops ESC [ in front and the final byte behind: "\x1b[3;4H" has six characters, so three
        // are taken, "3;4".
        std::string params = seq.substr(2, seq.size() - 3);
        if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty()) {
                // Both numbers must be there if any parameter is. Without parameters r and c stay
                // 1, the top-left corner.
                ASSERT_EQ(std::sscanf(params.c_str(), "%d;%d", &r, &c), 2);
            }
            ASSERT_TRUE(r >= 1 && r <= Rows && c >= 1 && c <= Cols) << params;
            // Addresses on the wire count from 1 and the model's from 0. Moving the cursor also
            // cancels a pending wrap; otherwise the next character would land one row too low.
            Row = r - 1, Col = c - 1, WrapPending = false;
        } else if (final == 'J') {
            ASSERT_EQ(params, "2");
            Clear();
        } else if (final == 'm') {
            // A lone 4 or 1 adds to the look in force and leaves CurrentSgr as it was, so the
            // cell's look can still be compared with what AttrToLook returned.
            if (params == "4") {
                Underline = true;
            } else if (params == "1") {
                Bold = true;
            } else {
                // Each look must begin with a reset, as in "0;1;33;44"; without it, blink or
                // reverse from the look before would carry over. An empty parameter list fails
                // here as well.
                ASSERT_EQ(params.substr(0, 1), "0") << "a look starts afresh: " << Printable(seq);
                CurrentSgr = seq;
                // The leading 0 of the new look switches both off on a terminal, so the update has
                // to send them again after each look.
                Underline = Bold = false;
            }
        } else if (final == 'l' || final == 'h') {
            // Private mode 25 is cursor visibility: h shows the cursor and l hides it.
            ASSERT_EQ(params, "?25");
            Visible = final == 'h';
        } else if (final == 'q') {
            Style = seq;
        } else {
            FAIL() << "unexpected sequence " << Printable(seq);
        }
    }
};

// The style strings are the cursor style codes 1, a blinking block, and 3, a blinking underline.
// The cursor style test expects exactly these bytes.
FrameSetup TestSetup(bool utf8, TerminalColours colours) {
    FrameSetup s{};
    s.Utf8 = utf8;
    s.Colours = colours;
    s.StyleBlock = "\x1b[1 q";
    s.StyleUnderline = "\x1b[3 q";
    return s;
}

// A screen of cols x rows cells shown on a terminal of termRows rows (0: as many).
FrameInput Input(const uint8_t* cells, int cols, int rows, int cursorRow, int cursorCol,
                 const VideoGlyph* glyphs = nullptr, bool mono = false, int termRows = 0) {
    // Holds the caller's pointers, not copies of the cells and glyphs, so both arrays must outlive
    // the result. Later edits of the arrays are seen without building a new input.
    FrameInput in{};
    in.Cells = cells;
    in.Glyphs = glyphs;
    in.Mono = mono;
    in.CursorRow = uint16_t(cursorRow);
    in.CursorCol = uint16_t(cursorCol);
    // The two-line underline that a frame starts with, so updates send no style sequence until a
    // test picks another shape.
    in.CursorShape = 0x0607;
    in.Cols = cols;
    in.ScreenRows = rows;
    in.Rows = termRows;
    return in;
}

// The state is large (the largest screen's cells): it lives on the heap.
std::unique_ptr<FrameState> NewFrame() {
    auto f = std::make_unique<FrameState>();
    // Makes the frame treat the terminal's contents as unknown, so that the first update draws the
    // screen in full instead of comparing it with the zeroed state.
    FrameInvalidate(*f);
    return f;
}

// A cell is two bytes, the character and then its attribute, so the loop steps by two.
std::vector<uint8_t> BlankCells(int cols, int rows, uint8_t attr = 0x07) {
    std::vector<uint8_t> cells(size_t(cols * rows * 2));
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = attr;
    return cells;
}

// Terminal row r shows screen row from (every row: r shows r), each cell its
// byte's glyph in its attribute: what plain rows (no glyph plane) must show.
void ExpectShows(const MiniTerminal& t, const FrameSetup& setup, const FrameInput& in,
                 int only = -1, int from = -1) {
    for (int r = 0; r < t.Rows && r < in.ScreenRows; r++) {
        if (only >= 0 && r != only) continue;
        // only picks one terminal row to check and from names the screen row expected there. Left
        // at -1 they compare equal row numbers, which suits a terminal with as many rows as the
        // screen.
        int sr = from >= 0 ? from : r;
        for (int c = 0; c < in.Cols; c++) {
            uint8_t ch = in.Cells[(sr * in.Cols + c) * 2],
                    attr = in.Cells[(sr * in.Cols + c) * 2 + 1];
            AttrLook look = AttrToLook(attr, in.Mono, setup.Colours);
            char glyph[4];
            // A hidden attribute must show a space, but the look sent with it is still compared
            // below.
            int len = Cp437Glyph(look.Hidden ? uint8_t(' ') : ch, setup.Utf8, glyph);
            ASSERT_EQ(t.Cell(r, c), std::string(glyph, size_t(len)))
                << "row " << r << " col " << c << " char " << int(ch);
            ASSERT_EQ(Printable(t.Sgr(r, c)), Printable(look.Sgr)) << "row " << r << " col " << c;
            // Underline and bold come from a glyph plane's flags. With no plane, neither may be
            // left over from an earlier cell.
            ASSERT_FALSE(t.Under(r, c)) << "row " << r << " col " << c;
            ASSERT_FALSE(t.Bolded(r, c)) << "row " << r << " col " << c;
        }
    }
}

// Every terminal row shows the cells BuildRowCells makes of its screen row,
// each in its look, underline and bold; the cursor is on the cell of its column,
// or hidden when its row is not on the terminal.
void ExpectRowCells(const MiniTerminal& t, const FrameSetup& setup, const FrameInput& in,
                    const char* where) {
    // BuildRowCells takes a table of which attributes hide their character, so it needs to know
    // nothing of adapters or colour depth. The table is built from the same AttrToLook that gives
    // the expected looks.
    bool hidden[256];
    for (int a = 0; a < 256; a++) hidden[a] = AttrToLook(uint8_t(a), in.Mono, setup.Colours).Hidden;
    // Sized for the widest row and static to keep it off the stack. Each pass of the loop refills
    // it for its row.
    static TermCell want[VideoMaxCols];
    bool cursorShown = false;
    for (int r = 0; r < t.Rows; r++) {
        int sr = ScreenRowOnTerminal(in, r);
        ASSERT_GE(sr, 0);
        // The expected cells come from BuildRowCells itself, so this checks that an update
        // delivers them; whether they are the right cells is tested with the table of plane cases.
        // Cells advance by two bytes a column, glyphs by one element.
        BuildRowCells(in.Cells + sr * in.Cols * 2, in.Glyphs ? in.Glyphs + sr * in.Cols : nullptr,
                      in.Cols, setup.Utf8, hidden, want);
        for (int c = 0; c < in.Cols; c++) {
            ASSERT_EQ(t.Cell(r, c), std::string(want[c].Glyph, want[c].Len))
                << where << ": row " << r << " cell " << c;
            if (want[c].Len == 0) continue;  // the look of its character
            ASSERT_EQ(Printable(t.Sgr(r, c)),
                      Printable(AttrToLook(want[c].Attr, in.Mono, setup.Colours).Sgr))
                << where << ": row " << r << " cell " << c;
            ASSERT_EQ(t.Under(r, c), want[c].Underline != 0)
                << where << ": row " << r << " cell " << c;
            ASSERT_EQ(t.Bolded(r, c), want[c].Bold != 0) << where << ": row " << r << " cell " << c;
        }
        // The cursor is compared by screen row, since on a shorter terminal that row may sit one
        // higher or not be shown at all.
        if (sr == in.CursorRow) {
            cursorShown = true;
            EXPECT_TRUE(t.Visible) << where;
            EXPECT_EQ(t.Row, r) << where;
            EXPECT_EQ(t.Col, in.CursorCol) << where;
        }
    }
    if (!cursorShown) {
        EXPECT_FALSE(t.Visible) << where;
    }
}

struct ScreenSize {
    int Cols, Rows;
    int TermRows;  // 0: as many as the screen
};

std::string SizeName(const ScreenSize& s) {
    return std::to_string(s.Cols) + " x " + std::to_string(s.TermRows ? s.TermRows : s.Rows);
}

// One frame and one terminal live through all rounds, so a mistake in what the frame remembers of
// the terminal shows up in a later round even if the first one looked right.
TEST(TerminalScreen, UpdatesBringTheTerminalToTheCells) {
    const FrameSetup setups[] = {TestSetup(true, TerminalColours::Sixteen),
                                 TestSetup(false, TerminalColours::Eight)};
    for (ScreenSize size : {ScreenSize{80, 25, 0}, ScreenSize{120, 40, 0}}) {
        const int cols = size.Cols, rows = size.Rows, count = cols * rows;
        for (const FrameSetup& setup : setups) {
            for (bool mono : {false, true}) {
                SCOPED_TRACE(SizeName(size) + (setup.Utf8 ? " UTF-8" : " ASCII") +
                             (mono ? " mono" : ""));
                // A fixed seed makes each run draw the same sequence of numbers.
                std::mt19937 rng(7);
                std::vector<uint8_t> cells(size_t(count * 2));
                // Every byte value and every attribute appears.
                for (int i = 0; i < count; i++) {
                    // The byte changes with each cell and the attribute after seven, which gives
                    // short runs of one look. On the smaller screen i / 7 reaches 285, past 255,
                    // so even there no attribute is left out.
                    cells[size_t(i * 2)] = uint8_t(i);
                    cells[size_t(i * 2 + 1)] = uint8_t(i / 7);
                }
                auto f = NewFrame();
                MiniTerminal t(cols, rows);
                for (int round = 0; round < 30; round++) {
                    // Round 0 changes nothing and checks the first full draw. Rounds 1 to 14
                    // change at most 4 cells, and later ones up to 399, so both sparse and crowded
                    // updates are covered.
                    int changes = round == 0 ? 0 : int(rng() % (round < 15 ? 5 : 400));
                    for (int k = 0; k < changes; k++) {
                        int i = int(rng() % unsigned(count));
                        cells[size_t(i * 2)] = uint8_t(rng());
                        cells[size_t(i * 2 + 1)] = uint8_t(rng());
                    }
                    // Runs reaching the last column and the bottom-right corner.
                    if (round == 5) std::memset(&cells[size_t((count - 10) * 2)], 'Z', 20);
                    FrameInput in = Input(cells.data(), cols, rows, int(rng() % unsigned(rows)),
                                          int(rng() % unsigned(cols)), nullptr, mono);
                    std::string out;
                    FrameUpdate(*f, setup, in, out);
                    t.Feed(out);
                    ExpectShows(t, setup, in);
                    EXPECT_TRUE(t.Visible);
                    EXPECT_EQ(t.Row, in.CursorRow);
                    EXPECT_EQ(t.Col, in.CursorCol);
                    // A second update from the same input must be empty, which shows that the
                    // first one recorded what it sent, the cursor position included.
                    std::string again;
                    FrameUpdate(*f, setup, in, again);
                    EXPECT_EQ(Printable(again), "") << "round " << round << ": nothing changed";
                }
            }
        }
    }
}

// Edits of one row near the far corner of screens of several sizes, the
// 24-row terminal (rows 2.. of the screen one row up) among them: each
// update sends just the cells that changed.
TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    // No MiniTerminal is built in this test, so the locale it would have set is set here.
    Utf8Locale();
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    for (ScreenSize size :
         {ScreenSize{80, 25, 0}, ScreenSize{120, 40, 0}, ScreenSize{200, 25, 24}}) {
        SCOPED_TRACE(SizeName(size));
        const int cols = size.Cols;
        std::vector<uint8_t> cells = BlankCells(cols, size.Rows);
        // Zeroed glyphs leave each cell to its byte, so the screen starts out as plain blanks.
        std::vector<VideoGlyph> glyphs(size_t(cols * size.Rows));
        auto f = NewFrame();
        // Built once: the steps below write into cells and glyphs, which in points at. Neither
        // vector may be resized while it is in use.
        FrameInput in =
            Input(cells.data(), cols, size.Rows, 2, 0, glyphs.data(), false, size.TermRows);
        std::string out;
        // Draws the whole screen and gets it out of the way; the steps measure what is sent after
        // that.
        FrameUpdate(*f, setup, in, out);
        const int row = size.Rows - 1, col = cols - 12;
        // The message line is blank, so a 24-row terminal leaves it out and the rows below it move
        // up by one.
        const int up = size.TermRows ? 1 : 0;  // screen row r is on terminal row r - up
        // Builds the expected cursor address, counted from 1. On the 200-column screen, row 24 and
        // column 188 give "\x1b[24;189H"; without the shift the row would be 25, which that
        // terminal does not have.
        auto at = [&](int c) {
            return "\x1b[" + std::to_string(row - up + 1) + ";" + std::to_string(c + 1) + "H";
        };
        auto cell = [&](int c) { return &cells[size_t((row * cols + c) * 2)]; };
        auto glyph = [&](int c) -> VideoGlyph& { return glyphs[size_t(row * cols + c)]; };
        const std::string look = "\x1b[0;37;40m";
        const std::string cursor = "\x1b[" + std::to_string(2 - up + 1) + ";1H";
        struct Step {
            const char* what;
            std::function<void()> edit;
            std::string sent;  // between hiding the cursor and the closing reset
        };
        // The steps build on each other and must run in this order: the mark needs the wide
        // character from the step before, and losing the right half breaks that same character.
        // That last edit touches one flag but changes two cells, so the placeholder and the blank
        // are both sent.
        const Step steps[] = {
            {"two bytes", [&] { cell(col)[0] = 0xC9, cell(col + 1)[0] = 0xCD; },
             at(col) + look + "\xe2\x95\x94\xe2\x95\x90"},
            {"a glyph over an unchanged byte", [&] { glyph(col).Code = 0xE9; },
             at(col) + look + "\xc3\xa9"},
            {"an underline", [&] { glyph(col + 1).Flags = GlyphUnderline; },
             at(col + 1) + look + "\x1b[4m\xe2\x95\x90"},
            {"bold", [&] { glyph(col + 2).Flags = GlyphBold; }, at(col + 2) + look + "\x1b[1m "},
            {"a wide character",
             [&] {
                 glyph(col + 4) = VideoGlyph{0x4E2D, 0, GlyphWide};
                 glyph(col + 5) = VideoGlyph{0, 0, GlyphRightHalf};
             },
             at(col + 4) + look + "\xe4\xb8\xad"},
            {"a combining mark on it", [&] { glyph(col + 4).Mark = 0x301; },
             at(col + 4) + look + "\xe4\xb8\xad\xcc\x81"},
            {"its right half lost", [&] { glyph(col + 5).Flags = 0; },
             at(col + 4) + look + Replacement + " "},
            {"the last column", [&] { cell(cols - 1)[0] = 'Z', cell(cols - 1)[1] = 0x1E; },
             at(cols - 1) + "\x1b[0;93;44mZ"},
        };
        for (const Step& s : steps) {
            s.edit();
            // Emptied so that the comparison sees this step's bytes alone.
            out.clear();
            FrameUpdate(*f, setup, in, out);
            // The cursor is hidden while cells are drawn, the look is reset, and the cursor goes
            // back to its place before it is shown again. Because of that closing reset, each step
            // has to send its look anew, even the same one.
            EXPECT_EQ(Printable(out),
                      Printable("\x1b[?25l" + s.sent + "\x1b[0m" + cursor + "\x1b[?25h"))
                << s.what;
        }
        // Only the cursor moves.
        in.CursorRow = 3;
        // With no cell to draw, the move goes out alone, without the hiding, the reset or the
        // showing.
        out.clear();
        FrameUpdate(*f, setup, in, out);
        EXPECT_EQ(Printable(out), Printable("\x1b[" + std::to_string(3 - up + 1) + ";1H"));
    }
}

// Of 25 screen rows a 24-row terminal must leave one out. Its first row shows screen row 0 when
// that has text and screen row 1 when it is blank; the other rows stay where they are.
TEST(TerminalScreen, TwentyFourRowsShowTheMessageLineOnlyWhenItHoldsSomething) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    for (int cols : {80, 200}) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        std::vector<uint8_t> cells(size_t(cols * 25 * 2));
        // Pads with spaces to the full width, so a shorter message wipes out a longer one.
        // Neighbouring rows get different attributes, so a row shown one place off differs in more
        // than its text.
        auto put = [&](int row, const std::string& text) {
            for (int c = 0; c < cols; c++) {
                cells[size_t((row * cols + c) * 2)] = c < int(text.size()) ? uint8_t(text[c]) : ' ';
                cells[size_t((row * cols + c) * 2 + 1)] = uint8_t(0x10 + row % 7);
            }
        };
        put(0, "");
        put(1, " //PELIX// Reading NOTES.TXT");
        for (int r = 2; r < 25; r++) put(r, "text row " + std::to_string(r + 1));
        auto f = NewFrame();
        MiniTerminal t(cols, 24);
        // Pairs a message and a screen cursor with the terminal cursor and the first row they
        // should give. All steps share one frame and one terminal, so the first row has to change
        // back and forth through ordinary updates.
        struct Step {
            const char* message;       // row 1's text
            int cursorRow, cursorCol;  // -1: the last column
            int wantRow, wantCol;      // the terminal cursor; -1: hidden
            int topShows;              // the screen row on the terminal's first row
        };
        // With a blank message, cursor row 4 appears on terminal row 3. A prompt on row 0 takes
        // the first terminal row, so its cursor stays on row 0. "Disk full" covers screen row 1,
        // and a cursor on that row has nowhere to go and is hidden, just like one on the blank
        // message line.
        const Step steps[] = {
            {"", 4, 3, 3, 3, 1},                       // a text row, one row up
            {" Search for: ", 0, 13, 0, 13, 0},        // a prompt: on the first row
            {" Search for: needle", 0, 19, 0, 19, 0},  // typing in it
            {" Disk full ", 1, 0, -1, -1, 0},          // the status line's row is covered
            {"", 24, -1, 23, -1, 1},                   // the message gone: the status line back
            {"", 0, 0, -1, -1, 1},                     // a cursor on the blank message line
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string("message '") + s.message + "'");
            put(0, s.message);
            FrameInput in = Input(cells.data(), cols, 25, s.cursorRow,
                                  s.cursorCol < 0 ? cols - 1 : s.cursorCol, nullptr, false, 24);
            std::string out;
            FrameUpdate(*f, setup, in, out);
            t.Feed(out);
            ExpectShows(t, setup, in, 0, s.topShows);
            // Terminal rows 1 to 23 show screen rows 2 to 24 whether or not there is a message, so
            // showing one never moves the text.
            for (int r = 1; r < 24; r++) ExpectShows(t, setup, in, r, r + 1);
            EXPECT_EQ(t.Visible, s.wantRow >= 0);
            if (s.wantRow >= 0) {
                EXPECT_EQ(t.Row, s.wantRow);
                EXPECT_EQ(t.Col, s.wantCol < 0 ? cols - 1 : s.wantCol);
            }
        }
    }
}

// The cells of one row with a glyph plane, as a table: what each terminal
// cell shows ("" for a right half) and how it is drawn. Attribute 0x00
// shows no character here.
struct PlaneCell {
    // The byte and attribute from the cell, then the plane's entry for it. A Code of 0 leaves the
    // byte's own glyph in place, and a Mark can still be added to that.
    uint8_t Ch, Attr;
    uint32_t Code = 0, Mark = 0;
    uint8_t Flags = 0;
};

// cells and want run in parallel, starting at column at; the rest of the row is blank.
struct PlaneCase {
    const char* what;
    bool utf8;
    int at;  // the column of the first cell given (and shown)
    std::vector<PlaneCell> cells;
    std::vector<std::string> want;
    const char* styles =
        "";  // a letter a cell: u underlined, b bold, x both, . plain; "": all plain
};

// Tests BuildRowCells directly, without a frame or a terminal, so a failure here is about what a
// cell shows and not about how it was sent.
TEST(TerminalScreen, GlyphPlaneShowsInPlaceOfTheBytes) {
    Utf8Locale();
    constexpr uint8_t W = GlyphWide, R = GlyphRightHalf, U = GlyphUnderline, B = GlyphBold;
    const std::string X = Replacement;
    // A wide character is shown when three things agree: its own width, GlyphWide on its cell and
    // GlyphRightHalf on the next. Cases below take these away one at a time and expect the
    // placeholder or the byte, so each cell still fills exactly one column. 0x301 is accepted as a
    // Mark, but as a Code it gives the placeholder, because it would join the cell before.
    const PlaneCase cases[] = {
        {"a code in place of its cell's byte",
         true,
         0,
         {{'e', 7, 0xE9}, {'-', 7, 0x2014}, {0x82, 7}, {0x01, 7}, {'A', 7}},
         {"\xc3\xa9", "\xe2\x80\x94", "\xc3\xa9", "\xe2\x98\xba", "A"}},
        {"wide characters take their cell and the next",
         true,
         3,
         {{'?', 7, 0x4E2D, 0, W},
          {' ', 7, 0, 0, R},
          {'?', 7, 0x1F600, 0, W},
          {' ', 7, 0, 0, R},
          {'z', 7}},
         {"\xe4\xb8\xad", "", "\xf0\x9f\x98\x80", "", "z"}},
        {"a wide character without its right half is a placeholder",
         true,
         0,
         {{'?', 7, 0x4E2D, 0, W}, {'7', 7}},
         {X, "7"}},
        {"a right half whose left cell lost its width shows its byte",
         true,
         0,
         {{'3', 7}, {'q', 7, 0, 0, R}, {'?', 7, 0xE9, 0, 0}, {' ', 7, 0, 0, R}},
         {"3", "q", "\xc3\xa9", " "}},
        {"a second right half in a row shows its byte",
         true,
         0,
         {{'?', 7, 0x4E2D, 0, W}, {' ', 7, 0, 0, R}, {'k', 7, 0, 0, R}},
         {"\xe4\xb8\xad", "", "k"}},
        {"a wide character in the last column is a placeholder",
         true,
         79,
         {{'?', 7, 0x4E2D, 0, W}},
         {X}},
        {"a narrow cell given a wide character is a placeholder",
         true,
         0,
         {{'?', 7, 0x4E2D}, {'b', 7}},
         {X, "b"}},
        {"a narrow character marked wide takes one cell, its right half its byte",
         true,
         0,
         {{'?', 7, 'A', 0, W}, {'r', 7, 0, 0, R}},
         {"A", "r"}},
        {"combining marks go with their character or the byte's glyph",
         true,
         0,
         {{'e', 7, 'e', 0x301}, {'?', 7, 0x4E2D, 0x308, W}, {' ', 7, 0, 0, R}, {'a', 7, 0, 0x308}},
         {"e\xcc\x81", "\xe4\xb8\xad\xcc\x88", "", "a\xcc\x88"}},
        {"a mark that is no combining mark is left out",
         true,
         0,
         {{'e', 7, 'e', 'x'},
          {'e', 7, 'e', 0x200B},
          {'e', 7, 'e', 0x1B},
          {'e', 7, 'e', 0x110000},
          {'e', 7, 0, 0x85}},
         {"e", "e", "e", "e", "e"}},
        {"underlined and bold cells",
         true,
         0,
         {{'u', 7, 0, 0, U},
          {'?', 7, 0xE9, 0, U},
          {'?', 7, 0x4E2D, 0, W | U},
          {' ', 7, 0, 0, R | U},
          {'n', 7},
          {'b', 7, 0, 0, B},
          {'?', 7, 0xE9, 0, B | U}},
         {"u", "\xc3\xa9", "\xe4\xb8\xad", "", "n", "b", "\xc3\xa9"},
         "uuuu.bx"},
        {"hidden attributes show blanks, never underlined or bold",
         true,
         0,
         {{'h', 0, 0xE9, 0x301, U},
          {'h', 0, 0, 0, B},
          {'?', 0, 0x4E2D, 0, W},
          {' ', 0, 0, 0, R},
          {'z', 7}},
         {" ", " ", " ", " ", "z"},
         "....."},
        {"a hidden wide character's visible right half shows its byte",
         true,
         0,
         {{'?', 0, 0x4E2D, 0, W}, {'r', 7, 0, 0, R}},
         {" ", "r"}},
        {"a wide character with a hidden right half shows whole",
         true,
         0,
         {{'?', 7, 0x4E2D, 0, W}, {'r', 0, 0, 0, R}},
         {"\xe4\xb8\xad", ""}},
        {"control, invisible and unprintable code points are never sent",
         true,
         0,
         {{'a', 7, 0x07},
          {'a', 7, 0x1B},
          {'a', 7, 0x7F},
          {'a', 7, 0x85},
          {'a', 7, 0x9B},
          {'a', 7, 0xD800},
          {'a', 7, 0x110000},
          {'a', 7, 0x200B},
          {'a', 7, 0x202E},
          {'a', 7, 0xFEFF},
          {'a', 7, 0x301},
          {'a', 7, 0x378}},
         {X, X, X, X, X, X, X, X, X, X, X, X}},
        {"nor as wide characters",
         true,
         0,
         {{'?', 7, 0x1B, 0, W}, {'1', 7, 0, 0, R}, {'?', 7, 0x202E, 0, W}, {'2', 7, 0, 0, R}},
         {X, "1", X, "2"}},
        {"a terminal without UTF-8 gets a stand-in a cell",
         false,
         0,
         {{'e', 7, 0xE9},
          {0x82, 7},
          {'?', 7, 0x4E2D, 0, W},
          {' ', 7, 0, 0, R},
          {'a', 7, 0, 0x308},
          {'u', 7, 0, 0, U},
          {0x01, 7, 0, 0, B}},
         {"?", "e", "?", " ", "a", "u", "o"},
         ".....ub"},
    };
    // Hides attribute 0 and no other, set by hand so that the cases do not depend on how
    // AttrToLook treats colours.
    bool hidden[256] = {};
    hidden[0x00] = true;
    TermCell out[VideoMinCols];
    for (const PlaneCase& c : cases) {
        std::vector<uint8_t> cells = BlankCells(VideoMinCols, 1);
        VideoGlyph glyphs[VideoMinCols] = {};
        for (size_t i = 0; i < c.cells.size(); i++) {
            const PlaneCell& p = c.cells[i];
            // Keeps a case inside the row: the one that starts at column 79 has a single cell.
            size_t col = size_t(c.at) + i;
            cells[col * 2] = p.Ch;
            cells[col * 2 + 1] = p.Attr;
            glyphs[col] = VideoGlyph{p.Code, p.Mark, p.Flags};
        }
        BuildRowCells(cells.data(), glyphs, VideoMinCols, c.utf8, hidden, out);
        // An empty style string stands for a plain cell throughout, so cases that are not about
        // underline or bold can leave it out.
        std::string styles = *c.styles ? c.styles : std::string(c.want.size(), '.');
        std::string gotStyles;
        for (size_t i = 0; i < c.want.size(); i++) {
            const TermCell& t = out[size_t(c.at) + i];
            EXPECT_EQ(std::string(t.Glyph, t.Len), c.want[i]) << c.what << ": cell " << i;
            gotStyles += t.Underline ? (t.Bold ? 'x' : 'u') : (t.Bold ? 'b' : '.');
        }
        EXPECT_EQ(gotStyles, styles) << c.what;
        // The whole row is checked, blanks around the case included: a cell keeps its own
        // attribute even when it shows a space or the right half of a character.
        for (int col = 0; col < VideoMinCols; col++) {
            ASSERT_EQ(out[col].Attr, cells[size_t(col * 2 + 1)]) << c.what << ": cell " << col;
        }
    }
}

// Screens with glyph planes changed at random between updates: codes of
// every width, combining marks, control and invisible code points, wide
// characters whole and broken, underlines and bold, attributes that hide, and
// scrolls that move glyphs with their cells (cutting wide characters at a
// rectangle's edge). After each update the terminal shows exactly the cells
// the rows make, each in its look, with the cursor on the cell of its column;
// a second update sends nothing.
TEST(TerminalScreen, GlyphRowsUpdateToTheirCells) {
    struct Config {
        FrameSetup setup;
        bool mono;
        ScreenSize size;
    };
    // Covers colour, the monochrome adapter, a terminal without UTF-8 and one with a row less than
    // the screen.
    const Config configs[] = {
        {TestSetup(true, TerminalColours::Sixteen), false, {120, 40, 0}},
        {TestSetup(true, TerminalColours::None), true, {120, 40, 0}},
        {TestSetup(false, TerminalColours::Eight), false, {120, 40, 0}},
        {TestSetup(true, TerminalColours::Sixteen), false, {200, 25, 24}},
    };
    // Mixes narrow, wide, combining, invisible, control, surrogate, unassigned and out-of-range
    // values, so a cell is often one that must not be sent as it stands.
    const uint32_t codes[] = {'e',  0xE9, 0x2014, 0x4E2D, 0x1F600, 0x301, 0x200B,
                              0x1B, 0x85, 0xD800, 0x378,  0xFFFD,  0xA0,  0x110000};
    const uint32_t wideCodes[] = {0x4E2D, 0x1F600, 0xFF21, 'A', 0x200B};
    const uint32_t marks[] = {0, 0, 0, 0x301, 0x308, 'x', 0x1B};
    // table is taken by reference and stays an array, so the sizeof division gives its length.
    // Passed by value it would decay to a pointer and the division would be wrong.
    auto pick = [](std::mt19937& rng, const auto& table) {
        return table[rng() % (sizeof table / sizeof table[0])];
    };
    for (const Config& config : configs) {
        const int cols = config.size.Cols, rows = config.size.Rows;
        SCOPED_TRACE(SizeName(config.size) + (config.setup.Utf8 ? " UTF-8" : " ASCII") +
                     (config.mono ? " mono" : ""));
        std::mt19937 rng(11);
        // Mode 7 is the monochrome text mode and 3 the colour one. The size is set after the
        // reset, and the segment and pointers are fetched after both, so that they belong to the
        // screen under test.
        VideoReset(config.mono ? 7 : 3);
        VideoSetSize(cols, rows);
        const uint16_t seg = VideoDisplayedSegment();
        uint8_t* cells = VideoMemory(seg);
        VideoGlyph* glyphs = VideoGlyphs(seg);
        // Fills one row of cells and its glyph plane together. It writes straight into the video
        // memory that the scroll calls work on later.
        auto makeRow = [&](int r) {
            uint8_t* row = cells + r * cols * 2;
            VideoGlyph* plane = glyphs + r * cols;
            uint8_t attr = uint8_t(rng());
            for (int c = 0; c < cols; c++) {
                // Changes the attribute about once in 16 cells, so looks come in runs with breaks
                // at odd places, some of them inside a wide character.
                if (rng() % 16 == 0) attr = uint8_t(rng());
                row[c * 2] = uint8_t(rng());
                row[c * 2 + 1] = attr;
                VideoGlyph g{};
                // Of the eight values, 0 to 2 give a code with perhaps a mark, 3 a wide pair, 4
                // stray flags, and 5 to 7 leave the cell to its byte.
                unsigned k = rng() % 8;
                if (k < 3) {
                    g.Code = pick(rng, codes);
                    g.Mark = pick(rng, marks);
                } else if (k == 3 && c + 1 < cols) {
                    // Writes the left half at once and steps to the next column, so the rest of
                    // the loop body finishes the right half. The test for c + 1 < cols keeps that
                    // step inside the row.
                    plane[c] = VideoGlyph{pick(rng, wideCodes), pick(rng, marks), GlyphWide};
                    c++;
                    row[c * 2] = ' ';
                    row[c * 2 + 1] = attr;
                    g.Flags = GlyphRightHalf;
                } else if (k == 4) {
                    g.Flags = uint8_t(rng() % 16);  // flags that fit nothing around them
                    if (rng() % 2) g.Code = pick(rng, wideCodes);
                }
                // Added after the kind is chosen, so any cell may get them, a right half without
                // its left one included.
                if (rng() % 10 == 0) g.Flags |= GlyphUnderline;
                if (rng() % 10 == 0) g.Flags |= GlyphBold;
                plane[c] = g;
            }
        };
        for (int r = 0; r < rows; r++) makeRow(r);
        auto f = NewFrame();
        MiniTerminal t(cols, config.size.TermRows ? config.size.TermRows : rows);
        for (int round = 0; round < 40; round++) {
            int changes = round == 0 ? 0 : int(rng() % 6);
            for (int k = 0; k < changes; k++) makeRow(int(rng() % unsigned(rows)));
            // Scrolls in ten of the 40 rounds, after the row edits, so moved and rewritten rows
            // can meet in one update.
            if (round % 4 == 3) {
                uint16_t top = uint16_t(rng() % unsigned(rows)),
                         left = uint16_t(rng() % 3 ? 0 : rng() % unsigned(cols));
                // Adds at most rows - 1 - top, so bottom is never above top or off the screen:
                // with 40 rows and top 39 it can only be 39. The right edge is kept in bounds the
                // same way.
                uint16_t bottom = uint16_t(top + rng() % unsigned(rows - top));
                uint16_t right =
                    uint16_t(rng() % 2 ? cols - 1 : left + rng() % unsigned(cols - left));
                // Zero is included on purpose as a count: in the BIOS convention it blanks the
                // whole rectangle instead of moving it.
                uint16_t lines = uint16_t(rng() % 3);
                if (rng() % 2)
                    BiosScrollUp(lines, top, left, bottom, right, uint8_t(rng()));
                else
                    BiosScrollDown(lines, top, left, bottom, right, uint8_t(rng()));
            }
            FrameInput in = Input(VideoDisplayedCells(), cols, rows, int(rng() % unsigned(rows)),
                                  int(rng() % unsigned(cols)), VideoDisplayedGlyphs(), config.mono,
                                  config.size.TermRows);
            std::string out;
            FrameUpdate(*f, config.setup, in, out);
            t.Feed(out);
            ExpectRowCells(t, config.setup, in, ("round " + std::to_string(round)).c_str());
            // An ASSERT inside Feed or ExpectRowCells ends just that function. Without this check
            // the remaining rounds would run on a terminal already out of step and bury the first
            // failure.
            if (HasFatalFailure()) return;
            std::string again;
            FrameUpdate(*f, config.setup, in, again);
            EXPECT_EQ(Printable(again), "") << "round " << round << ": nothing changed";
        }
    }
    // The video state is global, so the last configuration's size and glyphs are put away for
    // whatever test runs next.
    VideoReset(3);
}

// Follows one frame through a series of shapes, since whether a style is sent depends on the one
// sent before.
TEST(TerminalScreen, CursorStyleIsLeftAloneUntilTheShapeChanges) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    std::vector<uint8_t> cells(size_t(VideoMinCols * VideoMinRows * 2));
    auto frame = NewFrame();
    FrameState& f = *frame;
    FrameInput in = Input(cells.data(), VideoMinCols, VideoMinRows, 2, 3);
    std::string out;
    EXPECT_FALSE(FrameUpdate(f, setup, in, out)) << "the power-on underline is the terminal's own";
    // Both style sequences end in a space and a q, so this finds either of them.
    EXPECT_EQ(out.find(" q"), std::string::npos) << Printable(out);
    struct Step {
        uint16_t shape;
        const char* expect;  // appended after the cursor move
    };
    // The order matters. The block comes first, so going back to the underline is a real change
    // and has to be sent, unlike at the start. Hiding sends no style; coming back as a block sends
    // the style and then shows the cursor.
    const Step steps[] = {
        {0x0507, "\x1b[1 q"},   // block
        {0x0507, ""},           // unchanged
        {0x0607, "\x1b[3 q"},   // underline again, now sent
        {0x2000, "\x1b[?25l"},  // hidden
        {0x090C, "\x1b[1 q\x1b[?25h"},
    };
    for (const Step& s : steps) {
        in.CursorShape = s.shape;
        // The column moves in each step, so a visible cursor always has a move to send and an
        // unchanged shape is seen to add nothing to it. From column 3 the first step goes to 4,
        // sent as "\x1b[3;5H".
        in.CursorCol++;
        out.clear();
        FrameUpdate(f, setup, in, out);
        // A hidden cursor is not moved, so that step expects the hiding sequence alone even though
        // the column changed.
        std::string move = CursorStyleOfShape(s.shape) == CursorStyle::Hidden
                               ? ""
                               : "\x1b[3;" + std::to_string(in.CursorCol + 1) + "H";
        EXPECT_EQ(Printable(out), Printable(move + s.expect)) << std::hex << s.shape;
    }
}

}  // namespace
