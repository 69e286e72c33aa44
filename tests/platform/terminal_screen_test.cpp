// The terminal back-end's screen pieces: CP437 glyphs, attributes, cursor
// styles, and the updates it sends, checked by playing them on a small
// terminal model.
#include "platform/terminal/terminal_screen.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>

#include "platform/video_internal.h"

namespace {

// Only the escape byte is rewritten, to a backslash and an e, so a mismatch prints as text instead
// of driving the terminal the tests run in. Comparisons put both sides through it. Other control
// bytes pass unchanged.
std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c == 0x1B ? std::string("\\e") : std::string(1, char(c));
    return out;
}

// Decode one UTF-8 character at s[i]; advances i. 0xFFFFFFFF when invalid.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // The caller must make sure i is below s.size(). After a bad lead byte i has moved by one;
    // after a bad or missing continuation byte it rests on the place where that byte was wanted.
    unsigned char b = s[i++];
    int more = b < 0x80             ? 0
               : (b & 0xE0) == 0xC0 ? 1
               : (b & 0xF0) == 0xE0 ? 2
               : (b & 0xF8) == 0xF0 ? 3
                                    : -1;
    if (more < 0) return 0xFFFFFFFF;
    uint32_t cp = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 0; k < more; k++) {
        // Each continuation byte adds six bits. For E2 95 94 the lead gives 2, then 2 << 6 | 0x15
        // is 0x95, and 0x95 << 6 | 0x14 is 0x2554.
        if (i >= s.size() || (s[i] & 0xC0) != 0x80) return 0xFFFFFFFF;
        cp = (cp << 6) | (s[i++] & 0x3F);
    }
    return cp;
}

// The system's iconv serves as a reference that owes nothing to the table under test. Each high
// byte is converted on its own, then the reverse lookup has to give the same byte back, so no two
// of these bytes may share a code point.
TEST(TerminalScreen, HighHalfGlyphsAreCodePage437) {
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    if (cd == iconv_t(-1)) GTEST_SKIP() << "no IBM437 converter";
    for (int c = 0x80; c <= 0xFF; c++) {
        char in[1] = {char(c)};
        uint32_t cp = 0;
        char* inp = in;
        // UTF-32LE with the byte order in its name writes no byte-order mark, so the four bytes of
        // room hold exactly the one character. They read back as its value on a little-endian
        // host.
        char* outp = reinterpret_cast<char*>(&cp);
        size_t inLeft = 1, outLeft = 4;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << c;
        EXPECT_EQ(Cp437CodePoint(uint8_t(c)), cp) << "byte 0x" << std::hex << c;
        EXPECT_EQ(Cp437FromCodePoint(cp), c) << "code point 0x" << std::hex << cp;
    }
    iconv_close(cd);
}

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
        // Four bytes hold the longest UTF-8 character and leave no room for a terminator, so the
        // returned length must be used to make the string.
        char out[4];
        int len = Cp437Glyph(uint8_t(c), true, out);
        std::string s(out, size_t(len));
        size_t i = 0;
        EXPECT_EQ(NextCodePoint(s, i), Cp437CodePoint(uint8_t(c))) << c;
        // Having used up the whole string proves that the glyph is one character with nothing
        // after it.
        EXPECT_EQ(i, s.size()) << c;
        len = Cp437Glyph(uint8_t(c), false, out);
        ASSERT_EQ(len, 1) << c;
        EXPECT_TRUE(out[0] >= 0x20 && out[0] < 0x7F) << "ASCII stand-in of " << c;
    }
    // Glyphs of control codes are not turned back into control keys.
    EXPECT_EQ(Cp437FromCodePoint(0x263A), 0);
    // Zero means there is no high-half byte for the code point. It is the answer for plain ASCII
    // 'A' as well, so a caller has to deal with such characters before it asks.
    EXPECT_EQ(Cp437FromCodePoint('A'), 0);
}

// Each expected sequence starts with 0, the reset, so an attribute never depends on what was set
// before it. With sixteen colours 0x1E splits into background 1, blue, giving 44, and foreground
// 0x0E, which is bright brown: 6 becomes 3 and the bright range starts at 90, giving 93. Bit 7
// adds 5, blinking.
TEST(TerminalScreen, AttributesMapToSgr) {
    using TC = TerminalColours;
    struct AttrCase {
        uint8_t attr;
        bool mono;
        TC colours;
        const char* sgr;  // nullptr: hidden
    };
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
        // For a hidden attribute only the flag is checked here; its Sgr is left open.
        EXPECT_EQ(look.Hidden, c.sgr == nullptr) << where;
        if (c.sgr) {
            EXPECT_EQ(Printable(look.Sgr), Printable(c.sgr)) << where;
        }
    }
}

// The high byte of a shape is the first scan line and the low byte the last. One or two lines at
// the bottom, such as 6 to 7 or 0x0B to 0x0C, make an underline, while three lines, 5 to 7,
// already make a block. A start after the end, 0x0706, is a block too. Bit 0x20 in the high byte
// hides the cursor whatever the lines say, so 0x2607 is hidden although 0x0607 is an underline.
TEST(TerminalScreen, CursorShapesMapToStyles) {
    struct ShapeCase {
        uint16_t shape;
        CursorStyle style;
    };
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

// Just enough of a terminal to play the updates on: cursor addressing, clear,
// SGR, cursor visibility and style, printing with the pending wrap of the last
// column, characters as wide as wcwidth says (a combining mark joins the
// character before it; overwriting half of a wide character blanks the other
// half).
// Anything else it is sent is a failure.
struct MiniTerminal {
    std::string Cell[VideoRows][VideoCols];  // UTF-8; "" for a wide character's right half
    std::string Sgr[VideoRows][VideoCols];
    int Row = 0, Col = 0;
    // WrapPending is set once a character has filled the last column. The cursor then waits on
    // that character, and the move to the next row happens only if another one is printed.
    bool WrapPending = false, Visible = true;
    std::string CurrentSgr = "\x1b[0m", Style;

    MiniTerminal() {
        // wcwidth goes by the LC_CTYPE locale of the process. In the plain C locale it would not
        // know the widths of characters beyond ASCII, and Feed would reject them as unprintable.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        Clear();
    }
    void Clear() {
        // The attribute becomes an empty string, which no real sequence equals. A cell that was
        // cleared but not printed again therefore fails the attribute comparison even where a
        // blank is the right character. The cursor stays where it was.
        for (int r = 0; r < VideoRows; r++)
            for (int c = 0; c < VideoCols; c++) Cell[r][c] = " ", Sgr[r][c].clear();
    }
    // Column col of the current row gets a new character: a wide character
    // it was part of loses its other half.
    void Overwrite(int col) {
        std::string* row = Cell[Row];
        // An empty cell is a right half, so writing on it blanks the left half before it. The next
        // test is the mirror case: writing on a left half blanks the empty cell after it. With a
        // wide character in columns 4 and 5, writing column 5 makes column 4 a space.
        if (row[col].empty() && col > 0) row[col - 1] = " ";
        if (col + 1 < VideoCols && row[col + 1].empty()) row[col + 1] = " ";
    }
    // Bytes are taken in order, either a whole control sequence or one character at a time. A
    // failed ASSERT only leaves this function, so the rest of the string is dropped while the
    // calling test goes on to its own checks.
    void Feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            if (s[i] == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
                // The scan begins after the escape and the bracket and stops at the final byte. A
                // space has to be let through because the cursor style sequences, such as "\x1b[1
                // q", carry one between the number and the q.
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
            // The range 0x80 to 0x9F is refused along with the ASCII controls, since a terminal
            // may take those code points as controls too.
            ASSERT_FALSE(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
                << "control character 0x" << std::hex << cp << " reached the terminal";
            std::string bytes = s.substr(start, i - start);
            int width = wcwidth(wchar_t(cp));
            ASSERT_GE(width, 0) << "unprintable character 0x" << std::hex << cp;
            if (width == 0) {
                // A mark belongs to the character printed last. That is normally one column to the
                // left of the cursor, but with a wrap pending the cursor has not moved off it. The
                // mark neither moves the cursor nor changes the cell's attribute.
                int col = WrapPending ? Col : Col - 1;
                ASSERT_GE(col, 0) << "a combining mark with nothing before it";
                if (col > 0 && Cell[Row][col].empty()) col--;  // joins the wide character
                Cell[Row][col] += bytes;
                continue;
            }
            // The wrap is carried out only here, so filling the bottom-right corner is allowed and
            // just a further character after it runs into the scroll check below.
            if (WrapPending) Row++, Col = 0, WrapPending = false;
            ASSERT_LT(Row, VideoRows) << "the terminal would scroll";
            ASSERT_LE(Col + width, VideoCols) << "a wide character past the last column";
            // Both columns of a wide character must be freed before anything is stored, because
            // each may hold half of a different wide character whose other half lies outside.
            Overwrite(Col);
            if (width == 2) Overwrite(Col + 1);
            Cell[Row][Col] = bytes;
            Sgr[Row][Col] = CurrentSgr;
            if (width == 2) Cell[Row][Col + 1].clear(), Sgr[Row][Col + 1] = CurrentSgr;
            if (Col + width == VideoCols)
                WrapPending = true;
            else
                Col += width;
        }
    }
    void Control(const std::string& seq) {
        char final = seq.back();
        // The escape, the bracket and the final letter are cut off: "\x1b[5;11H" leaves "5;11". An
        // H without parameters means row 1, column 1.
        std::string params = seq.substr(2, seq.size() - 3);
        if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty()) {
                ASSERT_EQ(std::sscanf(params.c_str(), "%d;%d", &r, &c), 2);
            }
            ASSERT_TRUE(r >= 1 && r <= VideoRows && c >= 1 && c <= VideoCols) << params;
            // Sequences count rows and columns from 1, the model from 0. Addressing the cursor
            // also cancels a pending wrap; otherwise the next character would land on the row
            // below the one asked for.
            Row = r - 1, Col = c - 1, WrapPending = false;
        } else if (final == 'J') {
            ASSERT_EQ(params, "2");
            Clear();
        } else if (final == 'm') {
            // The new sequence replaces the old one instead of adding to it. This matches a real
            // terminal only because every sequence sent begins with a reset, and it lets the tests
            // compare attributes as plain strings.
            CurrentSgr = seq;
        } else if (final == 'l' || final == 'h') {
            ASSERT_EQ(params, "?25");
            Visible = final == 'h';
        } else if (final == 'q') {
            Style = seq;
        } else {
            FAIL() << "unexpected sequence " << Printable(seq);
        }
    }
};

FrameSetup TestSetup(bool utf8, TerminalColours colours) {
    FrameSetup s{};
    s.Utf8 = utf8;
    s.Colours = colours;
    s.StyleBlock = "\x1b[1 q";
    s.StyleUnderline = "\x1b[3 q";
    return s;
}

// Terminal row r shows screen row from (every row: r shows r).
void ExpectShows(const MiniTerminal& t, const FrameSetup& setup, const FrameInput& in,
                 int only = -1, int from = -1) {
    for (int r = 0; r < VideoRows; r++) {
        if (only >= 0 && r != only) continue;
        int sr = from >= 0 ? from : r;
        for (int c = 0; c < VideoCols; c++) {
            uint8_t ch = in.Cells[(sr * VideoCols + c) * 2],
                    attr = in.Cells[(sr * VideoCols + c) * 2 + 1];
            AttrLook look = AttrToLook(attr, in.Mono, setup.Colours);
            char glyph[4];
            int len = Cp437Glyph(look.Hidden ? uint8_t(' ') : ch, setup.Utf8, glyph);
            ASSERT_EQ(t.Cell[r][c], std::string(glyph, size_t(len)))
                << "row " << r << " col " << c << " char " << int(ch);
            ASSERT_EQ(Printable(t.Sgr[r][c]), Printable(look.Sgr)) << "row " << r << " col " << c;
        }
    }
}

TEST(TerminalScreen, UpdatesBringTheTerminalToTheCells) {
    const FrameSetup setups[] = {TestSetup(true, TerminalColours::Sixteen),
                                 TestSetup(false, TerminalColours::Eight)};
    for (const FrameSetup& setup : setups) {
        for (bool mono : {false, true}) {
            SCOPED_TRACE(std::string(setup.Utf8 ? "UTF-8" : "ASCII") + (mono ? " mono" : ""));
            // The fixed seed makes every run play the same changes, so a failing round can be
            // repeated.
            std::mt19937 rng(7);
            uint8_t cells[VideoBytes];
            // Every byte value and every attribute appears.
            for (int i = 0; i < VideoBytes / 2; i++) {
                cells[i * 2] = uint8_t(i);
                // Cell numbers reach 1999, so i / 7 gets to 285 and passes through all 256
                // attribute values before it wraps.
                cells[i * 2 + 1] = uint8_t(i / 7);
            }
            FrameState f;
            FrameInvalidate(f);
            // With -1 the state holds no style that was sent. The power-on shape 0x0607 then
            // brings no style sequence, as the last test here checks.
            f.Style = -1;
            MiniTerminal t;
            for (int round = 0; round < 30; round++) {
                // The first round paints the whole screen unchanged. Up to round 14 at most four
                // cells change, which tries short scattered updates; from round 15 up to 399 do,
                // which tries long and mixed runs.
                int changes = round == 0 ? 0 : int(rng() % (round < 15 ? 5 : 400));
                for (int k = 0; k < changes; k++) {
                    int i = int(rng() % (VideoBytes / 2));
                    cells[i * 2] = uint8_t(rng());
                    cells[i * 2 + 1] = uint8_t(rng());
                }
                // Runs reaching the last column and the bottom-right corner.
                if (round == 5) std::memset(cells + (24 * 80 + 70) * 2, 'Z', 20);
                FrameInput in{cells, mono, uint8_t(rng() % 25), uint8_t(rng() % 80), 0x0607};
                std::string out;
                FrameUpdate(f, setup, in, out);
                t.Feed(out);
                ExpectShows(t, setup, in);
                EXPECT_TRUE(t.Visible);
                EXPECT_EQ(t.Row, in.CursorRow);
                EXPECT_EQ(t.Col, in.CursorCol);
                std::string again;
                // FrameUpdate has to record in f what it sent. If it missed a cell, the cursor or
                // the style, the second call with equal input would send that again.
                FrameUpdate(f, setup, in, again);
                EXPECT_EQ(Printable(again), "") << "round " << round << ": nothing changed";
            }
        }
    }
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    uint8_t cells[VideoBytes];
    for (int i = 0; i < VideoBytes; i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
    FrameState f;
    FrameInvalidate(f);
    f.Style = -1;
    FrameInput in{cells, false, 0, 0, 0x0607};
    // The first update paints the full screen and its output is thrown away; it is needed so that
    // the next one has a known state to differ from. The input points at cells, so later edits of
    // the array are seen without building it anew.
    std::string out;
    FrameUpdate(f, setup, in, out);
    cells[(4 * 80 + 10) * 2] = 0xC9;
    cells[(4 * 80 + 11) * 2] = 0xCD;
    out.clear();
    FrameUpdate(f, setup, in, out);
    // Row 4, column 10 counted from 0 is addressed as 5;11. The second glyph needs neither a new
    // address nor a new attribute, since it follows directly in the same colours. The cursor is
    // hidden while cells are drawn, then put back at 1;1 and shown.
    EXPECT_EQ(Printable(out), Printable("\x1b[?25l\x1b[5;11H\x1b[0;37;40m\xe2\x95\x94\xe2\x95\x90"
                                        "\x1b[0m\x1b[1;1H\x1b[?25h"));
    // Only the cursor moves.
    in.CursorRow = 3;
    out.clear();
    FrameUpdate(f, setup, in, out);
    EXPECT_EQ(Printable(out), Printable("\x1b[4;1H"));
}

TEST(TerminalScreen, TwentyFourRowsShowTheMessageLineOnlyWhenItHoldsSomething) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    uint8_t cells[VideoBytes];
    auto put = [&](int row, const std::string& text) {
        for (int c = 0; c < VideoCols; c++) {
            cells[(row * VideoCols + c) * 2] = c < int(text.size()) ? uint8_t(text[c]) : ' ';
            // Neighbouring rows get different attributes, so a picture shifted by one row fails
            // even where both rows are blank.
            cells[(row * VideoCols + c) * 2 + 1] = uint8_t(0x10 + row % 7);
        }
    };
    put(0, "");
    put(1, " //PELIX// Reading NOTES.TXT");
    for (int r = 2; r < VideoRows; r++) put(r, "text row " + std::to_string(r + 1));
    FrameState f;
    FrameInvalidate(f);
    MiniTerminal t;
    // The steps share one FrameState and one terminal, so their order matters: each checks the
    // change from the picture before it, including the first row switching between message and
    // text.
    struct Step {
        const char* message;  // row 1's text
        uint8_t cursorRow, cursorCol;
        int wantRow, wantCol;  // the terminal cursor; -1: hidden
        int topShows;          // the screen row on the terminal's first row
    };
    const Step steps[] = {
        {"", 4, 3, 3, 3, 1},                       // a text row, one row up
        {" Search for: ", 0, 13, 0, 13, 0},        // a prompt: on the first row
        {" Search for: needle", 0, 19, 0, 19, 0},  // typing in it
        {" Disk full ", 1, 0, -1, -1, 0},          // the status line's row is covered
        {"", 24, 79, 23, 79, 1},                   // the message gone: the status line back
        {"", 0, 0, -1, -1, 1},                     // a cursor on the blank message line
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string("message '") + s.message + "'");
        put(0, s.message);
        FrameInput in{cells, false, s.cursorRow, s.cursorCol, 0x0607};
        in.Rows = 24;
        std::string out;
        FrameUpdate(f, setup, in, out);
        t.Feed(out);
        ExpectShows(t, setup, in, 0, s.topShows);
        // These rows show the screen row below their own number in every step. Only the terminal's
        // first row changes its source, so screen row 1 is the one that gives way to a message.
        for (int r = 1; r < 24; r++) ExpectShows(t, setup, in, r, r + 1);
        EXPECT_EQ(t.Visible, s.wantRow >= 0);
        if (s.wantRow >= 0) {
            EXPECT_EQ(t.Row, s.wantRow);
            EXPECT_EQ(t.Col, s.wantCol);
        }
    }
}

// Rows of UTF-8 text changed at random between updates: characters of every
// width, combining marks, invisible ones, invalid and cut sequences, control
// letters and marker digits over sequences, attribute runs, marks set and
// cleared. After each update the terminal shows exactly the cells the rows
// make, each in its attribute, with the cursor on the cell of its byte.
TEST(TerminalScreen, Utf8RowsUpdateToTheirCells) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    const std::string pieces[] = {
        "a",        "b",    " ",    "\xc3\xa9", "\xe2\x80\x94", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
        "\xcc\x81", "\x80", "\xff", "\xe2\x80", "\xef\xbb\xbf", "\x09",         "\xe2\x80\x8b"};
    std::mt19937 rng(11);
    VideoReset(3);
    // The rows are written to the displayed segment rather than a local array because the row
    // texts are kept by the video module, and the update reads both together.
    uint8_t* cells = VideoMemory(0xB800);
    auto makeRow = [&](int r) {
        std::string line;
        while (line.size() < 90) line += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        // At most 89 bytes count as the line, which is at least 90 long, so reading stays inside
        // it. The cut at len and the start at first may both fall within a sequence, and first may
        // lie past the end.
        int first = int(rng() % 5), len = int(rng() % 90);
        uint8_t attr = uint8_t(0x10 + rng() % 0x60);
        for (int c = 0; c < VideoCols; c++) {
            if (rng() % 16 == 0) attr = uint8_t(0x10 + rng() % 0x60);
            uint8_t b = first + c < len ? uint8_t(line[size_t(first + c)]) : ' ';
            uint8_t a = attr;
            // A tab, 0x09, becomes 'I' with attribute 0x1B. The cell then no longer holds the
            // line's byte, and the same goes for a marker digit put over part of a sequence.
            if (b < 0x20) b = uint8_t(b + 0x40), a = 0x1B;                 // a control letter
            if (rng() % 40 == 0) b = uint8_t('0' + rng() % 10), a = 0x30;  // a marker
            cells[(r * VideoCols + c) * 2] = b;
            cells[(r * VideoCols + c) * 2 + 1] = a;
        }
        if (rng() % 8 == 0)
            VideoClearUtf8Row(uint8_t(r));
        else
            VideoSetUtf8Row(uint8_t(r), reinterpret_cast<const uint8_t*>(line.data()), len, first);
    };
    for (int r = 0; r < VideoRows; r++) makeRow(r);
    FrameState f;
    FrameInvalidate(f);
    MiniTerminal t;
    for (int round = 0; round < 40; round++) {
        int changes = round == 0 ? 0 : int(rng() % 6);
        for (int k = 0; k < changes; k++) makeRow(int(rng() % VideoRows));
        FrameInput in{VideoDisplayedCells(), false, uint8_t(rng() % 25), uint8_t(rng() % 80),
                      0x0607};
        in.Texts = VideoRowTexts();
        std::string out;
        FrameUpdate(f, setup, in, out);
        t.Feed(out);
        for (int r = 0; r < VideoRows; r++) {
            TermCell want[VideoCols];
            uint8_t cellOf[VideoCols];
            // BuildRowCells gives the wanted picture from the same bytes and row text. It also
            // fills cellOf, which leads from a byte column to the terminal column; the two part as
            // soon as a character takes more bytes than cells.
            BuildRowCells(in.Cells + r * VideoCols * 2, &in.Texts[r], true, nullptr, want, cellOf);
            for (int c = 0; c < VideoCols; c++) {
                ASSERT_EQ(t.Cell[r][c], std::string(want[c].Glyph, want[c].Len))
                    << "round " << round << " row " << r << " cell " << c;
                ASSERT_EQ(t.Sgr[r][c], AttrToLook(want[c].Attr, false, setup.Colours).Sgr)
                    << "round " << round << " row " << r << " cell " << c;
            }
            if (r == in.CursorRow) {
                EXPECT_EQ(t.Row, r);
                EXPECT_EQ(t.Col, cellOf[in.CursorCol]) << "cursor on byte " << int(in.CursorCol);
            }
        }
        std::string again;
        FrameUpdate(f, setup, in, again);
        EXPECT_EQ(Printable(again), "") << "round " << round << ": nothing changed";
    }
}

TEST(TerminalScreen, CursorStyleIsLeftAloneUntilTheShapeChanges) {
    FrameSetup setup = TestSetup(true, TerminalColours::Sixteen);
    uint8_t cells[VideoBytes] = {};
    FrameState f;
    FrameInvalidate(f);
    f.Style = -1;
    FrameInput in{cells, false, 2, 3, 0x0607};
    std::string out;
    EXPECT_FALSE(FrameUpdate(f, setup, in, out)) << "the power-on underline is the terminal's own";
    EXPECT_EQ(out.find(" q"), std::string::npos) << Printable(out);
    struct Step {
        uint16_t shape;
        const char* expect;  // appended after the cursor move
    };
    // Each step starts from the style the one before left behind. The underline is sent in the
    // third step because a block had been sent by then, and after the hidden shape the block needs
    // both its style and the cursor shown again.
    const Step steps[] = {
        {0x0507, "\x1b[1 q"},   // block
        {0x0507, ""},           // unchanged
        {0x0607, "\x1b[3 q"},   // underline again, now sent
        {0x2000, "\x1b[?25l"},  // hidden
        {0x090C, "\x1b[1 q\x1b[?25h"},
    };
    for (const Step& s : steps) {
        in.CursorShape = s.shape;
        // Moving the cursor in every step gives each visible one a known address to begin with,
        // "\x1b[3;5H" in the first. A hidden cursor is not addressed at all.
        in.CursorCol++;
        out.clear();
        FrameUpdate(f, setup, in, out);
        std::string move = CursorStyleOfShape(s.shape) == CursorStyle::Hidden
                               ? ""
                               : "\x1b[3;" + std::to_string(in.CursorCol + 1) + "H";
        EXPECT_EQ(Printable(out), Printable(move + s.expect)) << std::hex << s.shape;
    }
}

}  // namespace
