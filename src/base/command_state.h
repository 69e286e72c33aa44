// base/command_state.h: the flags that carry one command's outcome and the
// screen work it leaves to the main loop, set by every subsystem; the lowest
// viewer header, so that each of them may include it.
#pragma once
#include <cstdint>

extern bool RedrawPending;      // start true; true: every window is drawn again when next idle
extern bool CursorPending;      // start true; true: the hardware cursor must be placed again
extern int16_t PendingScroll;   // 0: rows the current window still has to scroll on screen
extern bool CommandFailed;      // start false; true: an error was reported during this command
extern bool CommandAborted;     // start false; true: the user abandoned this command
extern bool InterruptOK;        // start true; true: drawing and recounts give way to a waiting key
extern bool ExitRequested;      // start false; true: the main loop ends
extern uint8_t LastSearchKind;  // 3 (no search yet): kind of the last search, 0 = find

// The flags above to their start values (start-up).
void CommandStateInit();
