// The message table, the message line, the error display and one-key questions.
#include <string>

#include "display/display.h"
#include "input/input.h"
#include "platform/video.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// Compares the message table entry by entry, then follows texts from the MsgChars buffer to screen
// row 1, through the error display and the questions answered with one key. AppendMessage fills
// the buffer and moves MsgCol and the cursor without drawing, while ShowMessage draws as well. The
// tests therefore read the two places apart, the buffer through MessageLineText() and the screen
// through ScreenRow(1). Keys that a wait needs are typed or scheduled before HeadlessRun, which
// runs the waiting code until it ends.
std::string Text(const String& s) {
    return std::string(s.View());
}

// Cells count from 1 like the screen columns, so the visible line is cells 1 to 80 and cell 0 is
// left out.
std::string MessageLineText() {
    return std::string(reinterpret_cast<const char*>(&MsgChars[1]), 80);
}

// An entry is a two-byte number with the low byte first, one length byte, and the text without a
// closing zero. Number 301 is stored as 45 and 1, since 45 + 256 = 301. A message added to the
// table must be added here too, at the same place.
TEST(MessageTable, HoldsEveryEntryInOrderAndEndsWithNumberZero) {
    struct Entry {
        int number;
        const char* text;
    };
    static const Entry entries[] = {
        {2, " File not found"},
        {3, " Path not found"},
        {5, " File access denied"},
        {21, "  Typeahead buffer overflow"},
        {22, "  Window size too small"},
        {26, "  No block is defined"},
        {28, "  Invalid marker number"},
        {29, "  Marker has not been set"},
        {30, "  Marker is not in a viewable window"},
        {34, "  Cannot read from a device"},
        {35, "  Insufficient memory"},
        {36, "  Invalid integer"},
        {37, "  Command aborted"},
        {38, "  Not found"},
        {41, "  Line too long"},
        {49, "  Default extension may not contain wildcards"},
        {56, "  You only have one window open!"},
        {100, " Disk read error"},
        {101, " Disk write error"},
        {104, "  Unable to create .BAK file"},
        {120, "  Window is too small to divide"},
        {122, "  Invalid directory path"},
        {127, "  Cannot create another window now"},
        {128, "  DOS critical error - Device not ready"},
        {153, "  !Unexpected end of file"},
        {200, "  Too long: its DOS name would pass 64 characters"},
        {201, "  No such directory"},
        {202, "  No such file, and its DOS name names another one"},
        {203, "  No such file, and a backslash has no DOS name"},
        {204, "  No such home directory"},
        {205, "  That is a directory, not a file"},
        {206, "  Too long for the field: it may have been cut"},
        {240, "  !Disk write error occurred"},
        {241, "  !File creation error or directory full"},
        {301, " New File"},
        {305, " Press <Esc> to continue"},
        {310, " Filename to Write to:"},
        {311, " Go to Column number:"},
        {312, " Go to Line number:"},
        {317, " New Drive or Pathname:"},
        {318, " Options (UBWL):"},
        {319, " Overwrite file? (Y/N)"},
        {320, " Pathname of file:"},
        {323, " Search for:"},
        {325, " Reading"},
        {326, " Searching"},
        {327, " Working"},
        {328, " RAM bytes free"},
        {343, " PELIX Version"},
        {377, " 3 Character Extension:"},
        {386, " File Name to Write to:"},
        {390, " more files wait for"},
        {391, " more file waits for"},
        {392, "(ulimit -v: files to ~"},
        {393, " MiB)"},
        {394, " Waiting for a reader of the pipe"},
        {395, " aborts"},
        {396, " Following the end of the text - any key stops"},
        {397, " The file shrank: read again from its start - any key stops following"},
        {398, " Another file took the name: read from its start - any key stops following"},
        {399, " The file was written anew: read again from its start - any key stops following"},
    };
    const uint8_t* p = MessageTable;
    for (const Entry& e : entries) {
        const std::string text = e.text;
        // The number and the length are asserted, not just expected, because after a wrong one p
        // would no longer stand at the start of an entry and the later comparisons would mean
        // nothing.
        ASSERT_EQ(p[0] | (p[1] << 8), e.number) << "entry for" << text;
        ASSERT_EQ(p[2], text.size()) << "length of " << e.number;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 3), p[2]), text);
        // MessageText adds one blank to the stored text, so that whatever is appended next stands
        // apart.
        EXPECT_EQ(Text(MessageText(e.number)), text + " ");
        // Steps over the three leading bytes and the text: " File not found" has 15 characters, so
        // the next entry starts 18 bytes on.
        p += 3 + p[2];
    }
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
}

// The numbers lie before, between and below those of the table. 0 is the hard one: it is the
// table's end mark and must not be taken for an entry.
TEST(MessageText, NumbersWithoutAnEntryGetTheFallback) {
    struct Case {
        int number;
        const char* text;
    };
    static const Case cases[] = {
        {0, " Message 0 "},   {103, " Message 103 "}, {4, " Message 4 "},
        {-7, " Message -7 "}, {1, " Message 1 "},     {387, " Message 387 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(MessageText(c.number)), c.text) << c.number;
}

class MessageLine : public ViewerTest {};

TEST_F(MessageLine, AppendGoesOnAtMsgColAndLeavesTheCursorAfterTheText) {
    ClearMessageLine();
    // ClearMessageLine asks for the cursor, so the request is withdrawn here; otherwise the check
    // after the appends could not tell who made it.
    CursorPending = false;
    AppendMessage(Str(" one"));
    AppendMessage(Str(" two"));
    // MsgCol is the next column to be written: 1 plus two texts of 4 characters.
    EXPECT_EQ(MsgCol, 9);
    EXPECT_EQ(MessageLineText(), " one two" + std::string(72, ' '));
    // Starts with a row that is not the expected one, so that the check for 0 proves the call has
    // filled it in.
    uint16_t row = 9, col = 0;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 0);
    // The BIOS counts columns from 0, so MsgCol 9 is its column 8.
    EXPECT_EQ(col, 8);
    AppendMessage(Str(""));
    EXPECT_EQ(MsgCol, 9);
    EXPECT_FALSE(CursorPending) << "appending does not ask for the cursor";
    EXPECT_EQ(ScreenRow(1), std::string(80, ' ')) << "nothing is drawn yet";
    ClearMessageLine();
    EXPECT_EQ(MsgCol, 1);
    EXPECT_TRUE(CursorPending);
    EXPECT_EQ(MessageLineText(), std::string(80, ' '));
}

TEST_F(MessageLine, TextsAreCutToOneRowAndNeverRunPastTheBuffer) {
    std::string longText(100, 'm');
    for (int i = 0; i < 100; i++) longText[size_t(i)] = char('A' + i % 26);
    ShowMessage(Str(longText.c_str()));
    EXPECT_EQ(ScreenRow(1), longText.substr(0, 80));
    // The 20 characters that do not fit are not counted; MsgCol stops just behind column 80.
    EXPECT_EQ(MsgCol, 81);
    for (int c = 1; c <= 80; c++) ASSERT_EQ(HeadlessAttr(1, c), MessageAttr) << "column " << c;
    // A caller that appends to a full line must not write past the buffer.
    MsgCol = 250;
    AppendMessage(Str(longText.c_str()));
    // The text starts in cell 250 with A, so cell 255 gets its sixth letter, F. The visible cells
    // lie before that and keep their text.
    EXPECT_EQ(MsgChars[255], 'F');
    EXPECT_EQ(ScreenRow(1), longText.substr(0, 80));
}

TEST_F(MessageLine, ControlCharactersAreDrawnAsGlyphs) {
    // The bar also ends the hex escape, as it is no hex digit.
    ShowMessage(Str("\x01\x1b|"));
    EXPECT_EQ(HeadlessChar(1, 1), 0x01);
    EXPECT_EQ(HeadlessChar(1, 2), 0x1B);
    EXPECT_EQ(HeadlessAttr(1, 1), MessageAttr);
    ShowWorking();
    // The new message replaces the old one from column 1 instead of going on behind it.
    EXPECT_EQ(ScreenRow(1), " Working" + std::string(72, ' '));
}

TEST_F(MessageLine, ErrorDiscardsKeysBeforeAndAfterItsWait) {
    // An Esc typed before the error must not end it; the wait takes q and Esc,
    // and the y typed behind them is gone afterwards.
    HeadlessType(Keys::Esc);
    // Polling before the error lets the viewer take in the early Esc, so that it is already
    // waiting when the error starts. The queued AB is a second store of keys that has to be
    // emptied.
    PollKeyboard();
    QueueKeys(Str("AB"));
    // The delay of 1000 polls brings these keys in during the wait, after the early ones have been
    // thrown away. The q must not end the wait, the Esc does.
    HeadlessTypeAfterPolls(1000, "q" + Keys::Esc + "y");
    EXPECT_EQ(HeadlessRun([] { ShowError(ErrNotFound); }), HeadlessEnd::Returned);
    // Message 38 with its blank, a dash and message 305 make 37 characters, and 43 blanks fill the
    // row.
    EXPECT_EQ(ScreenRow(1), "  Not found - Press <Esc> to continue" + std::string(43, ' '));
    EXPECT_EQ(HeadlessAttr(1, 3), MessageAttr);
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    EXPECT_TRUE(TypeaheadEmpty());
    EXPECT_EQ(QueuedKeys, 0);
    EXPECT_TRUE(CommandFailed);
    EXPECT_TRUE(CursorPending);
    // Only the buffer is empty now; the screen keeps showing the error until it is drawn again.
    EXPECT_EQ(MsgCol, 1);
    EXPECT_EQ(MessageLineText(), std::string(80, ' ')) << "cleared for the next redraw";
}

TEST_F(MessageLine, ErrorOfAnUnknownNumberShowsTheFallback) {
    HeadlessType(Keys::Esc);
    HeadlessRun([] { ShowError(4); });
    EXPECT_EQ(ScreenRow(1).substr(0, 37), " Message 4 - Press <Esc> to continue ");
}

// No key is typed here, so the run can return only if ShowError does not wait for Esc.
TEST_F(MessageLine, ErrorAfterAnAbortDoesNotWait) {
    CommandAborted = true;
    EXPECT_EQ(HeadlessRun([] { ShowError(ErrNoBlock); }), HeadlessEnd::Returned);
    EXPECT_EQ(ScreenRow(1).substr(0, 24), "  No block is defined - ");
    EXPECT_TRUE(CommandFailed);
}

TEST_F(MessageLine, TheAbortKeyEndsAnErrorWaitOnlyWhileAbortingIsEnabled) {
    AbortKey = 0x15;
    // With aborting off, 0x15 is passed over like another wrong key and the Esc behind it ends the
    // wait.
    HeadlessType("\x15" + Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { ShowError(ErrNotFound); }), HeadlessEnd::Returned);
    EXPECT_FALSE(CommandAborted) << "an ordinary key while aborting is off";
    EXPECT_EQ(HeadlessKeysLeft(), 0);

    AbortEnabled = true;
    // Now x is the wrong key and 0x15 aborts. That shows message 37 in place of the first error,
    // with a wait of its own for the Esc.
    HeadlessType("x\x15" + Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { ShowError(ErrNotFound); }), HeadlessEnd::Returned);
    EXPECT_TRUE(CommandAborted);
    EXPECT_EQ(ScreenRow(1).substr(0, 19), "  Command aborted -")
        << "the abort shows its own message, and its Esc ends both waits";
    EXPECT_EQ(HeadlessKeysLeft(), 0);
}

// Letters are folded to their control codes by keeping the low five bits: y is 0x79 and gives
// 0x19, N is 0x4E and gives 0x0E. Keys outside the set are skipped, so in "qny" the q is passed
// over and n answers.
TEST_F(MessageLine, AskKeyFromSetFoldsLettersAndTakesScanCodesAsKeys) {
    struct Case {
        std::string typed;
        uint8_t answer;
    };
    const Case cases[] = {
        {"xy", 0x19},   {"N", 0x0E},
        {"\x19", 0x19}, {Ext(0x19), 0x19},  // Alt+P: its scan code reads as ^Y
        {"qny", 0x0E},
    };
    const KeySet yesNo = KeySetOf({0x19, 0x0E});
    for (const Case& c : cases) {
        // Each case needs a fresh viewer, because an answer can leave keys behind, as the y after
        // "qn".
        StartViewer();
        HeadlessType(c.typed);
        uint8_t k = 0;
        EXPECT_EQ(HeadlessRun([&] { k = AskKeyFromSet(Str(" Sure?"), yesNo); }),
                  HeadlessEnd::Returned);
        EXPECT_EQ(k, c.answer) << "typed " << ::testing::PrintToString(c.typed);
        EXPECT_EQ(ScreenRow(1).substr(0, 7), " Sure? ");
    }
    StartViewer();
    CommandAborted = true;
    HeadlessType("y");
    // Starts at 1 so that the 0 must come from the call. The y that is waiting would be a valid
    // answer, but the abort goes first.
    uint8_t k = 1;
    HeadlessRun([&] { k = AskKeyFromSet(Str(" Sure?"), yesNo); });
    EXPECT_EQ(k, 0) << "an abort answers 0";
}

}  // namespace
