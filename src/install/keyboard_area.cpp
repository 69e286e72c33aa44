// install/keyboard_area.cpp: the keyboard installation area, with the shipped
// key table. The viewer only reads it (input/key_table.cpp walks the table
// through volatile access), so a patched file takes effect.
#include "install/install.h"

// The marker is spelled byte by byte so that its text exists once in the
// executable: here, where an installer looks for it.
// clang-format off
#define PELIX_KEYBOARD_MARKER \
    26, 'K', 'E', 'Y', 'B', 'O', 'A', 'R', 'D', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', \
    'T', 'I', 'O', 'N', ' ', 'A', 'R', 'E', 'A'
// clang-format on
static_assert(IsMarker({PELIX_KEYBOARD_MARKER}, KeyboardMarkerWord));

// The terminator and the free space after the shipped entries are zero.
volatile uint8_t KeyboardArea[KeyboardAreaSize] = {PELIX_KEYBOARD_MARKER,
                                                   PELIX_SHIPPED_KEYBOARD_FIELDS};
