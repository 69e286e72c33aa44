// Fuzz target: the layout of a line into cells. A random line laid out from
// cell 1 must give every cell a column that only grows, a wide character's
// right half after its left half, and the same column as ColumnOfCell; the
// column/cell mappings must agree with those cells for every column; a view
// from a random left edge must show the same cells, a wide character cut by
// an edge as blanks; a DOS text must show its own bytes.
//
// Input: a selector byte (bit 0: Unix, bit 1: UTF-8, bit 2: monochrome), the
// text's attribute, the view's left edge and width, then the line.
#include "display/layout.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok, const char* what, int at) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s (at %d)\n", what, at);
    std::abort();
}

bool Same(const LaidCell& a, const LaidCell& b) {
    return a.Char == b.Char && a.Attr == b.Attr && a.Flags == b.Flags && a.Code == b.Code &&
           a.Mark == b.Mark && a.Col == b.Col;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    if (size < 4) return 0;
    const LayoutStyle s = {(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) == 0, data[1]};
    const int left = 1 + data[2], width = 1 + data[3] % 160;
    const uint8_t* text = data + 4;
    int len = int(size - 4);
    if (len > 300) len = 300;  // every column is checked, each a scan of the line

    const int total = len * 8 + 8 + left + width;
    std::vector<LaidCell> all(static_cast<size_t>(total));
    LayOutCells(text, len, s, 1, total, all.data());
    // By column: the first cell it takes; 0: none.
    std::vector<int> firstCell(static_cast<size_t>(total + len + 2), 0);
    for (int c = 1; c <= total; c++) {
        const LaidCell& cell = all[size_t(c - 1)];
        Check(cell.Col >= 1 && cell.Col <= c + len, "a cell's column is out of range", c);
        Check(c == 1 || cell.Col >= all[size_t(c - 2)].Col, "columns go back", c);
        Check(ColumnOfCell(text, len, s, c) == cell.Col, "ColumnOfCell differs from the cell", c);
        if (!firstCell[size_t(cell.Col)]) firstCell[size_t(cell.Col)] = c;
        if (cell.Flags & CellRightHalf)
            Check(c > 1 && (all[size_t(c - 2)].Flags & CellWide) &&
                      all[size_t(c - 2)].Col == cell.Col,
                  "a right half without its left half", c);
        if (cell.Flags & CellWide)
            Check(c < total && (all[size_t(c)].Flags & CellRightHalf), "a left half alone", c);
        Check(cell.Code <= 0x10FFFF && cell.Mark <= 0x10FFFF, "not a code point", c);
        if (!s.Unix && !s.Utf8)
            Check(cell.Char == (cell.Col <= len ? text[cell.Col - 1] : ' ') && cell.Col == c &&
                      cell.Attr == s.Attr && cell.Code == 0,
                  "a DOS text's cell is not its byte", c);
    }
    const int lastCol = all[size_t(total - 1)].Col;
    for (int col = 1; col < lastCol; col++) {
        int next = col, after = col + 1, before = col - 1;
        while (!firstCell[size_t(next)]) next++;
        while (!firstCell[size_t(after)]) after++;
        while (before >= 1 && !firstCell[size_t(before)]) before--;
        Check(TakesCell(text, len, s, col) == (firstCell[size_t(col)] != 0), "TakesCell", col);
        Check(CellOfColumn(text, len, s, col) == firstCell[size_t(next)], "CellOfColumn", col);
        Check(NextCellColumn(text, len, s, col) == after, "NextCellColumn", col);
        Check(PrevCellColumn(text, len, s, col) == (before >= 1 ? before : col), "PrevCellColumn",
              col);
    }

    std::vector<LaidCell> view(static_cast<size_t>(width));
    LayOutCells(text, len, s, left, width, view.data());
    for (int i = 0; i < width; i++) {
        LaidCell want = all[size_t(left - 1 + i)];
        if ((i == 0 && (want.Flags & CellRightHalf)) || (i == width - 1 && (want.Flags & CellWide)))
            want = {' ', want.Attr, 0, 0, 0, want.Col};
        Check(Same(view[size_t(i)], want), "the view differs from the line's cells", left + i);
    }
    return 0;
}
