// install/layout.h: the layout of the three installation areas and the values
// they ship with, for the viewer, which reads them, and for the installer,
// which finds and patches them in the executable.
//
// Each area opens with its marker: a length byte and the text of
// MarkerWord + MarkerTail ("KEYBOARD INSTALLATION AREA").
//
// Keyboard area (541 bytes): 0 marker length 26, 1..26 marker, 27..28 the word
//              512 (low byte first), 29..540 the key table space. The table is
//              a run of entries, each a key count L (1 to 4), L key bytes as
//              they arrive after folding (an extended key is 0 and its scan
//              code) and a command code; a key count of 0 ends it, the rest of
//              the space is zero.
// Screen area (60 bytes): 0 marker length 24, 1..24 marker, 25 unused 0,
//              26..41 the monochrome attribute table, 42..57 the colour
//              attribute table, 58 NoSnow, 59 unused 0.
// Main area (32 bytes): 0 marker length 22, 1..22 marker, 23 reserved 0,
//              24..25 reserved word 20 (low byte first), 26..29 the default
//              extension (length + 3 characters), 30 the insert-mode default,
//              31 the auto-indent default.
//
// The shipped values after each marker are written once, here, as macros of
// bytes (the viewer's area definitions are brace lists of volatile bytes, which
// only a macro can share; the key table gives its scan codes by their names in
// platform/pc_keys.h, which includes only standard headers too) and as
// constexpr tables of the same bytes for every other use. The marker texts are never a string in
// this header: the viewer spells them byte by byte in its area definitions, so that each occurs
// once in its executable, and the installer puts them together at run time, so that its own file
// never holds one.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "platform/pc_keys.h"

// ---- keyboard area --------------------------------------------------------------
constexpr int KeyboardAreaSize = 541;
constexpr int KeyboardMarkerLength = 26;
constexpr int KeyTableOffset = 29;  // the table space within the area
constexpr int KeyTableSpace = 512;  // entries, the terminator and zero fill

// ---- screen area ----------------------------------------------------------------
constexpr int ScreenAreaSize = 60;
constexpr int ScreenMarkerLength = 24;
constexpr int ScreenFieldsOffset = 25;  // the first byte after the marker
constexpr int ScreenMonoTableOffset = 26;
constexpr int ScreenColourTableOffset = 42;
constexpr int ScreenNoSnowOffset = 58;

// ---- main area ------------------------------------------------------------------
constexpr int MainAreaSize = 32;
constexpr int MainMarkerLength = 22;
constexpr int MainFieldsOffset = 23;      // the first byte after the marker
constexpr int MainDefaultExtOffset = 26;  // length byte + 3 characters
constexpr int MainInsertModeOffset = 30;
constexpr int MainAutoIndentOffset = 31;

// ---- marker words ---------------------------------------------------------------
// Only the installer joins them into a text; the viewer checks its spelled
// markers against them at compile time.
inline constexpr char KeyboardMarkerWord[] = "KEYBOARD";
inline constexpr char ScreenMarkerWord[] = "SCREEN";
inline constexpr char MainMarkerWord[] = "MAIN";
inline constexpr char MarkerTail[] = " INSTALLATION AREA";

// Whether marker (length byte and text) is word + MarkerTail; for the viewer's
// compile-time check of the markers it spells.
consteval bool IsMarker(std::initializer_list<uint8_t> marker, const char* word) {
    const uint8_t* m = marker.begin();
    int n = 0;
    for (const char* p = word; *p; p++, n++)
        if (n + 1 >= int(marker.size()) || m[1 + n] != uint8_t(*p)) return false;
    for (const char* p = MarkerTail; *p; p++, n++)
        if (n + 1 >= int(marker.size()) || m[1 + n] != uint8_t(*p)) return false;
    return m[0] == n && int(marker.size()) == 1 + n;
}

// ---- shipped values -------------------------------------------------------------
// The keyboard area's size word (512, low byte first), then its shipped
// entries in ascending order of command code; the terminator and the free
// space that follow are zero.
// clang-format off
#define PELIX_SHIPPED_KEYBOARD_FIELDS \
    0x00, 0x02,                       /* 512, the size of the table space */ \
    0x02, 0x00, ScanLeft, 0x00,       /* Left       -> 0 */ \
    0x01, 0x13, 0x00,                 /* ^S         -> 0 */ \
    0x02, 0x00, ScanRight, 0x01,      /* Right      -> 1 */ \
    0x01, 0x04, 0x01,                 /* ^D         -> 1 */ \
    0x02, 0x00, ScanCtrlLeft, 0x02,   /* Ctrl-Left  -> 2 */ \
    0x01, 0x01, 0x02,                 /* ^A         -> 2 */ \
    0x02, 0x00, ScanCtrlRight, 0x03,  /* Ctrl-Right -> 3 */ \
    0x01, 0x06, 0x03,                 /* ^F         -> 3 */ \
    0x02, 0x00, ScanUp, 0x04,         /* Up         -> 4 */ \
    0x01, 0x05, 0x04,                 /* ^E         -> 4 */ \
    0x02, 0x00, ScanDown, 0x05,       /* Down       -> 5 */ \
    0x01, 0x18, 0x05,                 /* ^X         -> 5 */ \
    0x01, 0x17, 0x06,                 /* ^W         -> 6 */ \
    0x01, 0x1A, 0x07,                 /* ^Z         -> 7 */ \
    0x02, 0x00, ScanPgDn, 0x08,       /* PgDn       -> 8 */ \
    0x01, 0x03, 0x08,                 /* ^C         -> 8 */ \
    0x02, 0x00, ScanPgUp, 0x09,       /* PgUp       -> 9 */ \
    0x01, 0x12, 0x09,                 /* ^R         -> 9 */ \
    0x02, 0x00, ScanCtrlPgUp, 0x0A,   /* Ctrl-PgUp  -> 10 */ \
    0x02, 0x11, 0x12, 0x0A,           /* ^Q ^R      -> 10 */ \
    0x02, 0x00, ScanCtrlPgDn, 0x0B,   /* Ctrl-PgDn  -> 11 */ \
    0x02, 0x11, 0x03, 0x0B,           /* ^Q ^C      -> 11 */ \
    0x02, 0x00, ScanHome, 0x0C,       /* Home       -> 12 */ \
    0x02, 0x11, 0x13, 0x0C,           /* ^Q ^S      -> 12 */ \
    0x02, 0x00, ScanEnd, 0x0D,        /* End        -> 13 */ \
    0x02, 0x11, 0x04, 0x0D,           /* ^Q ^D      -> 13 */ \
    0x02, 0x00, ScanCtrlHome, 0x0E,   /* Ctrl-Home  -> 14 */ \
    0x02, 0x11, 0x05, 0x0E,           /* ^Q ^E      -> 14 */ \
    0x02, 0x00, ScanCtrlEnd, 0x0F,    /* Ctrl-End   -> 15 */ \
    0x02, 0x11, 0x18, 0x0F,           /* ^Q ^X      -> 15 */ \
    0x02, 0x0A, 0x0C, 0x12,           /* ^J ^L      -> 18 */ \
    0x02, 0x0A, 0x03, 0x13,           /* ^J ^C      -> 19 */ \
    0x02, 0x11, 0x10, 0x15,           /* ^Q ^P      -> 21 */ \
    0x02, 0x11, 0x15, 0x16,           /* ^Q ^U      -> 22 */ \
    0x02, 0x11, 0x0C, 0x17,           /* ^Q ^L      -> 23 */ \
    0x01, 0x09, 0x18,                 /* ^I         -> 24 */ \
    0x01, 0x10, 0x19,                 /* ^P         -> 25 */ \
    0x01, 0x0D, 0x1A,                 /* ^M         -> 26 */ \
    0x01, 0x0E, 0x1B,                 /* ^N         -> 27 */ \
    0x02, 0x00, ScanDel, 0x1C,        /* Del        -> 28 */ \
    0x01, 0x07, 0x1C,                 /* ^G         -> 28 */ \
    0x01, 0x08, 0x1D,                 /* ^H         -> 29 */ \
    0x01, 0x7F, 0x1D,                 /* DEL        -> 29 */ \
    0x01, 0x14, 0x1E,                 /* ^T         -> 30 */ \
    0x02, 0x11, 0x19, 0x1F,           /* ^Q ^Y      -> 31 */ \
    0x01, 0x19, 0x20,                 /* ^Y         -> 32 */ \
    0x02, 0x11, 0x06, 0x22,           /* ^Q ^F      -> 34 */ \
    0x02, 0x11, 0x01, 0x23,           /* ^Q ^A      -> 35 */ \
    0x01, 0x0C, 0x25,                 /* ^L         -> 37 */ \
    0x02, 0x0B, 0x11, 0x29,           /* ^K ^Q      -> 41 */ \
    0x02, 0x0B, 0x12, 0x2A,           /* ^K ^R      -> 42 */ \
    0x02, 0x0B, 0x13, 0x2B,           /* ^K ^S      -> 43 */ \
    0x02, 0x0B, 0x17, 0x2C,           /* ^K ^W      -> 44 */ \
    0x02, 0x0B, 0x18, 0x2D,           /* ^K ^X      -> 45 */ \
    0x02, 0x00, ScanF(2), 0x2D,       /* F2         -> 45 */ \
    0x02, 0x0F, 0x01, 0x2E,           /* ^O ^A      -> 46 */ \
    0x02, 0x00, ScanShiftF(3), 0x2E,  /* Shift-F3   -> 46 */ \
    0x02, 0x0F, 0x13, 0x2F,           /* ^O ^S      -> 47 */ \
    0x02, 0x0F, 0x0E, 0x31,           /* ^O ^N      -> 49 */ \
    0x02, 0x00, ScanF(6), 0x31,       /* F6         -> 49 */ \
    0x02, 0x0B, 0x02, 0x34,           /* ^K ^B      -> 52 */ \
    0x02, 0x00, ScanF(7), 0x34,       /* F7         -> 52 */ \
    0x02, 0x0B, 0x0B, 0x35,           /* ^K ^K      -> 53 */ \
    0x02, 0x00, ScanF(8), 0x35,       /* F8         -> 53 */ \
    0x02, 0x11, 0x02, 0x36,           /* ^Q ^B      -> 54 */ \
    0x02, 0x11, 0x0B, 0x37,           /* ^Q ^K      -> 55 */ \
    0x02, 0x0B, 0x03, 0x38,           /* ^K ^C      -> 56 */ \
    0x02, 0x0B, 0x16, 0x39,           /* ^K ^V      -> 57 */ \
    0x02, 0x0B, 0x19, 0x3A,           /* ^K ^Y      -> 58 */ \
    0x02, 0x0B, 0x08, 0x3B,           /* ^K ^H      -> 59 */ \
    0x02, 0x0B, 0x14, 0x3C,           /* ^K ^T      -> 60 */ \
    0x02, 0x0B, 0x0D, 0x3D,           /* ^K ^M      -> 61 */ \
    0x02, 0x0B, 0x30, 0x3E,           /* ^K 0       -> 62 */ \
    0x02, 0x0B, 0x31, 0x3F,           /* ^K 1       -> 63 */ \
    0x02, 0x0B, 0x32, 0x40,           /* ^K 2       -> 64 */ \
    0x02, 0x0B, 0x33, 0x41,           /* ^K 3       -> 65 */ \
    0x02, 0x0B, 0x34, 0x42,           /* ^K 4       -> 66 */ \
    0x02, 0x0B, 0x35, 0x43,           /* ^K 5       -> 67 */ \
    0x02, 0x0B, 0x36, 0x44,           /* ^K 6       -> 68 */ \
    0x02, 0x0B, 0x37, 0x45,           /* ^K 7       -> 69 */ \
    0x02, 0x0B, 0x38, 0x46,           /* ^K 8       -> 70 */ \
    0x02, 0x0B, 0x39, 0x47,           /* ^K 9       -> 71 */ \
    0x02, 0x11, 0x30, 0x48,           /* ^Q 0       -> 72 */ \
    0x02, 0x11, 0x31, 0x49,           /* ^Q 1       -> 73 */ \
    0x02, 0x11, 0x32, 0x4A,           /* ^Q 2       -> 74 */ \
    0x02, 0x11, 0x33, 0x4B,           /* ^Q 3       -> 75 */ \
    0x02, 0x11, 0x34, 0x4C,           /* ^Q 4       -> 76 */ \
    0x02, 0x11, 0x35, 0x4D,           /* ^Q 5       -> 77 */ \
    0x02, 0x11, 0x36, 0x4E,           /* ^Q 6       -> 78 */ \
    0x02, 0x11, 0x37, 0x4F,           /* ^Q 7       -> 79 */ \
    0x02, 0x11, 0x38, 0x50,           /* ^Q 8       -> 80 */ \
    0x02, 0x11, 0x39, 0x51,           /* ^Q 9       -> 81 */ \
    0x02, 0x0A, 0x16, 0x68,           /* ^J ^V      -> 104 */ \
    0x02, 0x0A, 0x12, 0x69,           /* ^J ^R      -> 105 */ \
    0x01, 0x16, 0x6A,                 /* ^V         -> 106 */ \
    0x02, 0x00, ScanIns, 0x6A,        /* Ins        -> 106 */ \
    0x02, 0x11, 0x09, 0x6B,           /* ^Q ^I      -> 107 */ \
    0x02, 0x0A, 0x04, 0x7F,           /* ^J ^D      -> 127 */ \
    0x02, 0x0A, 0x15, 0x85,           /* ^J ^U      -> 133 */ \
    0x02, 0x0A, 0x05, 0x87,           /* ^J ^E      -> 135 */ \
    0x02, 0x0B, 0x0E, 0x97,           /* ^K ^N      -> 151 */ \
    0x02, 0x0F, 0x10, 0x99,           /* ^O ^P      -> 153 */ \
    0x02, 0x00, ScanShiftF(6), 0x99,  /* Shift-F6   -> 153 */ \
    0x01, 0x15, 0xC0                  /* ^U         -> 192 */

// The screen area after its marker: the unused byte, the monochrome table
// (text, block, status, message, then unused entries), the colour table,
// NoSnow and the last unused byte.
#define PELIX_SHIPPED_SCREEN_FIELDS \
    0, \
    0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70, \
    0x0F, 0x0F, 0x0F, 0x01, 0x0F, 0x0F, 0x0F, 0x0F, \
    0x1E, 0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F, \
    0x71, 0x1F, 0x14, 0x7F, 0x15, 0x16, 0x1D, 0x1A, \
    0, \
    0

// The main area after its marker: the reserved byte and word, an empty
// default extension, insert mode and auto-indent on.
#define PELIX_SHIPPED_MAIN_FIELDS \
    0, \
    20, 0, \
    0, 0, 0, 0, \
    1, \
    1
// clang-format on

inline constexpr uint8_t ShippedKeyboardFields[] = {PELIX_SHIPPED_KEYBOARD_FIELDS};
inline constexpr uint8_t ShippedScreenFields[] = {PELIX_SHIPPED_SCREEN_FIELDS};
inline constexpr uint8_t ShippedMainFields[] = {PELIX_SHIPPED_MAIN_FIELDS};

static_assert(sizeof ShippedKeyboardFields == 2 + 394, "104 entries in 394 bytes");

// The FNV-1a hash of n bytes, to hold the shipped key table to its bytes.
consteval uint32_t Fnv1aOf(const uint8_t* bytes, int n) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; i++) h = (h ^ bytes[i]) * 16777619u;
    return h;
}
// The key table is written with names, but what ships is its bytes: copies
// installed with pelix-setup and its reset hold them. Any changed byte changes
// this hash, so a change to the shipped bindings is made on purpose.
static_assert(Fnv1aOf(ShippedKeyboardFields, int(sizeof ShippedKeyboardFields)) == 0xAE7800E3u,
              "the shipped key table's bytes changed");
static_assert(KeyTableOffset + sizeof ShippedKeyboardFields - 2 + 1 <= KeyboardAreaSize,
              "the entries and the terminator fit the table space");
static_assert(KeyTableOffset + KeyTableSpace == KeyboardAreaSize);
static_assert(1 + KeyboardMarkerLength + 2 == KeyTableOffset);
static_assert(1 + ScreenMarkerLength == ScreenFieldsOffset);
static_assert(ScreenFieldsOffset + sizeof ShippedScreenFields == ScreenAreaSize);
static_assert(1 + MainMarkerLength == MainFieldsOffset);
static_assert(MainFieldsOffset + sizeof ShippedMainFields == MainAreaSize);
