// platform/control_chars.h: the ASCII control characters by name, as they come
// in files, in lines and in what a terminal sends. It includes only standard
// headers and lies in platform, the lowest folder, so that the terminal's key
// decoder and every viewer folder can use it.
#pragma once
#include <cstdint>

constexpr uint8_t Backspace = 0x08;  // between two characters of a line: an overstrike
constexpr uint8_t Tab = 0x09;
constexpr uint8_t LF = 0x0A;     // ends a line of a Unix text; the second byte of CR LF
constexpr uint8_t CR = 0x0D;     // the first byte of CR LF, a DOS text's line end
constexpr uint8_t CtrlZ = 0x1A;  // the first one ends a DOS text, whose file is written with one
constexpr uint8_t Esc = 0x1B;    // starts an escape sequence, or is the Esc key alone
