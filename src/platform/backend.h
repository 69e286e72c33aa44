// platform/backend.h: what the shared platform code needs from the back-end
// chosen at link time (terminal/ or headless/). Not for the viewer.
#pragma once
#include <cstdint>

// The process ends: called by Halt and RunError after the exit chain has run.
// The terminal back-end restores the terminal, prints what was written to
// stderr meanwhile, and exits with code; the headless back-end ends the
// current HeadlessRun as Halted.
[[noreturn]] void BackendExit(int code);
