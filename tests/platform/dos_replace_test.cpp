// tests/platform/dos_replace_test.cpp: writes that replace a file whole and
// backups, over a temporary directory: what is on the disk while a write is
// under way, after it ends, after it fails and after it is given up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;

namespace {

class Replace : public ::testing::Test {
  protected:
    std::string Root, Start;

    void SetUp() override {
        Root = HeadlessTempDir("dos-replace-");
        Start = Root + "/start";
        ASSERT_EQ(mkdir(Start.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((Root + "/elsewhere").c_str(), 0755), 0);
        DosInit(Start.c_str(), Root.c_str());
    }

    void TearDown() override {
        DosInit(Start.c_str(), Root.c_str());
        EXPECT_TRUE(HeadlessRemoveTempDir(Root)) << Root << " stays";
    }

    std::string Path(const std::string& leaf) { return Start + "/" + leaf; }

    void Put(const std::string& leaf, const std::string& text, mode_t mode = 0644) {
        std::ofstream(Path(leaf), std::ios::binary) << text;
        chmod(Path(leaf).c_str(), mode);
    }

    std::string Get(const std::string& leaf) {
        std::ifstream f(Path(leaf), std::ios::binary);
        if (!f) return "-";
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The entries of a directory, sorted: a temporary left behind shows here.
    std::vector<std::string> Entries(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Create name and write the pieces; the handle stays open.
    uint16_t StartWrite(const char* name, const std::vector<std::string>& pieces) {
        uint16_t h = 0, n = 0;
        EXPECT_EQ(DosCreate(name, &h), DosOk) << name;
        for (const std::string& p : pieces) DosWrite(h, p.data(), uint16_t(p.size()), &n);
        return h;
    }
};

using Names = std::vector<std::string>;

TEST_F(Replace, TheTargetChangesOnlyAtTheCloseAndKeepsItsMode) {
    Put("a.txt", "old", 0600);
    // Another owner, where this user may give the file away (tests run as root).
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Path("a.txt").c_str(), 1234, 1235), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(Path("a.txt").c_str(), &before), 0);
    uint16_t h = StartWrite("A.TXT", {"new ", "text"});
    EXPECT_EQ(Get("a.txt"), "old") << "changed before the close";
    EXPECT_EQ(Entries(Start).size(), 2u) << "a temporary beside the target";
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(Get("a.txt"), "new text");
    EXPECT_EQ(Entries(Start), Names{"a.txt"});
    ASSERT_EQ(stat(Path("a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";

    // A new file gets the normal attributes.
    mode_t mask = umask(022);
    EXPECT_EQ(DosClose(StartWrite("NEW.TXT", {"n"})), DosOk);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(Path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Get("new.txt"), "n");
}

struct LinkCase {
    const char* what;
    const char* link;  // where the link points, as stored in it
    const char* file;  // the file that must be written, below Root
};

TEST_F(Replace, ThroughALinkThePointedToFileIsReplacedAndTheLinkStays) {
    static const LinkCase cases[] = {
        {"relative, beside", "real.txt", "start/real.txt"},
        {"relative, elsewhere", "../elsewhere/real.txt", "elsewhere/real.txt"},
        {"a link to a link", "chain.txt", "elsewhere/real.txt"},
    };
    for (const LinkCase& c : cases) {
        Put("real.txt", "old");
        std::ofstream(Root + "/elsewhere/real.txt") << "old";
        fs::remove(Path("chain.txt"));
        fs::create_symlink("../elsewhere/real.txt", Path("chain.txt"));
        fs::remove(Path("link.txt"));
        fs::create_symlink(c.link, Path("link.txt"));
        EXPECT_EQ(DosClose(StartWrite("LINK.TXT", {"new"})), DosOk) << c.what;
        EXPECT_TRUE(fs::is_symlink(Path("link.txt"))) << c.what;
        EXPECT_EQ(fs::read_symlink(Path("link.txt")), c.link) << c.what;
        std::ifstream f(Root + "/" + c.file);
        std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, "new") << c.what;
        EXPECT_EQ(Entries(Root + "/elsewhere"), Names{"real.txt"}) << c.what;
    }
}

// A link to nothing (directly or through another link) is never written
// through: the create is refused, and no file appears anywhere.
TEST_F(Replace, ADanglingLinkIsNeverWrittenThrough) {
    fs::create_symlink("../elsewhere/missing.txt", Path("gone.txt"));
    fs::create_symlink("gone.txt", Path("chain.txt"));
    for (const char* name : {"GONE.TXT", "CHAIN.TXT"}) {
        uint16_t h = 0;
        EXPECT_EQ(DosCreate(name, &h), DosAccessDenied) << name;
        EXPECT_EQ(DosCreateNew(name, &h), DosAccessDenied) << name;
        EXPECT_EQ(DosOpenHandles(), 0);
    }
    EXPECT_EQ(Entries(Start), (Names{"chain.txt", "gone.txt"}));
    EXPECT_TRUE(Entries(Root + "/elsewhere").empty());
    EXPECT_EQ(fs::read_symlink(Path("gone.txt")), "../elsewhere/missing.txt");
}

TEST_F(Replace, AFifoIsWrittenDirectly) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
    int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    uint16_t h = StartWrite("PIPE", {"through"});
    char buf[16];
    ssize_t n = read(reader, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "through") << "not written at once";
    EXPECT_EQ(DosClose(h), DosOk);
    close(reader);
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
    EXPECT_EQ(Entries(Start), Names{"pipe"});
}

struct FailCase {
    const char* what;
    std::function<void()> arm;
    bool discard;      // the caller gives the write up
    uint8_t closeErr;  // what the close returns
};

TEST_F(Replace, AFailedOrDiscardedWriteLeavesTheOldFileAndNoTemporary) {
    const FailCase cases[] = {
        {"a write fails", [] { DosFailNext(DosCall::Write, 2, DosWriteFault); }, false, DosOk},
        {"a write falls short", [] { DosShortWriteNext(2, 0); }, false, DosOk},
        {"a critical write error", [] { DosCriticalNext(DosCall::Write, 3, 0); }, false, DosOk},
        {"the close fails", [] { DosFailNext(DosCall::Close, 1, DosWriteFault); }, false,
         DosWriteFault},
        {"given up", [] {}, true, DosOk},
    };
    for (bool exists : {true, false}) {
        for (const FailCase& c : cases) {
            fs::remove(Path("a.txt"));
            if (exists) Put("a.txt", "old");
            c.arm();
            uint16_t h = StartWrite("A.TXT", {"n", "e", "w"});
            EXPECT_EQ(c.discard ? DosCloseDiscarding(h) : DosClose(h), c.closeErr) << c.what;
            EXPECT_EQ(Get("a.txt"), exists ? "old" : "-") << c.what;
            EXPECT_EQ(Entries(Start), exists ? Names{"a.txt"} : Names{}) << c.what;
            EXPECT_EQ(DosOpenHandles(), 0) << c.what;
            DosClearFaults();
        }
    }
}

// What a signal handler does at the end: the temporaries go, the target stays.
TEST_F(Replace, TemporariesAreRemovedAtTheEnd) {
    Put("a.txt", "old");
    uint16_t a = StartWrite("A.TXT", {"new"});
    uint16_t b = StartWrite("B.TXT", {"new"});
    EXPECT_EQ(Entries(Start).size(), 3u);
    DosRemoveTemporaries();
    EXPECT_EQ(Entries(Start), Names{"a.txt"});
    EXPECT_EQ(Get("a.txt"), "old");
    // A close afterwards puts nothing in place.
    DosClose(a);
    DosClose(b);
    EXPECT_EQ(Entries(Start), Names{"a.txt"});
    EXPECT_EQ(Get("a.txt"), "old");

    // So does the reset of the machine, for writes still open.
    StartWrite("A.TXT", {"new"});
    DosInit(Start.c_str(), Root.c_str());
    EXPECT_EQ(Entries(Start), Names{"a.txt"});
    EXPECT_EQ(Get("a.txt"), "old");
}

// The backup takes its name only at the close that puts the whole new file in
// place, replacing the older backup in the same step.
TEST_F(Replace, ABackupTakesItsNameOnlyWithTheNewFile) {
    Put("a.txt", "old", 0640);
    Put("a.bak", "older");
    EXPECT_EQ(DosBackup("A.TXT", "A.BAK"), DosOk);
    EXPECT_EQ(Get("a.bak"), "older");
    uint16_t h = StartWrite("A.TXT", {"new"});
    EXPECT_EQ(Get("a.bak"), "older");
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(Get("a.txt"), "new");
    EXPECT_EQ(Get("a.bak"), "old");
    struct stat st;
    ASSERT_EQ(stat(Path("a.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(Start), (Names{"a.bak", "a.txt"}));

    // A backup that already is a second name of the file (left by another
    // program): the old content keeps that name, and no temporary stays.
    fs::remove(Path("a.bak"));
    ASSERT_EQ(link(Path("a.txt").c_str(), Path("a.bak").c_str()), 0);
    EXPECT_EQ(DosBackup("A.TXT", "A.BAK"), DosOk);
    EXPECT_EQ(DosClose(StartWrite("A.TXT", {"newer"})), DosOk);
    EXPECT_EQ(Get("a.txt"), "newer");
    EXPECT_EQ(Get("a.bak"), "new");
    EXPECT_EQ(Entries(Start), (Names{"a.bak", "a.txt"}));

    // Through a link: the backup holds the pointed-to file, the link stays.
    std::ofstream(Root + "/elsewhere/real.txt") << "real";
    fs::create_symlink("../elsewhere/real.txt", Path("l.txt"));
    EXPECT_EQ(DosBackup("L.TXT", "L.BAK"), DosOk);
    EXPECT_EQ(DosClose(StartWrite("L.TXT", {"new"})), DosOk);
    EXPECT_TRUE(fs::is_symlink(Path("l.txt")));
    EXPECT_FALSE(fs::is_symlink(Path("l.bak")));
    EXPECT_EQ(Get("l.bak"), "real");
    EXPECT_EQ(Get("l.txt"), "new");
    EXPECT_EQ(Entries(Root + "/elsewhere"), Names{"real.txt"});

    // A file on another file system cannot get a second name here: it is copied.
    std::string shm = "/dev/shm/pelix-replace-test-" + std::to_string(getpid());
    struct stat shmDir, here;
    if (stat("/dev/shm", &shmDir) == 0 && stat(Start.c_str(), &here) == 0 &&
        shmDir.st_dev != here.st_dev) {
        struct Unlink {  // the file goes however the block is left
            std::string Path;
            ~Unlink() { unlink(Path.c_str()); }
        } farGoes{shm};
        std::ofstream(shm) << "far";
        chmod(shm.c_str(), 0640);
        fs::create_symlink(shm, Path("far.txt"));
        EXPECT_EQ(DosBackup("FAR.TXT", "FAR.BAK"), DosOk);
        EXPECT_EQ(DosClose(StartWrite("FAR.TXT", {"near"})), DosOk);
        EXPECT_EQ(Get("far.bak"), "far");
        ASSERT_EQ(stat(Path("far.bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        fs::remove(Path("far.txt"));
        fs::remove(Path("far.bak"));
    }

    // Nothing to back up, or a device.
    EXPECT_EQ(DosBackup("NONE.TXT", "NONE.BAK"), DosFileNotFound);
    EXPECT_EQ(DosBackup("NUL", "NUL.BAK"), DosAccessDenied);
    EXPECT_EQ(Entries(Start), (Names{"a.bak", "a.txt", "l.bak", "l.txt"}));
}

// Every way a write can fail or be given up leaves the file and the older
// backup as they were, no new backup where there was none, no temporary: a
// discarded close, a short write (a full disk, the size limit), a failing
// close, the file refusing its new content at the last step (an immutable
// file), a signal's clean-up, and a create of another file in between.
TEST_F(Replace, AWriteThatFailsLeavesTheOlderBackup) {
    const std::vector<std::pair<const char*, std::function<uint8_t()>>> ways = {
        {"discarded", [&] { return DosCloseDiscarding(StartWrite("A.TXT", {"new"})); }},
        {"short write",
         [&] {
             DosShortWriteNext(1, 1);
             return DosClose(StartWrite("A.TXT", {"new"}));
         }},
        {"close fails",
         [&] {
             DosFailNext(DosCall::Close, 1, DosWriteFault);
             return DosClose(StartWrite("A.TXT", {"new"}));
         }},
        {"refused at the last step",
         [&] {
             DosFailNext(DosCall::Replace, 1, DosAccessDenied);
             return DosClose(StartWrite("A.TXT", {"new"}));
         }},
        {"signal",
         [&] {
             uint16_t h = StartWrite("A.TXT", {"new"});
             DosRemoveTemporaries();
             return DosClose(h);
         }},
        {"another file created",
         [&] {
             EXPECT_EQ(DosClose(StartWrite("B.TXT", {"b"})), DosOk);
             fs::remove(Path("b.txt"));
             Put("a.txt", "old");
             return DosClose(StartWrite("A.TXT", {"old"}));
         }},
    };
    for (bool older : {true, false}) {
        for (const auto& [what, write] : ways) {
            fs::remove(Path("a.bak"));
            Put("a.txt", "old");
            if (older) Put("a.bak", "older");
            ASSERT_EQ(DosBackup("A.TXT", "A.BAK"), DosOk) << what;
            write();
            EXPECT_EQ(Get("a.txt"), "old") << what;
            EXPECT_EQ(Get("a.bak"), older ? "older" : "-") << what << ", older " << older;
            EXPECT_EQ(Entries(Start), older ? (Names{"a.bak", "a.txt"}) : Names{"a.txt"})
                << what << ", older " << older;
            EXPECT_EQ(DosOpenHandles(), 0) << what;
        }
    }
}

}  // namespace
