// install/install.h: the keyboard, screen and main installation areas as the
// viewer holds them, and the accessors for the main and screen fields.
//
// Each area is a byte array in the executable's writable data, laid out as
// install/layout.h describes, so that an installer can find it by its marker
// and patch it in the file. The viewer reads every field where it lies
// (volatile, so the shipped values are never folded into the code) and
// changes only DefaultExt and NoSnow, and those in memory only. The areas sit
// below every other viewer subsystem: they call nothing.
#pragma once
#include <cstdint>

#include "base/pstring.h"
#include "install/layout.h"

// ---- the areas (areas.cpp, keyboard_area.cpp) ---------------------------------------
extern volatile uint8_t KeyboardArea[KeyboardAreaSize];  // the key table, from offset 29
extern volatile uint8_t ScreenArea[ScreenAreaSize];      // the attribute tables and NoSnow
extern volatile uint8_t MainArea[MainAreaSize];          // the defaults of a new window

// ---- main and screen fields (areas.cpp) ---------------------------------------------
ExtStr DefaultExt();                    // the default extension, at most 3 characters
void SetDefaultExt(const ExtStr& ext);  // changes it in memory only; the rest of the field is 0
bool InsertModeDefault();               // true: a new window starts in insert mode
bool AutoIndentDefault();               // true: a new window starts with auto-indent on
uint8_t NoSnow();                       // 0: colour stores wait for a retrace (CGA)
void SetNoSnow(uint8_t v);              // changes it in memory only
