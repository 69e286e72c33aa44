// Long random runs of the text store's operations, the store checked after
// every step: a small arena so that allocations fail too, several windows on
// shared and separate texts, markers and the block set along the way; on a
// text built line by line and on one read from a file (whose lines lie packed
// in the arena until the edits move them).
#include <random>

#include "files/files_fixture.h"
#include "text_fixture.h"

namespace {

// Puts the cursor of the current window on a random line below its top, as
// the motion commands would, and a random column.
void MoveCursor(std::mt19937& rng) {
    WindowPtr w = CurrentWindow;
    int steps = int(rng() % 40);
    for (int i = 0; i < steps && NextOf(w->CurLine); i++) w->CurLine = NextOf(w->CurLine);
    if (rng() % 4 == 0) w->TopLine = w->CurLine;
    w->CursorCol = int16_t(1 + rng() % 30);
    SyncWindow(w);
}

void SetMarker(std::mt19937& rng) {
    TextPos& m = Markers[rng() % 10];
    if (m.Line && !MarkersHidden) {
        bool other = false;
        for (const TextPos& k : Markers) other = other || (&k != &m && k.Line == m.Line);
        if (!other) ClearFlag(m.Line, MarkerBit);
    }
    m = {CurrentWindow->CurLine, CurrentWindow->CursorCol};
    if (!MarkersHidden) SetFlag(m.Line, MarkerBit);
}

// The idle pass's share: BlockBit on the lines of a shown block.
void MarkBlockLines() {
    if (NoBlock()) return;
    for (LinePtr l = BlockBegin.Line; l; l = NextOf(l)) {
        SetFlag(l, BlockBit);
        if (l == BlockEnd.Line) break;
    }
}

void ShareText() {
    // The current window takes over the text of the window below it.
    WindowPtr w = CurrentWindow, src = w->Next;
    if (src == w || src->TextId == w->TextId) return;
    if (!TextShared(w)) FreeText(w);
    w->TextId = src->TextId;
    w->TopLine = w->CurLine = src->TopLine;
    w->CursorRow = 1;
    w->CursorCol = 1;
}

// One random step; `windows` follows the number of live windows.
void Step(std::mt19937& rng, int& windows) {
    WindowPtr w = CurrentWindow;
    switch (rng() % 18) {
        case 0: {  // characters at the end of the line, so that splits and joins move text
            LinePtr l = w->CurLine;
            int n = int(rng() % 12);
            if (GrowLine(l, LineLength(l) + n)) {
                for (int i = 0; i < n; i++)
                    LineBytes(l)[LineLength(l) + 1] = uint8_t('a' + rng() % 26);
                NoteTextEdit();  // as every edit of a line's characters does
            }
            break;
        }
        case 1:
        case 2:
        case 3:
        case 4:
            OpenLineAtCursor();
            break;
        case 5:
            JoinAtCursor();
            break;
        case 6:
            MoveCursor(rng);
            break;
        case 7:  // back to the top of the text
            w->TopLine = w->CurLine = FirstLineOf(w);
            w->CursorRow = 1;
            break;
        case 8:
            SetMarker(rng);
            break;
        case 9:
            MarkBlockBegin();
            break;
        case 10:
            MarkBlockEnd();
            break;
        case 11:
            MarkWord();
            break;
        case 12:
            ToggleBlockDisplay();
            break;
        case 13:
            ToggleMarkerDisplay();
            break;
        case 14:
            if (windows < 6) {
                SplitWindow(ChooseWindowToSplit());
                if (!CommandFailed) windows++;
            }
            break;
        case 15:
            if (windows > 1 && rng() % 20 == 0) {
                CloseWindow(uint8_t(1 + rng() % windows));
                windows--;
            }
            break;
        case 16:
            SelectWindow(uint8_t(1 + rng() % windows));
            break;
        case 17:
            if (rng() % 10 == 0)
                ShareText();
            else
                PreviousWindowCommand();
            break;
    }
}

// A file of random lines (some empty, some long, some with trailing blanks)
// read into the current window.
void ReadRandomFile(std::mt19937& rng) {
    std::string bytes;
    for (int i = 0; i < 3000; i++) {
        // One draw a statement, so that every compiler makes the same file.
        const bool empty = rng() % 8 == 0;
        const bool longOne = rng() % 16 == 0;
        const int len = empty ? 0 : int(rng() % (longOne ? 900 : 70));
        for (int k = 0; k < len; k++) {
            const bool blank = rng() % 5 == 0;
            bytes += blank ? ' ' : char('a' + rng() % 26);
        }
        bytes += "\r\n";
    }
    PutFile("r.txt", bytes);
    HeadlessRun([] { ReadFileIntoText(Name("D:\\R.TXT")); });
}

TEST(RandomEdits, TheStoreStaysConsistent) {
    for (uint32_t seed = 1; seed <= 10; seed++) {
        // Odd seeds run in an arena so small that allocations fail along the
        // way; from seed 7 on the text is first read from a file.
        const bool read = seed >= 7;
        StartText(seed % 2 ? (read ? (700u << 10) : (12u << 10)) : (64u << 20));
        std::mt19937 rng(seed);
        if (read) {
            ReadRandomFile(rng);
            std::string why;
            ASSERT_TRUE(CheckTextStore(&why)) << "seed " << seed << ", read: " << why;
        }
        CurrentWindow->AutoIndent = seed % 3 != 0;
        int windows = 1;
        for (int step = 0; step < 6000; step++) {
            HeadlessType(Keys::Esc);  // for the error display
            HeadlessRun([&] { Step(rng, windows); });
            MarkBlockLines();
            CommandFailed = false;
            InterruptOK = true;
            std::string why;
            ASSERT_TRUE(CheckTextStore(&why) && CheckLedgerExact(&why))
                << "seed " << seed << ", step " << step << ": " << why;
        }
        ASSERT_EQ(WindowCount(), windows);
    }
}

}  // namespace
