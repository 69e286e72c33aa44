// platform/terminal/terminal_keys.h: turning the bytes a terminal sends into
// the key bytes a PC BIOS returns (a character, or 0 and a scan code).
//
// The terminal's own key strings (from terminfo) are tried first; the xterm,
// SS3, rxvt and Linux console forms are parsed as well, so keys work whatever
// the terminfo entry says. Only keys the classic BIOS read can return are
// delivered; every other sequence is swallowed whole. Pure: no I/O.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KeyString {
    std::string Bytes;  // what the terminal sends; starts with ESC
    uint8_t Scan;       // the PC scan code it stands for
};

struct KeyDecoderSetup {
    std::vector<KeyString> Strings;  // the terminal's key strings, tried first
    bool Utf8;                       // input is UTF-8: characters are decoded
    bool Utf8Chars;                  // ... and come as their UTF-8 bytes, else as CP437 bytes
};

// Add a terminal key string. Strings that do not start with ESC are ignored
// (a terminal whose cursor-left is ^H keeps ^H as a key of its own), and so
// are empty or overlong ones and those already known.
void KeyDecoderAdd(KeyDecoderSetup& setup, const char* bytes, uint8_t scan);

// Decode the first key of in[0..n). Returns how many bytes it used, and puts
// the key bytes (none when the bytes are swallowed, one character, the UTF-8
// bytes of one character, or 0 and a scan code) in out / *outLen. Returns 0
// (nothing used) when the bytes may be the start of a longer key and more may
// come; with final set (the wait for more has run out) it always uses at least
// one byte: a lone ESC is the Esc key, a sequence still incomplete is dropped.
int KeyDecode(const KeyDecoderSetup& setup, const uint8_t* in, int n, bool final, uint8_t out[4],
              int* outLen);
