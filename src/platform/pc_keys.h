// platform/pc_keys.h: the keyboard's extended keys, by name. The BIOS delivers
// such a key as two bytes, ExtendedKeyByte and the key's scan code; every other
// key is its character.
//
// The codes are the classic BIOS read's, so they are a file format too: the key
// table in the keyboard installation area stores them. This header includes
// only standard headers, so that the installation areas and pelix-setup can
// use it beside the key decoder and the tests.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint8_t ExtendedKeyByte = 0x00;  // the first byte of an extended key

// The character Ctrl and a key from @ to _ give (letters in either case).
constexpr uint8_t CtrlKey(char c) {
    return uint8_t(c & 0x1F);
}

// ---- the cursor keys and the keys above them -------------------------------------
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPgUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPgDn = 0x51;
constexpr uint8_t ScanIns = 0x52;
constexpr uint8_t ScanDel = 0x53;

// ---- the same with Ctrl (Up, Down, Ins and Del have no code with it) -------------
constexpr uint8_t ScanCtrlLeft = 0x73;
constexpr uint8_t ScanCtrlRight = 0x74;
constexpr uint8_t ScanCtrlEnd = 0x75;
constexpr uint8_t ScanCtrlPgDn = 0x76;
constexpr uint8_t ScanCtrlHome = 0x77;
constexpr uint8_t ScanCtrlPgUp = 0x84;

// ---- the function keys: F1 to F10 alone and with Shift, Ctrl or Alt --------------
// Each block holds ten consecutive codes.
constexpr int FunctionKeyCount = 10;
constexpr uint8_t ScanF(int n) {  // n from 1 to 10
    return uint8_t(0x3B + n - 1);
}
constexpr uint8_t ScanShiftF(int n) {
    return uint8_t(0x54 + n - 1);
}
constexpr uint8_t ScanCtrlF(int n) {
    return uint8_t(0x5E + n - 1);
}
constexpr uint8_t ScanAltF(int n) {
    return uint8_t(0x68 + n - 1);
}

// The four blocks, each by its F1 and the prefix its keys are named with.
struct FunctionKeyBlock {
    uint8_t First;
    const char* Prefix;
};
inline constexpr FunctionKeyBlock FunctionKeyBlocks[4] = {
    {ScanF(1), ""}, {ScanShiftF(1), "Shift-"}, {ScanCtrlF(1), "Ctrl-"}, {ScanAltF(1), "Alt-"}};

// ---- Alt and a character key ------------------------------------------------------
// A letter's code follows its place in its row of the keyboard; the digit row
// (with - and =) is one run of codes from Alt-1 on.
inline constexpr const char* AltLetterRows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
inline constexpr uint8_t ScanAltRowFirst[3] = {0x10, 0x1E, 0x2C};  // Alt-Q, Alt-A, Alt-Z
inline constexpr char AltDigitRow[] = "1234567890-=";
constexpr uint8_t ScanAlt1 = 0x78;  // the code of AltDigitRow[0] with Alt

// The names of the keys above as a user reads them; a function key or an Alt
// key is named from its block or row.
struct PcKeyName {
    uint8_t Scan;
    const char* Name;
};
inline constexpr PcKeyName PcKeyNames[] = {
    {ScanHome, "Home"},
    {ScanUp, "Up"},
    {ScanPgUp, "PgUp"},
    {ScanLeft, "Left"},
    {ScanRight, "Right"},
    {ScanEnd, "End"},
    {ScanDown, "Down"},
    {ScanPgDn, "PgDn"},
    {ScanIns, "Ins"},
    {ScanDel, "Del"},
    {ScanCtrlLeft, "Ctrl-Left"},
    {ScanCtrlRight, "Ctrl-Right"},
    {ScanCtrlEnd, "Ctrl-End"},
    {ScanCtrlPgDn, "Ctrl-PgDn"},
    {ScanCtrlHome, "Ctrl-Home"},
    {ScanCtrlPgUp, "Ctrl-PgUp"},
};

// Room for the longest name PcScanName gives ("Ctrl-Right") and its NUL.
constexpr int PcScanNameSize = 12;

// The name of the extended key with this scan code, into name (PcScanNameSize
// bytes): "PgUp", "Shift-F10", "Alt-Q", "Alt--", or "Ext-0x85" for a code no
// key gives. Returns name.
inline char* PcScanName(uint8_t scan, char* name) {
    for (const PcKeyName& k : PcKeyNames)
        if (k.Scan == scan) return std::strcpy(name, k.Name);
    for (const FunctionKeyBlock& b : FunctionKeyBlocks) {
        int n = scan - b.First + 1;
        if (n < 1 || n > FunctionKeyCount) continue;
        std::strcpy(name, b.Prefix);
        char* end = std::strchr(name, 0);
        *end++ = 'F';
        if (n == 10) *end++ = '1';
        *end++ = char('0' + n % 10);
        *end = 0;
        return name;
    }
    char key = 0;
    for (int r = 0; r < 3; r++) {
        int n = scan - ScanAltRowFirst[r];
        if (n >= 0 && n < int(std::strlen(AltLetterRows[r]))) key = AltLetterRows[r][n];
    }
    int d = scan - ScanAlt1;
    if (d >= 0 && d < int(sizeof AltDigitRow - 1)) key = AltDigitRow[d];
    if (key) {
        std::strcpy(name, "Alt-?");
        name[4] = key;
        return name;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::strcpy(name, "Ext-0x??");
    name[6] = hex[scan >> 4];
    name[7] = hex[scan & 15];
    return name;
}
