// platform/video_cells.cpp: CP437 glyphs, UTF-8 sequences and code point
// widths, and the terminal cells of a screen row: one for each of its cells.
#include "platform/video_cells.h"

#include <cstring>
#include <cwchar>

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

// The UTF-8 bytes of code point c into o: 1 to 4.
static int EncodeCodePoint(uint32_t c, char* o) {
    if (c < 0x80) {
        o[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        o[0] = char(0xC0 | (c >> 6));
        o[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        o[0] = char(0xE0 | (c >> 12));
        o[1] = char(0x80 | ((c >> 6) & 0x3F));
        o[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    o[0] = char(0xF0 | (c >> 18));
    o[1] = char(0x80 | ((c >> 12) & 0x3F));
    o[2] = char(0x80 | ((c >> 6) & 0x3F));
    o[3] = char(0x80 | (c & 0x3F));
    return 4;
}

int Cp437Glyph(uint8_t c, bool utf8, char out[4]) {
    if (!utf8) {
        out[0] = AsciiTable[c];
        return 1;
    }
    return EncodeCodePoint(Cp437Table[c], out);
}

int Utf8Sequence(const uint8_t* p, int n, uint32_t* cp, bool* prefix) {
    *prefix = false;
    if (n <= 0) return 0;
    uint8_t b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int len;
    uint32_t v;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < len; i++) {
        if (i >= n) {
            *prefix = true;
            return 0;
        }
        uint8_t c = p[i];
        if (i == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    *cp = v;
    return len;
}

namespace {

// Characters that take no cell and are never sent: zero-width spaces and
// joiners, direction marks, embeddings and isolates, the byte order mark,
// annotation and tag characters. Sent, they could make the terminal join,
// hide or reorder cells.
bool Invisible(uint32_t cp) {
    return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0x061C || cp == 0x180E || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F);
}

}  // namespace

int CodePointWidth(uint32_t cp) {
    if (Invisible(cp)) return -2;
    int w = wcwidth(wchar_t(cp));
    return w > 2 ? -1 : w;
}

// A combining mark's bytes into out when it is one and room holds it; their length.
static int EncodeMark(uint32_t mark, char* out, int room) {
    if (mark < 0x300 || mark > 0x10FFFF || room < 4 || CodePointWidth(mark) != 0) return 0;
    return EncodeCodePoint(mark, out);
}

// The UTF-8 bytes of code point cp (and of mark, when not 0) into out; their length.
static int EncodeGlyph(uint32_t cp, uint32_t mark, char* out, int room) {
    // Never a control character, whatever the plane holds.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        cp = 0xFFFD;
    int n = EncodeCodePoint(cp, out);
    return n + EncodeMark(mark, out + n, room - n);
}

void BuildRowCells(const uint8_t* cells, const VideoGlyph* glyphs, int cols, bool utf8,
                   const bool* hidden, TermCell* out) {
    bool wideBefore = false;  // the cell before sent a character of two cells
    for (int col = 0; col < cols; col++) {
        uint8_t ch = cells[col * 2], attr = cells[col * 2 + 1];
        TermCell& t = out[col];
        std::memset(&t, 0, sizeof t);
        t.Attr = attr;
        const VideoGlyph* g = glyphs ? &glyphs[col] : nullptr;
        bool blank = hidden && hidden[attr];
        if (g && (g->Flags & GlyphUnderline) && !blank) t.Underline = 1;
        if (g && (g->Flags & GlyphBold) && !blank) t.Bold = 1;
        if (wideBefore) {
            wideBefore = false;
            t.Len = 0;  // drawn by the wide character on its left
            continue;
        }
        if (g && g->Code && !blank) {
            // Two cells only for a character the terminal makes two cells
            // wide, with its right half beside it: anything else would
            // leave a cell undrawn or shift the rest of the row.
            bool wide = (g->Flags & GlyphWide) && col + 1 < cols &&
                        (glyphs[col + 1].Flags & GlyphRightHalf) && CodePointWidth(g->Code) == 2;
            if (utf8 && (wide || CodePointWidth(g->Code) == 1)) {
                t.Len = uint8_t(EncodeGlyph(g->Code, g->Mark, t.Glyph, int(sizeof t.Glyph)));
                wideBefore = wide;
            } else {
                // A terminal that cannot take it gets a stand-in of one cell.
                t.Glyph[0] = utf8 ? ' ' : '?';
                t.Len = 1;
                if (utf8) t.Len = uint8_t(EncodeGlyph(0xFFFD, 0, t.Glyph, int(sizeof t.Glyph)));
            }
            continue;
        }
        t.Len = uint8_t(Cp437Glyph(blank ? uint8_t(' ') : ch, utf8, t.Glyph));
        // A combining mark over a byte's own glyph.
        if (g && g->Mark && utf8 && !blank)
            t.Len =
                uint8_t(t.Len + EncodeMark(g->Mark, t.Glyph + t.Len, int(sizeof t.Glyph) - t.Len));
    }
}
