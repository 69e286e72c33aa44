// fuzz/fuzz_support.h: what the fuzz targets share: a sandboxed drive pair, a
// fresh viewer on the headless machine for every input, a main loop that
// checks the text store whenever it comes to rest, and the end-of-input checks
// (no lines lost in the heap, no handle left open, nothing written outside the
// sandbox). Every fuzz/*.cpp is its own program and includes this once.
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/install.h"
#include "main/main.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "support/invariants.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace fuzz {

inline void RemoveSandbox();

// Reports the fault and aborts, which libFuzzer takes as a crash and keeps the
// input; the sandbox goes first, as an abort skips the exit handlers.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz check failed: %s\n%s", what.c_str(), HeadlessScreenDump().c_str());
    RemoveSandbox();
    std::abort();
}

inline void Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("cannot write " + path);
}

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// parent/
//   outside.txt      a sentinel that must never change
//   c/               drive C:
//     d/             drive D:, the start directory
struct Sandbox {
    std::string Parent, Root, Start, Sentinel;
};

inline Sandbox& TheSandbox() {
    static Sandbox s;
    return s;
}

inline void RemoveSandbox() {
    std::error_code ec;
    if (!TheSandbox().Parent.empty()) std::filesystem::remove_all(TheSandbox().Parent, ec);
}

// Created once per process; removed at exit.
inline const Sandbox& MakeSandbox() {
    Sandbox& s = TheSandbox();
    if (!s.Parent.empty()) return s;
    char templ[] = "/tmp/pelix-fuzz-XXXXXX";
    if (!mkdtemp(templ)) Fail("cannot create the sandbox");
    s.Parent = templ;
    s.Root = s.Parent + "/c";
    s.Start = s.Root + "/d";
    s.Sentinel = s.Parent + "/outside.txt";
    WriteHostFile(s.Sentinel, "outside the sandbox\r\n");
    std::atexit(RemoveSandbox);
    return s;
}

// Empty the drives and put the seed files back: the same disk for every input.
inline void ResetSandbox(const std::vector<std::pair<std::string, std::string>>& files) {
    const Sandbox& s = MakeSandbox();
    std::error_code ec;
    std::filesystem::remove_all(s.Root, ec);
    std::filesystem::create_directories(s.Start, ec);
    if (ec) Fail("cannot create " + s.Start);
    for (const auto& [leaf, bytes] : files) {
        std::filesystem::path p = s.Start + "/" + leaf;
        std::filesystem::create_directories(p.parent_path(), ec);
        WriteHostFile(p.string(), bytes);
    }
}

// Nothing was created, removed or changed outside the sandbox's drives.
inline void CheckOutsideUntouched() {
    const Sandbox& s = TheSandbox();
    std::vector<std::string> parent = Listing(s.Parent);
    Check(parent == std::vector<std::string>({"c", "outside.txt"}),
          "an entry appeared or vanished next to the sandbox's drives");
    Check(ReadHostFile(s.Sentinel) == "outside the sandbox\r\n", "the sentinel file changed");
}

// The installation areas as the executable ships them: a command that changes
// one in memory (the default extension) must not carry over to the next input.
struct AreaSnapshot {
    uint8_t Keyboard[KeyboardAreaSize];
    uint8_t Main[MainAreaSize];
    uint8_t Screen[ScreenAreaSize];
    AreaSnapshot() {
        for (int i = 0; i < KeyboardAreaSize; i++) Keyboard[i] = KeyboardArea[i];
        for (int i = 0; i < MainAreaSize; i++) Main[i] = MainArea[i];
        for (int i = 0; i < ScreenAreaSize; i++) Screen[i] = ScreenArea[i];
    }
};
inline const AreaSnapshot ShippedAreas;

inline void RestoreAreas() {
    for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = ShippedAreas.Keyboard[i];
    for (int i = 0; i < MainAreaSize; i++) MainArea[i] = ShippedAreas.Main[i];
    for (int i = 0; i < ScreenAreaSize; i++) ScreenArea[i] = ShippedAreas.Screen[i];
}

// Total free heap once the start-up has made its window records, before any
// text exists: what the heap must come back to when every text is freed.
inline uint64_t HeapWithoutTexts;

// A fresh machine over the sandbox and the viewer started on it, with the
// host arguments given (converted to DOS names as on a real start), on the
// adapter given.
inline void StartViewer(uint32_t heapBytes, const std::vector<std::string>& hostArgs = {},
                        uint8_t videoMode = 3, bool ega = true) {
    const Sandbox& s = MakeSandbox();
    HeadlessOptions o;
    o.VideoMode = videoMode;
    o.Ega = ega;
    o.HeapBytes = heapBytes;
    o.StartDir = s.Start;
    o.RootDir = s.Root;
    HeadlessReset(o);
    RestoreAreas();
    std::vector<const char*> argv;
    for (const std::string& a : hostArgs) argv.push_back(a.c_str());
    RuntimeSetParams(int(argv.size()), argv.data());
    HeadlessRun([] { StartUp(); });
    HeapWithoutTexts = HeapRoomMeasure().TotalFree;
    HeadlessRun([] { CreateFirstWindow(); });
}

inline void CheckStore(const char* when) {
    std::string why;
    if (!CheckTextStore(&why)) Fail(std::string(when) + ": " + why);
}

// The state every command leaves behind once it has finished.
inline void CheckAtRest(const char* when) {
    CheckStore(when);
    Check(DosOpenHandles() == 0, std::string(when) + ": a file handle is still open");
    Check(HeapReserve == 4000, std::string(when) + ": the heap reserve was not put back");
    Check(!ExactLineSize, std::string(when) + ": line sizing still exact");
    Check(InterruptOK, std::string(when) + ": drawing no longer gives way to keys");
}

// Free every text once (windows sharing a text hold one list) and check that
// the heap is as it was before the first text was made.
inline void FreeAllTextsAndCheckHeap() {
    std::vector<int16_t> freed;
    WindowPtr w = FirstWindow;
    for (int i = 0; w && i < 7; i++) {
        if (std::find(freed.begin(), freed.end(), w->TextId) == freed.end()) {
            freed.push_back(w->TextId);
            FreeText(w);
        }
        w = w->Next;
        if (w == FirstWindow) break;
    }
    uint64_t now = HeapRoomMeasure().TotalFree;
    if (now != HeapWithoutTexts)
        Fail("heap not given back: " + std::to_string(HeapWithoutTexts - now) +
             " bytes still in use");
}

// True while the loop below sleeps: the program waits for a key with every
// command finished and the screen complete.
inline bool AtRest;

// The main loop, with the store checked each time it comes to rest (every
// checkEvery-th time; 0 = never).
inline void CheckedMainLoop(int checkEvery) {
    int rests = 0;
    ExitRequested = false;
    do {
        if (PollKeyboard()) {
            HandleKey();
        } else if (IdleWork() && TypeaheadEmpty()) {
            if (checkEvery > 0 && ++rests % checkEvery == 0) CheckAtRest("at rest");
            AtRest = true;
            ConsoleIdle(-1);
            AtRest = false;
        }
    } while (!ExitRequested);
}

// Keys that arrive one by one, each only once the program waits with nothing
// typed: they answer error displays and leave prompts, whatever was typed.
inline void EscapesAtWaits(int n) {
    for (int i = 0; i < n; i++) HeadlessTypeAfterPolls(1 << 30, "\x1b");
}

}  // namespace fuzz
