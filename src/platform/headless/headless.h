// platform/headless/headless.h: controls of the scripted machine, for tests and
// benchmarks. The headless console reads keys from a script, keeps a virtual
// clock, and stops the program when it would wait for a key that never comes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HeadlessOptions {
    uint8_t VideoMode = 3;           // what BiosGetVideoMode reports at start
    bool Ega = true;                 // the EGA information request answers
    uint32_t HeapBytes = 64u << 20;  // size of the arena
    std::string StartDir;            // D:; empty = a fresh temporary directory
    std::string RootDir = "/";       // C:
};

// A fresh machine: video, cursor, keyboard script, clock, heap, DOS, run time.
void HeadlessReset(const HeadlessOptions& options = HeadlessOptions());
const std::string& HeadlessStartDir();  // the host directory behind D:

// A fresh directory /tmp/<prefix>XXXXXX for a test's files. It goes when the
// program ends, through exit, a signal that ends it or a sanitizer's report
// (not SIGKILL or _exit), as do the fresh start directories of HeadlessReset;
// a start directory also goes at the next HeadlessReset that does not use it.
std::string HeadlessTempDir(const std::string& prefix);
// Removes such a directory of this process now; false if it stays (or is
// none of them).
bool HeadlessRemoveTempDir(const std::string& dir);

// Keys: bytes (extended keys as 0 + scan code) available at once, in order,
// after those already typed.
void HeadlessType(const std::string& bytes);
// Bytes that become available after `polls` more calls of ConsoleKeyPressed.
void HeadlessTypeAfterPolls(int polls, const std::string& bytes);
int HeadlessKeysLeft();  // typed bytes not yet read (scheduled ones included)
uint64_t HeadlessPolls();
uint64_t HeadlessIdleCalls();  // ConsoleIdle calls: how often the program slept

// Values read in turn from port 0x3DA; the last repeats. Empty = always 0x09.
void HeadlessSetStatusPort(const std::vector<uint8_t>& values);
uint64_t HeadlessStatusPortReads();

enum class HeadlessEnd { Returned, Blocked, Halted };
// Run body. It ends Returned when body returns, Blocked when the program waited
// for a key while none is typed or scheduled, Halted when Halt or RunError ran
// (the exit chain has run; HeadlessExitCode holds the code).
HeadlessEnd HeadlessRun(const std::function<void()>& body);
int HeadlessExitCode();

// The displayed screen, 1-based row and column.
std::string HeadlessRowText(int row);  // 80 characters, raw bytes
uint8_t HeadlessChar(int row, int col);
uint8_t HeadlessAttr(int row, int col);
std::string HeadlessScreenDump();  // 25 lines of text, for failure messages

// What a UTF-8 terminal gets for a screen row (1-based): its terminal cells,
// one for each of its cells (see video_cells.h).
struct HeadlessCell {
    std::string Glyph;  // UTF-8; empty for the right half of a wide character
    uint8_t Attr;
    bool Underline;
    bool Bold;
};
std::vector<HeadlessCell> HeadlessPresentedRow(int row);
// The screen becomes cols x rows as when the terminal is resized (VideoSetSize).
void HeadlessSetScreenSize(int cols, int rows);
std::string HeadlessPresentedText(int row);  // the glyphs of the row, one after another
int HeadlessPresentedCursorCol();            // the cursor's terminal column: the BIOS column + 1
bool HeadlessScreenCleared();                // ConsoleClearScreen ran since the reset
