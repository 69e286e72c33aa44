// platform/terminal/terminal_screen.cpp: glyphs, attributes, cursor styles and
// the screen update of the terminal back-end.
//
// An update walks the 80 x 25 cells, skips those the terminal already shows,
// and for the others moves the terminal cursor only when it is not already
// there and changes the SGR state only when the attribute's look differs.
#include "platform/terminal/terminal_screen.h"

#include <cstdio>
#include <cstring>

// The glyph of every CP437 byte. 0x00 shows as a blank and 0xFF as a no-break
// space, as on the PC's screen.
static const uint16_t Cp437Table[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Stand-ins for terminals whose locale is not UTF-8: the nearest printable
// ASCII character of each glyph.
static const char AsciiTable[] =
    " oov***.#o#mfdd*"
    "><|!PS_|^v><L-^v"  // 00
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"  // 20
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"  // 40
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"  // 60
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"  // 80
    "aiounNao?--%%!<>"
    "###|++++++|+++++"  // A0
    "++++-++++++++=++"
    "+++++++++++#####"  // C0
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";  // E0
static_assert(sizeof AsciiTable == 257, "one stand-in per byte");

uint32_t Cp437CodePoint(uint8_t c) {
    return Cp437Table[c];
}

uint8_t Cp437FromCodePoint(uint32_t cp) {
    if (cp < 0x80) return 0;
    for (int c = 0x80; c <= 0xFF; c++)
        if (Cp437Table[c] == cp) return uint8_t(c);
    return 0;
}

int Cp437Glyph(uint8_t c, bool utf8, char out[4]) {
    if (!utf8) {
        out[0] = AsciiTable[c];
        return 1;
    }
    uint32_t cp = Cp437Table[c];
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
}

// CGA colour numbers (blue = 1, red = 4, brown = 6) in ANSI order (red = 1, blue = 4).
static const uint8_t CgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

AttrLook AttrToLook(uint8_t attr, bool mono, TerminalColours colours) {
    AttrLook look{};
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool bright = (fg & 8) != 0, blink = (attr & 0x80) != 0;
    char codes[32] = "0";
    auto add = [&](int code) {
        size_t len = std::strlen(codes);
        std::snprintf(codes + len, sizeof codes - len, ";%d", code);
    };
    if (mono || colours == TerminalColours::None) {
        bool reverse, underline = false;
        if (mono) {
            // The monochrome adapter: black on black (any intensity) shows
            // nothing, black on a light background is reverse video, blue on
            // black is underlined.
            look.Hidden = (fg & 7) == 0 && bg == 0;
            reverse = (fg & 7) == 0 && bg != 0;
            underline = (fg & 7) == 1 && bg == 0;
        } else {
            // Colours on a terminal without them: equal colours hide the
            // character, a coloured background becomes reverse video.
            look.Hidden = (fg & 7) == bg;
            reverse = bg != 0;
        }
        if (!look.Hidden) {
            if (bright) add(1);
            if (underline) add(4);
            if (reverse) add(7);
            if (blink) add(5);
        }
    } else {
        int f = CgaToAnsi[fg & 7], b = CgaToAnsi[bg];
        if (colours == TerminalColours::Sixteen) {
            add(bright ? 90 + f : 30 + f);
        } else {
            if (bright) add(1);
            add(30 + f);
        }
        add(40 + b);
        if (blink) add(5);
    }
    std::snprintf(look.Sgr, sizeof look.Sgr, "\x1b[%sm", codes);
    return look;
}

CursorStyle CursorStyleOfShape(uint16_t shape) {
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    if (shape & 0x2000) return CursorStyle::Hidden;
    // A start below the end wraps round on the adapter: a tall cursor.
    if (start > end) return CursorStyle::Block;
    return end - start + 1 >= 3 ? CursorStyle::Block : CursorStyle::Underline;
}

void FrameInvalidate(FrameState& f) {
    f.Valid = false;
    f.Style = -1;
    f.Visible = -1;
    f.CursorRow = f.CursorCol = -1;
}

static void MoveTo(std::string& out, int row, int col) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
    out += buf;
}

bool FrameUpdate(FrameState& f, const FrameSetup& setup, const FrameInput& in, std::string& out) {
    bool all = !f.Valid;
    if (all) out += "\x1b[0m\x1b[H\x1b[2J";
    CursorStyle style = CursorStyleOfShape(in.CursorShape);
    bool visible =
        style != CursorStyle::Hidden && in.CursorRow < VideoRows && in.CursorCol < VideoCols;
    // The terminal cursor is hidden while cells change, so that it does not
    // flicker across the screen.
    size_t hideAt = out.size();
    bool changed = false;
    int termRow = -1, termCol = -1, lastAttr = -1;
    bool lastMono = false;
    AttrLook look{};
    for (int row = 0; row < VideoRows; row++) {
        for (int col = 0; col < VideoCols; col++) {
            int i = (row * VideoCols + col) * 2;
            uint8_t ch = in.Cells[i], attr = in.Cells[i + 1];
            if (!all && f.Shown[i] == ch && f.Shown[i + 1] == attr) continue;
            changed = true;
            if (termRow != row || termCol != col) MoveTo(out, row, col);
            if (attr != lastAttr || in.Mono != lastMono) {
                look = AttrToLook(attr, in.Mono, setup.Colours);
                out += look.Sgr;
                lastAttr = attr;
                lastMono = in.Mono;
            }
            char glyph[4];
            int len = Cp437Glyph(look.Hidden ? uint8_t(' ') : ch, setup.Utf8, glyph);
            out.append(glyph, len);
            f.Shown[i] = ch;
            f.Shown[i + 1] = attr;
            termRow = row;
            // After the last column the terminal may wait to wrap: the position
            // is no longer known.
            termCol = col + 1 < VideoCols ? col + 1 : -1;
        }
    }
    if (changed) {
        if (f.Visible != 0) out.insert(hideAt, "\x1b[?25l");
        f.Visible = 0;
        out += "\x1b[0m";
    }
    bool styleSent = false;
    if (visible) {
        if (changed || in.CursorRow != f.CursorRow || in.CursorCol != f.CursorCol)
            MoveTo(out, in.CursorRow, in.CursorCol);
        // The terminal's own cursor stands for the power-on underline; a style is
        // sent once the program asks for a block.
        bool own = f.Style == -1 && style == CursorStyle::Underline;
        if (int(style) != f.Style && !own && !setup.StyleBlock.empty()) {
            out += style == CursorStyle::Block ? setup.StyleBlock : setup.StyleUnderline;
            f.Style = int(style);
            styleSent = true;
        }
        if (f.Visible != 1) out += "\x1b[?25h";
        f.Visible = 1;
        f.CursorRow = in.CursorRow;
        f.CursorCol = in.CursorCol;
    } else if (f.Visible != 0) {
        out += "\x1b[?25l";
        f.Visible = 0;
    }
    f.Valid = true;
    return styleSent;
}
