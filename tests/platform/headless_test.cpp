// tests/platform/headless_test.cpp: the scripted console, run endings and the
// screen readers of the headless machine.
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "platform/video_internal.h"

namespace {

// Scheduled keys are ordered by the poll they are due on, not by the order of the calls, so Y (3)
// is read before X (5). Both wait behind the four bytes typed directly: polls 1 to 4 give a, b,
// NUL and K, poll 5 gives Y and poll 6 gives X, although each was due earlier.
TEST(Headless, TypedKeysArriveInOrderAndScheduledOnesAfterTheirPolls) {
    HeadlessReset();
    HeadlessType("ab");
    HeadlessTypeAfterPolls(5, "X");
    HeadlessTypeAfterPolls(3, "Y");
    // The explicit length keeps the leading NUL, which would otherwise end the string at once; the
    // expected text below needs its length of 8 for the same reason.
    HeadlessType(std::string("\0K", 2));  // after "ab", before anything scheduled
    EXPECT_EQ(HeadlessKeysLeft(), 6);
    std::string seen;  // per poll: the byte read, or '-' when none was available
    for (int poll = 1; poll <= 8; poll++)
        seen += ConsoleKeyPressed() ? char(ConsoleReadKey()) : '-';
    EXPECT_EQ(seen, std::string("ab\0KYX--", 8));
    EXPECT_EQ(HeadlessPolls(), 8u);
    EXPECT_EQ(HeadlessKeysLeft(), 0);

    // The count starts at the scheduling call, not at the reset: 8 polls have already gone by, yet
    // y still arrives on the third poll from here. Keys due on the same poll keep their call
    // order, so z follows on poll 4, and x comes on poll 7.
    HeadlessTypeAfterPolls(7, "x");
    HeadlessTypeAfterPolls(3, "y");
    HeadlessTypeAfterPolls(3, "z");
    seen.clear();
    for (int poll = 1; poll <= 8; poll++)
        seen += ConsoleKeyPressed() ? char(ConsoleReadKey()) : '-';
    EXPECT_EQ(seen, "--yz--x-");
}

TEST(Headless, ReadingReleasesTheNextBatchAtOnceOrBlocks) {
    HeadlessReset();
    HeadlessTypeAfterPolls(1000, "q");
    std::string got;
    // The lambda never returns by itself. The first read brings q forward although its 1000 polls
    // have not passed, and the second finds nothing typed or scheduled, which ends the run as
    // Blocked. Reading does not count as a poll.
    HeadlessEnd end = HeadlessRun([&] {
        for (;;) got += char(ConsoleReadKey());
    });
    EXPECT_EQ(end, HeadlessEnd::Blocked);
    EXPECT_EQ(got, "q");
    EXPECT_EQ(HeadlessPolls(), 0u);
}

TEST(Headless, IdleAdvancesTheClockAndEndsWhenNothingIsLeft) {
    HeadlessReset();
    EXPECT_EQ(ConsoleMillis(), 0u);
    ConsoleDelay(25);
    EXPECT_EQ(ConsoleMillis(), 25u);
    HeadlessType("a");
    ConsoleIdle(100);  // a byte is there: returns at once
    // The simulated clock still moves by the full 100 ms, from 25 to 125, even though a key was
    // waiting.
    EXPECT_EQ(ConsoleMillis(), 125u);
    EXPECT_EQ(ConsoleReadKey(), 'a');
    HeadlessTypeAfterPolls(50, "b");
    ConsoleIdle(-1);  // releases the scheduled batch
    // An idle without a time limit adds 10 ms to the clock.
    EXPECT_EQ(ConsoleMillis(), 135u);
    EXPECT_TRUE(ConsoleKeyPressed());
    EXPECT_EQ(ConsoleReadKey(), 'b');
    int idles = 0;
    EXPECT_EQ(HeadlessRun([&] {
                  for (;;) {
                      while (!ConsoleKeyPressed()) {
                          // Counted before the idle because that call does not come back: with no
                          // key left it ends the run, so the count stops at 1. The two idles above
                          // and this one make the 3 calls checked below.
                          idles++;
                          ConsoleIdle(-1);
                      }
                      ConsoleReadKey();
                  }
              }),
              HeadlessEnd::Blocked);
    EXPECT_EQ(idles, 1);
    EXPECT_EQ(HeadlessIdleCalls(), 3u);
}

int ChainRuns;
ExitProcType SavedExit;
void CountingExit() {
    ChainRuns++;
    // Puts back the handler saved at installation, so each installation counts one halt and the
    // next round again saves the original handler.
    ExitProc = SavedExit;
}

TEST(Headless, RunsEndReturnedBlockedOrHaltedAndCanBeRepeated) {
    HeadlessReset();
    ChainRuns = 0;
    EXPECT_EQ(HeadlessRun([] {}), HeadlessEnd::Returned);
    for (int i = 1; i <= 3; i++) {
        // Must be saved before ExitProc is overwritten, or CountingExit would restore itself.
        SavedExit = ExitProc;
        ExitProc = CountingExit;
        HeadlessType("k");
        EXPECT_EQ(HeadlessRun([i] {
                      ConsoleReadKey();
                      Halt(i);
                  }),
                  HeadlessEnd::Halted);
        EXPECT_EQ(HeadlessExitCode(), i);
        EXPECT_EQ(ChainRuns, i);
        // The halted run consumed its k, so this read has nothing left to take. It also shows that
        // a new run can start after a halt without a reset.
        EXPECT_EQ(HeadlessRun([] { ConsoleReadKey(); }), HeadlessEnd::Blocked);
    }
}

TEST(Headless, ScreenReadersShowTheSegmentOfTheMode) {
    for (uint8_t mode : {uint8_t(3), uint8_t(7)}) {
        HeadlessOptions o;
        o.VideoMode = mode;
        HeadlessReset(o);
        uint16_t shown = mode == 7 ? 0xB000 : 0xB800, other = mode == 7 ? 0xB800 : 0xB000;
        uint8_t* m = VideoMemory(shown);
        m[0] = 'H';
        m[1] = 0x1E;
        // The last cell of an 80 x 25 screen: byte 3998 holds the character and byte 3999 its
        // attribute.
        m[(24 * 80 + 79) * 2] = 0xDB;
        m[(24 * 80 + 79) * 2 + 1] = 0x70;
        // Lands in row 1, column 2 of the segment not shown; a reader using the wrong segment
        // would break the row of blanks expected after H.
        VideoMemory(other)[2] = 'Z';
        EXPECT_EQ(HeadlessChar(1, 1), 'H') << int(mode);
        EXPECT_EQ(HeadlessAttr(1, 1), 0x1E) << int(mode);
        EXPECT_EQ(HeadlessChar(25, 80), 0xDB) << int(mode);
        EXPECT_EQ(HeadlessAttr(25, 80), 0x70) << int(mode);
        EXPECT_EQ(HeadlessRowText(1), "H" + std::string(79, ' ')) << int(mode);
        EXPECT_EQ(HeadlessChar(0, 1), 0);
        EXPECT_EQ(HeadlessChar(1, 81), 0);
        EXPECT_EQ(HeadlessRowText(26), "");
        std::string dump = HeadlessScreenDump();
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
        // The dump must not contain the raw byte of the character stored in the last cell.
        EXPECT_EQ(dump.find('\xDB'), std::string::npos);
    }
}

// A screen of the terminal's size: the readers reach all of it, and the
// presented rows show its glyph plane and underlines, the cursor its column.
TEST(Headless, ScreenReadersFollowTheScreenSizeAndItsGlyphs) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    HeadlessReset();
    HeadlessSetScreenSize(200, 60);
    ASSERT_EQ(VideoCols, 200);
    ASSERT_EQ(VideoRows, 60);
    uint8_t* m = VideoMemory(0xB800);
    VideoGlyph* g = VideoGlyphs(0xB800);
    // Gives a cell index, used as it is for the glyph plane and doubled for the character and
    // attribute bytes. Row 60, column 200 is cell 11999, so its character is at byte 23998.
    auto at = [](int row, int col) { return (row - 1) * 200 + (col - 1); };  // 1-based
    m[at(60, 200) * 2] = 'E';
    m[at(60, 200) * 2 + 1] = 0x4F;
    g[at(60, 150)] = VideoGlyph{0x4E2D, 0, GlyphWide};
    g[at(60, 151)] = VideoGlyph{0, 0, GlyphRightHalf};
    g[at(60, 152)] = VideoGlyph{0xE9, 0x301, GlyphUnderline};
    EXPECT_EQ(HeadlessChar(60, 200), 'E');
    EXPECT_EQ(HeadlessAttr(60, 200), 0x4F);
    EXPECT_EQ(HeadlessChar(61, 1), 0);
    EXPECT_EQ(HeadlessChar(1, 201), 0);
    EXPECT_EQ(HeadlessRowText(60).size(), 200u);
    std::string dump = HeadlessScreenDump();
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 60);
    std::vector<HeadlessCell> row = HeadlessPresentedRow(60);
    ASSERT_EQ(row.size(), 200u);
    // The row is indexed from 0, so entry 149 is column 150. The right half of a wide glyph keeps
    // its own entry with empty text, which leaves the row at 200 entries.
    EXPECT_EQ(row[149].Glyph, "\xe4\xb8\xad");
    EXPECT_EQ(row[150].Glyph, "");
    EXPECT_EQ(row[151].Glyph, "\xc3\xa9\xcc\x81");
    EXPECT_TRUE(row[151].Underline);
    EXPECT_FALSE(row[149].Underline);
    // No glyph was set for this cell, so the character byte is presented.
    EXPECT_EQ(row[199].Glyph, "E");
    EXPECT_EQ(row[199].Attr, 0x4F);
    // The BIOS position counts from 0 and the presented column from 1, hence 170 becomes 171.
    BiosSetCursorPosition(59, 170);
    EXPECT_EQ(HeadlessPresentedCursorCol(), 171);

    // Clearing the screen blanks every cell and glyph.
    ConsoleClearScreen();
    EXPECT_EQ(HeadlessPresentedRow(60)[149].Glyph, " ");
    EXPECT_EQ(HeadlessPresentedRow(60)[151].Glyph, " ");
    EXPECT_FALSE(HeadlessPresentedRow(60)[151].Underline);
    HeadlessReset();
    EXPECT_EQ(VideoCols, 80) << "a reset is back to 80 x 25";
    EXPECT_EQ(VideoRows, 25);
}

TEST(Headless, ConsoleInitChecksTheModeAndClearScreenUsesTheAttributeFound) {
    struct Case {
        uint8_t mode, after;
    };
    // Text modes 0, 2, 3 and 7 are kept, while the graphics modes 4 and 0x13 are switched to mode
    // 3.
    static const Case cases[] = {{0, 0}, {2, 2}, {3, 3}, {7, 7}, {4, 3}, {0x13, 3}};
    for (const Case& c : cases) {
        HeadlessOptions o;
        o.VideoMode = c.mode;
        HeadlessReset(o);
        ConsoleInit();
        EXPECT_EQ(BiosGetVideoMode(), c.after) << int(c.mode);
    }

    HeadlessReset();
    BiosSetCursorPosition(4, 9);
    // ConsoleInit picks up the attribute of the cell under the cursor, so cursor and attribute are
    // set before it. The blink bit is dropped: 0x9E becomes 0x1E, which the clear then puts in
    // every cell.
    VideoMemory(0xB800)[(4 * 80 + 9) * 2 + 1] = 0x9E;  // blink bit set
    ConsoleInit();
    EXPECT_FALSE(HeadlessScreenCleared());
    VideoMemory(0xB800)[0] = 'x';
    ConsoleGotoXY(40, 12);
    ConsoleClearScreen();
    EXPECT_TRUE(HeadlessScreenCleared());
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            ASSERT_EQ(HeadlessChar(r, c), ' ') << r << "," << c;
            ASSERT_EQ(HeadlessAttr(r, c), 0x1E) << r << "," << c;
        }
    uint16_t row, col;
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    // ConsoleGotoXY takes the column first and counts from 1; the BIOS reports the row first and
    // counts from 0.
    ConsoleGotoXY(40, 12);
    BiosGetCursorPosition(&row, &col);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(col, 39);
}

// The fresh start directory of one machine goes with the next machine, unless
// that one starts in it.
TEST(Headless, ResetGivesAFreshStartDirectoryAndStatusPortScript) {
    HeadlessReset();
    std::string first = HeadlessStartDir();
    EXPECT_TRUE(std::filesystem::is_directory(first));
    HeadlessOptions again;
    // Lies inside the first machine's directory, so the next reset has to keep that directory; the
    // reset after it starts elsewhere and removes it.
    again.StartDir = first + "/sub";
    std::filesystem::create_directory(again.StartDir);
    HeadlessReset(again);
    EXPECT_TRUE(std::filesystem::is_directory(again.StartDir)) << "in use";
    HeadlessReset();
    EXPECT_NE(HeadlessStartDir(), first);
    EXPECT_TRUE(std::filesystem::is_directory(HeadlessStartDir()));
    EXPECT_FALSE(std::filesystem::exists(first)) << "the previous one stays";

    EXPECT_EQ(PortIn(0x3DA), 0x09);
    // Reads step through the script and then repeat its last value. Setting a script restarts the
    // read count, so the earlier read is not among the 3; an empty script brings back 0x09.
    HeadlessSetStatusPort({0x00, 0x01});
    EXPECT_EQ(PortIn(0x3DA), 0x00);
    EXPECT_EQ(PortIn(0x3DA), 0x01);
    EXPECT_EQ(PortIn(0x3DA), 0x01);
    EXPECT_EQ(HeadlessStatusPortReads(), 3u);
    HeadlessSetStatusPort({});
    EXPECT_EQ(PortIn(0x3DA), 0x09);

    HeadlessOptions o;
    o.Ega = false;
    HeadlessReset(o);
    // Without an EGA the call returns the value it was given.
    EXPECT_EQ(BiosEgaInformation(0xFFFF), 0xFFFF);
}

}  // namespace
