// platform/video.cpp: the two text-mode video segments, the BIOS video services,
// the CGA status port and the BIOS keyboard flag byte, shared by both back-ends.
//
// Each segment is VideoCols x VideoRows cells of character byte + attribute
// byte, with a glyph plane beside it. The BIOS services work on the segment of
// the current mode; the back-ends present the same one.
#include "platform/video.h"

#include <cstring>
#include <vector>

#include "platform/video_internal.h"

uint32_t VideoChangeCount;
int VideoCols = VideoMinCols;
int VideoRows = VideoMinRows;

constexpr int MaxCells = VideoMaxCols * VideoMaxRows;
// Untouched pages of these cost nothing: only the screen in use is written.
static uint8_t ColourSegment[MaxCells * 2];
static uint8_t MonoSegment[MaxCells * 2];
static VideoGlyph ColourGlyphs[MaxCells];
static VideoGlyph MonoGlyphs[MaxCells];
static uint8_t Mode;
static bool EgaPresent;
static uint16_t CursorShape;
static uint16_t CursorRow, CursorCol;
static uint8_t KeyboardFlags;
static std::vector<uint8_t> StatusScript;
static size_t StatusPos;
static uint64_t StatusReads;

// Without a script the status port runs through display time, a horizontal
// retrace, display time again and a vertical retrace, so that every retrace
// wait ends after a few reads.
static const uint8_t RetraceCycle[] = {0x00, 0x01, 0x00, 0x09};

static uint8_t* ModeSegment() {
    return Mode == 7 ? MonoSegment : ColourSegment;
}

static VideoGlyph* ModeGlyphs() {
    return Mode == 7 ? MonoGlyphs : ColourGlyphs;
}

static void FillBlank(uint8_t* seg, VideoGlyph* glyphs, uint8_t attr) {
    for (int i = 0; i < VideoBytes(); i += 2) {
        seg[i] = ' ';
        seg[i + 1] = attr;
    }
    std::memset(glyphs, 0, sizeof(VideoGlyph) * size_t(VideoCols * VideoRows));
}

uint8_t* VideoMemory(uint16_t segment) {
    // The caller gets write access to the cells, so count it as a change.
    VideoChangeCount++;
    return segment == 0xB000 ? MonoSegment : ColourSegment;
}

VideoGlyph* VideoGlyphs(uint16_t segment) {
    VideoChangeCount++;
    return segment == 0xB000 ? MonoGlyphs : ColourGlyphs;
}

uint8_t BiosGetVideoMode() {
    return Mode;
}

void BiosSetVideoMode(uint8_t mode) {
    // Setting a mode clears its screen and homes the cursor, as the BIOS does.
    Mode = mode;
    FillBlank(ModeSegment(), ModeGlyphs(), 0x07);
    CursorRow = CursorCol = 0;
    VideoChangeCount++;
}

uint16_t BiosEgaInformation(uint16_t cx) {
    return EgaPresent ? uint16_t(0x0003) : cx;
}

void BiosSetCursorShape(uint16_t shape) {
    CursorShape = shape;
    VideoChangeCount++;
}

uint16_t BiosGetCursorShape() {
    return CursorShape;
}

void BiosSetCursorPosition(uint16_t row, uint16_t col) {
    CursorRow = row;
    CursorCol = col;
    VideoChangeCount++;
}

void BiosGetCursorPosition(uint16_t* row, uint16_t* col) {
    if (row) *row = CursorRow;
    if (col) *col = CursorCol;
}

// Scroll rows top..bottom of columns left..right by lines (up when up is true);
// lines 0, or more than the rectangle holds, clears it. Coordinates past the
// screen are cut to it; an empty rectangle changes nothing.
static void Scroll(bool up, int lines, int top, int left, int bottom, int right, uint8_t attr) {
    if (bottom >= VideoRows) bottom = VideoRows - 1;
    if (right >= VideoCols) right = VideoCols - 1;
    if (top > bottom || left > right) return;
    uint8_t* seg = ModeSegment();
    VideoGlyph* glyphs = ModeGlyphs();
    int height = bottom - top + 1;
    int n = (lines == 0 || lines > height) ? height : lines;
    size_t width = size_t(right - left + 1);
    auto at = [&](int row) { return seg + (row * VideoCols + left) * 2; };
    auto glyphsAt = [&](int row) { return glyphs + row * VideoCols + left; };
    auto move = [&](int to, int from) {
        std::memmove(at(to), at(from), width * 2);
        std::memmove(glyphsAt(to), glyphsAt(from), width * sizeof(VideoGlyph));
    };
    if (up) {
        for (int r = top; r + n <= bottom; r++) move(r, r + n);
    } else {
        for (int r = bottom; r - n >= top; r--) move(r, r - n);
    }
    int firstFree = up ? bottom - n + 1 : top;
    for (int r = firstFree; r < firstFree + n; r++) {
        uint8_t* p = at(r);
        for (size_t i = 0; i < width * 2; i += 2) {
            p[i] = ' ';
            p[i + 1] = attr;
        }
        std::memset(glyphsAt(r), 0, width * sizeof(VideoGlyph));
    }
    VideoChangeCount++;
}

void BiosScrollUp(uint16_t lines, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                  uint8_t attr) {
    Scroll(true, lines, top, left, bottom, right, attr);
}

void BiosScrollDown(uint16_t lines, uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                    uint8_t attr) {
    Scroll(false, lines, top, left, bottom, right, attr);
}

uint8_t PortIn(uint16_t port) {
    if (port != 0x3DA) return 0xFF;
    StatusReads++;
    if (StatusScript.empty()) {
        uint8_t v = RetraceCycle[StatusPos];
        StatusPos = (StatusPos + 1) % sizeof RetraceCycle;
        return v;
    }
    uint8_t v = StatusScript[StatusPos];
    if (StatusPos + 1 < StatusScript.size()) StatusPos++;
    return v;
}

void DisableInterrupts() {}
void EnableInterrupts() {}

uint8_t& BiosKeyboardFlags() {
    return KeyboardFlags;
}

void VideoReset(uint8_t mode) {
    Mode = mode;
    VideoCols = VideoMinCols;
    VideoRows = VideoMinRows;
    FillBlank(ColourSegment, ColourGlyphs, 0x07);
    FillBlank(MonoSegment, MonoGlyphs, 0x07);
    CursorShape = 0x0607;
    CursorRow = CursorCol = 0;
    KeyboardFlags = 0;
    EgaPresent = true;
    StatusScript.clear();
    StatusPos = 0;
    StatusReads = 0;
    VideoChangeCount++;
}

void VideoSetEga(bool present) {
    EgaPresent = present;
}

void VideoSetStatusScript(const std::vector<uint8_t>& values) {
    StatusScript = values;
    StatusPos = 0;
    StatusReads = 0;
}

uint64_t VideoStatusPortReads() {
    return StatusReads;
}

uint16_t VideoDisplayedSegment() {
    return Mode == 7 ? 0xB000 : 0xB800;
}

const uint8_t* VideoDisplayedCells() {
    return ModeSegment();
}

const VideoGlyph* VideoDisplayedGlyphs() {
    return ModeGlyphs();
}

void VideoSetSize(int cols, int rows) {
    cols = cols < VideoMinCols ? VideoMinCols : (cols > VideoMaxCols ? VideoMaxCols : cols);
    rows = rows < VideoMinRows ? VideoMinRows : (rows > VideoMaxRows ? VideoMaxRows : rows);
    // What fits both sizes stays where it was on the screen (a prompt that is
    // open keeps its row); the rest is blank until the viewer redraws.
    const int oldCols = VideoCols, oldRows = VideoRows;
    const int keepCols = cols < oldCols ? cols : oldCols;
    const int keepRows = rows < oldRows ? rows : oldRows;
    for (int s = 0; s < 2; s++) {
        uint8_t* seg = s == 0 ? ColourSegment : MonoSegment;
        VideoGlyph* glyphs = s == 0 ? ColourGlyphs : MonoGlyphs;
        std::vector<uint8_t> cells(seg, seg + oldCols * oldRows * 2);
        std::vector<VideoGlyph> planes(glyphs, glyphs + oldCols * oldRows);
        VideoCols = cols;
        VideoRows = rows;
        FillBlank(seg, glyphs, 0x07);
        for (int r = 0; r < keepRows; r++) {
            std::memcpy(seg + r * cols * 2, &cells[size_t(r * oldCols * 2)], size_t(keepCols) * 2);
            std::memcpy(glyphs + r * cols, &planes[size_t(r * oldCols)],
                        sizeof(VideoGlyph) * size_t(keepCols));
        }
    }
    if (CursorRow >= rows) CursorRow = uint16_t(rows - 1);
    if (CursorCol >= cols) CursorCol = uint16_t(cols - 1);
    VideoChangeCount++;
}
