// A long run of random keystrokes over six windows on a sandboxed drive pair,
// with the text store checked at rest every 1000 keys. The keys are the
// bindings of the shipped key table, prompt answers (numbers, file names,
// words, Esc), question answers and now and then a raw byte, in chunks that
// arrive one by one while the viewer waits, so that drawing and recounting
// run between them. The seed is fixed; PELIX_SOAK_KEYS scales the run (the
// sanitizer build sets a smaller figure).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "input/input.h"
#include "install/install.h"
#include "main/main.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "support/fixture.h"
#include "support/invariants.h"

namespace {

namespace fs = std::filesystem;

struct Sandbox {
    std::string Parent, Root, Start;
};

std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// parent/outside.txt, parent/c (drive C:), parent/c/d (drive D:, the start).
Sandbox MakeSandbox() {
    const std::string parent = HeadlessTempDir("pelix-soak-");
    Sandbox s{parent, parent + "/c", parent + "/c/d"};
    Put(s.Parent + "/outside.txt", "outside");
    std::string big, words;
    for (int i = 1; i <= 400; i++) {
        big += "line " + std::to_string(i) + " some words to walk over";
        if (i % 9 == 0) big += std::string(size_t(70 + i % 200), '=');  // wider than the screen
        big += "\r\n";
    }
    for (int i = 0; i < 120; i++) words += "alpha beta\tgamma  delta_" + std::to_string(i) + "\r\n";
    Put(s.Start + "/big.txt", big);
    Put(s.Start + "/words.txt", words);
    Put(s.Start + "/empty.txt", "");
    Put(s.Start + "/sub/inner.txt", "inner\r\nfile\r\n");
    Put(s.Root + "/top.txt", "on drive c\r\n");
    return s;
}

// The key sequences of the table that the viewer runs with, read from the
// keyboard area as an installer would lay it out.
struct Binding {
    std::string Keys;
    uint8_t Code;
};

std::vector<Binding> TableSequences() {
    std::vector<Binding> seqs;
    int i = KeyTableOffset;
    while (i < KeyboardAreaSize && KeyboardArea[i] != 0) {
        int n = KeyboardArea[i];
        if (n > 4 || i + n + 1 >= KeyboardAreaSize) break;
        std::string s;
        for (int k = 1; k <= n; k++) s += char(KeyboardArea[i + k]);
        seqs.push_back({s, KeyboardArea[i + n + 1]});
        i += n + 2;
    }
    return seqs;
}

class KeyMaker {
  public:
    explicit KeyMaker(uint32_t seed) : rng(seed), seqs(TableSequences()) {}

    // One command's worth of keys, sometimes followed by an answer.
    std::string Next() {
        uint32_t r = rng() % 100;
        std::string k;
        if (r < 2) {
            k = std::string(1, char(rng() % 256));  // anything at all
        } else if (r < 4) {
            k = Keys::Esc;
        } else {
            const Binding* b = &seqs[rng() % seqs.size()];
            // Few closes, so that six windows stay open most of the time.
            while (b->Code == CloseCode && rng() % 8 != 0) b = &seqs[rng() % seqs.size()];
            k = b->Keys;
            if (b->Code == OpenCode) return k + Name() + (rng() % 8 == 0 ? Keys::Esc : Keys::Enter);
            // A second key of a sequence may come as a plain letter.
            if (k.size() == 2 && k[0] != 0 && rng() % 3 == 0 && k[1] >= 1 && k[1] <= 26)
                k[1] = char('a' + k[1] - 1);
        }
        if (rng() % 3 == 0) k += Answer();
        return k;
    }

  private:
    static constexpr uint8_t OpenCode = 46, CloseCode = 41;

    std::string Name() {
        static const char* const names[] = {"big.txt",
                                            "WORDS.TXT",
                                            "empty",
                                            "sub\\inner.txt",
                                            "C:\\top.txt",
                                            "..\\top.txt",
                                            "out.txt",
                                            "out",
                                            "sub\\",
                                            "C:",
                                            "D:\\",
                                            "nul",
                                            "con.txt",
                                            "new file.text",
                                            "*.txt",
                                            "X:\\no.txt",
                                            "sub\\missing\\f.txt",
                                            "a.bak",
                                            ".",
                                            ".."};
        return names[rng() % std::size(names)];
    }

    std::string Answer() {
        static const char* const words[] = {"line", "alpha", "=", "delta_1", "zz",
                                            "UBWL", "W",     "b", "U",       "L"};
        std::string a;
        switch (rng() % 6) {
            case 0:
                a = std::to_string(int(rng() % 500) - 20);
                break;
            case 1:
                a = "$" + std::to_string(rng() % 100);
                break;
            case 2:
                a = Name();
                break;
            case 3:
                a = words[rng() % std::size(words)];
                break;
            case 4:
                a = std::string(1, "YyNn"[rng() % 4]);
                return a;
            default:
                a = "";
                break;
        }
        // Editing keys inside the field now and then.
        if (rng() % 4 == 0) a += seqs[rng() % seqs.size()].Keys;
        return a + (rng() % 8 == 0 ? Keys::Esc : Keys::Enter);
    }

    std::mt19937 rng;
    std::vector<Binding> seqs;
};

bool QuietLoopAtRest;  // the loop below sleeps with every command finished

// The main loop, as the program runs it, noting when it comes to rest.
void MainLoopNotingRest() {
    ExitRequested = false;
    do {
        if (PollKeyboard()) {
            HandleKey();
        } else if (IdleWork() && TypeaheadEmpty()) {
            QuietLoopAtRest = true;
            ConsoleIdle(-1);
            QuietLoopAtRest = false;
        }
    } while (!ExitRequested);
}

const std::string OpenKeys = std::string("\x0f\x01");  // the open command's binding

void Start(const Sandbox& s) {
    ViewerOptions o;
    o.Machine.HeapBytes = 1u << 20;
    o.Machine.StartDir = s.Start;
    o.Machine.RootDir = s.Root;
    o.Args = {s.Start + "/big.txt", s.Start + "/words.txt", s.Start + "/sub/inner.txt"};
    o.QueueArgs = true;
    StartViewer(o);
}

long SoakKeys() {
    const char* e = std::getenv("PELIX_SOAK_KEYS");
    long n = e ? std::atol(e) : 0;
    return n > 0 ? n : 1000000;
}

TEST(Soak, AMillionRandomKeysOverSixWindows) {
    const Sandbox s = MakeSandbox();
    Start(s);
    KeyMaker keys(20240611);
    const long total = SoakKeys();
    long typed = 0, restarts = 0;
    std::vector<std::string> opened = {"big.txt", "words.txt", "empty.txt", "sub\\inner.txt"};
    int openNext = 0;
    while (typed < total) {
        // Back to six windows first: the open command and a file name each.
        if (FirstWindow && !ExitRequested) {
            for (int w = WindowCount(); w < 6 && OpenFileCount < 6; w++) {
                std::string k = OpenKeys + opened[size_t(openNext++ % 4)] + Keys::Enter;
                HeadlessTypeAfterPolls(1 << 30, k);
            }
        }
        // About 1000 keys, in chunks that arrive only while the viewer waits.
        long batch = 0;
        while (batch < 1000) {
            std::string k = keys.Next();
            HeadlessTypeAfterPolls(1 << 30, k);
            batch += long(k.size());
        }
        for (int i = 0; i < 32; i++) HeadlessTypeAfterPolls(1 << 30, Keys::Esc);
        typed += batch;
        QuietLoopAtRest = false;
        HeadlessEnd end = HeadlessRun(MainLoopNotingRest);
        ASSERT_NE(end, HeadlessEnd::Halted) << "after " << typed << " keys";
        ASSERT_TRUE(end == HeadlessEnd::Returned || QuietLoopAtRest)
            << "still inside a command after 32 escapes, after " << typed << " keys\n"
            << HeadlessScreenDump();
        std::string why;
        ASSERT_TRUE(CheckTextStore(&why)) << why << " after " << typed << " keys\n"
                                          << HeadlessScreenDump();
        ASSERT_EQ(DosOpenHandles(), 0) << "after " << typed << " keys";
        if (end == HeadlessEnd::Returned) {
            // The last window was closed: the program would end here.
            restarts++;
            Start(s);
        } else {
            ASSERT_EQ(HeapReserve, 4000) << "after " << typed << " keys";
            ASSERT_FALSE(ExactLineSize) << "after " << typed << " keys";
        }
    }
    EXPECT_EQ(Listing(s.Parent), (std::vector<std::string>{"c", "outside.txt"}));
    EXPECT_EQ(Get(s.Parent + "/outside.txt"), "outside");
    EXPECT_GE(typed, total);
    // The run must keep six windows most of the time to mean anything.
    EXPECT_LT(restarts, total / 2000 + 5) << "the viewer ended too often";
    HeadlessRemoveTempDir(s.Parent);
}

}  // namespace
