// Rows of UTF-8 texts as the terminal gets them: a character a cell (two for
// a wide one), characters cut by an edge of the view, attributes and markers
// following their bytes, the cursor on the character that holds its byte, the
// prompt row edited a character at a time, and commands still counting bytes.
#include <string>
#include <vector>

#include "display/display.h"
#include "main/main.h"
#include "platform/video.h"
#include "support/fixture.h"

namespace {

// The glyphs of the terminal cells of a row ("" for a wide character's right
// half), trailing blanks dropped.
std::vector<std::string> Cells(int row) {
    std::vector<std::string> v;
    for (const HeadlessCell& c : HeadlessPresentedRow(row)) v.push_back(c.Glyph);
    while (!v.empty() && v.back() == " ") v.pop_back();
    return v;
}

std::vector<uint8_t> CellAttrs(int row, int n) {
    std::vector<uint8_t> v;
    for (const HeadlessCell& c : HeadlessPresentedRow(row))
        if (int(v.size()) < n) v.push_back(c.Attr);
    return v;
}

std::string Show(const std::vector<std::string>& cells) {
    std::string s;
    for (const std::string& c : cells) s += "[" + c + "]";
    return s;
}

std::vector<std::string> Repeat(int n, const std::string& glyph) {
    return std::vector<std::string>(size_t(n), glyph);
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string Placeholder = "\xef\xbf\xbd";

class Utf8Rows : public ViewerTest {
  protected:
    // A UTF-8 text of these lines in the one window (text rows from 3).
    void Utf8Text(const std::vector<std::string>& lines) {
        SetText(CurrentWindow, lines);
        CurrentWindow->Utf8Text = true;
    }
    void DrawLine(int n, int left) {
        HeadlessRun([&] { DrawTextRow(LineAt(CurrentWindow, n), 3, left); });
    }
};

TEST_F(Utf8Rows, RowBytesBecomeTheCellsTheTerminalGets) {
    struct Case {
        const char* what;
        std::string line;
        int left;
        std::vector<std::string> cells;
        bool utf8 = true;
    };
    const std::string a79(79, 'a');
    const Case cases[] = {
        {"ASCII only", "plain", 1, {"p", "l", "a", "i", "n"}},
        {"two-byte characters", "caf\xc3\xa9!", 1, {"c", "a", "f", "\xc3\xa9", "!"}},
        {"three-byte character", "a\xe2\x80\x94z", 1, {"a", "\xe2\x80\x94", "z"}},
        {"four-byte wide character", "\xf0\x9f\x98\x80x", 1, {"\xf0\x9f\x98\x80", "", "x"}},
        {"wide characters",
         "\xe4\xb8\xad\xe6\x96\x87",
         1,
         {"\xe4\xb8\xad", "", "\xe6\x96\x87", ""}},
        {"combining mark joins its base", "e\xcc\x81t", 1, {"e\xcc\x81", "t"}},
        {"combining mark stays with its base", "e\xcc\x81t", 2, {"t"}},
        {"byte order mark takes no cell", "\xef\xbb\xbfok", 1, {"o", "k"}},
        {"invalid byte as its CP437 glyph", "a\x80z", 1, {"a", "\xc3\x87", "z"}},
        {"overlong form as CP437 glyphs", "\xc0\xaf", 1, {"\xe2\x94\x94", "\xc2\xbb"}},
        {"unfinished at the line's end", "ab\xc3", 1, {"a", "b", "\xe2\x94\x9c"}},
        {"C1 control as a placeholder", "a\xc2\x85z", 1, {"a", Placeholder, "z"}},
        {"the left edge counts cells", "x\xc3\xa9y", 3, {"y"}},
        {"three bytes in one cell", "\xe2\x80\x94y", 2, {"y"}},
        {"wide character cut by the left edge", "\xe4\xb8\xady", 2, {" ", "y"}},
        {"left edge after a character", "x\xc3\xa9y", 2, {"\xc3\xa9", "y"}},
        {"a row holds 80 characters", a79 + "\xc3\xa9z", 1, Cat(Repeat(79, "a"), {"\xc3\xa9"})},
        {"wide character in the last two cells", a79.substr(1) + "\xe4\xb8\xad", 1,
         Cat(Repeat(78, "a"), {"\xe4\xb8\xad", ""})},
        {"wide character cut by the right edge", a79 + "\xe4\xb8\xad", 1, Repeat(79, "a")},
        {"ends at the right edge", a79.substr(1) + "\xc3\xa9", 1,
         Cat(Repeat(78, "a"), {"\xc3\xa9"})},
        {"tab and control character beside UTF-8", "\t\xc3\xa9\x01", 1, {"I", "\xc3\xa9", "A"}},
        {"CP437 box drawing, not a UTF-8 text",
         "\xc9\xcd\xbb",
         1,
         {"\xe2\x95\x94", "\xe2\x95\x90", "\xe2\x95\x97"},
         false},
        {"UTF-8 bytes in a CP437 text",
         "caf\xc3\xa9",
         1,
         {"c", "a", "f", "\xe2\x94\x9c", "\xe2\x8c\x90"},
         false},
    };
    for (const Case& c : cases) {
        Utf8Text({c.line});
        CurrentWindow->Utf8Text = c.utf8;
        DrawLine(1, c.left);
        EXPECT_EQ(Show(Cells(3)), Show(c.cells)) << c.what;
        EXPECT_EQ(HeadlessPresentedRow(3).size(), 80u) << c.what;
    }
}

TEST_F(Utf8Rows, CursorIsOnTheCharacterThatHoldsItsByte) {
    // Bytes: a 1, e acute 2-3, a wide character 4-6, a combining mark 7-8
    // (joining the wide character), b 9, then blanks.
    Utf8Text(
        {"a\xc3\xa9\xe4\xb8\xad\xcc\x81"
         "b"});
    const int want[] = {0, 1, 2, 2, 3, 3, 3, 3, 3, 5, 6, 7};
    for (int col = 1; col <= 11; col++) {
        CurrentWindow->CursorCol = int16_t(col);
        RedrawPending = true;
        SettleScreen();
        HeadlessRun([] { PlaceCursor(); });
        EXPECT_EQ(HeadlessPresentedCursorCol(), want[col]) << "byte column " << col;
    }
}

TEST_F(Utf8Rows, BlockAndMarkersFollowTheirBytes) {
    Utf8Text({"caf\xc3\xa9 na\xc3\xafve"});
    LinePtr l = LineAt(CurrentWindow, 1);
    // The block from e acute's first byte to the end of "na".
    SetFlag(l, BlockBit);
    BlockBegin = {l, 4};
    BlockEnd = {l, 9};
    BlockHidden = false;
    DrawLine(1, 1);
    const uint8_t t = TextAttr, b = BlockAttr, s = StatusAttr;
    EXPECT_EQ(CellAttrs(3, 10), (std::vector<uint8_t>{t, t, t, b, b, b, b, t, t, t}));
    // A block that begins on a continuation byte leaves its character out.
    BlockBegin = {l, 5};
    DrawLine(1, 1);
    EXPECT_EQ(CellAttrs(3, 5), (std::vector<uint8_t>{t, t, t, t, b}));
    // Markers on a character's first byte and on a continuation byte stand for
    // the whole character; nothing of it shows beside the digit.
    ClearFlag(l, BlockBit);
    SetFlag(l, MarkerBit);
    Markers[1] = {l, 4};
    Markers[2] = {l, 10};
    DrawLine(1, 1);
    EXPECT_EQ(Show(Cells(3)), Show({"c", "a", "f", "1", " ", "n", "a", "2", "v", "e"}));
    EXPECT_EQ(CellAttrs(3, 10), (std::vector<uint8_t>{t, t, t, s, t, t, t, s, t, t}));
}

TEST_F(Utf8Rows, FindTypedInUtf8FindsItAndCountsBytes) {
    Utf8Text({"caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve", "second"});
    SettleScreen();
    RunKeys(Ctrl('Q') + "f" + "na\xc3\xafve");
    // The prompt row shows the typed characters as characters.
    EXPECT_EQ(HeadlessPresentedText(1).substr(0, 20), " Search for:  na\xc3\xafve");
    EXPECT_EQ(HeadlessPresentedCursorCol(), 20) << "the cursor after the typed word";
    // (The run ended inside the prompt, which left the command.) Now the whole command.
    RunKeys(Ctrl('Q') + "f" + "na\xc3\xafve" + Keys::Enter + Keys::Enter);
    // Found: the cursor after the string, its columns counting bytes; the
    // five characters in the status colours.
    EXPECT_EQ(CurrentWindow->CursorCol, 17);
    std::vector<std::string> cells = Cells(3);
    ASSERT_GE(cells.size(), 12u);
    EXPECT_EQ(Show(cells), Show({"c", "a", "f", "\xc3\xa9", " ", "\xe2\x80\x94", " ", "n", "a",
                                 "\xc3\xaf", "v", "e"}));
    std::vector<uint8_t> attrs = CellAttrs(3, 12);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(attrs[size_t(i)], i >= 7 ? StatusAttr : TextAttr) << "cell " << i + 1;
    EXPECT_EQ(HeadlessPresentedCursorCol(), 13) << "the cursor just after the word";
    // Col and Byte count bytes (16 in the line; as characters it would be 12).
    SettleScreen();
    EXPECT_EQ(ScreenRow(2).substr(50, 30), "Line 1     Col 17  Byte 16    ")
        << HeadlessScreenDump();
}

TEST_F(Utf8Rows, PromptEditsWholeCharacters) {
    Utf8Text({"caf\xc3\xa9"});
    SettleScreen();
    // Each run ends inside the prompt, so each types the keys from the start.
    const std::string typed = Ctrl('Q') + "f" +
                              "a\xc3\xa9"
                              "c" +
                              Ctrl('S') + Ctrl('S');
    RunKeys(typed);
    EXPECT_EQ(HeadlessPresentedCursorCol(), 16) << "back over c and e acute";
    // ^G deletes e acute's two bytes at once.
    RunKeys(typed + Ctrl('G'));
    EXPECT_EQ(HeadlessPresentedText(1).substr(0, 17), " Search for:  ac ");
    EXPECT_EQ(HeadlessPresentedCursorCol(), 16);
    // Backspace after a character of three bytes takes all three.
    RunKeys(typed + Ctrl('G') + Ctrl('D') + "\xe2\x80\x94" + Ctrl('H'));
    EXPECT_EQ(HeadlessPresentedText(1).substr(0, 17), " Search for:  ac ");
    EXPECT_EQ(HeadlessPresentedCursorCol(), 17);
}

TEST_F(Utf8Rows, ScrollingTakesTheRowMarksAlong) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 40; i++) lines.push_back("\xc3\xa9 line " + std::to_string(i));
    Utf8Text(lines);
    SettleScreen();
    RunKeys(Ctrl('W'));  // one row up: the BIOS scroll, one new row drawn
    for (int row = 3; row <= 25; row++) {
        std::vector<std::string> cells = Cells(row);
        ASSERT_GE(cells.size(), 1u) << "row " << row;
        EXPECT_EQ(cells[0], "\xc3\xa9") << "row " << row << "\n" << HeadlessScreenDump();
    }
}

}  // namespace
