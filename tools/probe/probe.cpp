// tools/probe/probe.cpp: pelix-probe, a check of the terminal back-end by eye
// or by script. It shows every CP437 glyph and a set of attribute samples, then
// echoes each key byte it reads in hex. Typing q twice (or ^Q twice) ends it;
// typing ! writes a line to stderr (which must appear only once the terminal
// is restored).
//
// Screen (rows 1-based):
//   1       title
//   3-10    the 256 glyphs, 32 a row, each row labelled with its first code
//   12      foregrounds 0x00-0x0F on black, each sample showing its attribute
//   13      backgrounds 0x07-0x77, blinking 0x87, colour pairs 0x1E 0x4F
//   14      the monochrome attributes 0x07 0x0F 0x70 0x01 0x00
//   20      "KEYS:" and the last key bytes, newest last
//   21      "COUNT:" and how many key bytes came
//   22      "MODE:" and the video mode
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/video.h"

static uint8_t* Screen;

static void Put(int row, int col, const char* text, uint8_t attr) {
    for (; *text && col <= VideoCols; text++, col++) {
        uint8_t* cell = Screen + ((row - 1) * VideoCols + (col - 1)) * 2;
        cell[0] = uint8_t(*text);
        cell[1] = attr;
    }
}

static void PutByte(int row, int col, uint8_t ch, uint8_t attr) {
    uint8_t* cell = Screen + ((row - 1) * VideoCols + (col - 1)) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

static void Sample(int row, int* col, uint8_t attr) {
    char text[8];
    std::snprintf(text, sizeof text, " %02X ", attr);
    Put(row, *col, text, attr);
    *col += 4;
}

static void ClearRow(int row) {
    for (int col = 1; col <= VideoCols; col++) PutByte(row, col, ' ', 0x07);
}

int main(int argc, char** argv) {
    RuntimeStart(argc, argv);
    ConsoleInit();
    uint8_t mode = BiosGetVideoMode();
    Screen = VideoMemory(mode == 7 ? 0xB000 : 0xB800);
    Put(1, 1, "PELIX terminal probe: type keys; q q or ^Q ^Q ends", 0x0F);
    for (int r = 0; r < 8; r++) {
        char label[8];
        std::snprintf(label, sizeof label, "%02X:", r * 32);
        Put(3 + r, 1, label, 0x07);
        for (int i = 0; i < 32; i++) PutByte(3 + r, 5 + i, uint8_t(r * 32 + i), 0x07);
    }
    int col = 1;
    for (int a = 0x00; a <= 0x0F; a++) Sample(12, &col, uint8_t(a));
    col = 1;
    for (int a = 0x07; a <= 0x77; a += 0x10) Sample(13, &col, uint8_t(a));
    for (uint8_t a : {0x87, 0x1E, 0x4F}) Sample(13, &col, a);
    col = 1;
    for (uint8_t a : {0x07, 0x0F, 0x70, 0x01, 0x00}) Sample(14, &col, a);
    char info[40];
    std::snprintf(info, sizeof info, "MODE: %u", unsigned(mode));
    Put(22, 1, info, 0x07);
    Put(20, 1, "KEYS:", 0x07);
    Put(21, 1, "COUNT: 0", 0x07);
    ConsoleGotoXY(1, 24);
    ConsolePresent();

    enum { Shown = 24 };
    uint8_t last[Shown];
    int have = 0;
    unsigned long count = 0;
    int prevChar = -1;  // the previous character key (not a scan code), -1 none
    bool scanNext = false;
    for (;;) {
        while (!ConsoleKeyPressed()) ConsoleIdle(-1);
        uint8_t k = ConsoleReadKey();
        if (have == Shown) {
            std::memmove(last, last + 1, Shown - 1);
            have--;
        }
        last[have++] = k;
        count++;
        ClearRow(20);
        Put(20, 1, "KEYS:", 0x07);
        for (int i = 0; i < have; i++) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", last[i]);
            Put(20, 7 + i * 3, hex, 0x07);
        }
        std::snprintf(info, sizeof info, "COUNT: %lu", count);
        ClearRow(21);
        Put(21, 1, info, 0x07);
        ConsoleGotoXY(1, 24);
        ConsolePresent();

        bool isScan = scanNext;
        scanNext = !isScan && k == 0;
        if (isScan || k == 0) {
            prevChar = -1;
            continue;
        }
        if ((k == 'q' || k == 0x11) && prevChar == k) Halt(0);
        if (k == '!') std::fprintf(stderr, "pelix-probe: a line written to stderr\n");
        prevChar = k;
    }
}
