// pelix-setup run as a user runs it, on copies of the freshly built viewer: what
// it shows, what it writes, what it refuses, and that the viewer answers what
// it wrote.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "main/main.h"
#include "support/fixture.h"

namespace {

std::string SetupBinary() {
    std::string viewer = PELIX_BINARY;
    return viewer.substr(0, viewer.rfind('/')) + "/pelix-setup";
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << data;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Result {
    int Status = -1;
    std::string Out, Err;
};

// The markers, length byte first, as an installer looks for them.
std::string Marker(const std::string& word, int len) {
    return std::string(1, char(len)) + word + " INSTALLATION AREA";
}
const std::string KeyboardMarker = Marker("KEYBOARD", 26);
const std::string ScreenMarker = Marker("SCREEN", 24);
const std::string MainMarker = Marker("MAIN", 22);

// The area of the given marker and size in data; empty unless found once.
std::string AreaOf(const std::string& data, const std::string& marker, size_t size) {
    size_t at = data.find(marker);
    if (at == std::string::npos || data.find(marker, at + 1) != std::string::npos) return "";
    return data.substr(at, size);
}

class SetupTest : public ::testing::Test {
  protected:
    std::string Dir, Exe, Original;

    void SetUp() override {
        if (access(SetupBinary().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no " << SetupBinary() << " (build the pelix-setup target)";
        Dir = HeadlessTempDir("pelix-setup-test.");
        Exe = Dir + "/pelix";
        Original = ReadFile(PELIX_BINARY);
        ASSERT_FALSE(Original.empty());
        WriteFile(Exe, Original);
        chmod(Exe.c_str(), 0755);
    }

    void TearDown() override {
        if (!Dir.empty()) {
            EXPECT_TRUE(HeadlessRemoveTempDir(Dir)) << Dir << " stays";
        }
    }

    long FileLimit = -1;  // bytes a run may write into one file; -1: no limit

    // Runs pelix-setup with args; PATH as given when path is not null.
    Result Run(const std::vector<std::string>& args, const char* path = nullptr) {
        Result r;
        std::string out = Dir + "/.out", err = Dir + "/.err";
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            if (path) setenv("PATH", path, 1);
            if (FileLimit >= 0) {
                rlimit limit{rlim_t(FileLimit), rlim_t(FileLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            alarm(30);  // a run that hangs fails instead of holding the tests up
            std::vector<char*> argv;
            std::string prog = SetupBinary();
            argv.push_back(prog.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = ReadFile(out);
        r.Err = ReadFile(err);
        return r;
    }

    // Runs a changing command on Exe in place and expects it to succeed.
    void Change(std::vector<std::string> args) {
        args.insert(args.begin(), {"-f", Exe});
        Result r = Run(args);
        ASSERT_EQ(r.Status, 0) << ArgsText(args) << "\n" << r.Err;
    }

    // The line of show's key listing for the command name.
    std::string BindingLine(const std::string& shown, const std::string& command) {
        size_t at = shown.find(" " + command + " ");
        if (at == std::string::npos) return "";
        size_t begin = shown.rfind('\n', at) + 1;
        return shown.substr(begin, shown.find('\n', at) - begin);
    }

    static std::string ArgsText(const std::vector<std::string>& args) {
        std::string s;
        for (const std::string& a : args) s += " '" + a + "'";
        return s;
    }
};

// ---- shipped values ---------------------------------------------------------------

// The shipped areas the installer carries are the ones the viewer was built
// with, byte for byte, and reset brings them back after every kind of change.
TEST_F(SetupTest, ResetRestoresTheShippedBytesExactly) {
    Result r = Run({"-f", Exe, "-o", Dir + "/fresh", "reset"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(ReadFile(Dir + "/fresh") == Original) << "reset changed a freshly built viewer";

    Change({"bind", "^K Z", "close-window"});
    Change({"unbind", "^U"});
    Change({"color", "status", "white on red"});
    Change({"color", "text", "0x70", "--mono"});
    Change({"set", "default-ext", "txt"});
    Change({"set", "insert", "off"});
    Change({"set", "autoindent", "off"});
    Change({"set", "nosnow", "on"});
    ASSERT_FALSE(ReadFile(Exe) == Original);

    // Each area alone, then all together.
    Change({"reset", "keys"});
    std::string now = ReadFile(Exe);
    EXPECT_EQ(AreaOf(now, KeyboardMarker, KeyboardAreaSize),
              AreaOf(Original, KeyboardMarker, KeyboardAreaSize));
    EXPECT_NE(AreaOf(now, ScreenMarker, ScreenAreaSize),
              AreaOf(Original, ScreenMarker, ScreenAreaSize))
        << "reset keys touched the screen area";
    Change({"reset", "screen"});
    Change({"reset"});
    EXPECT_TRUE(ReadFile(Exe) == Original) << "reset left bytes changed";

    r = Run({"-f", Exe, "reset"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("nothing written"), std::string::npos) << r.Out;
}

// ---- show ---------------------------------------------------------------------------

TEST_F(SetupTest, ShowListsBindingsAttributesAndDefaults) {
    Result r = Run({"show", Exe});
    ASSERT_EQ(r.Status, 0) << r.Err;
    struct Case {
        const char* Command;
        const char* Keys;
    };
    static const Case cases[] = {
        {"char-left", "Left, ^S"},
        {"text-start", "Ctrl-PgUp, ^Q R"},
        {"close-window", "^K Q"},
        {"open-file", "^O A, Shift-F3"},
        {"mark-block-begin", "^K B, F7"},
        {"go-to-marker-5", "^Q 5"},
        {"abort", "^U"},
        {"find", "^Q F"},
    };
    for (const Case& c : cases) {
        std::string line = BindingLine(r.Out, c.Command);
        EXPECT_NE(line.find(std::string(" ") + c.Keys), std::string::npos)
            << c.Command << ": " << line;
    }
    // Bound codes without an action are listed too.
    EXPECT_NE(r.Out.find("(no action)          Del, ^G"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("(no action)          ^H, ^?"), std::string::npos) << r.Out;

    for (const char* row : {"text     0x1E  yellow on blue", "status   0x38  dark-grey on cyan",
                            "message  0x0F  white on black", "block    0x17  light-grey on blue"})
        EXPECT_NE(r.Out.find(row), std::string::npos) << row;
    EXPECT_NE(r.Out.find("0x70  reverse"), std::string::npos);
    EXPECT_NE(r.Out.find("nosnow   0"), std::string::npos);
    EXPECT_NE(r.Out.find("default-ext  none"), std::string::npos);
    EXPECT_NE(r.Out.find("insert       on"), std::string::npos);
    EXPECT_NE(r.Out.find("autoindent   on"), std::string::npos);
    EXPECT_EQ(r.Out.find('\x1b'), std::string::npos) << "colour codes into a file";

    Change({"set", "default-ext", ".c"});
    Change({"set", "insert", "off"});
    Change({"color", "status", "blinking white on red"});
    Change({"color", "message", "15", "--mono"});
    r = Run({"show", Exe});
    EXPECT_NE(r.Out.find("default-ext  C\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("insert       off"), std::string::npos);
    EXPECT_NE(r.Out.find("status   0xCF  blinking white on red"), std::string::npos) << r.Out;
    std::string message = r.Out.substr(r.Out.find("  message "));
    message = message.substr(0, message.find('\n'));
    EXPECT_NE(message.find("0x0F  white on black"), std::string::npos) << message;
    EXPECT_NE(message.find("0x0F  bright"), std::string::npos) << message;
}

// EXE defaults to the pelix found on the PATH.
TEST_F(SetupTest, ExecutableFromThePath) {
    Result r = Run({"show"}, ("/nonexistent:" + Dir).c_str());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind(Dir + "/pelix\n", 0), 0u) << r.Out;

    r = Run({"set", "insert", "off"}, ("/nonexistent:" + Dir).c_str());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(ReadFile(Exe), Original);

    r = Run({"show"}, "/nonexistent");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("no pelix on the PATH"), std::string::npos) << r.Err;
}

// ---- bind and unbind ---------------------------------------------------------------

// Keys as typed, in every accepted spelling, come back from show in one typed
// form; unbinding that form gives back the file as it was.
TEST_F(SetupTest, BindShowUnbindRoundTrip) {
    struct Case {
        const char* Typed;
        const char* Command;
        const char* Shown;
    };
    static const Case cases[] = {
        {"^K Z", "close-window", "^K Q, ^K Z"},
        {"^kz", "close-window", "^K Q, ^K Z"},
        {"^K ^Z", "close-window", "^K Q, ^K Z"},
        {"^J 5", "find", "^Q F, ^J 5"},
        {"^O !", "find", "^Q F, ^O !"},
        {"Ctrl-F5", "find-next", "^L, Ctrl-F5"},
        {"ctrl+f5", "37", "^L, Ctrl-F5"},
        {"Alt-X", "show-version", "^J V, Alt-X"},
        {"Shift-F10", "page-down", "PgDn, ^C, Shift-F10"},
        {"^K F9", "mark-word", "^K T, ^K F9"},
        {"^\\", "open-file", "^O A, Shift-F3, ^\\"},
        {"Esc", "show-free-memory", "^J R, Esc"},
        {"F1", "go-to-line", "^J L, F1"},
        {"^Q Space", "line-start", "Home, ^Q S, ^Q Space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        std::string out = Dir + "/bound";
        Result r = Run({"-f", Exe, "-o", out, "bind", c.Typed, c.Command});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadFile(Exe), Original) << "-o changed the source";
        r = Run({"show", out});
        std::string name =
            isdigit(static_cast<unsigned char>(c.Command[0])) ? "find-next" : c.Command;
        std::string line = BindingLine(r.Out, name);
        EXPECT_NE(line.find(std::string(" ") + c.Shown), std::string::npos) << line;

        std::string shown = c.Shown;
        std::string added = shown.substr(shown.rfind(", ") + 2);
        std::string back = Dir + "/unbound";
        r = Run({"-f", out, "-o", back, "unbind", added});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_TRUE(ReadFile(back) == Original) << "unbind " << added;
    }
}

// Keys given as separate words are one sequence.
TEST_F(SetupTest, KeysMayBeSeparateWords) {
    Change({"bind", "^K", "Z", "close-window"});
    EXPECT_NE(BindingLine(Run({"show", Exe}).Out, "close-window").find("^K Z"), std::string::npos);
}

// Removing the last keys of a command the user cannot do without is allowed,
// but said.
TEST_F(SetupTest, UnbindingTheLastKeysOfACommandWarns) {
    Result r = Run({"-f", Exe, "unbind", "^K Q"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Err.find("pelix cannot be left from the keyboard"), std::string::npos) << r.Err;
    r = Run({"-f", Exe, "unbind", "^O A"});
    EXPECT_EQ(r.Err.find("warning"), std::string::npos) << "Shift-F3 still opens: " << r.Err;
    r = Run({"-f", Exe, "unbind", "Shift-F3"});
    EXPECT_NE(r.Err.find("will not open the files named on its command line"), std::string::npos)
        << r.Err;
}

// What the installer writes is what the viewer matches: the patched keyboard
// area, loaded into the viewer, answers the new keys as they are typed.
TEST_F(SetupTest, ViewerAnswersThePatchedBindings) {
    Change({"bind", "^K Z", "close-window"});
    Change({"bind", "Ctrl-F5", "close-window"});
    Change({"bind", "^O !", "close-window"});
    Change({"unbind", "^K Q"});
    std::string area = AreaOf(ReadFile(Exe), KeyboardMarker, KeyboardAreaSize);
    ASSERT_EQ(area.size(), size_t(KeyboardAreaSize));

    struct Case {
        const char* Name;
        std::string Typed;
        bool Closes;
    };
    const Case cases[] = {
        {"^K z", Ctrl('K') + "z", true},        {"^K Z", Ctrl('K') + "Z", true},
        {"^K ^Z", Ctrl('K') + Ctrl('Z'), true}, {"Ctrl-F5", Ext(0x62), true},
        {"^O !", Ctrl('O') + "!", true},        {"^K Q (unbound)", Ctrl('K') + "q", false},
    };
    for (const Case& c : cases) {
        StartViewer();
        for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = uint8_t(area[size_t(i)]);
        KeyTableInit();
        HeadlessEnd end = RunKeys(c.Typed);
        EXPECT_EQ(ExitRequested, c.Closes) << c.Name;
        EXPECT_EQ(end == HeadlessEnd::Blocked, !c.Closes) << c.Name;
    }
    RestoreInstallationAreas();
}

// The new binding goes after the other bindings of its command, so the first
// binding (which start-up types for open-file) stays first.
TEST_F(SetupTest, NewBindingFollowsTheCommandsOthers) {
    Change({"bind", "F9", "open-file"});
    Change({"bind", "F10", "41"});
    std::string shown = Run({"show", Exe}).Out;
    EXPECT_NE(BindingLine(shown, "open-file").find("^O A, Shift-F3, F9"), std::string::npos);
    EXPECT_NE(BindingLine(shown, "close-window").find("^K Q, F10"), std::string::npos);

    std::string area = AreaOf(ReadFile(Exe), KeyboardMarker, KeyboardAreaSize);
    StartViewer();
    for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = uint8_t(area[size_t(i)]);
    KeyTableInit();
    PStr<4> keys = KeysForCommand(CmdOpenFile);
    EXPECT_EQ(keys.Len, 2);
    EXPECT_EQ(keys[1], 0x0F);
    RestoreInstallationAreas();

    // A code with no binding yet goes before the first higher code: between
    // ^J C (19) and ^Q P (21) in the table.
    Change({"bind", "^J 9", "20"});
    area = AreaOf(ReadFile(Exe), KeyboardMarker, KeyboardAreaSize);
    size_t at19 = area.find(std::string("\x02\x0a\x03\x13", 4));
    size_t at20 = area.find(std::string("\x02\x0a\x39\x14", 4));
    size_t at21 = area.find(std::string("\x02\x11\x10\x15", 4));
    ASSERT_NE(at20, std::string::npos);
    EXPECT_EQ(at20, at19 + 4);
    EXPECT_EQ(at21, at20 + 4);
}

// The viewer's next-file, help and follow commands have names: show names the
// shipped keys of next-file, each name binds its own code, and the viewer
// answers a binding made by name.
TEST_F(SetupTest, NextFileHelpAndFollowAreNamedAndBound) {
    std::string shown = Run({"show", Exe}).Out;
    EXPECT_NE(BindingLine(shown, "next-file").find(" 49 next-file "), std::string::npos) << shown;
    EXPECT_NE(BindingLine(shown, "next-file").find(" ^O N, F6"), std::string::npos) << shown;
    EXPECT_NE(BindingLine(shown, "help").find(" 200 help "), std::string::npos) << shown;
    EXPECT_NE(BindingLine(shown, "follow").find(" 201 follow "), std::string::npos) << shown;

    struct Case {
        const char* Keys;
        const char* Command;
        const char* Shown;  // the command's line in show ends with these keys
    };
    static const Case cases[] = {
        {"^O X", "next-file", "^O N, F6, ^O X"},
        {"F9", "help", "F9"},
        {"F10", "follow", "F10"},
    };
    for (const Case& c : cases) Change({"bind", c.Keys, c.Command});
    shown = Run({"show", Exe}).Out;
    for (const Case& c : cases) {
        std::string line = BindingLine(shown, c.Command);
        EXPECT_TRUE(line.ends_with(std::string(" ") + c.Shown)) << line;
    }

    std::string area = AreaOf(ReadFile(Exe), KeyboardMarker, KeyboardAreaSize);
    StartViewer();
    for (int i = 0; i < KeyboardAreaSize; i++) KeyboardArea[i] = uint8_t(area[size_t(i)]);
    KeyTableInit();
    RunKeys(Ext(ScanF(9)));
    EXPECT_TRUE(IsHelpText(CurrentWindow->FileName)) << "F9 bound to help";
    RestoreInstallationAreas();
}

// ---- refusals -------------------------------------------------------------------------

// Every refusal names its reason and leaves the file, byte for byte, as it was.
TEST_F(SetupTest, RefusalsWriteNothing) {
    struct Case {
        std::vector<std::string> Args;
        const char* Reason;
    };
    const Case cases[] = {
        {{"bind", "^K F7 F8", "find"}, "at most 4"},
        {{"bind", "^K ^Q ^B F7", "find"}, "at most 4"},
        {{"bind", "a", "find"}, "starts no sequence"},
        {{"bind", "B X", "find"}, "starts no sequence"},
        {{"bind", "Space", "find"}, "starts no sequence"},
        {{"bind", "0x80", "find"}, "starts no sequence"},
        {{"bind", "^K 0x42", "find"}, "can never be typed"},
        {{"bind", "^K 0x62", "find"}, "can never be typed"},
        {{"bind", "0x00", "find"}, "without its scan code"},
        {{"bind", "^K", "find"}, "is the start of"},
        {{"bind", "^Q", "find"}, "is the start of"},
        {{"bind", "^K B C", "find"}, "begins with ^K B"},
        {{"bind", "^L ^L", "find"}, "begins with ^L"},
        {{"bind", "^K B", "find"}, "already bound"},
        {{"bind", "^kb", "mark-block-begin"}, "already bound"},
        {{"bind", "F7", "find"}, "already bound"},
        {{"bind", "^?", "find"}, "already bound"},
        {{"bind", "PgUpp", "find"}, "not a key name"},
        {{"bind", "^K é", "find"}, "not a key"},
        {{"bind", "^1", "find"}, "no control key"},
        {{"bind", "^K Z", "no-such-command"}, "unknown command"},
        {{"bind", "^K Z", "256"}, "out of range"},
        {{"unbind", "^K Z"}, "not bound"},
        {{"unbind", "^K"}, "not bound"},
        {{"color", "border", "0x1E"}, "unknown role"},
        {{"color", "text", "0x100"}, "out of range"},
        {{"color", "text", "yellow on white"}, "eight dark colours"},
        {{"color", "text", "puce"}, "no attribute"},
        {{"set", "default-ext", "TEXT"}, "at most 3"},
        {{"set", "default-ext", "T*"}, "cannot be part"},
        {{"set", "default-ext", "A.B"}, "cannot be part"},
        {{"set", "default-ext", "A B"}, "cannot be part"},
        {{"set", "insert", "maybe"}, "on or off"},
        {{"set", "colour", "on"}, "unknown setting"},
        {{"reset", "everything"}, "unknown area"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), {"-f", Exe});
        Result r = Run(args);
        EXPECT_EQ(r.Status, 1) << ArgsText(c.Args);
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << ArgsText(c.Args) << ": " << r.Err;
        EXPECT_TRUE(ReadFile(Exe) == Original) << ArgsText(c.Args) << " changed the file";
        EXPECT_FALSE(Exists(Exe + ".bak")) << ArgsText(c.Args) << " made a backup";
    }
}

// Wrong usage is told apart from a refusal (status 2) and writes nothing either.
TEST_F(SetupTest, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frob"},
        {"bind", "^K Z"},
        {"unbind"},
        {"color", "text"},
        {"set", "insert"},
        {"show", "--mono"},
        {"-f"},
        {"--bogus", "show"},
        {"show", "a", "b"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> a = args;
        if (a.empty() || a[0] != "-f") a.insert(a.begin(), {"-f", Exe});
        Result r = Run(a);
        EXPECT_EQ(r.Status, 2) << ArgsText(a) << ": " << r.Err;
        EXPECT_TRUE(ReadFile(Exe) == Original);
    }
    EXPECT_EQ(Run({"--help"}).Status, 0);
}

// A table whose entries and end mark would pass 512 bytes is refused; up to
// that it fills.
TEST_F(SetupTest, TableThatNoLongerFitsIsRefused) {
    // The shipped table leaves 117 bytes; 4-byte entries fit 29 times (511 bytes in all).
    const char* prefixes[] = {"^J", "^O", "^P"};
    int bound = 0;
    Result r;
    for (const char* p : prefixes)
        for (char k = 'A'; k <= 'Z' && r.Status != 1; k++) {
            std::string keys = std::string(p) + " " + k;
            r = Run({"-f", Exe, "bind", keys, "20"});
            if (r.Status == 0) bound++;
            if (r.Err.find("already bound") != std::string::npos ||
                r.Err.find("is the start of") != std::string::npos ||
                r.Err.find("begins with") != std::string::npos)
                r.Status = 0;  // taken by the shipped table: try the next
        }
    EXPECT_EQ(bound, 29);
    EXPECT_NE(r.Err.find("room for 512"), std::string::npos) << r.Err;
    std::string full = ReadFile(Exe);
    EXPECT_NE(Run({"show", Exe}).Out.find("133 entries, 511 of 512 bytes"), std::string::npos);

    // A one-key binding (3 bytes) no longer fits either; removing one makes room.
    r = Run({"-f", Exe, "bind", "^\\", "20"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(ReadFile(Exe) == full);
    Change({"unbind", "^J A"});
    Change({"bind", "^\\", "20"});
}

// Files whose areas cannot be told for sure: nothing written, show reports.
TEST_F(SetupTest, MissingOrDoubledMarkersAreRefused) {
    size_t keyboardAt = Original.find(KeyboardMarker);
    size_t screenAt = Original.find(ScreenMarker);
    size_t mainAt = Original.find(MainMarker);
    ASSERT_NE(keyboardAt, std::string::npos);
    ASSERT_NE(screenAt, std::string::npos);
    ASSERT_NE(mainAt, std::string::npos);

    struct Case {
        const char* Name;
        std::string Data;
        const char* Reason;
    };
    std::string noKeyboard = Original, noMain = Original, noLength = Original;
    noKeyboard[keyboardAt + 1] = 'k';
    noMain[mainAt + 5] = '_';
    noLength[screenAt] = 25;  // the text is there, its length byte is not
    const Case cases[] = {
        {"keyboard marker missing", noKeyboard, "no keyboard installation area"},
        {"main marker missing", noMain, "no main installation area"},
        {"screen length byte wrong", noLength, "no screen installation area"},
        {"keyboard area twice", Original + Original.substr(keyboardAt, KeyboardAreaSize),
         "occurs 2 times"},
        {"screen area twice", Original + Original.substr(screenAt, ScreenAreaSize),
         "occurs 2 times"},
        {"main area cut off", Original.substr(0, mainAt) + Original.substr(mainAt, 28), "cut off"},
        {"not an executable at all", "just some text\n", "not a pelix executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Exe, c.Data);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"set", "insert", "off"},
              std::vector<std::string>{"color", "text", "0x07"},
              std::vector<std::string>{"bind", "^K Z", "41"}, std::vector<std::string>{"reset"}}) {
            std::vector<std::string> a = args;
            a.insert(a.begin(), {"-f", Exe});
            Result r = Run(a);
            EXPECT_EQ(r.Status, 1) << ArgsText(args);
            EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
            EXPECT_TRUE(ReadFile(Exe) == c.Data) << ArgsText(args) << " wrote";
            EXPECT_FALSE(Exists(Exe + ".bak"));
        }
        Result r = Run({"show", Exe});
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
    }
    // The installer's own file carries no areas to be mistaken for a viewer's.
    Result r = Run({"show", SetupBinary()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("not a pelix executable"), std::string::npos) << r.Err;
}

// A key table without a proper end cannot be edited, only reset; show says
// where the viewer stops reading it.
TEST_F(SetupTest, DamagedTableIsReportedAndOnlyReset) {
    size_t keyboardAt = Original.find(KeyboardMarker);
    std::string damaged = Original;
    damaged[keyboardAt + KeyTableOffset + 394] = char(200);  // the end mark becomes a long entry
    WriteFile(Exe, damaged);

    Result r = Run({"-f", Exe, "bind", "^K Z", "41"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("reset keys"), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadFile(Exe) == damaged);
    r = Run({"-f", Exe, "unbind", "^K Q"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(ReadFile(Exe) == damaged);

    r = Run({"show", Exe});
    EXPECT_NE(r.Out.find("damaged:"), std::string::npos) << r.Out;
    EXPECT_NE(BindingLine(r.Out, "abort").find("^U"), std::string::npos);

    Change({"reset", "keys"});
    EXPECT_TRUE(ReadFile(Exe) == Original);
}

// Entries an installer wrote that the viewer cannot use are pointed out.
TEST_F(SetupTest, ShowNotesUnusableEntries) {
    size_t table = Original.find(KeyboardMarker) + KeyTableOffset;
    std::string patched = Original;
    // After the last shipped entry: a letter after ^K, a sequence of 5 bytes,
    // an entry that ^K Q shadows, then the end mark.
    const std::string extra = std::string(
                                  "\x02\x0b"
                                  "b\x22",
                                  4) +
                              std::string("\x05\x0a\x01\x02\x03\x04\x22", 7) +
                              std::string("\x03\x0b\x11\x01\x22", 5) + std::string(1, '\0');
    patched.replace(table + 394, extra.size(), extra);
    WriteFile(Exe, patched);
    Result r = Run({"show", Exe});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("note: ^K 0x62 (code 34): its key 0x62"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("note: ^J A B C D (code 34): 5 key bytes"), std::string::npos);
    EXPECT_NE(r.Out.find("note: ^K Q A (code 34): never used: the earlier ^K Q"),
              std::string::npos);
    // The unusable entries can be removed by the form show gives.
    Change({"unbind", "^K 0x62"});
    Change({"unbind", "^J A B C D"});
    Change({"unbind", "^K Q A"});
    EXPECT_TRUE(ReadFile(Exe) == Original);
}

// ---- writing ----------------------------------------------------------------------------

TEST_F(SetupTest, WritesKeepModeBackupAndLinks) {
    chmod(Exe.c_str(), 0751);
    Change({"set", "insert", "off"});
    std::string once = ReadFile(Exe);
    struct stat st;
    ASSERT_EQ(stat(Exe.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_TRUE(ReadFile(Exe + ".bak") == Original);
    ASSERT_EQ(stat((Exe + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);

    // The backup holds the file as it was before the latest change.
    Change({"set", "autoindent", "off"});
    EXPECT_TRUE(ReadFile(Exe + ".bak") == once);

    // A link on the PATH stays a link; the file it names is changed.
    std::string link = Dir + "/bin/pelix";
    mkdir((Dir + "/bin").c_str(), 0755);
    ASSERT_EQ(symlink(Exe.c_str(), link.c_str()), 0);
    Result r = Run({"reset"}, (Dir + "/bin").c_str());
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ReadFile(Exe) == Original);
    EXPECT_FALSE(Exists(link + ".bak"));
    EXPECT_TRUE(Exists(Exe + ".bak"));

    // No temporary files are left behind.
    r = Run({"-f", Exe, "bind", "^K Z", "41"});
    for (const auto& entry : std::filesystem::directory_iterator(Dir))
        EXPECT_EQ(entry.path().filename().string().find(".pelix-setup-"), std::string::npos)
            << entry.path();

    // -o names a directory: refused; into a missing directory: refused, no trace.
    std::string before = ReadFile(Exe);
    EXPECT_EQ(Run({"-f", Exe, "-o", Dir, "reset"}).Status, 1);
    r = Run({"-f", Exe, "-o", Dir + "/none/pelix", "reset"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("cannot create a temporary file"), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadFile(Exe) == before);
}

// Only regular files are written; a replaced one keeps its mode and owner;
// nothing is written before the replace is sure.
TEST_F(SetupTest, OnlyWholeRegularFilesAreReplacedAndKeepWhatTheyWere) {
    // Outputs that are not regular files stay what they are.
    std::string fifo = Dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string dev = Dir + "/null";
    ASSERT_EQ(mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    std::string dangling = Dir + "/dangling";
    ASSERT_EQ(symlink((Dir + "/missing").c_str(), dangling.c_str()), 0);
    for (const std::string& out : {fifo, dev}) {
        Result r = Run({"-f", Exe, "-o", out, "set", "insert", "off"});
        EXPECT_EQ(r.Status, 1) << out;
        EXPECT_NE(r.Err.find("not a regular file"), std::string::npos) << r.Err;
        struct stat st;
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << out << " was replaced";
    }
    Result r = Run({"-f", Exe, "-o", dangling, "set", "insert", "off"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_FALSE(Exists(Dir + "/missing"));
    EXPECT_TRUE(ReadFile(Exe) == Original);

    // A replaced output keeps its own mode and owner, not the input's.
    std::string out = Dir + "/copy";
    WriteFile(out, "old");
    chmod(out.c_str(), 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(out.c_str(), 1234, 1235), 0);
        ASSERT_EQ(chown(Exe.c_str(), 4321, 4322), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(out.c_str(), &before), 0);
    r = Run({"-f", Exe, "-o", out, "set", "insert", "off"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(ReadFile(out), "old");
    // In place, the executable keeps its owner too.
    ASSERT_EQ(stat(Exe.c_str(), &before), 0);
    Change({"set", "insert", "off"});
    ASSERT_EQ(stat(Exe.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(SetupTest, ACutExecutableIsRefused) {
    // Cut just after the last area (the areas are whole) and by one byte.
    size_t areasEnd = std::max({Original.find(KeyboardMarker) + KeyboardAreaSize,
                                Original.find(ScreenMarker) + ScreenAreaSize,
                                Original.find(MainMarker) + MainAreaSize});
    for (size_t keep : {areasEnd + 1, Original.size() - 1}) {
        std::string cut = Original.substr(0, keep);
        WriteFile(Exe, cut);
        Result r = Run({"-f", Exe, "set", "insert", "off"});
        EXPECT_EQ(r.Status, 1) << keep;
        EXPECT_NE(r.Err.find("not a whole executable"), std::string::npos) << r.Err;
        EXPECT_TRUE(ReadFile(Exe) == cut) << keep;
        EXPECT_FALSE(Exists(Exe + ".bak"));
    }
}

TEST_F(SetupTest, AnImmutableTargetGetsNoBackup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file immutable";
    WriteFile(Exe + ".bak", "older");
    std::string chattr = "chattr +i " + Exe + " 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "no chattr +i here";
    Result r = Run({"-f", Exe, "set", "insert", "off"});
    std::system(("chattr -i " + Exe).c_str());
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("immutable"), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadFile(Exe) == Original);
    EXPECT_EQ(ReadFile(Exe + ".bak"), "older");
    for (const auto& entry : std::filesystem::directory_iterator(Dir))
        EXPECT_EQ(entry.path().filename().string().find(".pelix-setup-"), std::string::npos)
            << entry.path();
}

// The backup name is never followed: a link there is replaced by the backup,
// and the file it named stays as it was.
TEST_F(SetupTest, ABackupNameThatIsALinkIsReplacedNotFollowed) {
    std::string victim = Dir + "/victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (Exe + ".bak").c_str()), 0);
    Change({"set", "insert", "off"});
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat st;
    ASSERT_EQ(lstat((Exe + ".bak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(ReadFile(Exe + ".bak") == Original);
}

// A FIFO named as the executable is refused at once (the open never waits
// for a writer); past a file size limit the write fails with a message, the
// executable and its older backup stay, and no temporary is left.
TEST_F(SetupTest, AFifoOrTheFileSizeLimitChangesNothing) {
    std::string fifo = Dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const char* command : {"show", "reset"}) {
        Result r = Run({"-f", fifo, command});
        EXPECT_EQ(r.Status, 1) << command;
        EXPECT_NE(r.Err.find("not a regular file"), std::string::npos) << r.Err;
    }

    WriteFile(Exe + ".bak", "older");
    FileLimit = 4096;
    Result r = Run({"-f", Exe, "set", "insert", "off"});
    FileLimit = -1;
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("cannot write"), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadFile(Exe) == Original);
    EXPECT_EQ(ReadFile(Exe + ".bak"), "older");
    for (const auto& entry : std::filesystem::directory_iterator(Dir))
        EXPECT_EQ(entry.path().filename().string().find(".pelix-setup"), std::string::npos)
            << entry.path();
}

}  // namespace
