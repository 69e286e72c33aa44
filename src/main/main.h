// main/main.h: start-up and shut-down, the main loop, the dispatcher, and the
// installation areas that an installer patches in the executable.
#pragma once
#include <cstdint>

#include "text/pstring.h"

// ---- installation areas (installation.cpp) ----------------------------------------------
// Byte arrays in the executable's writable data, each starting with its
// length-prefixed marker text; read where they lie (volatile), never written to
// the file. The keyboard area lives in input/.
constexpr int MainAreaSize = 32;
constexpr int MainDefaultExtOffset = 26;  // length byte + 3 characters
constexpr int MainInsertModeOffset = 30;
constexpr int MainAutoIndentOffset = 31;
extern volatile uint8_t MainArea[MainAreaSize];

constexpr int ScreenAreaSize = 60;
constexpr int ScreenMonoTableOffset = 26;
constexpr int ScreenColourTableOffset = 42;
constexpr int ScreenNoSnowOffset = 58;
extern volatile uint8_t ScreenArea[ScreenAreaSize];

ExtStr DefaultExt();                    // the default extension, from the main area
void SetDefaultExt(const ExtStr& ext);  // changes it in memory only
bool InsertModeDefault();
bool AutoIndentDefault();
uint8_t NoSnow();
void SetNoSnow(uint8_t v);  // in memory only

// ---- start-up and shut-down (startup.cpp) -------------------------------------------
extern uint8_t ArgCount;           // command-line parameters not yet queued
extern uint8_t BreakStateAtStart;  // DOS Ctrl-Break state found at start-up
// A procedure on the run time's exit chain.
using ExitProcedure = void (*)();
extern ExitProcedure SavedExitChain;  // exit procedure installed before ours

int PelixMain();  // the whole program: start-up, main loop, shut-down; ends through Halt(0)
void StartUp();   // every subsystem to its start state, in order; DOS Ctrl-Break checking off
// Start values of the shared state, and the seven window records on FreeWindows (run-time error
// 203 when the heap cannot give them).
void SetDefaults();
// The NONAME window over the whole window area, made the ring; ExitRequested set on failure.
bool CreateFirstWindow();  // false: it could not be created (error 35 shown)
// Open-file keys, name and Enter for each of the first three parameters (fewer by files open) in
// front of the ring; a wildcard cancels them; none, with no file open: an empty open. ArgCount 0.
void QueueCommandLine();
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
