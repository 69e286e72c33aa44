// display/layout.cpp: a line's bytes laid out into screen cells.
//
// A line is read from its start as a run of units: a character (one byte, a
// UTF-8 sequence, or an overstrike pattern), a control byte, a tab, an SGR
// escape, a combining mark or an invisible character. A unit takes 0, 1 or 2
// cells (a tab up to 8) and its first byte is the column its cells show; the
// unit's other bytes take no cell. Drawing and every column/cell mapping read
// the units with the same decoder, which is what keeps them in step. A text
// of one byte per cell (neither Unix nor UTF-8) skips the decoder: cell c is
// column c.
#include "display/layout.h"

#include <cstring>

#include "platform/control_chars.h"
#include "platform/video_cells.h"

namespace {

constexpr uint32_t ReplacementChar = 0xFFFD;

bool OneBytePerCell(const LayoutStyle& s) {
    return !s.Unix && !s.Utf8;
}

// ---- SGR escapes ----

// CGA colour of ANSI colour 0..7.
constexpr uint8_t AnsiToCga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int R, G, B;
};

// The 16 CGA colours as a colour screen shows them.
constexpr Rgb CgaRgb[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// The nearest of the first n CGA colours (16 for a foreground, 8 for a
// background) to r, g, b.
uint8_t NearestCga(int r, int g, int b, int n) {
    int best = 0, bestDist = 1 << 30;
    for (int i = 0; i < n; i++) {
        int dr = r - CgaRgb[i].R, dg = g - CgaRgb[i].G, db = b - CgaRgb[i].B;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) best = i, bestDist = d;
    }
    return uint8_t(best);
}

// CGA colour of 256-colour index i (0..255), among the first n.
uint8_t Cga256(int i, int n) {
    if (i < 16) return uint8_t(AnsiToCga[i & 7] | (i >= 8 && n == 16 ? 8 : 0));
    if (i >= 232) {
        int v = 8 + 10 * (i - 232);
        return NearestCga(v, v, v, n);
    }
    static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return NearestCga(level[i / 36], level[i / 6 % 6], level[i % 6], n);
}

// What the SGR escapes so far have set.
struct SgrState {
    int8_t Fg;  // CGA colour 0..15; -1: the text's own
    int8_t Bg;  // CGA colour 0..7; -1: the text's own
    bool Bold, Reverse, Underline;
};

constexpr SgrState SgrReset = {-1, -1, false, false, false};

// The attribute of a character drawn in state g (bold also by overstrike).
uint8_t SgrAttr(const SgrState& g, bool bold, const LayoutStyle& s) {
    if (!s.Colour) {
        // A monochrome adapter has no colours, only these.
        if (g.Reverse) return 0x70;
        if (bold) return 0x0F;
        return s.Attr;
    }
    int fg = g.Fg >= 0 ? g.Fg : s.Attr & 0x0F;
    int bg = g.Bg >= 0 ? g.Bg : (s.Attr >> 4) & 0x07;
    if (g.Reverse) {
        int t = fg;
        fg = bg, bg = t & 0x07;  // the background has no bright bit
    }
    // Bold brightens the foreground shown, so that it stays visible in reverse.
    if (bold) fg |= 0x08;
    return uint8_t((s.Attr & 0x80) | (bg << 4) | fg);
}

// Length of the SGR escape (ESC [ {digits ; :} m) at t[0..n), 0 when t
// starts none.
int SgrLength(const uint8_t* t, int n) {
    if (n < 3 || t[1] != '[') return 0;
    for (int i = 2; i < n; i++) {
        uint8_t c = t[i];
        if (c == 'm') return i + 1;
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
    }
    return 0;
}

// Reads an SGR escape's parameters one ';'-separated group at a time, each as
// its ':'-separated values (-1: empty).
struct SgrParams {
    const uint8_t* P;
    const uint8_t* End;  // the final 'm'
    bool More = true;    // a group is left

    static constexpr int MaxValues = 6;
    // Reads the next group into v (values past MaxValues are dropped);
    // returns its count of values, 0 when no group is left.
    int Next(int v[MaxValues]) {
        if (!More) return 0;
        int k = 0, value = -1;
        for (;; P++) {
            uint8_t c = P < End ? *P : uint8_t('m');
            if (c >= '0' && c <= '9') {
                value = value < 0 ? 0 : value;
                if (value < 100000) value = value * 10 + (c - '0');
                continue;
            }
            if (k < MaxValues) v[k] = value;
            k++;
            value = -1;
            if (c == ':') continue;
            if (c == ';') {
                P++;
            } else {
                More = false;
            }
            return k < MaxValues ? k : MaxValues;
        }
    }
    // The first value of the next group: -1 when empty, -2 when none is left.
    int NextValue() {
        int v[MaxValues];
        return Next(v) > 0 ? v[0] : -2;
    }
};

// The colour of a 38 or 48 group (v[0..k)), its further values read from p
// when they are groups of their own; -1 when it names none. n: 16 for a
// foreground, 8 for a background.
int ExtendedColour(const int* v, int k, SgrParams& p, int n) {
    int mode, c[3];
    int count = 0;
    if (k > 1) {
        // 38:5:i, 38:2:r:g:b and 38:2:space:r:g:b.
        mode = v[1];
        if (mode == 5 && k >= 3) c[0] = v[2], count = 1;
        if (mode == 2 && k >= 5) {
            int first = k >= 6 ? 3 : 2;
            for (int i = 0; i < 3; i++) c[i] = v[first + i];
            count = 3;
        }
    } else {
        mode = p.NextValue();
        if (mode == 5) c[0] = p.NextValue(), count = 1;
        if (mode == 2) {
            for (int i = 0; i < 3; i++) c[i] = p.NextValue();
            count = 3;
        }
    }
    if (count == 0) return -1;
    for (int i = 0; i < count; i++) {
        if (c[i] < -1 || c[i] > 255) return -1;  // missing or out of range
        if (c[i] < 0) c[i] = 0;                  // empty: 0
    }
    return count == 1 ? Cga256(c[0], n) : NearestCga(c[0], c[1], c[2], n);
}

// Applies the SGR escape t[0..n) (as SgrLength found it) to g.
void ApplySgr(const uint8_t* t, int n, SgrState& g) {
    SgrParams p{t + 2, t + n - 1};
    int v[SgrParams::MaxValues];
    while (int k = p.Next(v)) {
        int code = v[0] < 0 ? 0 : v[0];
        if (code == 0) {
            g = SgrReset;
        } else if (code == 1) {
            g.Bold = true;
        } else if (code == 22) {
            g.Bold = false;
        } else if (code == 4) {
            g.Underline = k == 1 || v[1] > 0;  // 4:0 is "not underlined"
        } else if (code == 24) {
            g.Underline = false;
        } else if (code == 7) {
            g.Reverse = true;
        } else if (code == 27) {
            g.Reverse = false;
        } else if (code >= 30 && code <= 37) {
            g.Fg = int8_t(AnsiToCga[code - 30]);
        } else if (code >= 90 && code <= 97) {
            g.Fg = int8_t(AnsiToCga[code - 90] | 8);
        } else if (code == 39) {
            g.Fg = -1;
        } else if (code >= 40 && code <= 47) {
            g.Bg = int8_t(AnsiToCga[code - 40]);
        } else if (code >= 100 && code <= 107) {
            g.Bg = int8_t(AnsiToCga[code - 100]);
        } else if (code == 49) {
            g.Bg = -1;
        } else if (code == 38 || code == 48) {
            int c = ExtendedColour(v, k, p, code == 38 ? 16 : 8);
            if (c >= 0) (code == 38 ? g.Fg : g.Bg) = int8_t(c);
        }
    }
}

// ---- Units ----

enum UnitKind : uint8_t {
    UnitChar,     // a character: Cells 1 or 2
    UnitControl,  // a control byte shown as itself: 1 cell
    UnitTab,      // blanks up to the next tab stop
    UnitMark,     // a combining mark for the character before: no cell
    UnitSgr,      // an SGR escape: no cell
    UnitNone,     // an invisible character: no cell
};

struct Unit {
    int Len;        // bytes
    int Cells;      // cells taken
    uint8_t Kind;   // UnitKind
    uint8_t Char;   // the byte shown (the character's first byte)
    uint8_t Flags;  // CellUnderline by overstrike
    bool Bold;      // bold by overstrike
    uint32_t Code;  // the character shown (0: Char's glyph); a mark's code point
};

// One character at t[0..n): its bytes, code point (0: a single byte shown as
// its glyph) and terminal width.
struct Glyph {
    int Len;
    uint32_t Code;
    int Width;  // as CodePointWidth; 1 for a single byte
};

Glyph GlyphAt(const uint8_t* t, int n, bool utf8) {
    if (utf8 && t[0] >= 0x80) {
        uint32_t cp;
        bool prefix;
        int k = Utf8Sequence(t, n, &cp, &prefix);
        if (k > 1) return {k, cp, CodePointWidth(cp)};
    }
    return {1, 0, 1};
}

// True when g at t can take part in overstrike: a character that shows.
bool Printable(const Glyph& g, const uint8_t* t) {
    return g.Code ? g.Width >= 1 : t[0] >= 0x20 && t[0] != 0x7F;
}

// Reads the line's units from its start, keeping the SGR state.
struct Scanner {
    const uint8_t* Text;
    int Len;
    const LayoutStyle& S;
    int Pos = 0;   // the next unit's first byte (0-based)
    int Cell = 1;  // the next unit's first cell
    SgrState Sgr = SgrReset;

    // The unit at Pos (Pos < Len); does not advance.
    Unit Decode() {
        const uint8_t* t = Text + Pos;
        int n = Len - Pos;
        uint8_t b = t[0];
        if (S.Unix && b == Tab) return {1, 8 - (Cell - 1) % 8, UnitTab, ' ', 0, false, 0};
        if (S.Unix && b == Esc) {
            int k = SgrLength(t, n);
            if (k) {
                ApplySgr(t, k, Sgr);
                return {k, 0, UnitSgr, b, 0, false, 0};
            }
        }
        Glyph g = GlyphAt(t, n, S.Utf8);
        if (!g.Code) {
            if (b < 0x20 || b == 0x7F) return {1, 1, UnitControl, b, 0, false, 0};
            Unit u = {1, 1, UnitChar, b, 0, false, 0};
            if (S.Unix) Overstrike(u, g);
            return u;
        }
        switch (g.Width) {
            case 0:
                return {g.Len, 0, UnitMark, b, 0, false, g.Code};
            case -2:
                return {g.Len, 0, UnitNone, b, 0, false, 0};
            case -1:
                return {g.Len, 1, UnitChar, b, 0, false, ReplacementChar};
        }
        Unit u = {g.Len, g.Width, UnitChar, b, 0, false, g.Code};
        if (S.Unix) Overstrike(u, g);
        return u;
    }

    // Takes X BS Y patterns after character u (glyph g) into u: Y == X makes
    // it bold, X '_' shows Y underlined, Y '_' underlines X. Chains such as
    // _ BS X BS X (bold and underlined) are taken whole.
    void Overstrike(Unit& u, Glyph g) {
        const uint8_t* shown = Text + Pos;  // the bytes of the character shown
        for (;;) {
            int at = Pos + u.Len;
            if (at + 1 >= Len || Text[at] != Backspace) return;
            const uint8_t* y = Text + at + 1;
            Glyph h = GlyphAt(y, Len - at - 1, S.Utf8);
            if (!Printable(h, y)) return;
            bool same = h.Len == g.Len && std::memcmp(y, shown, size_t(h.Len)) == 0;
            if (same) {
                u.Bold = true;
            } else if (g.Len == 1 && shown[0] == '_') {
                u.Flags |= CellUnderline;
                u.Char = y[0], u.Code = h.Code;
                u.Cells = h.Code ? h.Width : 1;
                shown = y, g = h;
            } else if (h.Len == 1 && y[0] == '_') {
                u.Flags |= CellUnderline;
            } else {
                return;
            }
            u.Len += 1 + h.Len;
        }
    }

    void Advance(const Unit& u) {
        Pos += u.Len;
        Cell += u.Cells;
    }
};

LaidCell Blank(uint8_t attr, int col) {
    return {' ', attr, 0, 0, 0, int16_t(col)};
}

}  // namespace

void LayOutCells(const uint8_t* text, int len, const LayoutStyle& s, int left, int width,
                 LaidCell* out) {
    if (width <= 0) return;
    if (len < 0) len = 0;
    int right = left + width - 1;
    int c = left;
    // Cells before the line's first: nothing is there.
    for (; c < 1 && c <= right; c++) out[c - left] = Blank(s.Attr, 1);
    if (OneBytePerCell(s)) {
        int end = right < len ? right : len;
        for (; c <= end; c++) out[c - left] = {text[c - 1], s.Attr, 0, 0, 0, int16_t(c)};
        for (; c <= right; c++) out[c - left] = Blank(s.Attr, c);
        return;
    }

    Scanner sc{text, len, s};
    uint8_t attr = s.Attr, underline = 0;       // what the SGR escapes so far give
    bool haveBase = false, baseMarked = false;  // a character before a combining mark
    int baseOut = -1;                           // its cell in out; -1: not drawn there
    // Past the view's right edge only a mark for its last character is left.
    while (sc.Pos < len && (sc.Cell <= right || (baseOut >= 0 && !baseMarked))) {
        uint8_t b = text[sc.Pos];
        if (b >= 0x20 && b < 0x7F &&
            !(s.Unix && sc.Pos + 1 < len && text[sc.Pos + 1] == Backspace)) {
            // Printable ASCII, most of most lines: one cell a byte.
            if (sc.Cell > right) break;
            baseOut = sc.Cell >= left ? sc.Cell - left : -1;
            if (baseOut >= 0) out[baseOut] = {b, attr, underline, 0, 0, int16_t(sc.Pos + 1)};
            haveBase = true, baseMarked = false;
            sc.Pos++, sc.Cell++;
            continue;
        }
        Unit u = sc.Decode();
        if (u.Cells > 0 && sc.Cell > right) break;
        if (u.Kind == UnitSgr) {
            attr = SgrAttr(sc.Sgr, sc.Sgr.Bold, s);
            underline =
                uint8_t((sc.Sgr.Underline ? CellUnderline : 0) | (sc.Sgr.Bold ? CellBold : 0));
        } else if (u.Kind == UnitMark) {
            if (haveBase && !baseMarked) {
                baseMarked = true;
                if (baseOut >= 0) out[baseOut].Mark = u.Code;
            }
        } else if (u.Cells > 0) {
            int first = sc.Cell, last = sc.Cell + u.Cells - 1;
            int col = sc.Pos + 1;
            uint8_t a = u.Bold ? SgrAttr(sc.Sgr, true, s) : attr;
            uint8_t flags = uint8_t(u.Flags | underline | (u.Bold ? CellBold : 0));
            haveBase = u.Kind == UnitChar, baseMarked = false, baseOut = -1;
            if (last >= left) {
                if (u.Kind == UnitTab) {
                    for (int k = first < left ? left : first; k <= last && k <= right; k++)
                        out[k - left] = {' ', a, flags, 0, 0, int16_t(col)};
                } else if (u.Kind == UnitControl) {
                    out[first - left] = {u.Char, a, flags, 0, 0, int16_t(col)};
                } else if (u.Cells == 1) {
                    baseOut = first - left;
                    out[baseOut] = {u.Char, a, flags, u.Code, 0, int16_t(col)};
                } else if (first >= left && last <= right) {
                    baseOut = first - left;
                    out[baseOut] = {u.Char, a, uint8_t(flags | CellWide), u.Code, 0, int16_t(col)};
                    out[baseOut + 1] = {' ', a, uint8_t(flags | CellRightHalf), 0, 0, int16_t(col)};
                } else {
                    // A wide character cut by an edge.
                    for (int k = first < left ? left : first; k <= last && k <= right; k++)
                        out[k - left] = Blank(a, col);
                }
            }
        }
        sc.Advance(u);
    }
    // Past the text one column a cell; the text's end is at cell sc.Cell.
    for (c = sc.Cell > left ? sc.Cell : left; c <= right; c++)
        out[c - left] = Blank(s.Attr, len + 1 + (c - sc.Cell));
}

int CellOfColumn(const uint8_t* text, int len, const LayoutStyle& s, int col) {
    if (col < 1) col = 1;
    if (OneBytePerCell(s)) return col;
    Scanner sc{text, len, s};
    while (sc.Pos < len) {
        Unit u = sc.Decode();
        if (u.Cells > 0 && sc.Pos + 1 >= col) return sc.Cell;
        sc.Advance(u);
    }
    return sc.Cell + (col > len ? col - len - 1 : 0);
}

int ColumnOfCell(const uint8_t* text, int len, const LayoutStyle& s, int c) {
    if (c < 1) c = 1;
    if (OneBytePerCell(s)) return c;
    Scanner sc{text, len, s};
    while (sc.Pos < len) {
        Unit u = sc.Decode();
        if (c < sc.Cell + u.Cells) return sc.Pos + 1;
        sc.Advance(u);
    }
    return len + 1 + (c - sc.Cell);
}

bool TakesCell(const uint8_t* text, int len, const LayoutStyle& s, int col) {
    if (col < 1) return false;
    if (col > len || OneBytePerCell(s)) return true;
    Scanner sc{text, len, s};
    while (sc.Pos < col) {
        Unit u = sc.Decode();
        if (sc.Pos + 1 == col) return u.Cells > 0;
        sc.Advance(u);
    }
    return false;  // inside a unit
}

int NextCellColumn(const uint8_t* text, int len, const LayoutStyle& s, int col) {
    if (col >= len || OneBytePerCell(s)) return col < 0 ? 1 : col + 1;
    Scanner sc{text, len, s};
    while (sc.Pos < len) {
        Unit u = sc.Decode();
        if (u.Cells > 0 && sc.Pos + 1 > col) return sc.Pos + 1;
        sc.Advance(u);
    }
    return len + 1;
}

int PrevCellColumn(const uint8_t* text, int len, const LayoutStyle& s, int col) {
    if (col <= 1) return col;
    if (col > len + 1 || OneBytePerCell(s)) return col - 1;
    int found = col;
    Scanner sc{text, len, s};
    while (sc.Pos + 1 < col) {
        Unit u = sc.Decode();
        if (u.Cells > 0) found = sc.Pos + 1;
        sc.Advance(u);
    }
    return found;
}
