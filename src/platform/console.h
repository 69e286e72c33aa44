// platform/console.h: the console layer of the run time, over the real terminal
// (terminal/) or a scripted one (headless/), chosen at link time.
#pragma once
#include <cstdint>

// Text-mode check at start: sets mode 3 unless the mode is 7 or 0 to 3, and
// remembers the attribute of the cell under the cursor (blink bit cleared) as
// the console's text attribute. Brings the terminal up (raw mode, alternate screen).
void ConsoleInit();
// Non-blocking: is a key byte available? Between the 0 of an extended key and
// its scan code this is true. While busy the screen is presented at most ~60
// times a second from here.
bool ConsoleKeyPressed();
// The next key byte: a character code, or 0 followed at the next call by the PC
// scan code. Ctrl-Break and Ctrl-C arrive as 0x03. Blocks (sleeping) if none.
uint8_t ConsoleReadKey();
// Sleep until a key may be available or maxMs pass (maxMs < 0: no limit),
// presenting the screen first. Every loop that waits for a key calls this
// between polls, so waiting uses no processor time.
void ConsoleIdle(int maxMs);
// Present the screen now (the terminal shows what the displayed segment holds).
void ConsolePresent();
void ConsoleDelay(int ms);
// Clear the whole screen with the console's text attribute, cursor top left.
void ConsoleClearScreen();
// Cursor placement, 1-based column and row.
void ConsoleGotoXY(int col, int row);
// Keys typed from now on are characters of a UTF-8 text (a prompt of one): a
// character beyond ASCII comes as its UTF-8 bytes; off, as its CP437 byte.
void ConsoleSetUtf8Typing(bool on);
// The screen stays 80 x 25, drawn top left, whatever the terminal's size (before ConsoleInit).
void ConsoleFixScreenSize();
// The console layer's own Ctrl-Break checking (the viewer turns it off).
void ConsoleSetBreakCheck(bool on);
// Bring the terminal back to how it was found. Safe to call more than once;
// runs at every program end.
void ConsoleShutdown();
// Milliseconds on the console's clock (monotonic; virtual in the headless back-end).
uint64_t ConsoleMillis();
