// tests/input/key_table_test.cpp: the keyboard installation area as shipped and
// in the built executable, key-sequence matching, the reverse lookup and the
// abort key, installed tables that try to run the matcher off its space, and the
// display of an unfinished sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "main/main.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// Taking each byte as unsigned keeps codes of 0x80 and up from turning into negative digit
// indexes. "\x00\x4B" becomes "00 4B", so zero bytes and control keys can be read in a failure
// message.
std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Goes through View rather than a C string, so the leading 0 of an extended key survives: Left
// comes back as two bytes, 00 4B.
std::string ToString(const PStr<4>& s) {
    return std::string(s.View());
}

// The shipped bindings by command, in table order, written with the keys' names.
struct Binding {
    int Code;
    std::vector<std::string> Keys;
};
// The order of this list is part of the expectation: ExpectedArea writes it out byte by byte, and
// where a command has two bindings the first one is what the reverse lookup must return.
std::vector<Binding> ShippedBindings() {
    using namespace Keys;
    auto C = [](char a) { return Ctrl(a); };
    auto CC = [](char a, char b) { return Ctrl(a) + Ctrl(b); };
    std::vector<Binding> b = {
        {CmdCharLeft, {Left, C('S')}},
        {CmdCharRight, {Right, C('D')}},
        {CmdWordLeft, {CtrlLeft, C('A')}},
        {CmdWordRight, {CtrlRight, C('F')}},
        {CmdLineUp, {Up, C('E')}},
        {CmdLineDown, {Down, C('X')}},
        {CmdScrollUp, {C('W')}},
        {CmdScrollDown, {C('Z')}},
        {CmdPageDown, {PgDn, C('C')}},
        {CmdPageUp, {PgUp, C('R')}},
        {CmdTextStart, {CtrlPgUp, CC('Q', 'R')}},
        {CmdTextEnd, {CtrlPgDn, CC('Q', 'C')}},
        {CmdLineStart, {Home, CC('Q', 'S')}},
        {CmdLineEnd, {End, CC('Q', 'D')}},
        {CmdWindowTop, {CtrlHome, CC('Q', 'E')}},
        {CmdWindowBottom, {CtrlEnd, CC('Q', 'X')}},
        {CmdGoToLine, {CC('J', 'L')}},
        {CmdGoToColumn, {CC('J', 'C')}},
        {CmdGoToPreviousPos, {CC('Q', 'P')}},
        {22, {CC('Q', 'U')}},
        {23, {CC('Q', 'L')}},
        {24, {C('I')}},
        {25, {C('P')}},
        {26, {C('M')}},
        {27, {C('N')}},
        {28, {Del, C('G')}},
        {29, {C('H'), "\x7f"}},
        {30, {C('T')}},
        {31, {CC('Q', 'Y')}},
        {32, {C('Y')}},
        {CmdFind, {CC('Q', 'F')}},
        {35, {CC('Q', 'A')}},
        {CmdFindNext, {C('L')}},
        {CmdCloseWindow, {CC('K', 'Q')}},
        {42, {CC('K', 'R')}},
        {43, {CC('K', 'S')}},
        {CmdWriteBlock, {CC('K', 'W')}},
        {45, {CC('K', 'X'), F2}},
        {CmdOpenFile, {CC('O', 'A'), ShiftF3}},
        {47, {CC('O', 'S')}},
        {49, {CC('O', 'N'), F6}},
        {CmdMarkBlockBegin, {CC('K', 'B'), F7}},
        {CmdMarkBlockEnd, {CC('K', 'K'), F8}},
        {CmdGoToBlockBegin, {CC('Q', 'B')}},
        {CmdGoToBlockEnd, {CC('Q', 'K')}},
        {56, {CC('K', 'C')}},
        {57, {CC('K', 'V')}},
        {58, {CC('K', 'Y')}},
        {CmdToggleBlockDisplay, {CC('K', 'H')}},
        {CmdMarkWord, {CC('K', 'T')}},
        {CmdToggleMarkerDisplay, {CC('K', 'M')}},
    };
    // Marker commands have consecutive codes, so digit d is simply added to the first one: ^K 3 is
    // CmdSetMarker0 + 3. These twenty entries sit between the two literal lists because the table
    // holds them at that place.
    for (int d = 0; d <= 9; d++) b.push_back({CmdSetMarker0 + d, {C('K') + char('0' + d)}});
    for (int d = 0; d <= 9; d++) b.push_back({CmdGoToMarker0 + d, {C('Q') + char('0' + d)}});
    std::vector<Binding> rest = {
        {CmdShowVersion, {CC('J', 'V')}},
        {CmdShowFreeMemory, {CC('J', 'R')}},
        {106, {C('V'), Ins}},
        {107, {CC('Q', 'I')}},
        {CmdChangeDir, {CC('J', 'D')}},
        {133, {CC('J', 'U')}},
        {CmdDefaultExt, {CC('J', 'E')}},
        {CmdWriteTextAs, {CC('K', 'N')}},
        {CmdPreviousWindow, {CC('O', 'P'), ShiftF6}},
        {CmdAbort, {C('U')}},
    };
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// The 541 bytes the area must hold, built from the bindings above.
std::string ExpectedArea() {
    std::string a =
        "\x1a"
        "KEYBOARD INSTALLATION AREA";
    // The explicit length is needed because the first of these two bytes is zero; without it the
    // string would be built empty.
    a += std::string("\x00\x02", 2);
    std::string table;
    int entries = 0;
    for (const Binding& b : ShippedBindings())
        for (const std::string& k : b.Keys) {
            table += char(k.size());
            table += k;
            table += char(b.Code);
            entries++;
        }
    // These totals catch a binding dropped from or added to the list above. 104 entries cost 208
    // bytes for counts and codes, which leaves 186 bytes of keys in the 394.
    EXPECT_EQ(entries, 104);
    EXPECT_EQ(table.size(), 394u);
    a += table;
    // The text before the table takes 29 bytes and the table 394, so 118 zeros complete the 541.
    // The subtraction is unsigned: a list too long for the area would wrap around instead of
    // giving a negative size.
    a += std::string(size_t(KeyboardAreaSize) - a.size(), '\0');  // terminator and free space
    return a;
}

std::string AreaInMemory() {
    std::string s(size_t(KeyboardAreaSize), '\0');
    for (int i = 0; i < KeyboardAreaSize; i++) s[size_t(i)] = char(KeyboardArea[i]);
    return s;
}

// Feeds typed bytes to the matcher the way the key handler builds a sequence:
// the first key as typed, every later key folded unless it is the scan code
// after a 0. Stops at the first result that is not a prefix.
struct Outcome {
    KeyMatch Match;
    uint8_t Code;
    int Used;  // keys taken into the sequence
};
// Works on the global KeySeq, whose keys start at index 1, and leaves KeySeqLen alone. Code and
// Used describe the last key tried, so keys behind a complete or failed match are never looked at.
Outcome Feed(const std::string& typed) {
    Outcome o{KeyMatch::None, 0, 0};
    int n = 0;
    for (char ch : typed) {
        // The matcher may not answer Prefix for four keys, since that would ask for a fifth that
        // KeySeq cannot hold. The check stands before the store, so a wrong answer is reported
        // without writing past the array.
        if (n == 4) {
            ADD_FAILURE() << "a fifth key was taken into the sequence " << Hex(typed);
            break;
        }
        uint8_t k = uint8_t(ch);
        // KeySeq[n] is still the previous key here. After a 0 the byte is a scan code and must
        // stay as it is: the 'V' of Shift-F3 would otherwise turn into ^V and miss its entry.
        if (n > 0 && KeySeq[n] != 0) k = MapSequenceKey(k);
        KeySeq[++n] = k;
        o.Used = n;
        o.Match = MatchKeySequence(n, &o.Code);
        if (o.Match != KeyMatch::Prefix) break;
    }
    return o;
}

const char* Name(KeyMatch m) {
    return m == KeyMatch::Complete ? "complete" : m == KeyMatch::Prefix ? "prefix" : "none";
}

// Puts an installed table into the area's table space (the rest zero) and puts
// the shipped area back afterwards.
class KeyTableTest : public ::testing::Test {
  protected:
    // The copy is taken before a test can overwrite the area, and KeyTableInit then sets up the
    // state that depends on the table, such as KeyTablePtr and AbortKey.
    void SetUp() override {
        saved_ = AreaInMemory();
        KeyTableInit();
    }
    // Restoring the bytes is not enough: AbortKey is worked out from the table, so KeyTableInit
    // has to run again or the next test would see the abort key of the installed one.
    void TearDown() override {
        for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = uint8_t(saved_[size_t(i)]);
        KeyTableInit();
    }
    // Bytes beyond the table are cleared so that no shipped entry is left behind it. A table
    // longer than KeyTableSpace is cut without notice, so callers check the size first.
    static void Install(const std::string& table) {
        for (int i = 0; i < KeyTableSpace; i++)
            KeyboardArea[KeyTableOffset + i] =
                i < int(table.size()) ? uint8_t(table[size_t(i)]) : 0;
        KeyTableInit();
    }
    std::string saved_;
};

// An entry: key count, keys, code.
std::string E(const std::string& keys, uint8_t code) {
    // E(^K ^B, 52) gives 02 0B 02 34. The count is a single byte, so keys must stay below 256
    // bytes to be counted correctly; zero bytes among them count like others.
    return char(keys.size()) + keys + char(code);
}
// Entries that no key sequence typed in these tests agrees with, size bytes in all.
std::string Filler(int size) {
    std::string s;
    while (size > 0) {
        int n = size > 200 ? 200 : size;
        // A rest of one or two bytes could not hold an entry, so this one gives up three bytes.
        // With 202 left, taking 200 would leave 2; it takes 197 and the last entry gets 5.
        if (size - n > 0 && size - n < 3) n -= 3;
        s += E(std::string(size_t(n - 2), '\x1c'), 9);
        size -= n;
    }
    return s;
}

TEST_F(KeyTableTest, ShippedAreaHoldsTheTableByteForByte) {
    std::string expected = ExpectedArea();
    ASSERT_EQ(expected.size(), size_t(KeyboardAreaSize));
    EXPECT_EQ(Hex(AreaInMemory()), Hex(expected));
    // The pointer was set by KeyTableInit in SetUp and must refer to the area itself, so that
    // changes made to the installed bytes reach the matcher.
    EXPECT_EQ(KeyTablePtr, &KeyboardArea[KeyTableOffset]);
}

TEST_F(KeyTableTest, ExecutableHoldsTheAreaOnceUnderItsMarker) {
    std::ifstream in(PELIX_BINARY, std::ios::binary);
    ASSERT_TRUE(in) << PELIX_BINARY;
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "KEYBOARD INSTALLATION AREA";
    size_t at = image.find(marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(image.find(marker, at + 1), std::string::npos) << "the marker appears twice";
    // The area begins one byte before the marker text, with the 1A byte, hence at - 1 below. Both
    // bounds are asserted first because substr would throw on a bad start and shorten the result
    // at the end of the file.
    ASSERT_GE(at, 1u);
    ASSERT_LE(at - 1 + size_t(KeyboardAreaSize), image.size());
    EXPECT_EQ(Hex(image.substr(at - 1, size_t(KeyboardAreaSize))), Hex(ExpectedArea()));
}

TEST_F(KeyTableTest, ReverseLookupGivesTheFirstBinding) {
    // ^O ^A, not Shift-F3, which comes later.
    EXPECT_EQ(Hex(ToString(KeysForCommand(CmdOpenFile))), "0F 01");
    EXPECT_EQ(Hex(ToString(KeysForCommand(CmdCharLeft))), "00 4B");
    // Codes 20 and 255 have no entry in the shipped table, and an unbound command gives an empty
    // string rather than an error.
    EXPECT_EQ(ToString(KeysForCommand(20)), "");
    EXPECT_EQ(ToString(KeysForCommand(255)), "");
    EXPECT_EQ(AbortKey, 0x15);
}

struct SequenceCase {
    std::string Typed;
    KeyMatch Match;
    uint8_t Code;
    int Used;
};

TEST_F(KeyTableTest, TypedSequencesAgainstTheShippedTable) {
    using namespace Keys;
    const KeyMatch C = KeyMatch::Complete, N = KeyMatch::None, P = KeyMatch::Prefix;
    // Used shows where the matcher stopped. F1 takes two keys because its leading 0 also begins
    // bound keys such as Left and is a prefix; only the scan code 3B rules it out. Esc begins no
    // entry and fails at once.
    const SequenceCase cases[] = {
        {Ctrl('Q') + "r", C, CmdTextStart, 2},  // second keys fold: r, R and ^R alike
        {Ctrl('Q') + "R", C, CmdTextStart, 2},
        {Ctrl('Q') + Ctrl('R'), C, CmdTextStart, 2},
        {CtrlPgUp, C, CmdTextStart, 2},
        {Ctrl('K') + "1", C, CmdSetMarker0 + 1, 2},  // digits stay digits
        {Ctrl('Q') + "9", C, CmdGoToMarker0 + 9, 2},
        {Ctrl('K') + "!", N, 0, 2},  // punctuation is not folded and matches nothing
        {Ctrl('K') + "k", C, CmdMarkBlockEnd, 2},
        {Ctrl('K') + "z", N, 0, 2},
        {Esc, N, 0, 1},
        {Ctrl('I'), C, 24, 1},  // Tab and Enter are complete, their codes inert
        {Ctrl('M'), C, 26, 1},
        {"\x7f", C, 29, 1},
        {Ctrl('K'), P, 0, 1},
        {Ctrl('O'), P, 0, 1},
        {ShiftF3, C, CmdOpenFile, 2},     // scan code 'V' is not folded to ^V
        {CtrlRight, C, CmdWordRight, 2},  // scan code 't'
        {Left, C, CmdCharLeft, 2},        // scan code 'K'
        {Del, C, 28, 2},
        {F1, N, 0, 2},
        {Ctrl('K') + Left, N, 0, 2},  // the 0 ends ^K; its scan code comes after
        {Ctrl('U'), C, CmdAbort, 1},
    };
    for (const SequenceCase& c : cases) {
        KeyTableInit();
        Outcome o = Feed(c.Typed);
        // Names and ints are compared instead of the raw values so that a failure prints words and
        // numbers, not enum bytes or unprintable characters.
        EXPECT_EQ(Name(o.Match), Name(c.Match)) << Hex(c.Typed);
        EXPECT_EQ(int(o.Code), int(c.Code)) << Hex(c.Typed);
        EXPECT_EQ(o.Used, c.Used) << Hex(c.Typed);
    }
}

TEST_F(KeyTableTest, OneMatchOnlyForCompleteAndCodeZeroOtherwise) {
    KeySeq[1] = 0x0B;
    // 77 is a value the call must overwrite: ^K alone is only a prefix, so a code of 0 afterwards
    // proves that the matcher wrote it and did not just leave the variable alone.
    uint8_t code = 77;
    EXPECT_EQ(MatchKeySequence(1, &code), KeyMatch::Prefix);
    EXPECT_EQ(code, 0);
    code = 77;
    EXPECT_EQ(MatchKeySequence(0, &code), KeyMatch::None);  // no keys, no match
    EXPECT_EQ(MatchKeySequence(5, &code), KeyMatch::None);  // more than KeySeq holds
}

struct InstalledCase {
    const char* What;
    std::string Table;
    std::string Typed;
    KeyMatch Match;
    uint8_t Code;
    int Used;
};

TEST_F(KeyTableTest, InstalledTablesStayInsideTheSpaceAndFourKeys) {
    const std::string K = Ctrl('K'), X = Ctrl('X'), B = Ctrl('B'), W = Ctrl('W');
    const KeyMatch C = KeyMatch::Complete, N = KeyMatch::None;
    // The first agreeing entry decides, which is why order matters in the ^K cases. The cut
    // entries end exactly at the 512 bytes of the space: 510 filler bytes and 01 1F leave the code
    // byte outside. Six equal keys are refused at the fourth, where a prefix could no longer grow.
    const InstalledCase cases[] = {
        {"duplicate entries: the first decides", E(W, 6) + E(W, 7), W, C, 6, 1},
        {"entry of six keys", E(K + K + K + K + K + K, 99), K + K + K + K + K + K, N, 0, 4},
        {"entry of four keys still works", E(K + K + K + K, 98), K + K + K + K, C, 98, 4},
        {"one-key binding after a longer one", E(K + B, 52) + E(K, 50), K + X + X + X + X, N, 0, 4},
        {"the longer one is still reached", E(K + B, 52) + E(K, 50), K + B, C, 52, 2},
        {"one-key binding first hides the longer", E(K, 50) + E(K + B, 52), K + B, C, 50, 1},
        {"empty table", "", K + K + K + K + K, N, 0, 1},
        {"empty table, extended key", "", Keys::PgUp, N, 0, 1},
        {"code byte past the space", Filler(510) + "\x01\x1f", "\x1f", N, 0, 1},
        {"keys past the space", Filler(509) + "\x04\x1f\x1f", "\x1f\x1f\x1f\x1f", N, 0, 1},
        {"key count in the last byte", Filler(511) + "\x01", "\x1f", N, 0, 1},
        {"entries before a cut one still match", Filler(506) + E("\x1e", 3) + "\x04\x1f\x1f",
         "\x1e", C, 3, 1},
    };
    for (const InstalledCase& c : cases) {
        // Install would drop the excess silently, and the case would then no longer test the cut
        // it describes.
        ASSERT_LE(c.Table.size(), size_t(KeyTableSpace)) << c.What;
        Install(c.Table);
        Outcome o = Feed(c.Typed);
        EXPECT_EQ(Name(o.Match), Name(c.Match)) << c.What;
        EXPECT_EQ(int(o.Code), int(c.Code)) << c.What;
        EXPECT_EQ(o.Used, c.Used) << c.What;
        for (int code = 0; code <= 255; code++) {
            std::string keys = ToString(KeysForCommand(uint8_t(code)));
            // Only the cut entries use 1F as a key, so finding it first in any reverse lookup
            // means that KeysForCommand read an entry reaching past the space. An unbound code
            // gives an empty string, which passes.
            EXPECT_NE(keys.substr(0, 1), "\x1f") << c.What << ": a cut entry bound to " << code;
        }
    }
}

TEST_F(KeyTableTest, GarbageTablesNeverLetASequenceGrowPastFourKeys) {
    // A fixed seed makes each run produce the same tables, so a failing round can be repeated. The
    // unsigned arithmetic wraps by definition, and bits 16 to 23 are used because the low bits of
    // such a generator repeat quickly.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (int round = 0; round < 300; round++) {
        std::string table(size_t(KeyTableSpace), '\0');
        // Small key counts and keys from a small alphabet, so that entries agree often.
        for (char& b : table) b = char(round % 3 == 0 ? next() : next() % 6);
        Install(table);
        for (int t = 0; t < 20; t++) {
            std::string typed;
            // Six keys are typed so that there is always a fifth on hand if the matcher wrongly
            // answers Prefix at four.
            for (int i = 0; i < 6; i++) typed += char(next() % 6);
            Outcome o = Feed(typed);  // fails if a fifth key is taken
            ASSERT_LE(o.Used, 4);
        }
        // The reverse lookup must also skip entries of more than four keys, whatever the garbage
        // holds, because its result has room for four.
        for (int code = 0; code <= 255; code++) ASSERT_LE(KeysForCommand(uint8_t(code)).Len, 4);
    }
}

TEST_F(KeyTableTest, AbortKeyComesFromTheFirstUsableBindingOf192) {
    struct AbortCase {
        const char* What;
        std::string Table;
        uint8_t Key;
    };
    // The abort key is the first byte of the first binding that fits in four keys, even if that
    // byte is only a prefix or the 0 of an extended key. The six-key entry is passed over, so ^B
    // (02) wins; without a binding the key stays ^U (15).
    const AbortCase cases[] = {
        {"no binding for CmdAbort", E(Ctrl('W'), CmdScrollUp), 0x15},
        {"an extended key first", E(Keys::F1, CmdAbort) + E(Ctrl('U'), CmdAbort), 0x00},
        {"a later binding after an untypable one",
         E(std::string(6, '\x01'), CmdAbort) + E(Ctrl('B'), CmdAbort), 0x02},
        {"a prefix key sequence", E(Ctrl('K') + Ctrl('U'), CmdAbort), 0x0B},
    };
    for (const AbortCase& c : cases) {
        Install(c.Table);
        EXPECT_EQ(int(AbortKey), int(c.Key)) << c.What;
        EXPECT_EQ(KeySeqLen, 0) << c.What;
    }
}

// ---- on the headless machine ---------------------------------------------------------

class KeySequenceScreenTest : public ViewerTest {
  protected:
    void SetUp() override {
        // Saved before the base fixture starts the viewer, so TearDown puts back what the area
        // held on entry to the test.
        saved_ = AreaInMemory();
        ViewerTest::SetUp();
    }
    void TearDown() override {
        for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = uint8_t(saved_[size_t(i)]);
        KeyTableInit();
    }
    std::string saved_;
};

TEST_F(KeySequenceScreenTest, UnfinishedSequenceIsShownUnlessAKeyIsWaiting) {
    struct ShowCase {
        std::vector<uint8_t> Seq;
        std::string Shown;
    };
    // A 0 and its scan code together show as one plus, so three bytes such as 0B 00 4B take three
    // columns, "^K+". Control keys get a caret, while 7F and 80 are shown as they are.
    const ShowCase cases[] = {
        {{0x11}, "^Q"},
        {{0x0B, '1'}, "^K1"},
        {{0x00, 0x3B}, "+"},  // an extended key shows as a plus, not its scan code
        {{0x0B, 0x00, 0x4B}, "^K+"},
        {{0x7F}, "\x7f"},
        {{0x1B, 0x80}, "^[\x80"},
    };
    for (const ShowCase& c : cases) {
        // Blanks the line left by the previous case; otherwise the tail of a longer sequence could
        // remain behind a shorter one.
        ClearMessageLine();
        ShowMessageLine();
        const size_t n = c.Seq.size();
        ASSERT_TRUE(n < sizeof KeySeq);  // KeySeq[1..4] hold the keys
        KeySeqLen = uint8_t(n);
        for (size_t i = 0; i < n; i++) KeySeq[i + 1] = c.Seq[i];
        ShowKeySequence();
        // Compares the whole row of 80 columns, so anything left to the right of the sequence also
        // fails.
        std::string expected = c.Shown + std::string(80 - c.Shown.size(), ' ');
        EXPECT_EQ(ScreenRow(1), expected) << Hex(c.Shown);
    }

    ClearMessageLine();
    ShowMessageLine();
    KeySeqLen = 1;
    KeySeq[1] = 0x11;
    UngetKey('r');  // the second key is already there: nothing is shown
    ShowKeySequence();
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}

TEST_F(KeySequenceScreenTest, PrefixStaysOnTheMessageLineUntilTheNextKey) {
    RunKeys(Ctrl('Q'));
    EXPECT_EQ(KeySeqLen, 1);
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "^Q ");

    // The unfinished ^Q is carried over in KeySeq from the first RunKeys to this one, so ^Z is
    // tried as its second key and not as the scroll command it is alone.
    RunKeys(Ctrl('Z'));  // ^Q ^Z is bound to nothing
    EXPECT_EQ(KeySeqLen, 0);
    SettleScreen();
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
}

TEST_F(KeySequenceScreenTest, KeysThatBindNothingChangeNothing) {
    SetText(CurrentWindow, {"abcdef", "ghi"});
    CurrentWindow->CursorCol = 3;
    SettleScreen();
    // In ^K Left the sequence already fails at the 0, yet the scan code 4B that follows must be
    // swallowed too: it may neither move the cursor nor be taken as the letter K.
    const std::string unbound[] = {Keys::F1, Ctrl('K') + Keys::Left, Keys::Esc, Ctrl('K') + "!"};
    for (const std::string& keys : unbound) {
        RunKeys(keys);
        SettleScreen();
        EXPECT_EQ(KeySeqLen, 0) << Hex(keys);
        EXPECT_EQ(CurrentWindow->CursorCol, 3) << Hex(keys);
        EXPECT_EQ(CurrentWindow->CurLine, LineAt(CurrentWindow, 1)) << Hex(keys);
        EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << Hex(keys);
    }
    RunKeys(Keys::Left);  // the same Left on its own is a command
    EXPECT_EQ(CurrentWindow->CursorCol, 2);
}

TEST_F(KeySequenceScreenTest, InstalledExtendedPrefixShowsAPlus) {
    // Clearing the space first removes the shipped entries and leaves a zero count behind the five
    // bytes written below, which ends the table.
    for (int i = 0; i < KeyTableSpace; i++) KeyboardArea[KeyTableOffset + i] = 0;
    const uint8_t entry[] = {3, 0x00, 0x3B, 0x01, 99};  // F1 then A
    for (int i = 0; i < 5; i++) KeyboardArea[KeyTableOffset + i] = entry[i];
    KeyTableInit();
    RunKeys(Keys::F1);
    // Both bytes of F1 count towards the sequence length although the message line shows a single
    // plus for them.
    EXPECT_EQ(KeySeqLen, 2);
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "+ ");
}

}  // namespace
