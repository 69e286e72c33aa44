// main/main.h: start-up and shut-down, the main loop and the dispatcher.
#pragma once
#include <cstdint>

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
