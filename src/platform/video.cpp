// platform/video.cpp: the two text-mode video segments, the BIOS video services,
// the CGA status port and the BIOS keyboard flag byte, shared by both back-ends.
//
// Each segment is 80 x 25 cells of character byte + attribute byte. The BIOS
// services work on the segment of the current mode; the back-ends present the
// same one.
#include "platform/video.h"

#include <cstring>
#include <vector>

#include "platform/video_internal.h"

uint32_t VideoChangeCount;

static uint8_t ColourSegment[VideoBytes];
static uint8_t MonoSegment[VideoBytes];
static uint8_t Mode;
static bool EgaPresent;
static uint16_t CursorShape;
static uint8_t CursorRow, CursorCol;
static uint8_t KeyboardFlags;
static std::vector<uint8_t> StatusScript;
static size_t StatusPos;
static uint64_t StatusReads;
static VideoRowText RowTexts[VideoRows];

// Without a script the status port runs through display time, a horizontal
// retrace, display time again and a vertical retrace, so that every retrace
// wait ends after a few reads.
static const uint8_t RetraceCycle[] = {0x00, 0x01, 0x00, 0x09};

static uint8_t* ModeSegment() {
    return Mode == 7 ? MonoSegment : ColourSegment;
}

static void FillBlank(uint8_t* seg, uint8_t attr) {
    for (int i = 0; i < VideoBytes; i += 2) {
        seg[i] = ' ';
        seg[i + 1] = attr;
    }
}

uint8_t* VideoMemory(uint16_t segment) {
    // The caller gets write access to the cells, so count it as a change.
    VideoChangeCount++;
    return segment == 0xB000 ? MonoSegment : ColourSegment;
}

uint8_t BiosGetVideoMode() {
    return Mode;
}

void BiosSetVideoMode(uint8_t mode) {
    // Setting a mode clears its screen and homes the cursor, as the BIOS does.
    Mode = mode;
    FillBlank(ModeSegment(), 0x07);
    CursorRow = CursorCol = 0;
    VideoClearUtf8Rows();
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

void BiosSetCursorPosition(uint8_t row, uint8_t col) {
    CursorRow = row;
    CursorCol = col;
    VideoChangeCount++;
}

void BiosGetCursorPosition(uint8_t* row, uint8_t* col) {
    if (row) *row = CursorRow;
    if (col) *col = CursorCol;
}

// Scroll rows top..bottom of columns left..right by lines (up when up is true);
// lines 0, or more than the rectangle holds, clears it. Coordinates past the
// screen are cut to it; an empty rectangle changes nothing.
static void Scroll(bool up, uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                   uint8_t attr) {
    if (bottom >= VideoRows) bottom = VideoRows - 1;
    if (right >= VideoCols) right = VideoCols - 1;
    if (top > bottom || left > right) return;
    uint8_t* seg = ModeSegment();
    int height = bottom - top + 1;
    int n = (lines == 0 || lines > height) ? height : lines;
    size_t rowBytes = size_t(right - left + 1) * 2;
    auto at = [&](int row) { return seg + (row * VideoCols + left) * 2; };
    if (up) {
        for (int r = top; r + n <= bottom; r++) std::memmove(at(r), at(r + n), rowBytes);
    } else {
        for (int r = bottom; r - n >= top; r--) std::memmove(at(r), at(r - n), rowBytes);
    }
    int firstFree = up ? bottom - n + 1 : top;
    for (int r = firstFree; r < firstFree + n; r++) {
        uint8_t* p = at(r);
        for (size_t i = 0; i < rowBytes; i += 2) {
            p[i] = ' ';
            p[i + 1] = attr;
        }
    }
    // Whole rows take their marks along; rows cut by the rectangle lose theirs.
    if (left == 0 && right == VideoCols - 1) {
        if (up) {
            for (int r = top; r + n <= bottom; r++) RowTexts[r] = RowTexts[r + n];
        } else {
            for (int r = bottom; r - n >= top; r--) RowTexts[r] = RowTexts[r - n];
        }
        for (int r = firstFree; r < firstFree + n; r++) RowTexts[r].Kind = RowPlain;
    } else {
        for (int r = top; r <= bottom; r++) RowTexts[r].Kind = RowPlain;
    }
    VideoChangeCount++;
}

void BiosScrollUp(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
                  uint8_t attr) {
    Scroll(true, lines, top, left, bottom, right, attr);
}

void BiosScrollDown(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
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
    FillBlank(ColourSegment, 0x07);
    FillBlank(MonoSegment, 0x07);
    CursorShape = 0x0607;
    CursorRow = CursorCol = 0;
    KeyboardFlags = 0;
    EgaPresent = true;
    StatusScript.clear();
    StatusPos = 0;
    StatusReads = 0;
    VideoClearUtf8Rows();
}

void VideoSetEga(bool present) {
    EgaPresent = present;
}
bool VideoEgaPresent() {
    return EgaPresent;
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

void VideoSetUtf8Row(uint8_t row, const uint8_t* line, int len, int first) {
    if (row >= VideoRows) return;
    VideoRowText& t = RowTexts[row];
    t.Kind = RowText;
    t.Before = t.Shown = t.After = 0;
    if (line && first >= 0 && first < len) {
        int from = first >= 3 ? first - 3 : 0;
        int to = first + VideoCols + 3 < len ? first + VideoCols + 3 : len;
        std::memcpy(t.Bytes, line + from, size_t(to - from));
        t.Before = uint8_t(first - from);
        t.Shown = uint8_t(to - first < VideoCols ? to - first : VideoCols);
        t.After = uint8_t(to - first - t.Shown);
    }
    VideoChangeCount++;
}

void VideoSetUtf8OwnRow(uint8_t row) {
    if (row >= VideoRows) return;
    RowTexts[row].Kind = RowOwn;
    VideoChangeCount++;
}

void VideoClearUtf8Row(uint8_t row) {
    if (row >= VideoRows) return;
    RowTexts[row].Kind = RowPlain;
    VideoChangeCount++;
}

const VideoRowText* VideoRowTexts() {
    return RowTexts;
}

void VideoClearUtf8Rows() {
    for (VideoRowText& t : RowTexts) t.Kind = RowPlain;
    VideoChangeCount++;
}
