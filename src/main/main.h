// main/main.h: start-up and shut-down, the main loop and the dispatcher.
#pragma once
#include <cstdint>

// ---- start-up and shut-down (startup.cpp) -------------------------------------------
extern uint8_t ArgCount;           // command-line parameters not yet queued
extern uint8_t BreakStateAtStart;  // DOS Ctrl-Break state found at start-up
// A procedure on the run time's exit chain.
using ExitProcedure = void (*)();
extern ExitProcedure SavedExitChain;  // exit procedure installed before ours
extern int NextFileParam;             // past the last: the parameter ^O N opens next, from 1
extern bool AnnounceWaiting;          // start false; true: the count of names waiting is shown next

int PelixMain();  // the whole program: start-up, main loop, shut-down; ends through Halt(0)
void StartUp();   // every subsystem to its start state, in order; DOS Ctrl-Break checking off
// CommandStateInit, TextStoreInit (run-time error 203 when the heap cannot give the seven window
// records) and NavigationInit; the other subsystems' start routines follow in StartUp.
void SetDefaults();
// The NONAME window over the whole window area, made the ring; ExitRequested set on failure.
bool CreateFirstWindow();  // false: it could not be created (error 35 shown)
// Open-file keys and Enter for each of the first three parameters (fewer by files open) in front of
// the ring, each name handed to its prompt as text; a wildcard cancels them; none, with no file
// open: an empty open. ArgCount 0.
void QueueCommandLine();
// Names waiting for ^O N: the parameters from NextFileParam on.
int FilesWaiting();
// " n more files wait for ^O N" on the message line (none when none waits); AnnounceWaiting false.
void ShowFilesWaiting();
// The next name waiting (none: nothing), as the open prompt takes it, in a window divided off while
// there is room, else in place of the current window's text; a failure shows as CommandFailed.
void OpenNextFileCommand();
void RestoreBreakState();  // on the exit chain: DOS gets BreakStateAtStart back
void ShutDown();           // screen cleared, cursor top left

// ---- main loop (main_loop.cpp) -------------------------------------------------------
// Keys and idle passes until a command sets ExitRequested (cleared on entry); sleeps in the console
// once a pass left nothing to do.
void MainLoop();
// One byte from the ring: a printable one outside a sequence does nothing; others start or go on
// with a key sequence, and a complete one is dispatched.
void HandleKey();
bool IdleWork();  // true: the pass ran to its end and nothing is pending

// ---- dispatcher (dispatcher.cpp) -----------------------------------------------------
// The handler of code (none for an unknown code), then the bookkeeping: message line cleared,
// per-command flags false, PreviousPos, the one-row scroll, RedrawPending (unless keys are queued).
void DispatchCommand(uint8_t code);
