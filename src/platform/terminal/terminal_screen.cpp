// platform/terminal/terminal_screen.cpp: attributes, cursor styles and the
// screen update of the terminal back-end.
//
// An update makes the terminal cells of every row the terminal shows, skips
// those it already shows, and for the others moves the terminal cursor only
// when it is not already there and changes the SGR state only when the
// attribute differs.
#include "platform/terminal/terminal_screen.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime.h"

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
    f.HiddenFor = -1;
}

// Written out by hand: a frame moves the cursor dozens of times, and the
// formatted print took a tenth of the first screen's own time.
static void MoveTo(std::string& out, int row, int col) {
    char digits[20];
    out += "\x1b[";
    out.append(digits, size_t(IntToDecimal(row + 1, digits)));
    out += ';';
    out.append(digits, size_t(IntToDecimal(col + 1, digits)));
    out += 'H';
}

static bool RowIsBlank(const uint8_t* cells, int cols) {
    for (int col = 0; col < cols; col++)
        if (cells[col * 2] != ' ' && cells[col * 2] != 0) return false;
    return true;
}

int ScreenRowOnTerminal(const FrameInput& in, int termRow) {
    int rows = in.Rows == 0 ? in.ScreenRows : in.Rows;
    if (termRow < 0 || termRow >= rows || termRow >= in.ScreenRows) return -1;
    if (rows >= in.ScreenRows) return termRow;
    if (termRow == 0 && !RowIsBlank(in.Cells, in.Cols)) return 0;
    return termRow + in.ScreenRows - rows;
}

static bool SameCell(const TermCell& a, const TermCell& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool FrameUpdate(FrameState& f, const FrameSetup& setup, const FrameInput& in, std::string& out) {
    bool all = !f.Valid;
    if (all) out += "\x1b[0m\x1b[H\x1b[2J";
    int hiddenFor = int(in.Mono) * 4 + int(setup.Colours);
    if (f.HiddenFor != hiddenFor) {
        for (int a = 0; a < 256; a++) {
            f.Looks[a] = AttrToLook(uint8_t(a), in.Mono, setup.Colours);
            f.Hidden[a] = f.Looks[a].Hidden;
        }
        f.HiddenFor = hiddenFor;
    }
    CursorStyle style = CursorStyleOfShape(in.CursorShape);
    const int cols = in.Cols;
    int rows = in.Rows == 0 ? in.ScreenRows : (in.Rows < in.ScreenRows ? in.Rows : in.ScreenRows);
    int cursorRow = -1, cursorCol = -1;
    // The terminal cursor is hidden while cells change, so that it does not
    // flicker across the screen.
    size_t hideAt = out.size();
    bool changed = false;
    int termRow = -1, termCol = -1, lastAttr = -1;
    bool lastMono = false;
    static TermCell cells[VideoMaxCols];
    for (int row = 0; row < rows; row++) {
        int screenRow = ScreenRowOnTerminal(in, row);
        const uint8_t* rowCells = in.Cells + screenRow * cols * 2;
        const VideoGlyph* rowGlyphs = in.Glyphs ? in.Glyphs + screenRow * cols : nullptr;
        BuildRowCells(rowCells, rowGlyphs, cols, setup.Utf8, f.Hidden, cells);
        if (screenRow == in.CursorRow && in.CursorCol < cols) {
            cursorRow = row;
            cursorCol = in.CursorCol;
        }
        for (int col = 0; col < cols; col++) {
            const TermCell& c = cells[col];
            if (c.Len == 0) continue;  // the right half goes with its character
            bool wide = col + 1 < cols && cells[col + 1].Len == 0;
            TermCell* shown = f.Shown[row];
            if (!all && SameCell(shown[col], c) &&
                (!wide || SameCell(shown[col + 1], cells[col + 1])))
                continue;
            changed = true;
            if (termRow != row || termCol != col) MoveTo(out, row, col);
            int look = c.Attr | (c.Underline << 8) | (c.Bold << 9);
            if (look != lastAttr || in.Mono != lastMono) {
                out += f.Looks[c.Attr].Sgr;
                if (c.Underline) out += "\x1b[4m";
                if (c.Bold) out += "\x1b[1m";
                lastAttr = look;
                lastMono = in.Mono;
            }
            out.append(c.Glyph, c.Len);
            shown[col] = c;
            termRow = row;
            if (wide) {
                shown[col + 1] = cells[col + 1];
                // Where the terminal's idea of the width differs from ours, the
                // next cell is still put where it belongs.
                termCol = -1;
            } else {
                // After the last column the terminal may wait to wrap: the
                // position is no longer known.
                termCol = col + 1 < cols ? col + 1 : -1;
            }
        }
    }
    if (changed) {
        if (f.Visible != 0) out.insert(hideAt, "\x1b[?25l");
        f.Visible = 0;
        out += "\x1b[0m";
    }
    bool visible = style != CursorStyle::Hidden && cursorRow >= 0;
    bool styleSent = false;
    if (visible) {
        if (changed || cursorRow != f.CursorRow || cursorCol != f.CursorCol)
            MoveTo(out, cursorRow, cursorCol);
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
        f.CursorRow = cursorRow;
        f.CursorCol = cursorCol;
    } else if (f.Visible != 0) {
        out += "\x1b[?25l";
        f.Visible = 0;
    }
    f.Valid = true;
    return styleSent;
}
