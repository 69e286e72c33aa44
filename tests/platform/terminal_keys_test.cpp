// The terminal back-end's key decoder: bytes as terminals send them, key bytes
// as the BIOS returns them.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// Decode everything in bytes as if it had all arrived at once, then let the
// wait run out for whatever is left.
std::string DecodeAll(const KeyDecoderSetup& setup, const std::string& bytes) {
    std::string in = bytes, keys;
    bool final = false;
    while (!in.empty()) {
        uint8_t out[4];
        int outLen = 0;
        int used = KeyDecode(setup, reinterpret_cast<const uint8_t*>(in.data()), int(in.size()),
                             final, out, &outLen);
        if (used == 0) {
            EXPECT_FALSE(final) << "nothing used at the end of the wait";
            if (final) break;
            final = true;
            continue;
        }
        keys.append(reinterpret_cast<char*>(out), size_t(outLen));
        in.erase(0, size_t(used));
    }
    return keys;
}

// The same bytes arriving one at a time, each read decoded at once.
std::string DecodeByteByByte(const KeyDecoderSetup& setup, const std::string& bytes) {
    std::string pending, keys;
    auto run = [&](bool final) {
        while (!pending.empty()) {
            uint8_t out[4];
            int outLen = 0;
            int used = KeyDecode(setup, reinterpret_cast<const uint8_t*>(pending.data()),
                                 int(pending.size()), final, out, &outLen);
            if (used == 0) return;
            keys.append(reinterpret_cast<char*>(out), size_t(outLen));
            pending.erase(0, size_t(used));
        }
    };
    for (char c : bytes) {
        pending += c;
        run(false);
    }
    run(true);
    return keys;
}

std::string Ext(uint8_t scan) {
    return std::string(1, '\0') + char(scan);
}

// The key strings of an xterm-like terminfo entry in keypad mode.
KeyDecoderSetup XtermSetup() {
    KeyDecoderSetup s{};
    s.Utf8 = true;
    KeyDecoderAdd(s, "\x1bOA", 0x48);
    KeyDecoderAdd(s, "\x1bOB", 0x50);
    KeyDecoderAdd(s, "\x1bOD", 0x4B);
    KeyDecoderAdd(s, "\x1bOC", 0x4D);
    KeyDecoderAdd(s, "\x1b[1~", 0x47);
    KeyDecoderAdd(s, "\x1b[4~", 0x4F);
    KeyDecoderAdd(s, "\x1bOP", 0x3B);
    KeyDecoderAdd(s, "\x1b[1;2P", 0x54);
    KeyDecoderAdd(s, "\x1b[1;5D", 0x73);
    return s;
}

struct DecodeCase {
    const char* Name;
    std::string In, Out;
};

TEST(TerminalKeys, SequencesDecodeToBiosKeys) {
    const std::string esc = "\x1b";
    const DecodeCase cases[] = {
        // Cursor keys in both cursor modes, and with Ctrl.
        {"Left", esc + "[D", Ext(0x4B)},
        {"Left keypad", esc + "OD", Ext(0x4B)},
        {"Right", esc + "[C", Ext(0x4D)},
        {"Up", esc + "[A", Ext(0x48)},
        {"Down", esc + "OB", Ext(0x50)},
        {"Ctrl-Left", esc + "[1;5D", Ext(0x73)},
        {"Ctrl-Right", esc + "[1;5C", Ext(0x74)},
        {"Ctrl-Left rxvt", esc + "Od", Ext(0x73)},
        {"Ctrl-Right rxvt", esc + "Oc", Ext(0x74)},
        {"Ctrl-Right SS3 modifier", esc + "O5C", Ext(0x74)},
        // The block above the arrows.
        {"Home", esc + "[1~", Ext(0x47)},
        {"Home CSI H", esc + "[H", Ext(0x47)},
        {"Home rxvt", esc + "[7~", Ext(0x47)},
        {"End", esc + "[4~", Ext(0x4F)},
        {"End CSI F", esc + "[F", Ext(0x4F)},
        {"End SS3", esc + "OF", Ext(0x4F)},
        {"End rxvt", esc + "[8~", Ext(0x4F)},
        {"PgUp", esc + "[5~", Ext(0x49)},
        {"PgDn", esc + "[6~", Ext(0x51)},
        {"Ins", esc + "[2~", Ext(0x52)},
        {"Del", esc + "[3~", Ext(0x53)},
        {"Ctrl-Home", esc + "[1;5H", Ext(0x77)},
        {"Ctrl-End", esc + "[1;5F", Ext(0x75)},
        {"Ctrl-PgUp", esc + "[5;5~", Ext(0x84)},
        {"Ctrl-PgDn", esc + "[6;5~", Ext(0x76)},
        {"Ctrl-PgUp rxvt", esc + "[5^", Ext(0x84)},
        {"Ctrl-Home rxvt", esc + "[7^", Ext(0x77)},
        {"Ctrl-End rxvt", esc + "[8^", Ext(0x75)},
        // Function keys and their modifiers.
        {"F1 SS3", esc + "OP", Ext(0x3B)},
        {"F4 SS3", esc + "OS", Ext(0x3E)},
        {"F1 vt220", esc + "[11~", Ext(0x3B)},
        {"F1 Linux console", esc + "[[A", Ext(0x3B)},
        {"F5 Linux console", esc + "[[E", Ext(0x3F)},
        {"F5", esc + "[15~", Ext(0x3F)},
        {"F6", esc + "[17~", Ext(0x40)},
        {"F10", esc + "[21~", Ext(0x44)},
        {"Shift-F1", esc + "[1;2P", Ext(0x54)},
        {"Shift-F3", esc + "[1;2R", Ext(0x56)},
        {"Shift-F3 SS3 modifier", esc + "O2R", Ext(0x56)},
        {"Shift-F6", esc + "[17;2~", Ext(0x59)},
        {"Shift-F10", esc + "[21;2~", Ext(0x5D)},
        {"Ctrl-F1", esc + "[1;5P", Ext(0x5E)},
        {"Ctrl-F10", esc + "[21;5~", Ext(0x67)},
        {"Alt-F1", esc + "[1;3P", Ext(0x68)},
        {"Alt-F10", esc + "[21;3~", Ext(0x71)},
        // Alt and a letter by the key's position, Alt and the digit row.
        {"Alt-Q", esc + "q", Ext(0x10)},
        {"Alt-P", esc + "p", Ext(0x19)},
        {"Alt-A", esc + "a", Ext(0x1E)},
        {"Alt-A shifted", esc + "A", Ext(0x1E)},
        {"Alt-L", esc + "l", Ext(0x26)},
        {"Alt-Z", esc + "z", Ext(0x2C)},
        {"Alt-M", esc + "m", Ext(0x32)},
        {"Alt-1", esc + "1", Ext(0x78)},
        {"Alt-9", esc + "9", Ext(0x80)},
        {"Alt-0", esc + "0", Ext(0x81)},
        {"Alt-minus", esc + "-", Ext(0x82)},
        {"Alt-equals", esc + "=", Ext(0x83)},
        {"Alt-O alone", esc + "O", Ext(0x18)},
        // The keypad in application mode still types its characters.
        {"keypad Enter", esc + "OM", "\r"},
        {"keypad 0", esc + "Op", "0"},
        {"keypad 9", esc + "Oy", "9"},
        {"keypad plus", esc + "Ok", "+"},
        // Control keys are plain bytes; Esc alone is Esc.
        {"control keys", "\r\t\x08\x7f\x03\x13\x11\x1a\x0f\x16\x1c",
         "\r\t\x08\x7f\x03\x13\x11\x1a\x0f\x16\x1c"},
        {"Esc alone", esc, esc},
        {"Esc twice", esc + esc, esc + esc},
        {"Esc then Left", esc + esc + "[D", esc + Ext(0x4B)},
        {"keys around a sequence", "a" + esc + "[Db", "a" + Ext(0x4B) + "b"},
        // Characters typed in UTF-8 arrive as their CP437 bytes.
        {"e acute", "\xc3\xa9", "\x82"},
        {"C cedilla", "\xc3\x87", "\x80"},
        {"no-break space", "\xc2\xa0", "\xff"},
        {"box corner", "\xe2\x94\x8c", "\xda"},
    };
    KeyDecoderSetup setups[2] = {XtermSetup(), KeyDecoderSetup{}};
    setups[1].Utf8 = true;
    for (const KeyDecoderSetup& setup : setups) {
        for (const DecodeCase& c : cases) {
            EXPECT_EQ(Hex(DecodeAll(setup, c.In)), Hex(c.Out))
                << c.Name << " (" << setup.Strings.size() << " terminal strings)";
            EXPECT_EQ(Hex(DecodeByteByByte(setup, c.In)), Hex(c.Out))
                << c.Name << ", byte by byte (" << setup.Strings.size() << " terminal strings)";
        }
    }
}

// Keys the classic BIOS cannot return, replies the terminal did not mean as
// keys, broken sequences and characters without a CP437 glyph are swallowed
// whole: nothing of them reaches the program, and the next key is intact.
TEST(TerminalKeys, UnknownAndBrokenInputIsSwallowedWhole) {
    const std::string esc = "\x1b";
    const DecodeCase cases[] = {
        {"Shift-Left", esc + "[1;2D", ""},
        {"Shift-Up", esc + "[1;2A", ""},
        {"Alt-Left", esc + "[1;3D", ""},
        {"Ctrl-Up", esc + "[1;5A", ""},
        {"Ctrl-Shift-Left", esc + "[1;6D", ""},
        {"Ctrl-Del", esc + "[3;5~", ""},
        {"Shift-Ins rxvt", esc + "[2$", ""},
        {"Shift-Up rxvt", esc + "[a", ""},
        {"F11", esc + "[23~", ""},
        {"F12", esc + "[24~", ""},
        {"Shift-Tab", esc + "[Z", ""},
        {"keypad 5", esc + "[E", ""},
        {"device attributes reply", esc + "[?1;2c", ""},
        {"focus in", esc + "[I", ""},
        {"sequence with intermediate", esc + "[1 q", ""},
        {"unfinished CSI at the end", esc + "[1;5", ""},
        {"lone CSI at the end", esc + "[", ""},
        {"Alt and a comma", esc + ",", ""},
        {"Alt and Enter", esc + "\r", ""},
        {"Alt and a non-ASCII character", esc + "\xc3\xa9", ""},
        {"Ctrl-@", std::string(1, '\0'), ""},
        {"a glyph below 0x80", "\xe2\x98\xba", ""},
        {"no CP437 glyph", "\xe2\x82\xac", ""},
        {"stray continuation byte", "\x80", ""},
        {"invalid byte", "\xff", ""},
        {"unfinished UTF-8 at the end", "\xe2\x94", ""},
        {"key after a dropped one", esc + "[1;2D" + "x", "x"},
        {"control byte inside a sequence", esc + "[1\x03", "\x03"},
        {"Esc inside a sequence", esc + "[1" + esc + "[D", Ext(0x4B)},
        {"UTF-8 broken by a character",
         "\xc3"
         "a",
         "a"},
    };
    KeyDecoderSetup setup = XtermSetup();
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Hex(DecodeAll(setup, c.In)), Hex(c.Out)) << c.Name;
        EXPECT_EQ(Hex(DecodeByteByByte(setup, c.In)), Hex(c.Out)) << c.Name << ", byte by byte";
    }
}

TEST(TerminalKeys, UnfinishedSequencesWaitUntilTheWaitRunsOut) {
    KeyDecoderSetup setup = XtermSetup();
    const char* const waiting[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x94"};
    for (const char* w : waiting) {
        uint8_t out[4] = {0xEE, 0xEE};
        int outLen = -1;
        int n = int(std::strlen(w));
        EXPECT_EQ(KeyDecode(setup, reinterpret_cast<const uint8_t*>(w), n, false, out, &outLen), 0)
            << Hex(w);
        EXPECT_EQ(outLen, 0) << Hex(w);
        EXPECT_EQ(KeyDecode(setup, reinterpret_cast<const uint8_t*>(w), n, true, out, &outLen), n)
            << Hex(w) << " at the end of the wait";
    }
}

TEST(TerminalKeys, OverlongSequencesAreDroppedWithoutWaiting) {
    std::string garbage = "\x1b[" + std::string(40, '1');
    uint8_t out[4];
    int outLen = -1;
    EXPECT_EQ(KeyDecode(XtermSetup(), reinterpret_cast<const uint8_t*>(garbage.data()),
                        int(garbage.size()), false, out, &outLen),
              int(garbage.size()));
    EXPECT_EQ(outLen, 0);
}

TEST(TerminalKeys, TerminalStringsComeFirst) {
    KeyDecoderSetup setup{};
    setup.Utf8 = true;
    // A terminal whose F1 is ESC [ M and whose Ins is a string that starts like
    // a complete SS3 sequence.
    KeyDecoderAdd(setup, "\x1b[M", 0x3B);
    KeyDecoderAdd(setup, "\x1bOZz", 0x52);
    // Single control bytes stay keys of their own, whatever the entry says.
    KeyDecoderAdd(setup, "\x08", 0x4B);
    EXPECT_EQ(Hex(DecodeAll(setup, "\x1b[M")), Hex(Ext(0x3B)));
    EXPECT_EQ(Hex(DecodeAll(setup, "\x1bOZz")), Hex(Ext(0x52)));
    EXPECT_EQ(Hex(DecodeByteByByte(setup, "\x1bOZz")), Hex(Ext(0x52)));
    EXPECT_EQ(Hex(DecodeAll(setup, "\x08")), Hex("\x08"));
    EXPECT_EQ(Hex(DecodeAll(KeyDecoderSetup{}, "\x1b[M")), "") << "without the entry";
}

// Where the cursor stands in a UTF-8 text, characters come as their UTF-8
// bytes, whether or not CP437 has a glyph for them; C1 controls never do.
TEST(TerminalKeys, CharactersComeAsUtf8BytesInUtf8Texts) {
    const DecodeCase cases[] = {
        {"e acute", "\xc3\xa9", "\xc3\xa9"},
        {"em dash", "\xe2\x80\x94", "\xe2\x80\x94"},
        {"euro sign, no CP437 glyph", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"wide character", "\xe4\xb8\xad", "\xe4\xb8\xad"},
        {"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"between ASCII", "na\xc3\xafve", "na\xc3\xafve"},
        {"C1 control", "\xc2\x85x", "x"},
        {"overlong form", "\xe0\x80\xafx", "x"},
        {"surrogate", "\xed\xa0\x80x", "x"},
        {"past U+10FFFF", "\xf4\x90\x80\x80x", "x"},
        {"unfinished at the end", "\xc3", ""},
        {"Alt and a character", "\x1b\xc3\xa9", ""},
    };
    KeyDecoderSetup setup = XtermSetup();
    setup.Utf8Chars = true;
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(Hex(DecodeAll(setup, c.In)), Hex(c.Out)) << c.Name;
        EXPECT_EQ(Hex(DecodeByteByByte(setup, c.In)), Hex(c.Out)) << c.Name << ", byte by byte";
    }
}

TEST(TerminalKeys, BytesAbove0x7FPassOutsideUtf8) {
    KeyDecoderSetup setup{};
    setup.Utf8 = false;
    EXPECT_EQ(Hex(DecodeAll(setup, "\x82\xc3\xa9")), Hex("\x82\xc3\xa9"));
}

}  // namespace
