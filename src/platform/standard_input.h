// platform/standard_input.h: standard input as a file of its own reserved DOS
// name, for `cmd | pelix`. Not for the viewer, except StandardInputName,
// ServeStandardInput's state and the entry point's questions.
//
// The name "standard input" holds a blank and lower-case letters, which no DOS
// name of a host file and no name the viewer normalises can hold, so it never
// denotes a host file. While standard input is served, opening the name for
// reading gives handle 0, the DOS standard input handle, reading the host's
// standard input; creating, deleting or renaming it is refused.
#pragma once
#include <cstdint>

constexpr uint16_t StandardInputHandle = 0;
extern const char StandardInputName[];  // "standard input"

// From now on the reserved name reads host descriptor fd (-1: it names nothing,
// the start state after DosInit). The descriptor is never closed here.
void ServeStandardInput(int fd);
bool StandardInputServed();
// The host's standard input is open and not a terminal (a pipe, a file, a device).
bool StandardInputRedirected();
// The host's standard input is a terminal.
bool StandardInputIsTerminal();

// ---- for the DOS file services (dos_files.cpp) -----------------------------------
bool IsStandardInputName(const char* dosName);
bool IsStandardInputHandle(uint16_t handle);  // handle 0 while standard input is open
uint8_t StandardInputOpen(uint8_t access, uint16_t* handle);  // 2 while not served, 5 for writing
// Waits a little (at most ~20 ms) for the first byte, then takes what is there
// without waiting; *got = 0 with no error when nothing came yet or at the end
// (DosInputStatus tells them apart).
uint8_t StandardInputRead(void* buf, uint16_t count, uint16_t* got);
uint8_t StandardInputClose();
int StandardInputOpenCount();  // opens not yet closed
void StandardInputReset();     // not served, nothing open
