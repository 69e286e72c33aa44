// The command line's names reach the open prompt as its text: no byte of a
// name acts as a key, and a name reaches the file whole up to 64 characters.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/files.h"
#include "input/input.h"
#include "main/main.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

std::string FreshDir() {
    return HeadlessTempDir("pelix-cmdline-");
}

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        s.insert(e.path().filename().string());
    return s;
}

std::vector<std::string> WindowNames() {
    std::vector<std::string> v;
    WindowPtr w = FirstWindow;
    do {
        v.push_back(std::string(w->FileName.View()));
        w = w->Next;
    } while (w != FirstWindow && v.size() < 8);
    return v;
}

// Names holding the keys of other commands (Esc leaving the prompt, then ^K N
// and a name and Enter: a write), each as an existing file, which opens under
// its alias, and as a missing one, which a DOS name cannot be created under:
// refused, and nothing is written anywhere.
TEST(CommandLine, ControlBytesInANameAreCharactersOfItNeverKeys) {
    const std::string names[] = {
        "x\x1b\x0bNpwn.txt\r",  // Esc, ^K N, a name, Enter
        "a\x0b"
        "Dq\x1b",             // ^K D
        "u\x15z\r\r",         // the abort key, Enters
        "c\x01\x02\x7f",      // other control bytes
        "\x1b\x1b\x1b\x0bQ",  // Esc, ^K Q
    };
    for (const std::string& name : names) {
        for (bool exists : {true, false}) {
            std::string dir = FreshDir();
            std::ofstream(dir + "/real.txt") << "real\n";
            if (exists) std::ofstream(dir + "/" + name) << "hostile\n";
            std::set<std::string> before = Entries(dir);
            ViewerOptions o;
            o.Machine.StartDir = dir;
            o.Args = {dir + "/real.txt", dir + "/" + name};
            o.QueueArgs = true;
            StartViewer(o);
            EXPECT_EQ(QueuedKeys, 6);
            // An error display waits for Esc; nothing else is typed.
            HeadlessTypeAfterPolls(1 << 30, Keys::Esc);
            RunKeys("");
            const std::string shown = ::testing::PrintToString(name) + (exists ? " there" : "");
            EXPECT_EQ(Entries(dir), before) << shown;
            ASSERT_EQ(OpenFileCount, exists ? 2 : 1) << shown;
            EXPECT_EQ(TextLines(FirstWindow)[0], "real") << shown;
            if (exists) {
                EXPECT_EQ(TextLines(FirstWindow->Next)[0], "hostile") << shown;
                EXPECT_EQ(WindowNames()[1].find_first_of("\x1b\x0b\r\x15\x01"), std::string::npos);
            }
            EXPECT_FALSE(ExitRequested) << shown;
            HeadlessRemoveTempDir(dir);
        }
    }
}

// A name whose DOS form fills 60 to 64 characters opens whole (the open
// field holds 59), never a file whose name it shortens to.
TEST(CommandLine, ANameOfUpTo64DosCharactersOpensWhole) {
    std::string dir = FreshDir();
    std::string rel = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffff";
    std::filesystem::create_directories(dir + "/" + rel);
    for (const char* f : {"plain", "plain.txt", "p.txt", "pla.txt", "plainer.txt"})
        std::ofstream(dir + "/" + rel + "/" + f) << f << "\n";
    for (const char* f : {"p.txt", "pla.txt", "plain.txt", "plainer.txt"}) {
        ViewerOptions o;
        o.Machine.StartDir = dir;
        o.Args = {dir + "/" + rel + "/" + f};
        o.QueueArgs = true;
        StartViewer(o);
        size_t len = std::string(ParamStr(1)).size();
        EXPECT_GE(len, 56u);
        EXPECT_LE(len, 64u);
        RunKeys("");
        ASSERT_EQ(OpenFileCount, 1) << f;
        EXPECT_EQ(std::string(FirstWindow->FileName.View()), ParamStr(1));
        EXPECT_EQ(TextLines(FirstWindow)[0], f);
    }
    HeadlessRemoveTempDir(dir);
}

}  // namespace
