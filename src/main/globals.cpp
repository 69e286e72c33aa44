// main/globals.cpp: start-up state.
#include "main/main.h"

uint8_t ArgCount;
// StartUp must read this before switching checking off, or exit restores 0.
uint8_t BreakStateAtStart;
ExitProcedure SavedExitChain;
int NextFileParam;
bool AnnounceWaiting;
