// The type-ahead ring, keyboard polling, queued keys and the abort key.
#include <string>

#include "input/input.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// Head and tail run round a ring of 256 places, so the masked difference is right after a wrap as
// well: head 3 and tail 250 give 9. A count of 0 means empty, which is why at most 255 keys fit.
int RingCount() {
    return (TypeaheadHead - TypeaheadTail) & 0xFF;
}

// Reads through GetKey, so it also counts down QueuedKeys. It tests for an empty ring and not for
// a 0 key, because 0 is a valid byte that begins an extended key.
std::string DrainRing() {
    std::string s;
    while (!TypeaheadEmpty()) s += char(GetKey());
    return s;
}

// Gives only the printable characters from '!' to 'z', repeating after 90, so no byte can be
// mistaken for an extended key or the abort key.
std::string Bytes(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += char('!' + i % 90);
    return s;
}

class Keyboard : public ViewerTest {};

TEST_F(Keyboard, PollMovesSixKeysAndTheRingHolds255) {
    const std::string typed = Bytes(300);
    HeadlessType(typed);
    EXPECT_TRUE(PollKeyboard());
    EXPECT_EQ(RingCount(), 6);
    while (PollKeyboard() && RingCount() < 255) {
    }
    PollKeyboard();  // a full ring takes nothing more
    EXPECT_EQ(RingCount(), 255);
    // 300 typed less the 255 that fit leaves 45 in the console; a full ring must not take keys and
    // lose them.
    EXPECT_EQ(HeadlessKeysLeft(), 45);
    EXPECT_EQ(DrainRing(), typed.substr(0, 255));
    // The keys left over were kept by the console, in order.
    std::string rest;
    while (PollKeyboard()) rest += DrainRing();
    EXPECT_EQ(rest, typed.substr(255));
}

TEST_F(Keyboard, ExtendedKeySplitAcrossTwoPolls) {
    HeadlessType("abcde" + Keys::Left);
    PollKeyboard();
    // Six keys per poll cut Left in two: its 0 arrives with "abcde" and the scan code 4B stays for
    // the next poll. The '\0' is added as a char because in a literal it would end the string.
    EXPECT_EQ(DrainRing(), std::string("abcde") + '\0');
    EXPECT_EQ(HeadlessKeysLeft(), 1);
    PollKeyboard();
    EXPECT_EQ(DrainRing(), "\x4B");
}

TEST_F(Keyboard, QueuedKeysComeFirstAndTheCountEndsWithTheLastOfThem) {
    HeadlessType("xy");
    PollKeyboard();
    QueueKeys(Str("ABC"));
    EXPECT_EQ(QueuedKeys, 3);
    // The count covers only queued keys, so it reaches 0 with C and stays there while the typed x
    // and y are read.
    const int countAfter[] = {2, 1, 0, 0, 0};
    const char expected[] = "ABCxy";
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(GetKey(), uint8_t(expected[i])) << "read " << i;
        EXPECT_EQ(QueuedKeys, countAfter[i]) << "after read " << i;
    }
    UngetKey('z');
    EXPECT_EQ(GetKey(), 'z');
    EXPECT_EQ(GetKey(), 0) << "an empty ring gives 0";
    EXPECT_TRUE(TypeaheadEmpty()) << "and stays empty";
}

TEST_F(Keyboard, UngetOnAFullRingReportsOverflowAndDropsTheKey) {
    HeadlessType(Bytes(255));
    while (RingCount() < 255) PollKeyboard();
    // The overflow message waits for a key, so Esc is left in the console to end it and let the
    // run return.
    HeadlessType(Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { UngetKey('z'); }), HeadlessEnd::Returned);
    EXPECT_EQ(ScreenRow(1).substr(0, 29), "  Typeahead buffer overflow -");
    EXPECT_TRUE(TypeaheadEmpty());
    EXPECT_TRUE(CommandFailed);
}

TEST_F(Keyboard, AStringThatDoesNotFitIsNotQueuedAtAll) {
    HeadlessType(Bytes(250));
    while (RingCount() < 250) PollKeyboard();
    HeadlessType(Keys::Esc);
    // 250 keys and 10 more exceed 255. Five would still fit, but none is queued, and the overflow
    // empties the ring of the typed keys as well.
    EXPECT_EQ(HeadlessRun([] { QueueKeys(Str("0123456789")); }), HeadlessEnd::Returned);
    EXPECT_EQ(ScreenRow(1).substr(0, 29), "  Typeahead buffer overflow -");
    EXPECT_TRUE(TypeaheadEmpty());
    EXPECT_EQ(QueuedKeys, 0);
}

TEST_F(Keyboard, AbortKeyActsOnlyWhileEnabledOrWhileQueuedKeysRemain) {
    struct Case {
        bool enabled;
        bool queued;
        bool aborts;
    };
    static const Case cases[] = {
        {false, false, false},
        {true, false, true},
        {false, true, true},
    };
    for (const Case& c : cases) {
        // Restarted for each case, so that flags and keys from an earlier abort do not carry over.
        StartViewer();
        AbortKey = 0x15;
        AbortEnabled = c.enabled;
        if (c.queued) QueueKeys(Str("q"));
        HeadlessType("\x15" + Keys::Esc);
        EXPECT_EQ(HeadlessRun([] { PollKeyboard(); }), HeadlessEnd::Returned);
        std::string label = std::string("enabled ") + (c.enabled ? "yes" : "no") + ", queued " +
                            (c.queued ? "yes" : "no");
        EXPECT_EQ(CommandAborted, c.aborts) << label;
        if (c.aborts) {
            EXPECT_EQ(ScreenRow(1).substr(0, 19), "  Command aborted -") << label;
            EXPECT_TRUE(TypeaheadEmpty()) << label << ": the queue is discarded";
            EXPECT_EQ(QueuedKeys, 0) << label;
            EXPECT_EQ(HeadlessKeysLeft(), 0) << label << ": Esc ended the message";
        } else {
            EXPECT_EQ(DrainRing(), "\x15" + Keys::Esc) << label;
        }
    }
}

TEST_F(Keyboard, AbortKeyStoredBeforeAbortingWasEnabledStaysAnOrdinaryKey) {
    AbortKey = 0x15;
    HeadlessType("\x15");
    // The abort key is recognised when a poll takes it from the console, not when GetKey reads it,
    // so enabling aborts afterwards does not affect a key already in the ring.
    PollKeyboard();
    AbortEnabled = true;
    EXPECT_EQ(GetKey(), 0x15);
    EXPECT_FALSE(CommandAborted);
}

TEST_F(Keyboard, AbortKeyDuringItsOwnMessageIsDropped) {
    AbortKey = 0x15;
    AbortEnabled = true;
    // The first ^U aborts; the second arrives while that message is up and must not start another.
    // AbortReporting has to be off again once the message is done.
    HeadlessType("\x15\x15x" + Keys::Esc);
    EXPECT_EQ(HeadlessRun([] { PollKeyboard(); }), HeadlessEnd::Returned);
    EXPECT_TRUE(CommandAborted);
    EXPECT_FALSE(AbortReporting);
    EXPECT_EQ(HeadlessKeysLeft(), 0);
    EXPECT_TRUE(TypeaheadEmpty());
}

TEST_F(Keyboard, KeyWaitingIsFalseWhileGivingWayIsOff) {
    HeadlessType("k");
    InterruptOK = false;
    EXPECT_FALSE(KeyWaiting());
    EXPECT_TRUE(TypeaheadEmpty()) << "and it does not poll";
    PollKeyboard();
    EXPECT_FALSE(KeyWaiting()) << "not even with a byte in the ring";
    InterruptOK = true;
    EXPECT_TRUE(KeyWaiting());
    GetKey();
    EXPECT_FALSE(KeyWaiting());
    HeadlessType("j");
    EXPECT_TRUE(KeyWaiting()) << "polls when the ring is empty";
}

TEST_F(Keyboard, WaitKeySleepsBetweenPolls) {
    const uint64_t sleeps = HeadlessIdleCalls();
    HeadlessTypeAfterPolls(3, "w");
    uint8_t k = 0;
    EXPECT_EQ(HeadlessRun([&] { k = WaitKey(); }), HeadlessEnd::Returned);
    EXPECT_EQ(k, 'w');
    // Sleeps are counted as a difference because starting the viewer may already have added some.
    EXPECT_EQ(HeadlessIdleCalls() - sleeps, 1u) << "it slept until the key came";
    // With nothing to come, it waits in the console instead of spinning.
    EXPECT_EQ(HeadlessRun([] { WaitKey(); }), HeadlessEnd::Blocked);
}

TEST_F(Keyboard, WaitKeyAfterAnAbortTakesNoKey) {
    HeadlessType("k");
    CommandAborted = true;
    // Starts at 1 so that the 0 checked below must come from WaitKey. The typed k is not lost: it
    // is still in the ring afterwards.
    uint8_t k = 1;
    EXPECT_EQ(HeadlessRun([&] { k = WaitKey(); }), HeadlessEnd::Returned);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(DrainRing(), "k");
}

}  // namespace
