// base/command_state.cpp: the command and redraw flags and their start values.
#include "base/command_state.h"

bool RedrawPending;
bool CursorPending;
int16_t PendingScroll;
bool CommandFailed;
bool CommandAborted;
bool InterruptOK;
bool ExitRequested;
uint8_t LastSearchKind;

void CommandStateInit() {
    RedrawPending = true;
    CursorPending = true;
    InterruptOK = true;
    PendingScroll = 0;
    CommandAborted = false;
    CommandFailed = false;
    ExitRequested = false;
    LastSearchKind = 3;
}
