// main/installation.cpp: the main and screen installation areas.
//
// Both are byte arrays in the executable's writable data, each opening with its
// length-prefixed marker text, so that an installer can find them in the file
// and patch them. The program reads every field where it lies (volatile, so the
// shipped values are never folded into the code) and changes only DefaultExt
// and NoSnow, and those in memory only.
//
// Main area:   0 marker length 22, 1..22 marker, 23 reserved 0, 24..25 reserved
//              word 20 (low byte first), 26..29 DefaultExt (length + 3 chars),
//              30 InsertModeDefault, 31 AutoIndentDefault.
// Screen area: 0 marker length 24, 1..24 marker, 25 unused 0, 26..41 the
//              monochrome attribute table, 42..57 the colour attribute table,
//              58 NoSnow, 59 unused 0.
#include "main/main.h"

// The marker texts appear only here, as part of the initialisers, so that each
// occurs exactly once in the executable.
volatile uint8_t MainArea[MainAreaSize] = {
    22,  'M', 'A', 'I', 'N', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', 'T', 'I',
    'O', 'N', ' ', 'A', 'R', 'E', 'A', 0,   20,  0,   0,   0,   0,   0,   1,   1,
};

volatile uint8_t ScreenArea[ScreenAreaSize] = {
    24,
    'S',
    'C',
    'R',
    'E',
    'E',
    'N',
    ' ',
    'I',
    'N',
    'S',
    'T',
    'A',
    'L',
    'L',
    'A',
    'T',
    'I',
    'O',
    'N',
    ' ',
    'A',
    'R',
    'E',
    'A',
    0,
    // monochrome: text, block, status, message, then unused entries
    0x07,
    0x0F,
    0x70,
    0x07,
    0x70,
    0x07,
    0x0F,
    0x70,
    0x0F,
    0x0F,
    0x0F,
    0x01,
    0x0F,
    0x0F,
    0x0F,
    0x0F,
    // colour
    0x1E,
    0x17,
    0x38,
    0x0F,
    0x4A,
    0x70,
    0x78,
    0x1F,
    0x71,
    0x1F,
    0x14,
    0x7F,
    0x15,
    0x16,
    0x1D,
    0x1A,
    0,  // NoSnow
    0,
};

// The length byte is an installer's to patch: never more than 3 characters.
ExtStr DefaultExt() {
    ExtStr ext;
    int n = MainArea[MainDefaultExtOffset];
    if (n > 3) n = 3;
    ext.Len = uint8_t(n);
    for (int i = 0; i < 3; i++) ext.Ch[i] = MainArea[MainDefaultExtOffset + 1 + i];
    return ext;
}

void SetDefaultExt(const ExtStr& ext) {
    int n = ext.Len > 3 ? 3 : ext.Len;
    MainArea[MainDefaultExtOffset] = uint8_t(n);
    for (int i = 0; i < 3; i++) MainArea[MainDefaultExtOffset + 1 + i] = i < n ? ext.Ch[i] : 0;
}

bool InsertModeDefault() {
    return MainArea[MainInsertModeOffset] != 0;
}

bool AutoIndentDefault() {
    return MainArea[MainAutoIndentOffset] != 0;
}

uint8_t NoSnow() {
    return ScreenArea[ScreenNoSnowOffset];
}

void SetNoSnow(uint8_t v) {
    ScreenArea[ScreenNoSnowOffset] = v;
}
