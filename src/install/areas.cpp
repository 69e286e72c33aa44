// install/areas.cpp: the main and screen installation areas, and the accessors
// that read their fields where they lie.
#include "install/install.h"

// The markers are spelled byte by byte, as part of the initialisers only, so
// that each text occurs exactly once in the executable: here, where an
// installer looks for it. The compiler checks the spelling against the words
// the installer uses.
// clang-format off
#define PELIX_MAIN_MARKER \
    22, 'M', 'A', 'I', 'N', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', 'T', 'I', 'O', 'N', \
    ' ', 'A', 'R', 'E', 'A'
#define PELIX_SCREEN_MARKER \
    24, 'S', 'C', 'R', 'E', 'E', 'N', ' ', 'I', 'N', 'S', 'T', 'A', 'L', 'L', 'A', 'T', 'I', \
    'O', 'N', ' ', 'A', 'R', 'E', 'A'
// clang-format on
static_assert(IsMarker({PELIX_MAIN_MARKER}, MainMarkerWord));
static_assert(IsMarker({PELIX_SCREEN_MARKER}, ScreenMarkerWord));

volatile uint8_t MainArea[MainAreaSize] = {PELIX_MAIN_MARKER, PELIX_SHIPPED_MAIN_FIELDS};
volatile uint8_t ScreenArea[ScreenAreaSize] = {PELIX_SCREEN_MARKER, PELIX_SHIPPED_SCREEN_FIELDS};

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
