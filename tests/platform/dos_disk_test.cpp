// tests/platform/dos_disk_test.cpp: what the DOS services leave on the disk:
// unique DOS names and their aliases, writes that reach only the file a name
// denotes, the exclusive create, links, block devices, FIFOs and host files
// named like devices. Real files in a temporary directory (D:).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> CritCodes;
uint8_t RecordCritical(uint8_t code) {
    CritCodes.push_back(code);
    return 0;
}

class DosDisk : public ::testing::Test {
  protected:
    std::string Dir;

    void SetUp() override {
        Dir = HeadlessTempDir("dos-disk-");
        CritCodes.clear();
        DosInit(Dir.c_str(), "/");
        DosSetVector(0x24, RecordCritical);
    }
    void TearDown() override {
        DosInit(Dir.c_str(), "/");
        EXPECT_TRUE(HeadlessRemoveTempDir(Dir)) << Dir << " stays";
    }

    void Put(const std::string& leaf, const std::string& text) {
        std::ofstream(Dir + "/" + leaf, std::ios::binary) << text;
    }
    std::string Get(const std::string& leaf) {
        std::ifstream f(Dir + "/" + leaf, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Every entry and its contents ("<dir>", "-> target" for a link).
    std::map<std::string, std::string> Disk() {
        std::map<std::string, std::string> m;
        for (const fs::directory_entry& e : fs::directory_iterator(Dir)) {
            std::string leaf = e.path().filename().string();
            if (e.is_symlink())
                m[leaf] = "-> " + fs::read_symlink(e.path()).string();
            else if (e.is_directory())
                m[leaf] = "<dir>";
            else if (e.is_regular_file())
                m[leaf] = Get(leaf);
            else
                m[leaf] = "<node>";
        }
        return m;
    }
    // Contents read under a DOS name, or "error N".
    static std::string Read(const std::string& name) {
        uint16_t h = 0;
        uint8_t err = DosOpen(name.c_str(), DosReadOnly, &h);
        if (err) return "error " + std::to_string(err);
        std::string s;
        char buf[64];
        uint16_t got = 0;
        while (DosRead(h, buf, sizeof buf, &got) == DosOk && got > 0) s.append(buf, got);
        DosClose(h);
        return s;
    }
    // Create name and write text into it; 0 or the first error.
    static uint8_t Write(const std::string& name, const std::string& text) {
        uint16_t h = 0, n = 0;
        uint8_t err = DosCreate(name.c_str(), &h);
        if (err) return err;
        err = DosWrite(h, text.data(), uint16_t(text.size()), &n);
        uint8_t closed = DosClose(h);
        return err ? err : closed;
    }
};

TEST_F(DosDisk, EveryEntryHasOneDosNameAndIsReachedByIt) {
    struct AliasCase {
        const char* host;
        const char* dos;
    };
    static const AliasCase cases[] = {
        {"terminal_console.cpp", "TERMIN~1.CPP"},
        {"terminal_screen.cpp", "TERMIN~2.CPP"},
        {"logfile-2024.txt", "LOGFIL~1.TXT"},
        {"logfile-2025.txt", "LOGFIL~2.TXT"},
        {"README", "README"},  // "README" sorts before "readme" and keeps the name
        {"readme", "README~1"},
        {"notes.txt", "NOTES.TXT"},
        {"LOGFIL~3.TXT", "LOGFIL~3.TXT"},  // an 8.3 name is kept, and no alias takes it
        {"logfile-2026.txt", "LOGFIL~4.TXT"},
        {".bashrc", "BASHRC~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"a+b c.text", "A_BC~1.TEX"},
        {"back\\slash", "BACK_S~1"},
        {"nul.txt", "NUL.TXT"},
    };
    for (const AliasCase& c : cases) Put(c.host, c.host);
    for (int i = 1; i <= 11; i++) Put("manyfiles-" + std::to_string(100 + i) + ".txt", "many");
    for (const AliasCase& c : cases) {
        std::string dos = DosNameOfHostPath((Dir + "/" + c.host).c_str());
        EXPECT_EQ(dos, std::string("D:\\") + c.dos) << "host " << c.host;
        EXPECT_EQ(Read(dos), c.host) << "host " << c.host << " as " << dos;
    }
    // Past nine the base gives way to the number: the name stays 8.3.
    EXPECT_EQ(DosNameOfHostPath((Dir + "/manyfiles-110.txt").c_str()), "D:\\MANYF~10.TXT");
    EXPECT_EQ(DosNameOfHostPath((Dir + "/manyfiles-111.txt").c_str()), "D:\\MANYF~11.TXT");

    // A typed long name reads the one file that shortens to it, and nothing
    // where several do.
    static const AliasCase typed[] = {
        {"archive.tar.gz", "archive.tar.gz"}, {"ARCHIVE..GZ", "archive.tar.gz"},
        {"LOGFILE-.TXT", "error 2"},          {"logfile-2025.txt", "error 2"},
        {"TERMINAL.CPP", "error 2"},          {"README.", "README"},
    };
    for (const AliasCase& c : typed) EXPECT_EQ(Read(c.host), c.dos) << "typed " << c.host;
}

// Past nine, aliases of different bases meet (ABCDEF and ABCDEG both give
// ABCDE~10): each name is still given once and reaches its own file.
TEST_F(DosDisk, AliasesStayUniqueWhereBasesMeet) {
    std::vector<std::string> hosts = {"ABCDE~11.TXT", "abcd~100.txt"};
    for (const char* stem : {"abcdef-", "abcdeg-", "abcdx"})
        for (int i = 10; i < 24; i++) hosts.push_back(stem + std::to_string(i) + ".txt");
    for (const std::string& h : hosts) Put(h, h);
    std::map<std::string, std::string> given;
    for (const std::string& h : hosts) {
        std::string dos = DosNameOfHostPath((Dir + "/" + h).c_str());
        EXPECT_TRUE(given.emplace(dos, h).second)
            << dos << " given to " << h << " and " << given[dos];
        EXPECT_EQ(Read(dos), h) << "host " << h << " as " << dos;
    }
    EXPECT_EQ(given["D:\\ABCDEF~9.TXT"], "abcdef-18.txt");
    EXPECT_EQ(given["D:\\ABCDE~10.TXT"], "abcdef-19.txt");
    EXPECT_EQ(given["D:\\ABCDE~11.TXT"], "ABCDE~11.TXT");
    EXPECT_EQ(given["D:\\ABCDE~12.TXT"], "abcdef-20.txt");
    EXPECT_EQ(given["D:\\ABCDE~16.TXT"], "abcdeg-19.txt");  // after ABCDEF's last, ~15
}

TEST_F(DosDisk, WritesReachOnlyTheFileANameDenotes) {
    Put("logfile-2024.txt", "2024");
    Put("logfile-2025.txt", "2025");
    Put("report_v1.txt", "report");
    Put("report_very_old.bak", "old report");
    const std::map<std::string, std::string> before = Disk();

    // Names that merely shorten alike are never truncated, deleted or renamed.
    EXPECT_EQ(DosDelete("REPORT_V.BAK"), DosFileNotFound);
    EXPECT_EQ(DosRename("REPORT_V.TXT", "REPORT_V.BAK"), DosFileNotFound);
    EXPECT_EQ(DosDelete("LOGFILE-.TXT"), DosFileNotFound);
    uint16_t h = 0;
    EXPECT_EQ(DosOpen("REPORT_V.TXT", DosWriteOnly, &h), DosFileNotFound);
    EXPECT_EQ(DosOpen("REPORT_V.TXT", DosReadWrite, &h), DosFileNotFound);
    EXPECT_EQ(Read("REPORT_V.TXT"), "report");  // reading may take it
    EXPECT_EQ(Disk(), before);

    // A create under such a name makes a file of its own.
    EXPECT_EQ(Write("LOGFILE-.TXT", "new"), DosOk);
    std::map<std::string, std::string> expect = before;
    expect["logfile-.txt"] = "new";
    EXPECT_EQ(Disk(), expect);

    // The aliases reach exactly their files.
    EXPECT_EQ(Write("LOGFIL~2.TXT", "replaced"), DosOk);
    EXPECT_EQ(DosRename("REPORT~1.BAK", "OLD.BAK"), DosOk);
    EXPECT_EQ(DosDelete("REPORT~1.TXT"), DosOk);
    expect["logfile-2025.txt"] = "replaced";
    expect.erase("report_very_old.bak");
    expect["old.bak"] = "old report";
    expect.erase("report_v1.txt");
    EXPECT_EQ(Disk(), expect);
}

TEST_F(DosDisk, NewFilesAreCreatedExclusivelyAndNeverThroughALink) {
    ASSERT_EQ(symlink((Dir + "/newtarget.txt").c_str(), (Dir + "/dangle.txt").c_str()), 0);
    Put("a+b.txt", "plus");  // its DOS name is A_B~1.TXT, not A+B.TXT
    const std::map<std::string, std::string> before = Disk();
    struct NewCase {
        const char* name;
        uint8_t error;
    };
    static const NewCase cases[] = {
        {"DANGLE.TXT", DosAccessDenied},  // a dangling link is something there
        {"A_B~1.TXT", DosAccessDenied},
        {"A+B.TXT", DosAccessDenied},  // would make a file this name does not denote
        {"NUL", DosAccessDenied},
        {"NOPE\\X.TXT", DosPathNotFound},
    };
    for (const NewCase& c : cases) {
        uint16_t h = 0;
        EXPECT_EQ(int(DosCanCreateNew(c.name)), int(c.error)) << "test of name " << c.name;
        EXPECT_EQ(int(DosCreateNew(c.name, &h)), int(c.error)) << "name " << c.name;
        EXPECT_EQ(Disk(), before) << "name " << c.name;
    }
    EXPECT_EQ(Write("A+B.TXT", "x"), DosAccessDenied);
    EXPECT_EQ(Read("DANGLE.TXT"), "error 2");
    EXPECT_EQ(Disk(), before);

    uint16_t h = 0;
    ASSERT_EQ(DosCreateNew("FRESH.TXT", &h), DosOk);
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(Get("fresh.txt"), "");
    EXPECT_EQ(DosCreateNew("FRESH.TXT", &h), DosAccessDenied);
    EXPECT_TRUE(CritCodes.empty());
}

// The test of a new name answers as the create would, and leaves the
// directory untouched: no entry, not even for a moment, and the same mtime.
TEST_F(DosDisk, TheTestOfANewNameCreatesNothing) {
    ASSERT_EQ(mkdir((Dir + "/sub").c_str(), 0755), 0);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Dir + "/sub").c_str(), old, 0), 0);
    auto mtime = [this] {
        struct stat st {};
        stat((Dir + "/sub").c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    EXPECT_EQ(DosCanCreateNew("SUB\\FRESH.TXT"), DosOk);
    EXPECT_TRUE(fs::is_empty(Dir + "/sub"));
    EXPECT_EQ(mtime(), 1000000000);

    DosFailNext(DosCall::Create, 1, DosAccessDenied);
    EXPECT_EQ(DosCanCreateNew("SUB\\FRESH.TXT"), DosAccessDenied);

    // A directory that takes no new entry, even from root: an immutable one.
    int fd = open((Dir + "/sub").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0, set = -1;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        int frozen = flags | FS_IMMUTABLE_FL;
        set = ioctl(fd, FS_IOC_SETFLAGS, &frozen);
    }
    if (set == 0) {
        uint16_t h = 0;
        EXPECT_EQ(DosCanCreateNew("SUB\\FRESH.TXT"), DosAccessDenied);
        EXPECT_EQ(DosCreateNew("SUB\\FRESH.TXT", &h), DosAccessDenied);
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
    EXPECT_TRUE(fs::is_empty(Dir + "/sub"));
    EXPECT_EQ(mtime(), 1000000000);
    EXPECT_TRUE(CritCodes.empty());
    if (set != 0) GTEST_SKIP() << "no immutable flag on this file system: that case is left out";
}

std::vector<bool> WaitNotices;
void RecordWait(bool waiting) {
    WaitNotices.push_back(waiting);
}

// A FIFO created for a write is never its own reader: the write waits for one
// (telling the wait notice), and what it wrote reaches that reader whole.
TEST_F(DosDisk, AFifoCreatedWithoutAReaderWaitsForOne) {
    ASSERT_EQ(mkfifo((Dir + "/pipe").c_str(), 0644), 0);
    WaitNotices.clear();
    DosSetWaitNotice(RecordWait);
    uint16_t h = 0, n = 0;
    ASSERT_EQ(DosCreate("PIPE", &h), DosOk);
    std::string got;
    std::thread late([&] {
        usleep(300 * 1000);
        int reader = open((Dir + "/pipe").c_str(), O_RDONLY);
        char buf[64];
        for (ssize_t r; (r = read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(r));
        close(reader);
    });
    EXPECT_EQ(DosWrite(h, "small text", 10, &n), DosOk);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(DosClose(h), DosOk);
    late.join();
    EXPECT_EQ(got, "small text") << "lost in a pipe nobody read";
    EXPECT_EQ(WaitNotices, (std::vector<bool>{true, false}));

    // Nobody comes: a key typed meanwhile ends the wait with nothing written.
    WaitNotices.clear();
    ASSERT_EQ(DosCreate("PIPE", &h), DosOk);
    HeadlessType("k");
    EXPECT_EQ(DosWrite(h, "text", 4, &n), DosOk);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(WaitNotices, (std::vector<bool>{true}));
    EXPECT_EQ(ConsoleReadKey(), 'k');
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_TRUE(CritCodes.empty());
    DosSetWaitNotice(nullptr);
}

TEST_F(DosDisk, BlockDevicesAreNeverOpenedAndNeverReady) {
    // A node for a device that is not there: opening it would fail, so a
    // handle shows the node was never opened.
    if (mknod((Dir + "/disk").c_str(), S_IFBLK | 0600, makedev(240, 77)) != 0)
        GTEST_SKIP() << "cannot make a block device node here";
    ASSERT_EQ(symlink((Dir + "/disk").c_str(), (Dir + "/disklink").c_str()), 0);
    for (const char* name : {"DISK", "DISKLINK"}) {
        CritCodes.clear();
        uint16_t h = 0, info = 0, n = 99;
        char buf[4];
        ASSERT_EQ(DosCreate(name, &h), DosOk) << name;
        EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
        EXPECT_TRUE(info & 0x80) << name;
        EXPECT_EQ(DosWrite(h, "text", 4, &n), DosWriteFault) << name;
        EXPECT_EQ(n, 0);
        EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), DosReadFault) << name;
        EXPECT_EQ(DosClose(h), DosOk);
        EXPECT_EQ(CritCodes, std::vector<uint8_t>({2, 2})) << name;
    }
    struct stat st;
    ASSERT_EQ(lstat((Dir + "/disk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
}

TEST_F(DosDisk, FifoWritesWaitForTheReaderAndGiveWayToAKey) {
    ASSERT_EQ(mkfifo((Dir + "/pipe").c_str(), 0644), 0);
    int reader = open((Dir + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    uint16_t h = 0, n = 0;
    ASSERT_EQ(DosOpen("PIPE", DosWriteOnly, &h), DosOk);

    // A slow reader: every byte arrives, however long the pipe stays full.
    const std::string chunk(16384, 'p');
    const int chunks = 24;  // several times what a pipe holds
    std::string got;
    std::thread slow([&] {
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
        char buf[4096];
        usleep(200 * 1000);
        while (got.size() < chunk.size() * chunks) {
            ssize_t r = read(reader, buf, sizeof buf);
            if (r <= 0) break;
            got.append(buf, size_t(r));
            usleep(500);
        }
    });
    for (int i = 0; i < chunks; i++) {
        ASSERT_EQ(DosWrite(h, chunk.data(), uint16_t(chunk.size()), &n), DosOk) << "chunk " << i;
        ASSERT_EQ(n, chunk.size()) << "chunk " << i;
    }
    slow.join();
    EXPECT_EQ(got.size(), chunk.size() * chunks);
    EXPECT_TRUE(CritCodes.empty());

    // A reader that takes nothing: a key typed meanwhile ends the wait, with
    // what the pipe took written and no error; the key stays to be read.
    HeadlessType("k");
    uint32_t total = 0;
    uint8_t err = DosOk;
    for (int i = 0; i < chunks && err == DosOk && n == chunk.size(); i++) {
        err = DosWrite(h, chunk.data(), uint16_t(chunk.size()), &n);
        total += n;
    }
    EXPECT_EQ(err, DosOk);
    EXPECT_LT(n, chunk.size());
    EXPECT_GT(total, 0u);
    EXPECT_LT(total, chunk.size() * chunks);
    ASSERT_TRUE(ConsoleKeyPressed());
    EXPECT_EQ(ConsoleReadKey(), 'k');
    EXPECT_EQ(DosClose(h), DosOk);
    close(reader);
}

}  // namespace
