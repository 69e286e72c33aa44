// Fuzz target: the presenter. Random cells with a random glyph plane (codes
// and marks of every kind, wide characters whole and broken, any flags), on
// screens of several sizes, become terminal cells and then updates. Every
// cell's glyph is valid UTF-8 (printable ASCII on a terminal without UTF-8)
// with no control or invisible character, a character of two cells is
// followed by a right half and nothing else is, a row fills exactly its
// columns, each cell has the attribute of its column, an update sends no
// control byte outside its escape sequences, an update after a scroll and
// some changes leaves the terminal as a full repaint would, and an update of
// an unchanged screen sends nothing.
//
// Input: a selector byte (bits 0-1: the size, 80 x 25, 133 x 41, 200 x 25 or
// 512 x 40; bit 2: a terminal one row shorter; bit 3: monochrome; bit 4: no
// UTF-8; bit 5: no colours; bit 6: unused; bit 7: no glyph plane), then
// records of six bytes (character, attribute, code, code, mark, flags) laid
// over the screen's cells in turn.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_screen.h"
#include "platform/video_internal.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

const uint32_t Codes[] = {'a',    0xE9,   0x2014, 0x4E2D,   0x1F600, 0xFF21, 0x301,  0x200B,
                          0x202E, 0xFEFF, 0x1B,   0x7F,     0x85,    0x9B,   0xD800, 0x378,
                          0xFFFD, 0xA0,   0xAD,   0x110000, 0xE0041, 0x1F1E6};
const uint32_t Marks[] = {0x301, 0x308, 0x20DD, 0x200D, 'x', 0x1B, 0x4E2D, 0x110000};

constexpr int RecordSize = 6;

// The first code point of a cell's glyph and its terminal width; the rest of
// the glyph must be combining marks.
int CheckGlyph(const TermCell& t, bool utf8) {
    Check(t.Len <= int(sizeof t.Glyph), "a glyph longer than its cell");
    if (!utf8) {
        Check(t.Len == 1 && t.Glyph[0] >= 0x20 && t.Glyph[0] < 0x7F,
              "a cell for a terminal without UTF-8 is not one printable ASCII byte");
        return 1;
    }
    int width = 0;
    for (int i = 0; i < t.Len;) {
        uint32_t cp;
        bool prefix;
        int n =
            Utf8Sequence(reinterpret_cast<const uint8_t*>(t.Glyph) + i, t.Len - i, &cp, &prefix);
        Check(n > 0, "a glyph is not valid UTF-8");
        Check(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0),
              "a control character in a glyph");
        int w = CodePointWidth(cp);
        Check(w != -2, "an invisible character in a glyph");
        if (i == 0) {
            Check(w == 1 || w == 2, "a glyph starts with no character of one or two cells");
            width = w;
        } else {
            Check(w == 0, "a glyph goes on past its character and marks");
        }
        i += n;
    }
    return width;
}

// out: the terminal cells of the screen row cells.
void CheckRow(const TermCell* out, const uint8_t* cells, int cols, bool utf8) {
    for (int c = 0; c < cols;) {
        Check(out[c].Len > 0, "a right half without its character");
        int width = CheckGlyph(out[c], utf8);
        Check(c + width <= cols, "a wide character past the last column");
        if (width == 2) Check(out[c + 1].Len == 0, "a wide character without its right half");
        c += width;
    }
    for (int c = 0; c < cols; c++)
        Check(out[c].Attr == cells[c * 2 + 1], "a cell not in the attribute of its column");
}

void CheckSent(const std::string& out) {
    for (size_t i = 0; i < out.size(); i++) {
        uint8_t b = uint8_t(out[i]);
        if (b == 0x1B) {
            Check(i + 1 < out.size() && out[i + 1] == '[', "an escape that is no CSI");
            size_t j = i + 2;
            while (j < out.size() && ((out[j] >= 0x30 && out[j] <= 0x3F) || out[j] == ' ')) j++;
            Check(j < out.size() && out[j] >= 0x40 && out[j] <= 0x7E, "an unfinished sequence");
            i = j;
            continue;
        }
        Check(b >= 0x20 && b != 0x7F, "a control byte sent");
    }
}

// Lays the records over the displayed screen: cell i takes record
// (i + row * 7) mod count, so rows differ.
void Fill(const uint8_t* records, int count) {
    uint8_t* cells = VideoMemory(VideoDisplayedSegment());
    VideoGlyph* glyphs = VideoGlyphs(VideoDisplayedSegment());
    for (int r = 0; r < VideoRows; r++)
        for (int c = 0; c < VideoCols; c++) {
            int i = r * VideoCols + c;
            const uint8_t* p = records + ((i + r * 7) % count) * RecordSize;
            cells[i * 2] = p[0];
            cells[i * 2 + 1] = p[1];
            VideoGlyph g{};
            if (p[2] >= 176)
                g.Code = uint32_t(p[2] & 0x3F) << 16 | uint32_t(p[3]) << 8 | p[0];
            else if (p[2] >= 96)
                g.Code = Codes[p[3] % (sizeof Codes / sizeof Codes[0])];
            if (p[4] >= 224)
                g.Mark = uint32_t(p[4] & 0x1F) << 16 | uint32_t(p[3]) << 8 | p[1];
            else if (p[4] >= 160)
                g.Mark = Marks[p[4] % (sizeof Marks / sizeof Marks[0])];
            g.Flags = uint8_t(p[5] & 0x0F);
            glyphs[i] = g;
            // Most wide characters come whole, as the viewer lays them out.
            if ((p[5] & 0x80) && c + 1 < VideoCols) {
                glyphs[i].Flags |= GlyphWide;
                c++;
                cells[(i + 1) * 2] = ' ';
                cells[(i + 1) * 2 + 1] = p[1];
                glyphs[i + 1] = VideoGlyph{
                    0, 0, uint8_t(GlyphRightHalf | (p[5] & (GlyphUnderline | GlyphBold)))};
            }
        }
}

FrameInput Input(bool mono, bool planes, int termRows, uint16_t cursorRow, uint16_t cursorCol) {
    FrameInput in{};
    in.Cells = VideoDisplayedCells();
    in.Glyphs = planes ? VideoDisplayedGlyphs() : nullptr;
    in.Mono = mono;
    in.CursorRow = cursorRow;
    in.CursorCol = cursorCol;
    in.CursorShape = 0x0607;
    in.Rows = termRows;
    in.Cols = VideoCols;
    in.ScreenRows = VideoRows;
    return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    if (size < 1 + RecordSize) return 0;
    const uint8_t selector = data[0];
    const uint8_t* records = data + 1;
    int count = int((size - 1) / RecordSize);
    if (count > 4096) count = 4096;

    static const int Sizes[4][2] = {{80, 25}, {133, 41}, {200, 25}, {512, 40}};
    const bool mono = selector & 8, planes = !(selector & 0x80);
    VideoReset(mono ? 7 : 3);
    VideoSetSize(Sizes[selector & 3][0], Sizes[selector & 3][1]);
    const int cols = VideoCols, rows = VideoRows;
    const int termRows = selector & 4 ? rows - 1 : 0;
    Fill(records, count);

    FrameSetup setup{};
    setup.Utf8 = !(selector & 0x10);
    setup.Colours = selector & 0x20 ? TerminalColours::None : TerminalColours::Sixteen;
    bool hidden[256];
    for (int a = 0; a < 256; a++) hidden[a] = AttrToLook(uint8_t(a), mono, setup.Colours).Hidden;

    static TermCell out[VideoMaxCols];
    for (int r = 0; r < rows; r++) {
        const uint8_t* rowCells = VideoDisplayedCells() + r * cols * 2;
        BuildRowCells(rowCells, planes ? VideoDisplayedGlyphs() + r * cols : nullptr, cols,
                      setup.Utf8, hidden, out);
        CheckRow(out, rowCells, cols, setup.Utf8);
    }

    static FrameState shown, fresh;
    FrameInvalidate(shown);
    FrameInput in = Input(mono, planes, termRows, uint16_t(records[0] % (rows + 1)),
                          uint16_t(records[1] % (cols + 1)));
    std::string sent;
    FrameUpdate(shown, setup, in, sent);
    CheckSent(sent);

    // A scroll of a rectangle the input chooses and a few changed cells: the
    // update brings the terminal where a full repaint would.
    const uint8_t* p = records + (count - 1) * RecordSize;
    uint16_t top = uint16_t(p[0] % rows), left = uint16_t(p[1] % 2 ? 0 : p[1] % cols);
    uint16_t bottom = uint16_t(top + p[2] % (rows - top)), right = uint16_t(cols - 1 - p[3] % 4);
    if (p[4] & 1)
        BiosScrollUp(uint16_t(p[4] % 4), top, left, bottom, right, p[5]);
    else
        BiosScrollDown(uint16_t(p[4] % 4), top, left, bottom, right, p[5]);
    uint8_t* cells = VideoMemory(VideoDisplayedSegment());
    for (int k = 0; k < count && k < 16; k++) {
        const uint8_t* q = records + k * RecordSize;
        int i = (q[2] << 8 | q[3]) % (cols * rows);
        cells[i * 2] = q[4];
        cells[i * 2 + 1] = q[5];
    }
    in = Input(mono, planes, termRows, uint16_t(p[5] % rows), uint16_t(p[4] % cols));
    sent.clear();
    FrameUpdate(shown, setup, in, sent);
    CheckSent(sent);
    FrameInvalidate(fresh);
    std::string full;
    FrameUpdate(fresh, setup, in, full);
    const int termShown = termRows ? termRows : rows;
    for (int r = 0; r < termShown; r++)
        Check(std::memcmp(shown.Shown[r], fresh.Shown[r], sizeof(TermCell) * size_t(cols)) == 0,
              "an update left the terminal unlike a full repaint");

    std::string again;
    FrameUpdate(shown, setup, in, again);
    Check(again.empty(), "an update of an unchanged screen sent something");
    return 0;
}
