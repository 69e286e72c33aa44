// platform/headless/headless.cpp: the scripted machine for tests and benchmarks.
//
// Keys come from a script: bytes typed now, and batches that become available
// after a number of ConsoleKeyPressed polls. The clock is virtual. When the
// program would wait for a key while nothing is typed or scheduled, or when it
// ends through Halt, the run is unwound with a private exception that
// HeadlessRun catches; the viewer code it passes through owns nothing that
// needs a destructor.
#include "platform/headless/headless.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "platform/video_internal.h"

namespace {

struct Batch {
    uint64_t AtPoll;
    std::string Bytes;
};

// How a run is cut short; caught only by HeadlessRun.
struct RunEnd : std::exception {
    HeadlessEnd End;
    explicit RunEnd(HeadlessEnd e) : End(e) {}
    const char* what() const noexcept override {
        return End == HeadlessEnd::Blocked
                   ? "headless: the program waited for a key that is not scripted (outside "
                     "HeadlessRun)"
                   : "headless: the program ended (Halt) outside HeadlessRun";
    }
};

std::deque<uint8_t> Typed;    // bytes available now
std::deque<Batch> Scheduled;  // by AtPoll, in the order given for equal polls
uint64_t Polls, IdleCalls, Clock;
uint8_t TextAttribute = 0x07;
bool ScreenCleared;
int ExitCode;
std::string StartDir;
std::string FreshStartDir;  // the one HeadlessReset made last

// Whether path is dir or lies in it.
bool Within(const std::string& path, const std::string& dir) {
    return path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

void Release(const Batch& b) {
    for (char c : b.Bytes) Typed.push_back(uint8_t(c));
}

void ReleaseDue() {
    while (!Scheduled.empty() && Scheduled.front().AtPoll <= Polls) {
        Release(Scheduled.front());
        Scheduled.pop_front();
    }
}

// Nothing typed: let the next batch arrive now, or end the run.
void WaitForBatch() {
    if (Scheduled.empty()) throw RunEnd(HeadlessEnd::Blocked);
    Release(Scheduled.front());
    Scheduled.pop_front();
}

const uint8_t* Cell(int row, int col) {
    if (row < 1 || row > VideoRows || col < 1 || col > VideoCols) return nullptr;
    return VideoDisplayedCells() + ((row - 1) * VideoCols + (col - 1)) * 2;
}

}  // namespace

// ---- the machine ------------------------------------------------------------------

void HeadlessReset(const HeadlessOptions& options) {
    // Character widths as a UTF-8 terminal has them.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    VideoReset(options.VideoMode);
    VideoSetEga(options.Ega);
    VideoSetStatusScript({0x09});
    Typed.clear();
    Scheduled.clear();
    Polls = IdleCalls = Clock = 0;
    TextAttribute = 0x07;
    ScreenCleared = false;
    ExitCode = 0;
    if (!HeapInit(options.HeapBytes)) {
        std::fprintf(stderr, "headless: cannot reserve a heap of %u bytes\n", options.HeapBytes);
        std::abort();
    }
    // The previous machine's fresh start directory goes unless this one uses it.
    if (!FreshStartDir.empty() && !Within(options.StartDir, FreshStartDir) &&
        !Within(options.RootDir, FreshStartDir)) {
        HeadlessRemoveTempDir(FreshStartDir);
        FreshStartDir.clear();
    }
    if (options.StartDir.empty()) FreshStartDir = HeadlessTempDir("pelix-headless-");
    StartDir = options.StartDir.empty() ? FreshStartDir : options.StartDir;
    DosInit(StartDir.c_str(), options.RootDir.c_str());
    RuntimeReset();
}

const std::string& HeadlessStartDir() {
    return StartDir;
}

void HeadlessType(const std::string& bytes) {
    Release(Batch{0, bytes});
}

void HeadlessTypeAfterPolls(int polls, const std::string& bytes) {
    uint64_t at = Polls + uint64_t(polls < 0 ? 0 : polls);
    auto it = Scheduled.begin();
    while (it != Scheduled.end() && it->AtPoll <= at) ++it;
    Scheduled.insert(it, Batch{at, bytes});
}

int HeadlessKeysLeft() {
    size_t n = Typed.size();
    for (const Batch& b : Scheduled) n += b.Bytes.size();
    return int(n);
}

uint64_t HeadlessPolls() {
    return Polls;
}
uint64_t HeadlessIdleCalls() {
    return IdleCalls;
}

void HeadlessSetStatusPort(const std::vector<uint8_t>& values) {
    VideoSetStatusScript(values.empty() ? std::vector<uint8_t>{0x09} : values);
}

uint64_t HeadlessStatusPortReads() {
    return VideoStatusPortReads();
}

HeadlessEnd HeadlessRun(const std::function<void()>& body) {
    try {
        body();
    } catch (const RunEnd& e) {
        return e.End;
    }
    return HeadlessEnd::Returned;
}

int HeadlessExitCode() {
    return ExitCode;
}

std::string HeadlessRowText(int row) {
    std::string s;
    if (!Cell(row, 1)) return s;
    for (int c = 1; c <= VideoCols; c++) s += char(Cell(row, c)[0]);
    return s;
}

uint8_t HeadlessChar(int row, int col) {
    const uint8_t* p = Cell(row, col);
    return p ? p[0] : 0;
}

uint8_t HeadlessAttr(int row, int col) {
    const uint8_t* p = Cell(row, col);
    return p ? p[1] : 0;
}

std::string HeadlessScreenDump() {
    std::string out;
    for (int r = 1; r <= VideoRows; r++) {
        char label[16];
        std::snprintf(label, sizeof label, "%02d|", r);
        out += label;
        // Only printable ASCII, so that a failure message cannot upset the terminal.
        for (char ch : HeadlessRowText(r)) out += (ch >= 0x20 && ch < 0x7F) ? ch : '.';
        out += "|\n";
    }
    return out;
}

std::vector<HeadlessCell> HeadlessPresentedRow(int row) {
    std::vector<HeadlessCell> out;
    if (!Cell(row, 1)) return out;
    static TermCell cells[VideoMaxCols];
    BuildRowCells(Cell(row, 1), VideoDisplayedGlyphs() + (row - 1) * VideoCols, VideoCols, true,
                  nullptr, cells);
    for (int col = 0; col < VideoCols; col++) {
        const TermCell& c = cells[col];
        out.push_back(
            HeadlessCell{std::string(c.Glyph, c.Len), c.Attr, c.Underline != 0, c.Bold != 0});
    }
    return out;
}

void HeadlessSetScreenSize(int cols, int rows) {
    VideoSetSize(cols, rows);
}

std::string HeadlessPresentedText(int row) {
    std::string s;
    for (const HeadlessCell& c : HeadlessPresentedRow(row)) s += c.Glyph;
    return s;
}

int HeadlessPresentedCursorCol() {
    uint16_t col;
    BiosGetCursorPosition(nullptr, &col);
    return col + 1;
}

bool HeadlessScreenCleared() {
    return ScreenCleared;
}

// ---- the console ------------------------------------------------------------------

void ConsoleInit() {
    uint8_t mode = BiosGetVideoMode();
    if (mode != 7 && mode > 3) BiosSetVideoMode(3);
    uint16_t row, col;
    BiosGetCursorPosition(&row, &col);
    const uint8_t* p = Cell(row + 1, col + 1);
    TextAttribute = p ? uint8_t(p[1] & 0x7F) : 0x07;
}

bool ConsoleKeyPressed() {
    Polls++;
    ReleaseDue();
    return !Typed.empty();
}

uint8_t ConsoleReadKey() {
    if (Typed.empty()) WaitForBatch();
    uint8_t b = Typed.front();
    Typed.pop_front();
    return b;
}

void ConsoleIdle(int maxMs) {
    IdleCalls++;
    Clock += uint64_t(maxMs < 0 ? 10 : maxMs);
    if (Typed.empty()) WaitForBatch();
}

void ConsolePresent() {}

void ConsoleDelay(int ms) {
    if (ms > 0) Clock += uint64_t(ms);
}

void ConsoleClearScreen() {
    uint8_t* seg = VideoMemory(VideoDisplayedSegment());
    for (int i = 0; i < VideoBytes(); i += 2) {
        seg[i] = ' ';
        seg[i + 1] = TextAttribute;
    }
    std::memset(VideoGlyphs(VideoDisplayedSegment()), 0,
                sizeof(VideoGlyph) * size_t(VideoCols * VideoRows));
    BiosSetCursorPosition(0, 0);
    ScreenCleared = true;
}

void ConsoleGotoXY(int col, int row) {
    if (col < 1 || col > VideoCols || row < 1 || row > VideoRows) return;
    BiosSetCursorPosition(uint16_t(row - 1), uint16_t(col - 1));
}

void ConsoleFixScreenSize() {}
void ConsoleSetUtf8Typing(bool) {}  // the keys of a script are bytes already  // the machine's
                                    // screen changes only when a test says so

void ConsoleSetBreakCheck(bool) {}  // the machine has no break check to turn off
void ConsoleShutdown() {}
uint64_t ConsoleMillis() {
    return Clock;
}

void BackendExit(int code) {
    ExitCode = code;
    throw RunEnd(HeadlessEnd::Halted);
}
