// main/main_loop.cpp: the one loop of the program. Each turn handles one
// keystroke byte or, when none is waiting, does one pass of idle work; the loop
// sleeps in the console once a pass has left nothing to do.
#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "main/main.h"
#include "platform/console.h"
#include "text/text_store.h"
#include "ui/ui.h"

// Runs until a command sets ExitRequested; that command always finishes first.
void MainLoop() {
    ExitRequested = false;
    do {
        // A terminal that changed size is taken on between commands.
        if (ScreenSizeChanged()) ResizeScreen();
        if (PollKeyboard()) {
            HandleKey();
        } else if (IdleWork() && TypeaheadEmpty()) {
            // A further pass would repeat the same work: sleep until a key comes
            // (or, while a pipe is read, a little while for its next bytes).
            // (A recount that gave way has already moved the key into the ring.)
            // A window that follows its file looks at it again after a while.
            int ms = ReadingWaitsForInput() ? InputPollMs : -1;
            if (Following() && ms < 0) ms = FollowPollMs;
            ConsoleIdle(ms);
        }
    } while (!ExitRequested);
}

// One keystroke byte: printable bytes outside a sequence do nothing; every
// other byte starts or continues a key sequence. A sequence never outgrows
// KeySeq: MatchKeySequence answers Prefix only below its 4 keys, and every
// other answer ends the sequence.
void HandleKey() {
    uint8_t k = GetKey();
    // A key ends following; it then acts as usual, but for the abort key,
    // which means only "stop following" there (a read goes on).
    if (KeySeqLen == 0 && Following()) {
        StopFollowing();
        ClearMessageLine();
        if (ReadingOn()) ShowMessage(MessageText(MsgReading));
        ShowMessageLine();
        if (k == AbortKey) return;
    }
    // While the main loop reads, the abort key stops the read.
    if (KeySeqLen == 0 && k == AbortKey && ReadingOn()) {
        StopReading(true);
        return;
    }
    if (KeySeqLen == 0 && k >= 0x20 && k != 0x7F) return;
    KeySeqLen++;
    // Keys after the first are folded, except the scan code after a 0.
    if (KeySeqLen > 1 && KeySeq[KeySeqLen - 1] != 0) k = MapSequenceKey(k);
    KeySeq[KeySeqLen] = k;
    uint8_t code = 0;
    switch (MatchKeySequence(KeySeqLen, &code)) {
        case KeyMatch::Complete:
            DispatchCommand(code);
            break;
        case KeyMatch::None:
            CancelKeySequence();
            break;
        case KeyMatch::Prefix:
            ShowKeySequence();
            break;
    }
}

// One pass of the idle tasks; returns early as soon as a key is waiting. True
// when the pass ran to its end and neither a redraw nor the cursor is pending.
// A read the main loop goes on with takes a slice after the screen is drawn;
// the pass counts as ended only while its pipe sends nothing.
bool IdleWork() {
    KeepColumnsVisible();
    if (CursorPending) PlaceCursor();
    if (RedrawPending) RedrawScreen();
    if (KeyWaiting()) return false;
    if (ReadingOn()) {
        // The counts wait for the read, but a cursor on its text's first line
        // costs nothing to count: the first screen shows Line 1 and Byte 1.
        ForEachWindow(CurrentWindow, [](WindowPtr w) {
            if (!PrevOf(w->CurLine)) RecountPosition(w);
        });
        bool over = ReadSlice();
        if (!FollowLook()) return false;
        if (!over && !ReadingWaitsForInput()) return false;
        if (KeyWaiting()) return false;
        if (RedrawPending) RedrawScreen();
        if (KeyWaiting()) return false;
    }
    // A window that follows its text: new lines, then the screen again.
    if (Following() && !FollowLook()) return false;
    MarkBlockLines();
    if (KeyWaiting()) return false;
    if (RedrawPending) RedrawScreen();
    if (KeyWaiting()) return false;
    RecountAllWindows();
    return !RedrawPending && !CursorPending;
}
