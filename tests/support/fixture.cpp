// tests/support/fixture.cpp
#include "support/fixture.h"

#include <array>
#include <cstring>

#include "display/display.h"
#include "input/input.h"
#include "install/install.h"
#include "main/main.h"
#include "platform/runtime.h"

namespace {
// Taken during static initialisation, before any test runs: the areas are
// constant-initialised data, so this is what the executable ships.
struct AreaSnapshot {
    std::array<uint8_t, KeyboardAreaSize> Keyboard{};
    std::array<uint8_t, MainAreaSize> Main{};
    std::array<uint8_t, ScreenAreaSize> Screen{};
    AreaSnapshot() {
        for (int i = 0; i < KeyboardAreaSize; i++) Keyboard[size_t(i)] = KeyboardArea[i];
        for (int i = 0; i < MainAreaSize; i++) Main[size_t(i)] = MainArea[i];
        for (int i = 0; i < ScreenAreaSize; i++) Screen[size_t(i)] = ScreenArea[i];
    }
};
const AreaSnapshot ShippedAreas;

// w's TextRec counted afresh by a walk, for lines linked or unlinked by hand
// (without the text store's edits, which keep it up to date themselves).
void CountText(WindowPtr w) {
    // Linking lines with SetNext and LinkAfter leaves the TextRec behind, so this runs once the
    // list has its final shape. If w's text has no record yet, one is claimed under its TextId; if
    // none can be had, or w shows no line, nothing is counted.
    NoteTextEdit();
    TextRec* t = TextOf(w);
    if (!t) t = ClaimTextRec(w->TextId);
    if (!t || !w->TopLine) return;
    t->Id = w->TextId;
    LinePtr l = FirstLineOf(w);
    t->FirstLine = l;
    // The count starts at 1 for the last record, which the loop body never visits. With three
    // records of which the first continues into the second, only the second adds one, so LineCount
    // is 2; l is left on the last record for LastLine.
    int32_t n = 1;
    for (; NextOf(l); l = NextOf(l))
        if (!Continues(l)) n++;
    t->LastLine = l;
    t->LineCount = n;
}
}  // namespace

void RestoreInstallationAreas() {
    for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = ShippedAreas.Keyboard[size_t(i)];
    for (int i = 0; i < MainAreaSize; i++) MainArea[i] = ShippedAreas.Main[size_t(i)];
    for (int i = 0; i < ScreenAreaSize; i++) ScreenArea[i] = ShippedAreas.Screen[size_t(i)];
}

void ResetMachine(const ViewerOptions& options) {
    // The areas are written back after the machine reset and before StartViewer goes on to
    // StartUp, so the start-up runs with the shipped bytes and not with a previous test's patches.
    HeadlessReset(options.Machine);
    RestoreInstallationAreas();
    // The pointers borrow the strings in options.Args, and the array itself goes when this
    // function returns.
    std::vector<const char*> argv;
    for (const std::string& a : options.Args) argv.push_back(a.c_str());
    RuntimeSetParams(int(argv.size()), argv.data());
}

void StartViewer(const ViewerOptions& options) {
    ResetMachine(options);
    StartUp();
    if (options.FirstWindow) CreateFirstWindow();
    if (options.QueueArgs) QueueCommandLine();
}

HeadlessEnd RunKeys(const std::string& keys) {
    HeadlessType(keys);
    return HeadlessRun([] { MainLoop(); });
}

void SettleScreen() {
    HeadlessRun([] {
        // The cap ends the loop even when IdleWork never reports that it is finished; the function
        // then returns in the same way.
        for (int i = 0; i < 1000; i++)
            if (IdleWork()) break;
    });
}

void SetText(WindowPtr w, const std::vector<std::string>& lines) {
    // Keep the window's first line record, drop everything else.
    LinePtr first = FirstLineOf(w);
    // Each pass takes out the second record: its successor is joined to first before it is freed,
    // so the chain is whole at every step and ends with first alone.
    while (NextOf(first)) {
        LinePtr x = NextOf(first);
        SetNext(first, NextOf(x));
        if (NextOf(x)) SetPrev(NextOf(x), first);
        FreeLine(x);
    }
    LinePtr prev;
    // The test for i == 0 gives an empty list of lines one pass with an empty string, so the text
    // still has one record.
    for (size_t i = 0; i < lines.size() || i == 0; i++) {
        const std::string s = i < lines.size() ? lines[i] : std::string();
        LinePtr l = i == 0 ? first : NewLine(int(s.size()));
        if (i == 0) GrowLine(l, int(s.size()));
        // Text starts at byte 1, and the whole capacity is blanked first so that a reused record
        // keeps no old characters. "abc" in a capacity of 8 gives bytes 1 to 3 the letters and 4
        // to 8 blanks.
        for (int c = 1; c <= CapacityOf(l); c++) LineBytes(l)[c] = BlankChar;
        std::memcpy(&LineBytes(l)[1], s.data(), s.size());
        l->Flags = 0;
        if (i > 0) {
            SetNext(l, LinePtr());
            LinkAfter(prev, l);
        }
        prev = l;
    }
    // Windows sharing the text may still point at freed lines, so all of them go back to the one
    // record sure to have survived.
    ForEachWindow(FirstWindow, [w, first](WindowPtr v) {
        if (v->TextId == w->TextId) {
            v->TopLine = v->CurLine = first;
            v->CursorRow = 1;
            v->CursorCol = 1;
            v->LineNo = 1;
            v->BytePos = 0;
            v->LeftCol = 1;
        }
    });
    CountText(w);  // the lines above were linked and unlinked by hand
}

LinePtr AppendLine(LinePtr after, const char* text, int n) {
    LinePtr l = NewLine(n);
    if (!l) return l;
    std::memcpy(&LineBytes(l)[1], text, size_t(n));
    LinkAfter(after, l);
    return l;
}

std::string LineText(LinePtr line) {
    int n = TextLength(line);
    return std::string(reinterpret_cast<const char*>(&LineBytes(line)[1]), size_t(n));
}

std::vector<std::string> TextLines(WindowPtr w) {
    std::vector<std::string> v;
    for (LinePtr l = FirstLineOf(w); l; l = NextOf(l)) v.push_back(LineText(l));
    return v;
}

int WindowCount() {
    int n = 0;
    WindowPtr w = FirstWindow;
    // The windows form a ring, so the walk ends on coming back to FirstWindow, which must be set.
    // The bound stops a damaged ring at 8, more than the six windows CheckTextStore allows.
    do {
        n++;
        w = w->Next;
    } while (w != FirstWindow && n < 8);
    return n;
}

LinePtr LineAt(WindowPtr w, int n) {
    LinePtr l = FirstLineOf(w);
    for (int i = 1; i < n && l; i++) l = NextOf(l);
    return l;
}

std::string ScreenRow(int row) {
    return HeadlessRowText(row);
}

std::string ScreenAttrs(int row) {
    std::string a(80, '\0');
    for (int c = 1; c <= 80; c++) a[size_t(c - 1)] = char(HeadlessAttr(c == 0 ? 1 : row, c));
    return a;
}
