// tests/ui/prompts_test.cpp: the field editor's keys, its drawing on the message
// line, prompts answered from the keyboard and from the program's own keys, the
// yes/no question and the reading of absolute and relative integers.
#include <cstdint>
#include <string>

#include "display/display.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/video.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// Bytes outside 0x20 to 0x7E come out as hex in angle brackets, so that a failed comparison can be
// read: "A\r" gives "A<0D>".
std::string Printable(const std::string& s) {
    std::string out;
    // The byte must be unsigned: a signed 0x80 would reach %02X widened to FFFFFF80 and no longer
    // fit buf, which has room for "<80>" and its end.
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The result is a copy of its own, so it can be compared with std::string and literals whatever
// happens to s afterwards.
std::string Text(const String& s) {
    return std::string(s.View());
}

// The text starts one column right of FieldCol and gets width - 2 cells: here columns 21 to 48,
// which are the indexes 20 to 47 in a ScreenRow string.
constexpr int FieldCol = 20, FieldRow = 1, FieldWidth = 30;

// Edits initial in a visible field with the keys typed; the answer.
std::string Edit(const std::string& initial, int maxlen, const std::string& keys) {
    // c_str() passes no length, so an initial text ends at its first zero byte.
    String t = Str(initial.c_str());
    // The keys go in before the run starts, because a run that finds no more input ends as Blocked
    // instead of waiting for some.
    HeadlessType(keys);
    // EditField works on t in place, so the answer is read from t once the run is over.
    HeadlessRun([&] { EditField(FieldCol, FieldRow, FieldWidth, maxlen, true, t); });
    return Text(t);
}

using PromptTest = ViewerTest;

// One edit: the text and insert mode it starts from, the keys typed, and the text that must
// remain. What names the case in a failure.
struct EditCase {
    const char* What;
    std::string Initial;
    // The limit holds for the initial text as well as for typed characters: ABCDEF with 3 starts
    // out as ABC.
    int MaxLen;
    bool Insert;
    std::string Keys;
    std::string Answer;
};

TEST_F(PromptTest, FieldEditingKeys) {
    using namespace Keys;
    const std::string V = Ctrl('V');
    // The cursor starts at the end, and the first key decides what becomes of the initial text, so
    // cases that mean to edit it open with an editing key. In a full overwrite field, Left puts
    // the cursor on C, x replaces it and the cursor stays on that last character, so y replaces x:
    // ABy. After ^P the low five bits count: "a" is 0x61 and gives 0x01, while Left has already
    // become 0x13 by then.
    const EditCase cases[] = {
        {"Enter at once keeps the text", "ABC", 20, true, Enter, "ABC"},
        {"a character first replaces it", "ABC", 20, true, "x" + Enter, "x"},
        {"an editing key first keeps it", "ABC", 20, true, End + "x" + Enter, "ABCx"},
        {"^E is End", "ABC", 20, true, Ctrl('E') + "x" + Enter, "ABCx"},
        {"Left, then insert", "ABC", 20, true, Left + "x" + Enter, "ABxC"},
        {"Home, then insert", "ABC", 20, true, Home + "x" + Enter, "xABC"},
        {"Right stops at the end", "ABC", 20, true,
         Home + Right + Right + Right + Right + "x" + Enter, "ABCx"},
        {"initial text cut to maxlen", "ABCDEF", 3, true, Enter, "ABC"},
        {"full field, insert: ignored", "ABC", 3, true, End + "xy" + Enter, "ABC"},
        {"full field, overwrite: replaced in place", "ABC", 3, false, Left + "xy" + Enter, "ABy"},
        {"full field, overwrite, at the end: ignored", "ABC", 3, false, End + "z" + Enter, "ABC"},
        {"overwrite past the end appends", "ABC", 20, false, End + "xy" + Enter, "ABCxy"},
        {"overwrite inside replaces", "ABC", 20, false, Home + "xy" + Enter, "xyC"},
        {"Ins toggles to overwrite", "ABC", 20, true, Home + Ins + "xy" + Enter, "xyC"},
        {"^V toggles to overwrite", "ABC", 20, true, Home + V + "x" + Enter, "xBC"},
        {"^R restores the initial text", "ABC", 20, true, "xyz" + Ctrl('R') + Enter, "ABC"},
        {"^R leaves the cursor at the end", "ABC", 20, true, "x" + Ctrl('R') + "q" + Enter, "ABCq"},
        {"^R cuts to maxlen too", "ABCDEF", 4, true, "x" + Ctrl('R') + Enter, "ABCD"},
        {"^Y on the second character", "ABC", 20, true, Home + Right + Ctrl('Y') + Enter, "A"},
        {"Ctrl-End is ^Y", "ABC", 20, true, Home + Right + CtrlEnd + Enter, "A"},
        {"^X clears", "ABC", 20, true, End + Ctrl('X') + "q" + Enter, "q"},
        {"Ctrl-Home is ^X", "ABC", 20, true, CtrlHome + Enter, ""},
        {"^P ^M enters a carriage return", "ABC", 20, true, Ctrl('P') + Ctrl('M') + Enter, "\r"},
        {"^P keeps the low five bits", "", 20, true, Ctrl('P') + "a" + Ctrl('P') + Left + Enter,
         "\x01\x13"},
        {"^P Esc enters Esc", "", 20, true, Ctrl('P') + Esc + Enter, "\x1b"},
        {"0x1C to 0x1F are characters", "ABC", 20, true, "\x1c\x1f" + Enter, "\x1c\x1f"},
        {"other control codes do nothing", "ABC", 20, true, End + Ctrl('C') + Ctrl('K') + Enter,
         "ABC"},
        {"Ctrl-PgUp does nothing", "ABC", 20, true, CtrlPgUp + Enter, "ABC"},
        {"F1 does nothing", "ABC", 20, true, F1 + "x" + Enter, "ABCx"},
        {"Del deletes under the cursor", "ABC", 20, true, Home + Del + Enter, "BC"},
        {"^G at the end does nothing", "ABC", 20, true, Ctrl('G') + Enter, "ABC"},
        {"^H deletes before the cursor", "ABC", 20, true, Ctrl('H') + Enter, "AB"},
        {"^H at the start does nothing", "ABC", 20, true, Home + Ctrl('H') + Enter, "ABC"},
        {"DEL first clears, as a character would", "ABC", 20, true, "\x7f" + Enter, ""},
        {"DEL later deletes", "ABC", 20, true, End + "\x7f\x7f" + Enter, "A"},
        {"word left twice", "one two  three", 20, true, Ctrl('A') + Ctrl('A') + "x" + Enter,
         "one xtwo  three"},
        {"word left from inside a word", "one two", 20, true, Left + CtrlLeft + "x" + Enter,
         "one xtwo"},
        {"word left at the start stays", "one", 20, true, Home + Ctrl('A') + "x" + Enter, "xone"},
        {"word right twice", "one two  three", 20, true, Home + Ctrl('F') + CtrlRight + "x" + Enter,
         "one two  xthree"},
        {"word right off the last word", "one two", 20, true,
         Home + Ctrl('F') + Ctrl('F') + "x" + Enter, "one twox"},
        {"a blank-only text", "   ", 20, true, Ctrl('A') + "x" + Enter, "x   "},
        {"high bytes are characters", "", 20, true, "\x80\xff" + Enter, "\x80\xff"},
        {"maxlen 0 takes nothing", "ABC", 0, true, "xy" + Enter, ""},
    };
    for (const EditCase& c : cases) {
        // The mode outlives a prompt, and the Ins and ^V cases leave it switched, so each case
        // sets its own.
        PromptInsert = c.Insert;
        // A flag left set would end the next edit at once with an empty text.
        CommandAborted = false;
        // Both sides pass through Printable, so that answers holding control codes or high bytes
        // show up legibly on a mismatch.
        EXPECT_EQ(Printable(Edit(c.Initial, c.MaxLen, c.Keys)), Printable(c.Answer)) << c.What;
        EXPECT_FALSE(CommandAborted) << c.What;
        // Nothing left over shows that the field read on to the final Enter and did not end at an
        // earlier key.
        EXPECT_EQ(HeadlessKeysLeft(), 0) << c.What;
    }
}

TEST_F(PromptTest, EscAndAbortEndTheEditEmpty) {
    struct Case {
        const char* What;
        std::string Keys;
    };
    // In the last case ^P takes ^A as text, so the Esc after it is an ordinary key again. Directly
    // after ^P, Esc would itself be entered, as the table of editing keys has it.
    const Case cases[] = {
        {"Esc first", Keys::Esc},
        {"Esc after editing", Keys::End + "xy" + Keys::Esc},
        {"Esc after a literal control character", Ctrl('P') + Ctrl('A') + Keys::Esc},
    };
    for (const Case& c : cases) {
        // Each case sets the flag by its Esc, so it has to be cleared for the next one.
        CommandAborted = false;
        EXPECT_EQ(Edit("ABC", 20, c.Keys), "") << c.What;
        EXPECT_TRUE(CommandAborted) << c.What;
    }
    // An abort that arrives while a field waits ends it like Esc.
    CommandAborted = true;
    // No key is typed here: only the flag set beforehand can end this edit.
    EXPECT_EQ(Edit("ABC", 20, ""), "");
    EXPECT_TRUE(CommandAborted);
}

TEST_F(PromptTest, InsertModeIsKeptFromOnePromptToTheNext) {
    PromptInsert = true;
    EXPECT_EQ(Edit("AB", 20, Keys::Home + Keys::Ins + Keys::Enter), "AB");
    EXPECT_FALSE(PromptInsert);
    // The second edit starts in overwrite mode, where x takes the place of A. In insert mode the
    // answer would be xAB.
    EXPECT_EQ(Edit("AB", 20, Keys::Home + "x" + Keys::Enter), "xB");
    // PromptInsert is shared by all prompts, so insert mode is put back for whatever runs next.
    PromptInsert = true;
}

TEST_F(PromptTest, FieldIsDrawnInItsAreaOnly) {
    // Row 1 filled with a pattern, so that every cell the field writes shows.
    ShowMessage(Str(std::string(80, '#').c_str()));
    PromptInsert = true;
    // The ^M after ^P is stored as the byte 0x0D; the Enter that follows is the one that ends the
    // edit.
    EXPECT_EQ(Edit("AB", 20, Keys::End + "c" + Ctrl('P') + Ctrl('M') + Keys::Enter), "ABc\r");
    const std::string row = ScreenRow(FieldRow);
    // Column col itself and everything left of it stay; the text starts at col + 1.
    EXPECT_EQ(row.substr(0, FieldCol), std::string(FieldCol, '#'));
    // Index 20 is column 21, the first cell of the text. The stored 0x0D appears as the letter M,
    // and only its attribute tells it from a typed M.
    EXPECT_EQ(row.substr(FieldCol, 4), "ABcM");
    EXPECT_EQ(HeadlessAttr(FieldRow, FieldCol + 4), ControlAttr);  // ^M shown as M
    EXPECT_EQ(HeadlessAttr(FieldRow, FieldCol + 3), MessageAttr);
    // Blanks up to col + width - 2, then untouched.
    const int last = FieldCol + FieldWidth - 2;
    // last is 20 + 30 - 2 = 48, so the 24 cells at indexes 24 to 47 must be blank, and the 32 from
    // index 48 on must still hold the pattern.
    EXPECT_EQ(row.substr(FieldCol + 4, size_t(last - FieldCol - 4)),
              std::string(size_t(last - FieldCol - 4), ' '));
    EXPECT_EQ(row.substr(size_t(last)), std::string(size_t(80 - last), '#'));
    // HeadlessAttr counts columns from 1, so columns 25 to 48 are the same 24 blank cells.
    for (int c = FieldCol + 5; c <= last; c++) EXPECT_EQ(HeadlessAttr(FieldRow, c), MessageAttr);

    // Deleting redraws from the cursor and blanks what fell off the end.
    EXPECT_EQ(Edit("ABCD", 20, Keys::Home + Keys::Del + Keys::Enter), "BCD");
    EXPECT_EQ(ScreenRow(FieldRow).substr(FieldCol, 5), "BCD  ");
}

TEST_F(PromptTest, TextLongerThanTheRowIsKeptButNotDrawnPastColumn80) {
    // The screen cells lie row after row in memory, so anything written past column 80 would land
    // at the start of row 2. Its text and attributes are taken beforehand to show that.
    const std::string row2 = ScreenRow(2), attrs2 = ScreenAttrs(2);
    String t;
    t.Clear();
    std::string typed = "abcdefghijklmnopqrstuvwxyz";  // 26 characters from column 71
    // Two Lefts from the end put the cursor on y, and in insert mode the ! goes in before it. Home
    // and Del then take away the a, which leaves 26 characters again.
    HeadlessType(typed + Keys::Left + Keys::Left + "!" + Keys::Home + Keys::Del + Keys::Enter);
    HeadlessRun([&] { EditField(70, 1, 12, 30, true, t); });
    EXPECT_EQ(Text(t), "bcdefghijklmnopqrstuvwx!yz");
    // Columns 71 to 80 hold ten characters, which is also the width of 12 less 2. The other
    // sixteen exist only in the answer.
    EXPECT_EQ(ScreenRow(1).substr(70), "bcdefghijk");
    EXPECT_EQ(ScreenRow(2), row2) << "drawn past the end of the row";
    EXPECT_EQ(ScreenAttrs(2), attrs2);
    // A field that starts at the edge writes nothing at all.
    String u = Str("xyz");
    HeadlessType("abc" + Keys::Enter);
    // With the field at column 80 its text would begin at column 81, so there is no cell to draw
    // in, yet the edit itself must work as usual.
    HeadlessRun([&] { EditField(80, 1, 10, 10, true, u); });
    EXPECT_EQ(Text(u), "abc");
    EXPECT_EQ(ScreenRow(2), row2);
}

TEST_F(PromptTest, AskStringShowsThePromptAndClearsTheLineAfterwards) {
    // While the answer is typed: the prompt, then the field.
    String s = Str("old");
    // Without an Enter the run stops while the prompt still waits, which lets the screen be
    // examined in the middle of the question.
    HeadlessType("ne");
    EXPECT_EQ(HeadlessRun([&] { AskString(Str(" Pathname of file: "), 30, s); }),
              HeadlessEnd::Blocked);
    // The prompt has 19 characters, then comes one blank cell, then the typed text, which has
    // replaced "old" from its first character on.
    EXPECT_EQ(ScreenRow(1), " Pathname of file:  ne" + std::string(58, ' '));
    EXPECT_TRUE(AbortEnabled);
    // 99 is no position on this row, so a call that stored nothing would fail the checks below.
    uint16_t row = 99, col = 99;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 0);
    // The position counts from 0: 19 for the prompt, 1 for the blank and 2 for "ne" make 22.
    EXPECT_EQ(col, 22) << "the cursor stands after the typed text";
    EXPECT_EQ(BiosGetCursorShape(), InsertCursor);

    // Once it is given: the line is blank again.
    StartViewer();
    // The blocked run stopped halfway through editing s, so it gets its old text back too.
    s = Str("old");
    HeadlessType("new" + Keys::Enter);
    HeadlessRun([&] { AskString(Str(" Pathname of file: "), 30, s); });
    EXPECT_EQ(Text(s), "new");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_FALSE(CommandAborted);
}

TEST_F(PromptTest, AskStringLeavesTheScreenAloneForQueuedKeys) {
    ShowMessage(Str(" keep me"));
    const std::string row1 = ScreenRow(1);
    String s = Str("old");
    // These keys come from the program's own queue and not from the keyboard; the \r serves as the
    // Enter that ends the answer.
    QueueKeys(Str("abc\r"));
    HeadlessRun([&] { AskString(Str(" Search for: "), 30, s); });
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(ScreenRow(1), row1);
    // All four queued keys must be used up, or the rest would answer the next prompt.
    EXPECT_EQ(QueuedKeys, 0);
}

TEST_F(PromptTest, AskStringLimitsTheAnswerToWhatFitsOnTheRow) {
    struct Case {
        int PromptLen, Width;
        size_t Kept;
    };
    // For a prompt of 79 the row formula gives 80 - 79 - 2 = -1, and for 80 it gives -2. The limit
    // must then be 0, not a negative length.
    const Case cases[] = {
        {20, 30, 28},                            // the width decides: width - 2
        {70, 30, 8},                             // the row decides: 80 - 70 - 2
        {79, 30, 0},  {80, 30, 0}, {90, 30, 0},  // the prompt is cut to 80 first
    };
    for (const Case& c : cases) {
        String s;
        s.Clear();
        std::string prompt(size_t(c.PromptLen), 'p');
        // Forty characters exceed the largest limit of 28, so every case runs into its limit. The
        // surplus must be read and dropped, with Enter still ending the prompt.
        HeadlessType(std::string(40, 'x') + Keys::Enter);
        HeadlessRun([&] { AskString(Str(prompt.c_str()), c.Width, s); });
        EXPECT_EQ(size_t(s.Length()), c.Kept) << "prompt " << c.PromptLen;
        EXPECT_EQ(HeadlessKeysLeft(), 0);
    }
}

TEST_F(PromptTest, AskStringAfterAnAbortAsksNothing) {
    CommandAborted = true;
    String s = Str("old");
    HeadlessType("x" + Keys::Enter);
    HeadlessRun([&] { AskString(Str(" Search for: "), 30, s); });
    // An abort from before the prompt leaves the answer as it was, whereas one during the edit
    // empties it.
    EXPECT_EQ(Text(s), "old");
    // Both x and Enter are still unread.
    EXPECT_EQ(HeadlessKeysLeft(), 2);
}

TEST_F(PromptTest, AbortKeyAbandonsAPrompt) {
    String s = Str("old");
    // The abort is reported (and acknowledged with Esc); the field ends empty.
    HeadlessType("ab" + Ctrl('U'));
    // The Esc is held back for 20 polls so that it meets the report of the abort, which waits for
    // it, and not the field.
    HeadlessTypeAfterPolls(20, Keys::Esc);
    HeadlessRun([&] { AskString(Str(" Search for: "), 30, s); });
    EXPECT_EQ(Text(s), "");
    EXPECT_TRUE(CommandAborted);
}

TEST_F(PromptTest, YesNoQuestion) {
    struct Case {
        std::string Keys;
        bool Answer, Aborted;
        int Left;  // keys not read
    };
    const Case cases[] = {
        {"y", true, false, 0},       {"Y", true, false, 0},       {Ctrl('Y'), true, false, 0},
        {"n", false, false, 0},      {"N", false, false, 0},      {Ctrl('N'), false, false, 0},
        {"qy", true, false, 0},                                    // q keeps waiting
        {Keys::Esc, false, true, 0}, {Ext(0x19), true, false, 0},  // Alt+P: its scan code is ^Y
        {"yn", true, false, 1},
    };
    for (const Case& c : cases) {
        CommandAborted = false;
        // Cleared first, so that the check after the question proves that AskYesNo itself switches
        // it on.
        AbortEnabled = false;
        HeadlessType(c.Keys);
        bool answer = false;
        HeadlessRun([&] { answer = AskYesNo(Str(" Overwrite file? (Y/N) ")); });
        EXPECT_EQ(answer, c.Answer) << Printable(c.Keys);
        EXPECT_EQ(CommandAborted, c.Aborted) << Printable(c.Keys);
        EXPECT_TRUE(AbortEnabled) << Printable(c.Keys);
        // An unread key may still be in the headless input or already in the typeahead ring, so
        // both are counted. Adding 256 keeps the difference positive when the head has wrapped:
        // head 2 and tail 254 give 4.
        EXPECT_EQ(HeadlessKeysLeft() + (TypeaheadHead - TypeaheadTail + 256) % 256, c.Left)
            << Printable(c.Keys);
        // The n left from "yn" is first polled out of the headless input and then dropped with the
        // typeahead. Otherwise it would answer a later question.
        HeadlessRun([] {
            while (HeadlessKeysLeft() > 0) PollKeyboard();
        });
        DiscardTypeahead();
    }
    // Drawn even while queued keys are pending; it stays up until the line is cleared.
    CommandAborted = false;
    QueueKeys(Str("y"));
    bool answer = false;
    HeadlessRun([&] { answer = AskYesNo(Str(" Overwrite file? (Y/N) ")); });
    EXPECT_TRUE(answer);
    EXPECT_EQ(ScreenRow(1).substr(0, 23), " Overwrite file? (Y/N) ");
}

TEST_F(PromptTest, ReadIntegerAbsoluteAndRelative) {
    struct Case {
        int32_t Current;
        std::string Keys;
        int32_t Result;
        bool Error;  // "  Invalid integer" was shown
    };
    const std::string E = Keys::Enter;
    // The current value is the field's initial text, so Enter returns it, while typing 4 replaces
    // it and gives 4, not 104. The first sign is taken out wherever it stands: 1-2 becomes 12 and
    // 10 - 12 is -2. Only a positive remainder counts as relative, so +0 gives 0 and not 10. A
    // blank may lead but not trail. 2147483600 + 100 would pass the largest 32-bit value and stops
    // there.
    const Case cases[] = {
        {10, "+5" + E, 15, false},
        {10, "5+" + E, 15, false},
        {10, "-3" + E, 7, false},
        {10, "4" + E, 4, false},
        {10, "$10" + E, 16, false},
        {10, "abc" + E, 0, true},
        {10, "1-2" + E, -2, false},  // 10 - 12
        {10, "70000" + E, 70000, false},
        {10, "+70000" + E, 70010, false},
        {10, "$FFFF" + E, 65535, false},
        {10, E, 10, false},  // the default is the current value
        {10, Keys::Esc, 0, false},
        {10, Ctrl('X') + E, 0, false},  // an empty answer
        {10, "0" + E, 0, false},
        {10, "+0" + E, 0, false},
        {10, "-" + E, 0, true},
        {10, " 7" + E, 7, false},
        {10, "7 " + E, 0, true},
        {10, "--3" + E, -3, false},  // only the first '-' is taken away: -3 is no relative answer
        {10, "2147483648" + E, 0, true},
        {123456, E, 123456, false},                   // 32-bit defaults survive
        {2147483600, "+100" + E, 2147483647, false},  // a relative answer stops at the end
    };
    for (const Case& c : cases) {
        CommandAborted = false;
        CommandFailed = false;
        // No case expects -99, so a run that ended before ReadInteger returned would fail the
        // comparison.
        int32_t v = -99;
        HeadlessType(c.Keys);
        if (c.Error) HeadlessTypeAfterPolls(1000, Keys::Esc);  // arrives once the error waits
        HeadlessRun([&] { v = ReadInteger(Str(" Go to Line number: "), c.Current); });
        EXPECT_EQ(v, c.Result) << c.Current << " " << Printable(c.Keys);
        EXPECT_EQ(CommandFailed, c.Error) << c.Current << " " << Printable(c.Keys);
        EXPECT_EQ(HeadlessKeysLeft(), 0) << c.Current << " " << Printable(c.Keys);
    }
}

TEST_F(PromptTest, InvalidIntegerShowsError36) {
    HeadlessType("x" + Keys::Enter);
    // No Esc is supplied, so the error message keeps waiting and can be read from the screen.
    EXPECT_EQ(HeadlessRun([] { ReadInteger(Str(" Go to Line number: "), 1); }),
              HeadlessEnd::Blocked);
    const std::string shown = "  Invalid integer - Press <Esc> to continue ";
    // The message is followed by blanks up to column 80: nothing of the prompt or the typed x may
    // remain behind it.
    EXPECT_EQ(ScreenRow(1), shown + std::string(80 - shown.size(), ' '));
}

}  // namespace
