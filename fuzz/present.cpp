// Fuzz target: the presenter. Random cells and a random text behind them,
// marked as UTF-8 text (or as a prompt's own row), become terminal cells and
// then an update: every cell's glyph is valid UTF-8 with no control
// character, a row makes exactly 80 cells with no wide character past the
// last column, each column's byte maps to a cell in order, the update sends
// no control byte outside its escape sequences, and a second update of the
// same screen sends nothing.
//
// Input: a selector byte (bits 0-1: the view's first byte, bit 2: the row is
// its own text, bit 3: 24 terminal rows), 160 bytes of cells, then the line.
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/terminal_screen.h"
#include "platform/video_internal.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void CheckGlyph(const TermCell& t) {
    for (int i = 0; i < t.Len;) {
        uint32_t cp;
        bool prefix;
        int n =
            Utf8Sequence(reinterpret_cast<const uint8_t*>(t.Glyph) + i, t.Len - i, &cp, &prefix);
        Check(n > 0, "a glyph is not valid UTF-8");
        Check(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0),
              "a control character in a glyph");
        i += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    if (size < 1 + VideoCols * 2) return 0;
    uint8_t selector = data[0];
    const uint8_t* cells = data + 1;
    const uint8_t* line = cells + VideoCols * 2;
    int len = int(size - 1 - VideoCols * 2);
    if (len > 1000) len = 1000;

    VideoReset(3);
    uint8_t* screen = VideoMemory(0xB800);
    for (int r = 0; r < VideoRows; r++)
        for (int i = 0; i < VideoCols * 2; i++)
            screen[r * VideoCols * 2 + i] = cells[(i + r * 7) % (VideoCols * 2)];
    for (int r = 0; r < VideoRows; r++) {
        if (selector & 4)
            VideoSetUtf8OwnRow(uint8_t(r));
        else
            VideoSetUtf8Row(uint8_t(r), line, len, (selector & 3) + r);
    }

    for (int r = 0; r < VideoRows; r++) {
        TermCell out[VideoCols];
        uint8_t cellOf[VideoCols];
        BuildRowCells(VideoDisplayedCells() + r * VideoCols * 2, &VideoRowTexts()[r], true, nullptr,
                      out, cellOf);
        Check(out[0].Len > 0, "a row starts with a right half");
        for (int c = 0; c < VideoCols; c++) {
            if (out[c].Len == 0)
                Check(c > 0 && out[c - 1].Len > 0, "a right half without its character");
            else
                CheckGlyph(out[c]);
            Check(cellOf[c] < VideoCols, "a column maps past the row");
            Check(c == 0 || cellOf[c] >= cellOf[c - 1], "columns map out of order");
        }
    }

    FrameSetup setup{};
    setup.Utf8 = true;
    setup.Colours = TerminalColours::Sixteen;
    FrameState f;
    FrameInvalidate(f);
    FrameInput in{VideoDisplayedCells(), false, uint8_t(cells[0] % 26), uint8_t(cells[1] % 81),
                  0x0607};
    in.Texts = VideoRowTexts();
    in.Rows = selector & 8 ? 24 : 25;
    std::string out;
    FrameUpdate(f, setup, in, out);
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
    std::string again;
    FrameUpdate(f, setup, in, again);
    Check(again.empty(), "an update of an unchanged screen sent something");
    return 0;
}
