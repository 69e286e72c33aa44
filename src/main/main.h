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
using ExitProcedure = void (*)();
extern ExitProcedure SavedExitChain;  // exit procedure installed before ours

int PelixMain();  // the whole program: start-up, main loop, shut-down; returns 0
void StartUp();   // start-up steps 1 to 11, in order
void SetDefaults();
bool CreateFirstWindow();  // false: it could not be created (error 35 shown)
void QueueCommandLine();
void RestoreBreakState();  // on the exit chain
void ShutDown();           // screen cleared, cursor top left

// ---- main loop (main_loop.cpp) -------------------------------------------------------
void MainLoop();
void HandleKey();
bool IdleWork();  // true: the pass ran to its end and nothing is pending

// ---- dispatcher (dispatcher.cpp) -----------------------------------------------------
void DispatchCommand(uint8_t code);
