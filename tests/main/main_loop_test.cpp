// The main loop: key handling into key sequences, the idle pass and sleeping.
#include <string>
#include <vector>

#include "display/display.h"
#include "input/input.h"
#include "install/install.h"
#include "main/main.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

std::string MessageLineText() {
    return std::string(reinterpret_cast<const char*>(&MsgChars[1]), 80);
}

// Replace the key table in memory by these entries (each: keys..., code).
void InstallTable(const std::vector<std::vector<uint8_t>>& entries) {
    volatile uint8_t* t = &KeyboardArea[KeyTableOffset];
    int p = 0;
    for (const std::vector<uint8_t>& e : entries) {
        t[p++] = uint8_t(e.size() - 1);
        for (uint8_t b : e) t[p++] = b;
    }
    while (p < KeyTableSpace) t[p++] = 0;
}

void Feed(const std::string& keys) {
    HeadlessType(keys);
    HeadlessRun([] {
        while (PollKeyboard()) HandleKey();
    });
}

class MainLoopTest : public ViewerTest {};

TEST_F(MainLoopTest, PrintableBytesOutsideASequenceDoNothing) {
    for (uint8_t k : {uint8_t(' '), uint8_t('a'), uint8_t('~'), uint8_t(0x80), uint8_t(0xFF)}) {
        StartViewer();
        ShowMessage(Str(" kept"));
        RedrawPending = CursorPending = false;
        Feed(std::string(1, char(k)));
        EXPECT_EQ(KeySeqLen, 0) << "byte " << int(k);
        EXPECT_EQ(MessageLineText().substr(0, 6), " kept ") << "byte " << int(k);
        EXPECT_FALSE(RedrawPending || CursorPending) << "byte " << int(k);
    }
}

TEST_F(MainLoopTest, SequenceKeysAreFoldedExceptTheScanCodeAfterAZero) {
    // Three-key bindings, so that two typed keys leave a prefix on the message
    // line when, and only when, they were stored in the expected form.
    const std::vector<std::vector<uint8_t>> table = {
        {0x0B, 0x02, 0x03, 200},  // ^K ^B ^C
        {0x0B, '!', 0x03, 201},   // ^K ! ^C
        {0x7F, 0x11, 0x03, 202},  // DEL ^Q ^C
        {0x00, 'b', 0x03, 203},   // extended key with scan code 0x62, ^C
        {0x1B, 0x80, 0x03, 204},  // Esc, byte 0x80, ^C
    };
    struct Case {
        std::string keys;
        const char* shown;  // the message line afterwards; "" = the sequence was dropped
    };
    const Case cases[] = {
        {Ctrl('k') + "b", "^K^B"},
        {Ctrl('k') + "B", "^K^B"},
        {Ctrl('k') + Ctrl('b'), "^K^B"},
        {Ctrl('k') + "!", "^K!"},
        {Ctrl('k') + "1", ""},
        {"\x7f"
         "q",
         "\x7f^Q"},
        {Ext('b'), "+"},
        {Ext(0x02), ""},
        {"\x1b\x80", "^[\x80"},
    };
    for (const Case& c : cases) {
        StartViewer();
        InstallTable(table);
        // One key at a time, so that the prefix is shown after each.
        for (char k : c.keys) Feed(std::string(1, k));
        std::string shown = c.shown;
        EXPECT_EQ(MessageLineText(), shown + std::string(80 - shown.size(), ' '))
            << ::testing::PrintToString(c.keys);
        EXPECT_EQ(KeySeqLen, shown.empty() ? 0 : 2) << ::testing::PrintToString(c.keys);
    }
}

TEST_F(MainLoopTest, APatchedBindingLongerThanFourKeysMatchesNothing) {
    InstallTable({{0x01, 0x02, 0x03, 0x04, 0x05, 210}});
    Feed(Ctrl('a') + Ctrl('b') + Ctrl('c'));
    EXPECT_EQ(KeySeqLen, 3);
    Feed(Ctrl('d'));
    EXPECT_EQ(KeySeqLen, 0) << "a fifth key has no room";
    EXPECT_EQ(MessageLineText(), std::string(80, ' '));
    Feed(Ctrl('e') + Ctrl('a'));
    EXPECT_EQ(KeySeqLen, 1) << "the next key starts afresh";
    EXPECT_EQ(KeySeq[1], 0x01);
}

TEST_F(MainLoopTest, UnmatchedSecondKeyCancelsAndIsConsumed) {
    // ^K ^Z, F1, and ^K Left (whose scan code then arrives alone as 'K').
    const std::string cases[] = {Ctrl('k') + Ctrl('z'), Keys::F1, Ctrl('k') + Keys::Left};
    for (const std::string& keys : cases) {
        StartViewer();
        for (char k : keys) Feed(std::string(1, k));
        EXPECT_EQ(KeySeqLen, 0) << ::testing::PrintToString(keys);
        EXPECT_EQ(MessageLineText(), std::string(80, ' ')) << ::testing::PrintToString(keys);
        EXPECT_TRUE(TypeaheadEmpty());
    }
}

TEST_F(MainLoopTest, IdleWorkStopsForAWaitingKeyUnlessGivingWayIsOff) {
    RedrawPending = CursorPending = false;
    HeadlessType("x");
    EXPECT_EQ(HeadlessRun([] { EXPECT_FALSE(IdleWork()); }), HeadlessEnd::Returned);
    EXPECT_FALSE(TypeaheadEmpty()) << "the key stays for the loop";
    InterruptOK = false;
    EXPECT_EQ(HeadlessRun([] { EXPECT_TRUE(IdleWork()); }), HeadlessEnd::Returned);
    InterruptOK = true;
    GetKey();
    EXPECT_EQ(HeadlessRun([] { EXPECT_TRUE(IdleWork()); }), HeadlessEnd::Returned);
    CursorPending = true;
    RedrawPending = false;
    HeadlessRun([] { IdleWork(); });
    EXPECT_FALSE(CursorPending) << "the pass places the cursor";
}

TEST_F(MainLoopTest, TheLoopSleepsAfterAPassThatLeftNothingToDo) {
    RedrawPending = CursorPending = false;
    EXPECT_EQ(RunKeys(""), HeadlessEnd::Blocked);
    EXPECT_EQ(HeadlessIdleCalls(), 1u);
    EXPECT_LE(HeadlessPolls(), 8u) << "one pass, then sleep: no spinning";
}

TEST_F(MainLoopTest, TheLoopDrawsThenSleepsAndWakesForKeys) {
    // Start-up leaves a full redraw pending: the loop paints the screen, then
    // sleeps; a key wakes it, and it sleeps again.
    EXPECT_EQ(RunKeys(""), HeadlessEnd::Blocked);
    EXPECT_FALSE(RedrawPending || CursorPending);
    EXPECT_EQ(HeadlessIdleCalls(), 1u);
    EXPECT_NE(ScreenRow(2), std::string(80, ' ')) << "the status line was drawn";
    HeadlessTypeAfterPolls(1000, "a");
    EXPECT_EQ(RunKeys(""), HeadlessEnd::Blocked);
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    EXPECT_EQ(HeadlessIdleCalls(), 3u);
}

TEST_F(MainLoopTest, CtrlKThenQClosesTheLastWindowAndEndsTheLoop) {
    for (const std::string& second : {std::string("q"), std::string("Q"), Ctrl('q')}) {
        StartViewer();
        EXPECT_EQ(RunKeys(Ctrl('k') + second), HeadlessEnd::Returned)
            << ::testing::PrintToString(second);
        EXPECT_TRUE(ExitRequested);
    }
}

}  // namespace
