// platform/terminal/terminal_keys.cpp: the key decoder of the terminal back-end.
//
// Forms understood besides the terminal's own strings:
//   CSI A/B/C/D/H/F and CSI 1;m X   arrows, Home, End (m: xterm modifier + 1)
//   CSI 1;m P/Q/R/S                 F1-F4 with modifiers
//   CSI n ~, CSI n;m ~              Home 1/7, Ins 2, Del 3, End 4/8, PgUp 5, PgDn 6,
//                                   F1-F5 11-15, F6-F10 17-21
//   CSI n ^, CSI n $                the same with Ctrl / Shift (rxvt)
//   CSI [ A-E                       F1-F5 (Linux console)
//   SS3 X, SS3 m X                  arrows, Home, End, F1-F4, Ctrl-arrows (rxvt
//                                   a-d), the keypad in application mode
//   ESC c                           Alt and the key c
#include "platform/terminal/terminal_keys.h"

#include <cstring>

#include "platform/control_chars.h"
#include "platform/pc_keys.h"
#include "platform/terminal/terminal_screen.h"

namespace {

// Longest escape sequence waited for; anything longer is garbage and dropped.
constexpr int MaxSequence = 32;

// xterm's modifier mask (the parameter less one).
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4;

enum Key { NoKey, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

struct NavCodes {
    uint8_t Plain, Ctrl;  // 0: the BIOS has no code for it
};
const NavCodes Nav[] = {
    {0, 0},                      // NoKey
    {ScanUp, 0},                 // Up
    {ScanDown, 0},               // Down
    {ScanLeft, ScanCtrlLeft},    // Left
    {ScanRight, ScanCtrlRight},  // Right
    {ScanHome, ScanCtrlHome},    // Home
    {ScanEnd, ScanCtrlEnd},      // End
    {ScanPgUp, ScanCtrlPgUp},    // PgUp
    {ScanPgDn, ScanCtrlPgDn},    // PgDn
    {ScanIns, 0},                // Ins
    {ScanDel, 0},                // Del
};

// The scan code of key (F1 + n for the function keys) with the modifiers; 0 when
// the classic BIOS has none.
uint8_t ScanOf(int key, int mods) {
    if (key >= F1) {
        int n = key - F1 + 1;
        if (n > FunctionKeyCount) return 0;
        switch (mods) {
            case 0:
                return ScanF(n);
            case ModShift:
                return ScanShiftF(n);
            case ModCtrl:
                return ScanCtrlF(n);
            case ModAlt:
                return ScanAltF(n);
            default:
                return 0;
        }
    }
    if (key == NoKey) return 0;
    if (mods == 0) return Nav[key].Plain;
    if (mods == ModCtrl) return Nav[key].Ctrl;
    return 0;
}

// Alt and a character: letters by their key's position, the digit row.
uint8_t AltScan(uint8_t c) {
    if (c == 0) return 0;
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    for (int r = 0; r < 3; r++)
        if (const char* p = std::strchr(AltLetterRows[r], c))
            return uint8_t(ScanAltRowFirst[r] + (p - AltLetterRows[r]));
    if (const char* p = std::strchr(AltDigitRow, c)) return uint8_t(ScanAlt1 + (p - AltDigitRow));
    return 0;
}

// The smallest code point a sequence of len bytes may hold (shorter forms are overlong).
uint32_t MinOfLength(int len) {
    return len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
}

void EmitScan(uint8_t scan, uint8_t out[4], int* outLen) {
    if (scan == 0) return;
    out[0] = ExtendedKeyByte;
    out[1] = scan;
    *outLen = 2;
}

void EmitChar(uint8_t c, uint8_t out[4], int* outLen) {
    out[0] = c;
    *outLen = 1;
}

// Numeric parameters of a sequence from in[i]: digits separated by ';' (or
// ':'). Stops at the first other byte; returns its index.
struct Params {
    int Value[4];
    int Count;  // fields seen (1 when there are none)
    bool Private;
};
int ReadParams(const uint8_t* in, int n, int i, Params& p) {
    p = Params{{0, 0, 0, 0}, 1, false};
    for (; i < n; i++) {
        uint8_t b = in[i];
        if (b >= '0' && b <= '9') {
            int& v = p.Value[p.Count - 1 < 4 ? p.Count - 1 : 3];
            if (v < 10000) v = v * 10 + (b - '0');
        } else if (b == ';' || b == ':') {
            p.Count++;
        } else if (b >= 0x3C && b <= 0x3F) {
            p.Private = true;
        } else {
            break;
        }
    }
    return i;
}

int TildeKey(int code) {
    switch (code) {
        case 1:
        case 7:
            return Home;
        case 2:
            return Ins;
        case 3:
            return Del;
        case 4:
        case 8:
            return End;
        case 5:
            return PgUp;
        case 6:
            return PgDn;
        default:
            break;
    }
    if (code >= 11 && code <= 15) return F1 + code - 11;
    if (code >= 17 && code <= 21) return F1 + 5 + code - 17;
    return NoKey;
}

int LetterKey(uint8_t c) {
    switch (c) {
        case 'A':
            return Up;
        case 'B':
            return Down;
        case 'C':
            return Right;
        case 'D':
            return Left;
        case 'H':
            return Home;
        case 'F':
            return End;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return F1 + c - 'P';
        default:
            return NoKey;
    }
}

// ESC [ ...: returns the bytes used, 0 while incomplete.
int ParseCsi(const uint8_t* in, int n, uint8_t out[4], int* outLen) {
    if (n < 3) return 0;
    if (in[2] == '[') {
        if (n < 4) return 0;
        uint8_t c = in[3];
        if (c < 0x20 || c >= 0x7F) return 3;
        if (c >= 'A' && c <= 'E') EmitScan(ScanOf(F1 + c - 'A', 0), out, outLen);
        return 4;
    }
    Params p;
    int i = ReadParams(in, n, 2, p);
    bool intermediate = false;
    uint8_t final = 0;
    for (; i < n && in[i] >= 0x20 && in[i] <= 0x2F; i++) {
        // rxvt ends its Shift forms with '$', which is no final byte otherwise.
        if (in[i] == '$' && !intermediate) {
            final = '$';
            break;
        }
        intermediate = true;
    }
    if (i >= n) return i >= MaxSequence ? n : 0;
    if (final == 0) {
        final = in[i];
        // A byte that cannot be part of the sequence ends it unfinished: drop what
        // came so far and decode that byte afresh.
        if (final < 0x40 || final > 0x7E) return i;
    }
    int used = i + 1;
    if (p.Private || intermediate || p.Count > 2) return used;
    int first = p.Value[0];
    int mods = p.Count == 2 && p.Value[1] >= 1 ? p.Value[1] - 1 : 0;
    int key = NoKey;
    switch (final) {
        case '~':
            key = TildeKey(first);
            break;
        case '^':
            if (p.Count == 1) key = TildeKey(first), mods = ModCtrl;
            break;
        case '$':
            if (p.Count == 1) key = TildeKey(first), mods = ModShift;
            break;
        default:
            if (first <= 1) key = LetterKey(final);
            break;
    }
    EmitScan(ScanOf(key, mods), out, outLen);
    return used;
}

// ESC O ...: returns the bytes used, 0 while incomplete.
int ParseSs3(const uint8_t* in, int n, uint8_t out[4], int* outLen) {
    Params p;
    int i = ReadParams(in, n, 2, p);
    if (i >= n) return i >= MaxSequence ? n : 0;
    uint8_t final = in[i];
    if (final < 0x40 || final > 0x7E) {
        // ESC O and then something else: that was Alt and O.
        if (i == 2) {
            EmitScan(AltScan('O'), out, outLen);
            return 2;
        }
        return i;
    }
    int used = i + 1;
    if (p.Private || p.Count > 2) return used;
    // Modifiers come as ESC O 5 P from some terminals, ESC O 1;5 P from others.
    int m = p.Count == 2 ? p.Value[1] : p.Value[0];
    int mods = m >= 1 ? m - 1 : 0;
    static const char keypad[] = "pqrstuvwxyjklmnoMX";
    static const char keypadChars[] = "0123456789*+,-./\r=";
    if (const char* k = std::strchr(keypad, final); k && final != 0) {
        if (mods == 0) EmitChar(uint8_t(keypadChars[k - keypad]), out, outLen);
        return used;
    }
    if (mods == 0 && (final == 'c' || final == 'd')) {
        EmitScan(ScanOf(final == 'c' ? Right : Left, ModCtrl), out, outLen);
        return used;
    }
    EmitScan(ScanOf(LetterKey(final), mods), out, outLen);
    return used;
}

// A character typed in UTF-8: its bytes, or its CP437 byte (none when it has
// no CP437 glyph from 0x80 on). C1 control characters are dropped either way.
int DecodeUtf8(const uint8_t* in, int n, bool final, bool utf8Chars, uint8_t out[4], int* outLen) {
    uint8_t b = in[0];
    int len;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07;
    } else {
        return 1;  // a stray continuation byte or no UTF-8 at all
    }
    for (int i = 1; i < len; i++) {
        if (i >= n) return final ? n : 0;
        if ((in[i] & 0xC0) != 0x80) return i;
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    if (utf8Chars) {
        if (cp >= 0xA0 && (cp < 0xD800 || cp > 0xDFFF) && cp <= 0x10FFFF &&
            cp >= MinOfLength(len)) {
            for (int i = 0; i < len; i++) out[i] = in[i];
            *outLen = len;
        }
    } else if (uint8_t c = Cp437FromCodePoint(cp)) {
        EmitChar(c, out, outLen);
    }
    return len;
}

}  // namespace

void KeyDecoderAdd(KeyDecoderSetup& setup, const char* bytes, uint8_t scan) {
    if (!bytes || bytes[0] != Esc) return;
    size_t len = std::strlen(bytes);
    if (len < 2 || len > size_t(MaxSequence)) return;
    for (const KeyString& k : setup.Strings)
        if (k.Bytes == bytes) return;
    setup.Strings.push_back(KeyString{bytes, scan});
}

int KeyDecode(const KeyDecoderSetup& setup, const uint8_t* in, int n, bool final, uint8_t out[4],
              int* outLen) {
    *outLen = 0;
    if (n <= 0) return 0;
    uint8_t b = in[0];
    if (b != Esc) {
        // A NUL would look like the start of an extended key: Ctrl-@ has no code.
        if (b == 0) return 1;
        if (b < 0x80 || !setup.Utf8) {
            EmitChar(b, out, outLen);
            return 1;
        }
        return DecodeUtf8(in, n, final, setup.Utf8Chars, out, outLen);
    }
    if (n == 1) {
        if (!final) return 0;
        EmitChar(Esc, out, outLen);
        return 1;
    }
    size_t best = 0;
    uint8_t bestScan = 0;
    bool longer = false;
    for (const KeyString& k : setup.Strings) {
        size_t len = k.Bytes.size();
        if (len <= size_t(n) && std::memcmp(in, k.Bytes.data(), len) == 0) {
            if (len > best) best = len, bestScan = k.Scan;
        } else if (len > size_t(n) && std::memcmp(in, k.Bytes.data(), n) == 0) {
            longer = true;
        }
    }
    if (best > 0) {
        EmitScan(bestScan, out, outLen);
        return int(best);
    }
    if (longer && !final) return 0;
    uint8_t c = in[1];
    if (c == '[' || c == 'O') {
        int used = c == '[' ? ParseCsi(in, n, out, outLen) : ParseSs3(in, n, out, outLen);
        if (used > 0 || !final) return used;
        // The wait ran out. A lone ESC O is Alt and O (sequences arrive in one
        // piece); anything else unfinished is dropped.
        if (c == 'O' && n == 2) EmitScan(AltScan('O'), out, outLen);
        return n;
    }
    if (c == Esc) {
        EmitChar(Esc, out, outLen);
        return 1;
    }
    uint8_t key[4];
    int keyLen = 0;
    int used = KeyDecode(setup, in + 1, n - 1, final, key, &keyLen);
    if (used == 0) return 0;
    if (keyLen == 1) EmitScan(AltScan(key[0]), out, outLen);
    return used + 1;
}
