// Host paths typed at the name prompts: each names that very file (or
// directory), or is refused with the message that says why, and nothing on
// the disk changes that was not asked to.
#include <stdlib.h>

#include <set>

#include "files_fixture.h"
#include "main/main.h"

namespace {

// Every path below the start directory, with the content of each file.
std::set<std::string> DiskSnapshot() {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(HeadlessStartDir())) {
        std::string entry = e.path().string().substr(HeadlessStartDir().size() + 1);
        if (e.is_regular_file()) entry += "=" + GetFile(entry);
        s.insert(entry);
    }
    return s;
}

// D:\ holds first.txt (open in the one window), sub\inner.txt, sub\deeper\,
// notes\trail.txt, "My Long File Name.txt", café.txt, home\.bashrc and a
// chain of directories deep enough that a file in its last one has a DOS
// name of more than 64 characters. D:'s current directory is D:\SUB; HOME
// is home (deep: the deep chain's last directory).
void StartInSub(bool deepHome = false) {
    ViewerOptions o;
    o.Machine.StartDir = FreshDir();
    o.Args = {o.Machine.StartDir + "/first.txt"};
    o.QueueArgs = true;
    std::ofstream(o.Machine.StartDir + "/first.txt", std::ios::binary) << "first\n";
    StartViewer(o);
    PutFile("sub/inner.txt", "inner\n");
    std::filesystem::create_directories(HostPath("sub/deeper"));
    PutFile("notes/trail.txt", "trail\n");
    PutFile("My Long File Name.txt", "long name\n");
    PutFile("caf\xC3\xA9.txt", "utf-8 name\n");
    PutFile("home/.bashrc", "bashrc\n");
    const std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg";
    std::filesystem::create_directories(HostPath(deep));
    setenv("HOME", HostPath(deepHome ? deep : "home").c_str(), 1);
    ASSERT_EQ(RunKeys(""), HeadlessEnd::Blocked);
    ASSERT_EQ(OpenFileCount, 1);
    ASSERT_EQ(HeadlessRun([] { ChangeDir(Str<64>("D:\\SUB")); }), HeadlessEnd::Returned);
}

struct PromptCase {
    const char* typed;
    const char* name;  // the DOS name taken; "" when refused
    const char* host;  // the host file it is (below D:\), for a name taken
    int error;         // the message of a refusal
    bool deepHome;
};

// Inputs for the file prompts, typed in D:\SUB.
const PromptCase FileCases[] = {
    {"ABS/notes/trail.txt", "D:\\NOTES\\TRAIL.TXT", "notes/trail.txt", 0, false},
    {"../notes/trail.txt", "D:\\NOTES\\TRAIL.TXT", "notes/trail.txt", 0, false},
    {"./inner.txt", "D:\\SUB\\INNER.TXT", "sub/inner.txt", 0, false},
    {"deeper/../inner.txt", "D:\\SUB\\INNER.TXT", "sub/inner.txt", 0, false},
    {"  ~/.bashrc  ", "D:\\HOME\\BASHRC~1", "home/.bashrc", 0, false},
    {"../My Long File Name.txt", "D:\\MYLONG~1.TXT", "My Long File Name.txt", 0, false},
    {"../caf\xC3\xA9.txt", "D:\\CAF\xC3\xA9.TXT", "caf\xC3\xA9.txt", 0, false},
    {"~/x.txt", "", "", ErrNameTooLong, true},
    {"nowhere/x.txt", "", "", ErrNoSuchDirectory, false},
    {"inner.txt/x", "", "", ErrNoSuchDirectory, false},
    {"../notes/", "", "", ErrIsDirectory, false},
    {"~", "", "", ErrIsDirectory, false},
    {"deeper", "", "", ErrIsDirectory, false},  // a DOS name can name a directory too
    {"~nosuchuser-pelix/x", "", "", ErrNoHome, false},
};

std::string Typed(const PromptCase& c) {
    std::string t = c.typed;
    if (t.rfind("ABS", 0) == 0) t = HeadlessStartDir() + t.substr(3);
    return t;
}

TEST(HostPaths, OpenPromptOpensThatVeryFileOrSaysWhyNot) {
    for (const PromptCase& c : FileCases) {
        StartInSub(c.deepHome);
        std::set<std::string> before = DiskSnapshot();
        HeadlessEnd end = RunKeys(Ctrl('O') + Ctrl('A') + Typed(c) + "\r");
        if (c.error) {
            EXPECT_EQ(end, HeadlessEnd::Blocked) << c.typed;
            EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << c.typed;
            // Again, the error answered: the window divided for it is closed.
            StartInSub(c.deepHome);
            before = DiskSnapshot();
            EscAtNextWaits();
            EXPECT_EQ(RunKeys(Ctrl('O') + Ctrl('A') + Typed(c) + "\r"), HeadlessEnd::Blocked);
            EXPECT_EQ(WindowCount(), 1) << c.typed << "\n" << HeadlessScreenDump();
            EXPECT_EQ(std::string(LastOpenName.View()), "D:\\FIRST.TXT") << c.typed;
        } else {
            ASSERT_EQ(WindowCount(), 2) << c.typed << "\n" << HeadlessScreenDump();
            EXPECT_EQ(FileNameOf(CurrentWindow), c.name) << c.typed;
            EXPECT_EQ(TextLines(CurrentWindow)[0] + "\n", GetFile(c.host)) << c.typed;
        }
        EXPECT_EQ(DiskSnapshot(), before) << c.typed;
    }
}

// The block (the word "first") or the whole text written under each name: an
// existing file after the overwrite question, nothing for a refusal.
TEST(HostPaths, WritePromptsWriteThatVeryFileOrSayWhyNot) {
    struct Writer {
        const char* what;
        std::string keys;
        std::string content;
    };
    const Writer writers[] = {
        {"block", Ctrl('K') + Ctrl('W'), "first"},
        {"text", Ctrl('K') + Ctrl('N'), "first\n"},
    };
    for (const Writer& w : writers) {
        for (const PromptCase& c : FileCases) {
            StartInSub(c.deepHome);
            RunKeys(Ctrl('K') + Ctrl('T'));  // the word at the cursor is the block
            std::set<std::string> before = DiskSnapshot();
            // The overwrite question (every file named exists) answered yes.
            if (!c.error) KeysAtNextWait("y");
            HeadlessEnd end = RunKeys(w.keys + Typed(c) + "\r");
            std::string what = std::string(w.what) + ", " + c.typed;
            if (c.error) {
                EXPECT_EQ(end, HeadlessEnd::Blocked) << what;
                EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << what;
                EXPECT_EQ(DiskSnapshot(), before) << what;
                continue;
            }
            EXPECT_EQ(GetFile(c.host), w.content) << what << "\n" << HeadlessScreenDump();
            if (w.what == std::string("text")) {
                EXPECT_EQ(FileNameOf(CurrentWindow), c.name) << what;
            }
        }
    }
}

TEST(HostPaths, NewFileByHostPathIsCreatedWhereTheNameSays) {
    StartInSub();
    RunKeys(Ctrl('K') + Ctrl('N') + "../notes/new.txt\r");
    EXPECT_EQ(GetFile("notes/new.txt"), "first\n");
    EXPECT_EQ(FileNameOf(CurrentWindow), "D:\\NOTES\\NEW.TXT");
}

TEST(HostPaths, ChangeDirectoryTakesHostPaths) {
    struct DirCase {
        const char* typed;
        const char* dir;  // D:'s current directory afterwards; "" refused
        int error;
    };
    const DirCase cases[] = {
        {"../notes", "NOTES", 0},
        {"ABS/sub/deeper", "SUB\\DEEPER", 0},
        {"~/", "HOME", 0},
        {"./deeper/", "SUB\\DEEPER", 0},
        {"nowhere/x", "", ErrNoSuchDirectory},
        {"./inner.txt", "", ErrBadDirectory},
    };
    for (const DirCase& c : cases) {
        StartInSub();
        std::string typed = c.typed;
        if (typed.rfind("ABS", 0) == 0) typed = HeadlessStartDir() + typed.substr(3);
        // The first character typed replaces the directory offered.
        HeadlessEnd end = RunKeys(Ctrl('J') + Ctrl('D') + typed + "\r");
        char cur[65] = {};
        DosGetCurrentDir(0, cur);
        if (c.error) {
            EXPECT_EQ(end, HeadlessEnd::Blocked) << c.typed;
            EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << c.typed;
            EXPECT_STREQ(cur, "SUB") << c.typed;
        } else {
            EXPECT_STREQ(cur, c.dir) << c.typed;
            EXPECT_EQ(DosGetDrive(), 3) << c.typed;
        }
    }
}

}  // namespace
