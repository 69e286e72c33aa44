// tests/platform/dos_test.cpp: the DOS services over a temporary directory
// tree: C: is the tree's root, D: its "start" directory.
#include "platform/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_internal.h"

namespace fs = std::filesystem;

namespace {

// Codes passed to the critical error handler, in call order. The handler is a plain function that
// receives only the code, so the record has to live outside the fixture. SetUp empties it for
// DosTree tests; DosHostErrors, which has no fixture, empties it for each row, and so must a test
// that checks several calls separately.
std::vector<uint8_t> CritCodes;
uint8_t RecordCritical(uint8_t code) {
    CritCodes.push_back(code);
    return 0;
}

// The stream is a temporary that ends with the statement, so the text is flushed and the file
// closed before the next DOS call looks at it. An existing file is replaced.
void WriteHostFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives "" just as an empty one does, so tests that need to prove absence ask
// fs::exists instead.
std::string ReadHostFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Reads from the handle's present position until a read fails or returns nothing; the two endings
// look the same to the caller. "not a device", 12 bytes, takes reads of 7 and 5 bytes and then the
// empty one that ends the loop.
std::string ReadAll(uint16_t h) {
    std::string s;
    char buf[7];  // small, so that a file takes several reads
    uint16_t got = 0;
    while (DosRead(h, buf, sizeof buf, &got) == DosOk && got > 0) s.append(buf, got);
    return s;
}

// Open name for reading; its contents, or "" with *err set.
std::string OpenAndRead(const std::string& name, uint8_t* err) {
    uint16_t h = 0;
    *err = DosOpen(name.c_str(), DosReadOnly, &h);
    if (*err) return std::string();
    std::string s = ReadAll(h);
    // The close is checked here because the handle is not passed on: a caller could not close it
    // later, and DosOpenHandles would stay above 0.
    EXPECT_EQ(DosClose(h), DosOk);
    return s;
}

// Here 0 means the current drive, 3 is C: and 4 is D:, one more than the numbers DosGetDrive and
// DosSelectDrive use. An error becomes text, so one comparison covers both the directory and the
// failure.
std::string CurrentDir(uint8_t drive) {
    char out[65];
    // Filled with a visible character, so that leftover zero bytes cannot pass for "", the answer
    // for a drive's root.
    std::memset(out, 'x', sizeof out);
    uint8_t err = DosGetCurrentDir(drive, out);
    return err ? "error " + std::to_string(err) : std::string(out);
}

// Gives each test a fresh host tree whose names are chosen to collide once shortened, and a DOS
// state reset by DosInit before and after. Tests may therefore change directories, leave handles
// open or delete files without affecting the next one.
class DosTree : public ::testing::Test {
  protected:
    std::string Root, Start;

    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/dos-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Root = tmpl;
        Start = Root + "/start";
        // Parents come before their children because mkdir makes one level at a time: "/start/sub"
        // has to exist before "/start/sub/deeper".
        for (const char* d :
             {"/start", "/start/Sub Dir", "/start/sub", "/start/sub/deeper", "/other"})
            ASSERT_EQ(mkdir((Root + d).c_str(), 0755), 0);
        WriteHostFile(Start + "/LongFileName.text", "long");
        WriteHostFile(Start + "/My File.txt", "blank");
        WriteHostFile(Start + "/readme", "readme");
        // Both files want the DOS name B.TXT. The upper-case one sorts first and keeps it, and
        // b.txt is reached as B~1.TXT. This needs a host file system that tells case apart.
        WriteHostFile(Start + "/B.TXT", "upper");
        WriteHostFile(Start + "/b.txt", "lower");
        // Bears a reserved name on purpose: in this directory CON.TXT means the file, while in SUB
        // the same name means the device.
        WriteHostFile(Start + "/con.txt", "not a device");
        WriteHostFile(Start + "/Sub Dir/inner.txt", "inner");
        WriteHostFile(Start + "/sub/deeper/x.c", "x");
        WriteHostFile(Root + "/other/o.txt", "other");
        CritCodes.clear();
        // DosInit also clears the vectors, so a test that wants critical errors recorded has to
        // install RecordCritical in its own body, after this point.
        DosInit(Start.c_str(), Root.c_str());
    }

    void TearDown() override {
        DosInit(Start.c_str(), Root.c_str());  // closes whatever a test left open
        fs::remove_all(Root);
    }
};

struct ShortCase {
    const char* in;
    const char* out;
};

// DosShortName works on the string alone, so no tree is needed. The last dot splits the name, then
// the base is cut to 8 and the extension to 3: "archive.tar.gz" has the base "archive.tar", cut to
// "ARCHIVE.", and adding ".GZ" gives the double dot. In ".bashrc" the base is empty and "bas" is
// the extension. The two bytes of the non-ASCII letter pass through unchanged.
TEST(DosShortNames, UpperCaseNoBlanksEightDotThree) {
    static const ShortCase cases[] = {
        {"longfilename.text", "LONGFILE.TEX"},
        {"My File.txt", "MYFILE.TXT"},
        {"readme", "README"},
        {"README.", "README"},
        {"abcdefghij", "ABCDEFGH"},
        {"x.abcd", "X.ABC"},
        {"archive.tar.gz", "ARCHIVE..GZ"},  // the base runs to the last dot
        {".bashrc", ".BAS"},
        {"a?b.*", "A?B.*"},  // wildcards are kept for the caller to see
        {"\xc3\xa4pfel.txt", "\xc3\xa4PFEL.TXT"},
    };
    for (const ShortCase& c : cases) EXPECT_EQ(DosShortName(c.in), c.out) << "name " << c.in;
}

struct NameCase {
    const char* name;
    uint8_t error;
    const char* contents;
};

// A name is first matched against the DOS names of the entries; for reading, a single entry that
// shortens alike will also do, which is how MYFILE.TXT reaches "My File.txt". The errors depend on
// where the name breaks: a bad or wildcard directory part gives DosPathNotFound, a bad last part
// DosFileNotFound.
TEST_F(DosTree, NamesReachTheirHostEntries) {
    static const NameCase cases[] = {
        {"LONGFI~1.TEX", DosOk, "long"},
        {"MYFILE~1.TXT", DosOk, "blank"},
        {"\\SUBDIR~1\\INNER.TXT", DosOk, "inner"},
        {"B~1.TXT", DosOk, "lower"},
        // Read through the one entry that shortens alike.
        {"LONGFILE.TEX", DosOk, "long"},
        {"longfilename.text", DosOk, "long"},
        {"D:\\MYFILE.TXT", DosOk, "blank"},
        {"README.", DosOk, "readme"},
        {"B.TXT", DosOk, "upper"},  // B.TXT sorts before b.txt
        {"b.txt", DosOk, "upper"},
        {"\\SUBDIR\\INNER.TXT", DosOk, "inner"},
        {"sub/deeper/x.c", DosOk, "x"},
        {"SUB\\DEEPER\\..\\DEEPER\\X.C", DosOk, "x"},
        {".\\SUB\\.\\DEEPER\\X.C", DosOk, "x"},
        {"..\\..\\README", DosOk, "readme"},  // ".." stops at the drive's root
        {"D:SUB\\DEEPER\\X.C", DosOk, "x"},
        {"C:\\START\\README", DosOk, "readme"},
        {"C:\\OTHER\\O.TXT", DosOk, "other"},
        {"NOPE.TXT", DosFileNotFound, ""},
        {"NOPE\\X.C", DosPathNotFound, ""},
        {"README\\X", DosPathNotFound, ""},  // a file is no directory
        {"SUB\\\\DEEPER\\X.C", DosPathNotFound, ""},
        {"S?B\\DEEPER\\X.C", DosPathNotFound, ""},
        {"SUB\\DEEPER\\?.C", DosFileNotFound, ""},
        {"*", DosFileNotFound, ""},
        {"E:\\X", DosInvalidDrive, ""},
        {"1:X", DosInvalidDrive, ""},
        {"SUB", DosAccessDenied, ""},  // a directory cannot be opened
        {"D:\\", DosAccessDenied, ""},
        {"SUB\\.", DosAccessDenied, ""},
    };
    for (const NameCase& c : cases) {
        uint8_t err;
        std::string got = OpenAndRead(c.name, &err);
        // The casts make a failure print numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(int(err), int(c.error)) << "name " << c.name;
        EXPECT_EQ(got, c.contents) << "name " << c.name;
    }
    // Checked after the whole table, so an open that failed but kept its slot shows up too.
    EXPECT_EQ(DosOpenHandles(), 0);
}

// A name once shown keeps denoting its entry while other programs add names
// that would come before it; new entries take the numbers left free. An
// alias whose entry goes denotes nothing, and nothing can be written under
// it; a kept 8.3 name whose entry goes is free again. DosInit forgets.
TEST_F(DosTree, ANameShownKeepsItsEntryForTheRun) {
    WriteHostFile(Start + "/logfile-2024.txt", "2024");
    WriteHostFile(Start + "/logfile-2025.txt", "2025");
    WriteHostFile(Start + "/notes.txt", "notes");
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-2025.txt").c_str()), "D:\\LOGFIL~2.TXT");
    EXPECT_EQ(DosNameOfHostPath((Start + "/notes.txt").c_str()), "D:\\NOTES.TXT");
    WriteHostFile(Start + "/logfile-2000.txt", "2000");
    WriteHostFile(Start + "/NOTES.TXT", "NOTES");  // before notes.txt in byte order
    uint8_t err = 0;
    EXPECT_EQ(OpenAndRead("LOGFIL~2.TXT", &err), "2025");
    EXPECT_EQ(OpenAndRead("NOTES.TXT", &err), "notes");
    // The newcomers, and the entry no name was shown for, take free numbers.
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-2000.txt").c_str()), "D:\\LOGFIL~1.TXT");
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-2024.txt").c_str()), "D:\\LOGFIL~3.TXT");
    EXPECT_EQ(DosNameOfHostPath((Start + "/NOTES.TXT").c_str()), "D:\\NOTES~1.TXT");
    uint16_t h = 0;
    ASSERT_EQ(DosCreate("LOGFIL~2.TXT", &h), DosOk);
    DosWrite(h, "new", 3, nullptr);
    ASSERT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/logfile-2025.txt"), "new");
    EXPECT_EQ(ReadHostFile(Start + "/logfile-2024.txt"), "2024");

    // Its entry gone, the alias stays taken: no write and no other file gets it.
    fs::remove(Start + "/logfile-2025.txt");
    EXPECT_EQ(DosCreate("LOGFIL~2.TXT", &h), DosAccessDenied);
    EXPECT_EQ(DosCreateNew("LOGFIL~2.TXT", &h), DosAccessDenied);
    EXPECT_EQ(DosDelete("LOGFIL~2.TXT"), DosAccessDenied);
    OpenAndRead("LOGFIL~2.TXT", &err);
    EXPECT_EQ(err, DosFileNotFound);
    WriteHostFile(Start + "/logfile-1999.txt", "1999");
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-1999.txt").c_str()), "D:\\LOGFIL~4.TXT");
    EXPECT_FALSE(fs::exists(Start + "/logfil~2.txt"));
    EXPECT_EQ(DosOpenHandles(), 0);

    // A kept name whose entry has gone can be written again (a new file),
    // and the entry that took an alias meanwhile keeps that.
    fs::remove(Start + "/notes.txt");
    ASSERT_EQ(DosCreate("NOTES.TXT", &h), DosOk);
    ASSERT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/notes.txt"), "");
    EXPECT_EQ(ReadHostFile(Start + "/NOTES.TXT"), "NOTES");
    EXPECT_EQ(OpenAndRead("NOTES~1.TXT", &err), "NOTES");

    DosInit(Start.c_str(), Root.c_str());
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-1999.txt").c_str()), "D:\\LOGFIL~1.TXT");
}

// A name shown holds only while the very entry it was shown for (by its exact
// bytes) is there: not a case twin, not the entry under a new name, not a
// newcomer that upper-cases alike. Each directory's entries are read afresh
// for every call.
TEST_F(DosTree, AShownNameHoldsOnlyForItsOwnEntry) {
    WriteHostFile(Start + "/logfile-2025.txt", "2025");
    WriteHostFile(Start + "/notes.txt", "notes");
    const std::string log = Start + "/logfile-2025.txt";
    const std::string inner = Start + "/Sub Dir/inner.txt";
    for (const char* host : {"/logfile-2025.txt", "/notes.txt", "/B.TXT", "/b.txt"})
        ASSERT_NE(DosNameOfHostPath((Start + host).c_str()), "") << host;
    ASSERT_EQ(DosNameOfHostPath(inner.c_str()), "D:\\SUBDIR~1\\INNER.TXT");
    uint8_t err = 0;

    // Renamed: the alias denotes nothing, though the entry would take it now.
    fs::rename(log, Start + "/logfile-2026.txt");
    OpenAndRead("LOGFIL~1.TXT", &err);
    EXPECT_EQ(err, DosFileNotFound);
    HostPathProblem problem = HostPathProblem::None;
    EXPECT_EQ(DosNameOfHostPath(log.c_str(), &problem), "");
    EXPECT_EQ(problem, HostPathProblem::NamesAnother);
    EXPECT_EQ(DosNameOfHostPath((Start + "/logfile-2026.txt").c_str()), "D:\\LOGFIL~2.TXT");
    fs::rename(Start + "/logfile-2026.txt", log);
    EXPECT_EQ(OpenAndRead("LOGFIL~1.TXT", &err), "2025");
    EXPECT_EQ(DosNameOfHostPath(log.c_str()), "D:\\LOGFIL~1.TXT");

    // A directory renamed: the alias leads nowhere below it.
    fs::rename(Start + "/Sub Dir", Start + "/Sub Dirs");
    OpenAndRead("\\SUBDIR~1\\INNER.TXT", &err);
    EXPECT_EQ(err, DosPathNotFound);
    EXPECT_EQ(DosNameOfHostPath((Start + "/Sub Dirs/inner.txt").c_str()),
              "D:\\SUBDIR~2\\INNER.TXT");

    // Case twins: B.TXT gone leaves its name to none of b.txt's bytes.
    fs::remove(Start + "/B.TXT");
    EXPECT_EQ(DosNameOfHostPath((Start + "/B.TXT").c_str(), &problem), "");
    EXPECT_EQ(problem, HostPathProblem::NamesAnother);
    EXPECT_EQ(DosNameOfHostPath((Start + "/b.txt").c_str()), "D:\\B~1.TXT");

    // A kept name whose entry went, another created by another name that
    // upper-cases alike: the newcomer has the name.
    fs::remove(Start + "/notes.txt");
    WriteHostFile(Start + "/Notes.TXT", "Notes");
    EXPECT_EQ(OpenAndRead("NOTES.TXT", &err), "Notes");
    EXPECT_EQ(DosNameOfHostPath((Start + "/Notes.TXT").c_str()), "D:\\NOTES.TXT");

    // A name not there yet, then an entry that shortens to it.
    const std::string later = Start + "/report-final.txt";
    EXPECT_EQ(DosNameOfHostPath(later.c_str()), "D:\\REPORT-F.TXT");
    WriteHostFile(Start + "/report-first.txt", "first");
    EXPECT_EQ(DosNameOfHostPath(later.c_str(), &problem), "");
    EXPECT_EQ(problem, HostPathProblem::NamesAnother);
    EXPECT_EQ(DosOpenHandles(), 0);
}

// The base name decides, whatever the extension: CON.TX and nul.x are devices. The directory must
// still exist, so NOPE\NUL fails with DosPathNotFound, and near misses such as COM5 and NULL are
// ordinary missing files.
TEST_F(DosTree, ReservedNamesAreDevicesInAnyExistingDirectory) {
    struct DeviceCase {
        const char* name;
        uint8_t openError;
        bool swallows;  // NUL and CON; the others are never ready
    };
    static const DeviceCase cases[] = {
        {"NUL", DosOk, true},
        {"SUB\\con.txt", DosOk, true},
        {"CON.TX", DosOk, true},
        {"\\SUBDIR\\nul.x", DosOk, true},
        {"SUB\\LPT1.DOC", DosOk, false},
        {"prn", DosOk, false},
        {"AUX.TXT", DosOk, false},
        {"COM4", DosOk, false},
        {"C:\\OTHER\\LPT3", DosOk, false},
        {"NOPE\\NUL", DosPathNotFound, false},
        {"COM5", DosFileNotFound, false},
        {"NULL", DosFileNotFound, false},
    };
    DosSetVector(0x24, RecordCritical);
    for (const DeviceCase& c : cases) {
        CritCodes.clear();
        uint16_t h = 0;
        ASSERT_EQ(int(DosOpen(c.name, DosReadWrite, &h)), int(c.openError)) << "name " << c.name;
        // Rows that expect an error have no handle, and the checks below need an open one.
        if (c.openError) continue;
        uint16_t info = 0;
        EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
        EXPECT_TRUE(info & 0x80) << "name " << c.name;
        char buf[16];
        // Preset to 99, so that a call which forgets to set its count is noticed, also where 0 is
        // expected.
        uint16_t got = 99, written = 99;
        if (c.swallows) {
            // NUL and CON read as an immediate end of file and claim to have written all 3 bytes,
            // without a critical error.
            EXPECT_EQ(DosRead(h, buf, sizeof buf, &got), DosOk) << "name " << c.name;
            EXPECT_EQ(DosWrite(h, "abc", 3, &written), DosOk) << "name " << c.name;
            EXPECT_EQ(got, 0);
            EXPECT_EQ(written, 3);
            EXPECT_TRUE(CritCodes.empty()) << "name " << c.name;
        } else {
            // The other devices open without complaint and fail only when used. The read and the
            // write each call the handler once with code 2, hence two entries in the record.
            EXPECT_EQ(DosRead(h, buf, sizeof buf, &got), DosReadFault) << "name " << c.name;
            EXPECT_EQ(DosWrite(h, "abc", 3, &written), DosWriteFault) << "name " << c.name;
            EXPECT_EQ(got, 0);
            EXPECT_EQ(written, 0);
            EXPECT_EQ(CritCodes, std::vector<uint8_t>({2, 2})) << "name " << c.name;
        }
        EXPECT_EQ(DosClose(h), DosOk);
    }
    // Where a host file bears the name, it is that file, for reading and writing.
    uint8_t err;
    EXPECT_EQ(OpenAndRead("CON.TXT", &err), "not a device");
    EXPECT_EQ(err, DosOk);
    uint16_t h = 0, info = 0, n = 0;
    ASSERT_EQ(DosCreate("con.txt", &h), DosOk);
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    EXPECT_EQ(info & 0x80, 0);
    EXPECT_EQ(DosWrite(h, "file", 4, &n), DosOk);
    // The close has to come before the host file is read: new contents are put in place only then.
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/con.txt"), "file");
    EXPECT_EQ(DosDelete("CON.TXT"), DosOk);
    EXPECT_FALSE(fs::exists(Start + "/con.txt"));
    EXPECT_EQ(DosDelete("CON.TXT"), DosAccessDenied);  // now the device again
    EXPECT_EQ(DosOpenHandles(), 0);
}

// Opens a FIFO, a socket, device nodes and a terminal through DOS names, where a plain open or
// read on the host could hang. The parts depend on their order: the second DosInit makes C: the
// host root, which the /dev names need, and also drops the handler.
TEST_F(DosTree, HostDevicesFifosAndSocketsNeverBlock) {
    ASSERT_EQ(mkfifo((Start + "/pipe").c_str(), 0644), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = Start + "/sock";
    // The structure starts zeroed and the copy stops one byte short of the array, so the path
    // stays terminated even if it has to be cut.
    std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
    // Binding is what creates the "sock" entry in the directory.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    DosSetVector(0x24, RecordCritical);

    uint16_t h, info;
    char buf[8];
    uint16_t n;
    // No writer: opening for reading must not wait, and reads nothing.
    ASSERT_EQ(DosOpen("PIPE", DosReadOnly, &h), DosOk);
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    EXPECT_TRUE(info & 0x80);
    EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), DosOk);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DosClose(h), DosOk);
    // No reader: the pipe is not ready.
    EXPECT_EQ(DosOpen("PIPE", DosWriteOnly, &h), DosNotReady);
    // A non-blocking open for writing fails on the host with ENXIO when a FIFO has no reader; the
    // error table further down maps that to DosNotReady with critical code 2.
    EXPECT_EQ(CritCodes, std::vector<uint8_t>({2}));

    // The reader goes away while the pipe is open: not ready, and no SIGPIPE.
    int reader = open((Start + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets this open return although no writer exists yet. With a reader present, the
    // open for writing that failed above now succeeds.
    ASSERT_GE(reader, 0);
    ASSERT_EQ(DosOpen("PIPE", DosWriteOnly, &h), DosOk);
    EXPECT_EQ(DosWrite(h, "abc", 3, &n), DosOk);
    EXPECT_EQ(n, 3);
    close(reader);
    // The record still holds the 2 from the failed open, which would otherwise be counted with the
    // write below.
    CritCodes.clear();
    EXPECT_EQ(DosWrite(h, "abc", 3, &n), DosWriteFault);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(CritCodes, std::vector<uint8_t>({2}));
    EXPECT_EQ(DosClose(h), DosOk);

    // The host's open() refuses a socket entry, yet DosOpen gives out a handle and marks it as a
    // device.
    ASSERT_EQ(DosOpen("SOCK", DosReadOnly, &h), DosOk);
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    EXPECT_TRUE(info & 0x80);
    EXPECT_EQ(DosClose(h), DosOk);
    close(s);

    // A full disk takes nothing and reports no error; the caller sees the count.
    DosInit(Start.c_str(), "/");
    ASSERT_EQ(DosOpen("C:\\DEV\\FULL", DosWriteOnly, &h), DosOk);
    // /dev/full answers each write with "no space left". That comes back as DosOk with a count of
    // 0, so a caller that checks only the error code would miss it.
    EXPECT_EQ(DosWrite(h, "abc", 3, &n), DosOk);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DosClose(h), DosOk);
    ASSERT_EQ(DosOpen("C:\\DEV\\NULL", DosReadOnly, &h), DosOk);
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    EXPECT_TRUE(info & 0x80);
    EXPECT_EQ(DosClose(h), DosOk);
    // A terminal is CON: what is written never reaches it.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt, so both come before its name
    // is turned into a DOS name and opened.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string pts = ptsname(master);
    std::string dosPts = DosNameOfHostPath(pts.c_str());
    ASSERT_EQ(DosOpen(dosPts.c_str(), DosReadWrite, &h), DosOk) << dosPts;
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    // Checks the two low bits together with bit 7; the devices above are tested for bit 7 alone.
    EXPECT_EQ(info & 0x83, 0x83);
    EXPECT_EQ(DosWrite(h, "\x1b[2J", 4, &n), DosOk);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(DosClose(h), DosOk);
    int flags = fcntl(master, F_GETFL);
    // The master has to be non-blocking for the next read: nothing is expected there, and a
    // blocking read would hang the test instead of returning -1.
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    EXPECT_LE(read(master, buf, sizeof buf), 0);
    close(master);
    // A regular file: bit 7 clear, the drive number below it.
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);
    EXPECT_EQ(DosDeviceInfo(h, &info), DosOk);
    // 3 is D: counted from A: as 0, the same number DosGetDrive gives.
    EXPECT_EQ(info, 3);
    EXPECT_EQ(DosClose(h), DosOk);
}

// Creating is stricter than reading: only the entry whose DOS name is the typed one is
// overwritten. LONGFILE.TEX would read LongFileName.text, but creating it makes a new
// longfile.tex, and the next row shows that LONGFI~1.TEX still reaches the long name. New host
// files get the shortened name in lower case: "Longer Name.Text" becomes longerna.tex.
TEST_F(DosTree, CreateTruncatesOnlyTheFileANameDenotes) {
    struct CreateCase {
        const char* name;
        uint8_t error;
        const char* hostFile;  // where the bytes must land ("" = nowhere)
        bool made;             // a new entry in the start directory
    };
    static const CreateCase cases[] = {
        {"NEW.TXT", DosOk, "new.txt", true},
        {"D:\\Longer Name.Text", DosOk, "longerna.tex", true},
        {"NOEXT.", DosOk, "noext", true},
        // LONGFILE.TEX only shortens alike: a file of its own is made.
        {"LONGFILE.TEX", DosOk, "longfile.tex", true},
        {"LONGFI~1.TEX", DosOk, "LongFileName.text", false},
        {"b.txt", DosOk, "B.TXT", false},
        {"SUB\\DEEPER\\X.C", DosOk, "sub/deeper/x.c", false},
        {"NUL", DosOk, "", false},
        {"SUB", DosAccessDenied, "", false},
        {"SUB\\", DosAccessDenied, "", false},
        {".", DosAccessDenied, "", false},
        {"A+B.TXT", DosAccessDenied, "", false},  // no DOS name would denote it
        {"NOPE\\A.TXT", DosPathNotFound, "", false},
        {"*.TXT", DosFileNotFound, "", false},
        {"F:A.TXT", DosInvalidDrive, "", false},
    };
    for (const CreateCase& c : cases) {
        size_t before = std::distance(fs::directory_iterator(Start), fs::directory_iterator());
        uint16_t h = 0;
        ASSERT_EQ(int(DosCreate(c.name, &h)), int(c.error)) << "name " << c.name;
        if (c.error) continue;
        uint16_t n = 0;
        EXPECT_EQ(DosWrite(h, "new", 3, &n), DosOk);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(DosClose(h), DosOk);
        if (*c.hostFile) {
            EXPECT_EQ(ReadHostFile(Start + "/" + c.hostFile), "new") << c.name;
        }
        // Counted after the close, because an open write keeps a temporary beside its target and
        // the count would be one too high.
        size_t after = std::distance(fs::directory_iterator(Start), fs::directory_iterator());
        EXPECT_EQ(after, before + (c.made ? 1 : 0)) << "name " << c.name;
    }
    // The row "b.txt" wrote to B.TXT, which owns that DOS name; the host file actually spelled
    // b.txt must be untouched.
    EXPECT_EQ(ReadHostFile(Start + "/b.txt"), "lower");
}

TEST_F(DosTree, DeleteAndRename) {
    EXPECT_EQ(DosDelete("README"), DosOk);
    EXPECT_FALSE(fs::exists(Start + "/readme"));
    EXPECT_EQ(DosDelete("README"), DosFileNotFound);
    EXPECT_EQ(DosDelete("SUB"), DosAccessDenied);
    EXPECT_EQ(DosDelete("NUL"), DosAccessDenied);
    EXPECT_EQ(DosDelete("NOPE\\X"), DosPathNotFound);
    EXPECT_EQ(DosDelete("*.TXT"), DosFileNotFound);
    EXPECT_TRUE(fs::exists(Start + "/sub"));

    EXPECT_EQ(DosRename("B.TXT", "C.BAK"), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/c.bak"), "upper");
    EXPECT_FALSE(fs::exists(Start + "/B.TXT"));
    // An existing target is never replaced.
    EXPECT_EQ(DosRename("C.BAK", "B.TXT"), DosAccessDenied);
    // With the old B.TXT renamed away, b.txt has inherited the DOS name B.TXT. That makes it the
    // existing target which the refused rename must leave alone.
    EXPECT_EQ(ReadHostFile(Start + "/b.txt"), "lower");
    EXPECT_EQ(ReadHostFile(Start + "/c.bak"), "upper");
    EXPECT_EQ(DosRename("C.BAK", "SUB\\DEEPER\\MOVED"), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/sub/deeper/moved"), "upper");
    EXPECT_EQ(DosRename("MISSING", "X"), DosFileNotFound);
    EXPECT_EQ(DosRename("b.txt", "NOPE\\X"), DosPathNotFound);
    // Both directories lie on one host file system, where a rename would work; it is refused
    // because the DOS drives differ.
    EXPECT_EQ(DosRename("b.txt", "C:\\OTHER\\B.TXT"), DosNotSameDevice);
    EXPECT_EQ(DosRename("NUL", "X"), DosAccessDenied);
    EXPECT_EQ(DosRename("b.txt", "*.X"), DosFileNotFound);
    EXPECT_EQ(ReadHostFile(Start + "/b.txt"), "lower");
    // A reserved name no host file bears can be renamed onto: it is then that file.
    EXPECT_EQ(DosRename("b.txt", "PRN.TXT"), DosOk);
    EXPECT_EQ(ReadHostFile(Start + "/prn.txt"), "lower");
    uint8_t err;
    // Reading the text proves that the name now means the file: the device PRN would fail with a
    // read fault.
    EXPECT_EQ(OpenAndRead("PRN.TXT", &err), "lower");
    // PRN.TXT exists, which alone would give DosAccessDenied; the missing source decides the code.
    EXPECT_EQ(DosRename("README", "PRN.TXT"), DosFileNotFound);  // deleted above
}

// Covers the numbers handles may have, what each access mode allows and what happens when the
// table is full. Files get the handles 5 to 19, so 4 and 20 in the list of bad handles are the
// nearest numbers on either side.
TEST_F(DosTree, HandlesAccessModesAndLimits) {
    uint16_t h, n;
    char buf[4];
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(DosWrite(h, "x", 1, &n), DosAccessDenied);
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(DosClose(h), DosInvalidHandle);
    ASSERT_EQ(DosOpen("README", DosWriteOnly, &h), DosOk);
    EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), DosAccessDenied);
    EXPECT_EQ(DosWrite(h, "RE", 2, &n), DosOk);  // opening does not truncate
    EXPECT_EQ(DosClose(h), DosOk);
    // Two bytes written at the start of "readme" replace only those two, and the rest stays.
    EXPECT_EQ(ReadHostFile(Start + "/readme"), "REadme");
    EXPECT_EQ(DosOpen("README", 3, &h), DosInvalidAccess);
    EXPECT_EQ(DosOpen("README", 0x40 | DosReadOnly, &h), DosOk);  // sharing bits
    EXPECT_EQ(DosClose(h), DosOk);

    for (uint16_t bad : {0, 4, 20, 99, 0xFFFF}) {
        uint16_t info;
        EXPECT_EQ(DosRead(bad, buf, sizeof buf, &n), DosInvalidHandle) << bad;
        EXPECT_EQ(DosWrite(bad, buf, 1, &n), DosInvalidHandle) << bad;
        EXPECT_EQ(DosDeviceInfo(bad, &info), DosInvalidHandle) << bad;
        EXPECT_EQ(DosClose(bad), DosInvalidHandle) << bad;
    }

    std::vector<uint16_t> open;
    uint8_t err;
    // The bound of 100 ends the loop if the limit on handles should ever stop working.
    while ((err = DosOpen("README", DosReadOnly, &h)) == DosOk && open.size() < 100)
        open.push_back(h);
    EXPECT_EQ(err, DosTooManyFiles);
    EXPECT_EQ(open.size(), 15u);
    EXPECT_EQ(DosOpenHandles(), 15);
    // A device takes a slot like a file, so even NUL cannot be opened when none is left.
    EXPECT_EQ(DosCreate("NUL", &h), DosTooManyFiles);
    DosInit(Start.c_str(), Root.c_str());
    EXPECT_EQ(DosOpenHandles(), 0);
    // A number handed out before DosInit must not work afterwards, although a later open may give
    // out the same number again.
    EXPECT_EQ(DosRead(open[0], buf, sizeof buf, &n), DosInvalidHandle);
}

// Two countings meet here: DosGetDrive and DosSelectDrive use 2 for C: and 3 for D:, while
// CurrentDir uses 3 and 4, with 0 for the current drive. A name without a leading backslash starts
// from the directory of its own drive, so C:README is found while D: is current.
TEST_F(DosTree, EachDriveKeepsItsCurrentDirectory) {
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurrentDir(0), "");
    EXPECT_EQ(CurrentDir(3), "START");  // C: starts where D: is
    EXPECT_EQ(CurrentDir(5), "error 15");

    EXPECT_EQ(DosChangeDir("sub\\deeper"), DosOk);
    EXPECT_EQ(CurrentDir(4), "SUB\\DEEPER");
    uint8_t err;
    EXPECT_EQ(OpenAndRead("X.C", &err), "x");
    EXPECT_EQ(OpenAndRead("..\\..\\README", &err), "readme");
    EXPECT_EQ(OpenAndRead("C:README", &err), "readme");  // C:'s own directory

    // Changing C:'s directory leaves the current drive alone.
    EXPECT_EQ(DosChangeDir("C:\\OTHER"), DosOk);
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(CurrentDir(3), "OTHER");
    EXPECT_EQ(DosSelectDrive(2), 26);
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(CurrentDir(0), "OTHER");
    EXPECT_EQ(OpenAndRead("O.TXT", &err), "other");
    EXPECT_EQ(OpenAndRead("D:X.C", &err), "x");
    for (uint8_t bad : {0, 4, 25, 200}) {
        // DosSelectDrive returns 26 for good and bad drives alike, so only DosGetDrive shows
        // whether the change took place.
        EXPECT_EQ(DosSelectDrive(bad), 26);
        EXPECT_EQ(DosGetDrive(), 2) << int(bad);
    }
    // The table below uses paths without a drive and checks D:, so D: has to be current again.
    EXPECT_EQ(DosSelectDrive(3), 26);
    EXPECT_EQ(DosGetDrive(), 3);

    struct DirCase {
        const char* path;
        uint8_t error;
        const char* after;  // D:'s directory afterwards
    };
    // Each row starts from the directory the previous one left. "..\SUB\DEEPER\" climbs out of
    // SUBDIR~1 first, and a failed change leaves the directory as it was. SUBDIR is accepted as
    // typed but kept as the alias SUBDIR~1.
    static const DirCase cases[] = {
        {"\\", DosOk, ""},
        {"SUBDIR", DosOk, "SUBDIR~1"},
        {"..\\SUB\\DEEPER\\", DosOk, "SUB\\DEEPER"},
        {"\\..\\..", DosOk, ""},
        {"NOPE", DosPathNotFound, ""},
        {"README", DosPathNotFound, ""},
        {"S*", DosPathNotFound, ""},
        {"E:\\", DosInvalidDrive, ""},
        {"D:SUB", DosOk, "SUB"},
        {"D:", DosOk, "SUB"},  // the current directory itself
        {"", DosPathNotFound, "SUB"},
    };
    for (const DirCase& c : cases) {
        EXPECT_EQ(int(DosChangeDir(c.path)), int(c.error)) << "path " << c.path;
        EXPECT_EQ(CurrentDir(4), c.after) << "path " << c.path;
    }

    // A current directory that vanished on the host: nothing can be named in it.
    ASSERT_EQ(DosChangeDir("\\SUB\\DEEPER"), DosOk);
    fs::remove_all(Start + "/sub/deeper");
    EXPECT_EQ(OpenAndRead("X.C", &err), "");
    EXPECT_EQ(err, DosPathNotFound);
    uint16_t h;
    // Even a device name needs an existing directory, so NUL fails here as well.
    EXPECT_EQ(DosCreate("NUL", &h), DosPathNotFound);
    EXPECT_EQ(DosCreate("NEW", &h), DosPathNotFound);
}

TEST_F(DosTree, CurrentDirectoryIsKnownByItsOwnAlias) {
    // "Start" sorts before "start" and keeps START: the start directory is
    // START~1, and every name built from the current directory leads back.
    ASSERT_EQ(mkdir((Root + "/Start").c_str(), 0755), 0);
    WriteHostFile(Root + "/Start/readme", "impostor");
    uint8_t err;
    // The rival directory was made after DosInit, and the answer has changed from START to
    // START~1: the name follows what is on the disk now and is not fixed at the start.
    EXPECT_EQ(CurrentDir(3), "START~1");
    EXPECT_EQ(OpenAndRead("C:\\START~1\\README", &err), "readme");
    EXPECT_EQ(OpenAndRead("C:README", &err), "readme");
    EXPECT_EQ(OpenAndRead("C:\\START\\README", &err), "impostor");
    ASSERT_EQ(DosChangeDir("C:\\OTHER"), DosOk);
    EXPECT_EQ(OpenAndRead("C:..\\START~1\\README", &err), "readme");
    uint16_t h;
    EXPECT_EQ(DosOpen("", DosReadOnly, &h), DosPathNotFound);
}

// First the start directory is the root itself, which leaves C: as the only drive and makes it
// current. Then the start lies too deep for a DOS path.
TEST_F(DosTree, StartAtTheRootOrTooDeepForDos) {
    DosInit(Root.c_str(), Root.c_str());
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(CurrentDir(0), "");
    EXPECT_EQ(CurrentDir(4), "error 15");
    uint16_t h;
    EXPECT_EQ(DosOpen("D:README", DosReadOnly, &h), DosInvalidDrive);

    // A start directory whose DOS form is longer than 64 characters: C: starts
    // at its root, and D: serves the start directory.
    std::string deep = Root;
    // Eight levels of 8 characters each with 7 backslashes between them make 71 characters, over
    // the limit of 64.
    for (int i = 0; i < 8; i++) deep += "/level-" + std::to_string(i) + "-directory";
    fs::create_directories(deep);
    WriteHostFile(deep + "/f.txt", "deep");
    DosInit(deep.c_str(), Root.c_str());
    EXPECT_EQ(CurrentDir(3), "");
    uint8_t err;
    EXPECT_EQ(OpenAndRead("F.TXT", &err), "deep");
    // Changing C: into it would not fit either.
    std::string viaC = "C:";
    for (int i = 0; i < 8; i++) viaC += "\\LEVEL-" + std::to_string(i) + "-";
    // The path does resolve to the deep directory, so the refusal on the next line comes from its
    // length and not from a missing part.
    EXPECT_EQ(DosHostPathOf(viaC.c_str()), deep);
    EXPECT_EQ(DosChangeDir(viaC.c_str()), DosPathNotFound);
    EXPECT_EQ(CurrentDir(3), "");
}

TEST_F(DosTree, HostPathsBecomeDosNames) {
    struct PathCase {
        std::string host;
        const char* dos;
    };
    // Existing parts get their alias, missing ones just their short form. The drive is chosen by
    // whole path parts: "start-sibling" begins with the text of the start directory but belongs to
    // C:. Doubled slashes, "." and ".." are resolved first. An empty result means that no DOS name
    // exists.
    const PathCase cases[] = {
        {Start + "/Sub Dir/inner.txt", "D:\\SUBDIR~1\\INNER.TXT"},
        {Start + "/LongFileName.text", "D:\\LONGFI~1.TEX"},
        {Start + "/b.txt", "D:\\B~1.TXT"},
        {Start, "D:\\"},
        {Start + "/", "D:\\"},
        {Start + "/sub/../readme", "D:\\README"},
        {Start + "//sub/./deeper/x.c", "D:\\SUB\\DEEPER\\X.C"},
        {Start + "/*.txt", "D:\\*.TXT"},
        {Start + "/missing/file.text", "D:\\MISSING\\FILE.TEX"},
        {Start + "-sibling/x", "C:\\START-SI\\X"},
        {Root + "/other/o.txt", "C:\\OTHER\\O.TXT"},
        {Root, "C:\\"},
        {Start + "/back\\slash", ""},  // missing, and no short form can say it
        {"/etc/passwd", ""},           // outside every drive
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(DosNameOfHostPath(c.host.c_str()), c.dos) << "host " << c.host;

    // Every host entry is reached again by its DOS name.
    WriteHostFile(Start + "/back\\slash", "x");
    // Walks files and directories at each depth. Turning a host path into a DOS name and back must
    // give exactly the same path, which would fail if two entries shared a name.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Start)) {
        std::string p = e.path().string();
        std::string dos = DosNameOfHostPath(p.c_str());
        EXPECT_EQ(DosHostPathOf(dos.c_str()), p) << "host " << p << " dos " << dos;
    }
    EXPECT_EQ(DosHostPathOf("B.TXT"), Start + "/B.TXT");
    // A file that does not exist yet still has a host path, the lower-case one that a create would
    // use, provided its directory exists.
    EXPECT_EQ(DosHostPathOf("NEW.TXT"), Start + "/new.txt");
    EXPECT_EQ(DosHostPathOf("NOPE\\NEW.TXT"), "");
    EXPECT_EQ(DosHostPathOf("G:\\X"), "");

    // Relative host paths are taken from the process's working directory.
    DosInit(Start.c_str(), "/");
    // With a null buffer getcwd allocates the result, which is why it is freed below. C: was set
    // to the host root first, so the working directory has a DOS name wherever the test runs.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string abs = std::string(cwd) + "/x/y.txt";
    std::free(cwd);
    EXPECT_EQ(DosNameOfHostPath("x/y.txt"), DosNameOfHostPath(abs.c_str()));
    EXPECT_EQ(DosNameOfHostPath("/etc/passwd"), "C:\\ETC\\PASSWD");
}

// The same host error can mean different things. ENOENT is a missing file for an open but a
// missing directory for a create, and EIO calls the critical handler only when it comes from a
// device.
TEST(DosHostErrors, MapToDosCodesAndCriticalErrors) {
    struct ErrorCase {
        int err;
        DosCall kind;
        bool device;
        uint8_t code;
        int critical;  // the code the 24h handler gets, -1 = not called
    };
    static const ErrorCase cases[] = {
        {EROFS, DosCall::Create, false, DosAccessDenied, 0},
        {EROFS, DosCall::Write, false, DosAccessDenied, 0},
        {ENOMEDIUM, DosCall::Open, false, DosNotReady, 2},
        {ENXIO, DosCall::Open, true, DosNotReady, 2},
        {EIO, DosCall::Read, true, DosReadFault, 2},
        {EIO, DosCall::Write, true, DosWriteFault, 2},
        {EIO, DosCall::Read, false, DosReadFault, -1},
        {EIO, DosCall::Write, false, DosWriteFault, -1},
        {ENOENT, DosCall::Open, false, DosFileNotFound, -1},
        {ENOENT, DosCall::Create, false, DosPathNotFound, -1},
        {ENOTDIR, DosCall::Open, false, DosPathNotFound, -1},
        {EMFILE, DosCall::Open, false, DosTooManyFiles, -1},
        {ENFILE, DosCall::Create, false, DosTooManyFiles, -1},
        {EACCES, DosCall::Open, false, DosAccessDenied, -1},
        {EPERM, DosCall::Delete, false, DosAccessDenied, -1},
        {EISDIR, DosCall::Open, false, DosAccessDenied, -1},
        {EXDEV, DosCall::Rename, false, DosNotSameDevice, -1},
        {EBADF, DosCall::Write, false, DosAccessDenied, -1},
    };
    DosInit("/tmp", "/");
    DosSetVector(0x24, RecordCritical);
    for (const ErrorCase& c : cases) {
        CritCodes.clear();
        EXPECT_EQ(int(DosCodeOfHostError(c.err, c.kind, c.device)), int(c.code))
            << std::strerror(c.err) << " call " << int(c.kind);
        // A row with -1 expects an empty record, so a handler called without need fails the test
        // just as a missing call does.
        std::vector<uint8_t> expect;
        if (c.critical >= 0) expect.push_back(uint8_t(c.critical));
        EXPECT_EQ(CritCodes, expect) << std::strerror(c.err) << " call " << int(c.kind);
    }
    // Without a handler the call still fails, and nothing is called.
    DosSetVector(0x24, nullptr);
    EXPECT_EQ(DosCodeOfHostError(ENOMEDIUM, DosCall::Read, false), DosReadFault);
}

// Faults are counted per kind of call, starting when they are armed, and each strikes once: the
// second open below fails and the third works again.
TEST_F(DosTree, InjectedFaultsHitTheNthCallOfTheirKind) {
    uint16_t h = 0, n;
    char buf[8];
    DosSetVector(0x24, RecordCritical);

    DosFailNext(DosCall::Open, 2, DosAccessDenied);
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(DosOpen("README", DosReadOnly, &h), DosAccessDenied);
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);

    // A critical error calls the handler, then the call fails and reads nothing.
    DosCriticalNext(DosCall::Read, 1, 2);
    EXPECT_EQ(DosRead(h, buf, sizeof buf, &n), DosReadFault);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(CritCodes, std::vector<uint8_t>({2}));
    // The failed read must not have moved the position, so the whole text is still there.
    EXPECT_EQ(ReadAll(h), "readme");
    // A failing close still gives its handle back.
    DosFailNext(DosCall::Close, 1, DosWriteFault);
    EXPECT_EQ(DosClose(h), DosWriteFault);
    EXPECT_EQ(DosOpenHandles(), 0);

    ASSERT_EQ(DosCreate("OUT.TXT", &h), DosOk);
    DosShortWriteNext(2, 2);
    // Two write faults are armed together and count the same calls: "abc" is written whole, "def"
    // loses its last byte, "ghi" is whole again and "jkl", the fourth, fails.
    DosCriticalNext(DosCall::Write, 4, 0);
    for (const char* piece : {"abc", "def", "ghi"}) {
        EXPECT_EQ(DosWrite(h, piece, 3, &n), DosOk);
        EXPECT_EQ(n, std::strcmp(piece, "def") == 0 ? 2 : 3) << piece;
    }
    EXPECT_EQ(DosWrite(h, "jkl", 3, &n), DosAccessDenied);  // write-protected
    EXPECT_EQ(n, 0);
    // The 2 is left from the read fault above; the 0 belongs to the fourth write.
    EXPECT_EQ(CritCodes, std::vector<uint8_t>({2, 0}));
    // The close reports success although the output is dropped, so a caller learns of the loss
    // only from its writes.
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_FALSE(fs::exists(Start + "/out.txt"));  // a write that failed is not put in place

    // Select-drive and change-dir faults leave drive and directory as they were.
    DosFailNext(DosCall::SelectDrive, 1, DosInvalidDrive);
    EXPECT_EQ(DosSelectDrive(2), 26);
    EXPECT_EQ(DosGetDrive(), 3);
    DosFailNext(DosCall::ChangeDir, 1, DosPathNotFound);
    EXPECT_EQ(DosChangeDir("SUB"), DosPathNotFound);
    EXPECT_EQ(CurrentDir(0), "");
    DosCriticalNext(DosCall::Delete, 1, 2);
    // The critical code 2 that made a read return DosReadFault gives DosNotReady for a delete: the
    // code returned depends on the kind of call.
    EXPECT_EQ(DosDelete("README"), DosNotReady);
    EXPECT_TRUE(fs::exists(Start + "/readme"));

    DosFailNext(DosCall::Rename, 1, DosAccessDenied);
    DosClearFaults();
    // Works because DosClearFaults disarmed the rename fault before any rename could use it up.
    EXPECT_EQ(DosRename("README", "README.OLD"), DosOk);
}

// Sets each kind of state to something other than its default, calls DosInit again and checks that
// nothing remains. The fixture relies on this reset to keep its tests apart.
TEST_F(DosTree, InitClearsFaultsVectorsBreakStateAndHandles) {
    uint16_t h;
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);
    DosSetVector(0x24, RecordCritical);
    DosSetVector(0x23, RecordCritical);  // only 24h is served
    EXPECT_EQ(DosGetVector(0x24), &RecordCritical);
    EXPECT_EQ(DosGetVector(0x23), nullptr);
    DosSetBreakState(1);
    EXPECT_EQ(DosGetBreakState(), 1);
    DosFailNext(DosCall::Open, 1, DosAccessDenied);
    ASSERT_EQ(DosChangeDir("SUB"), DosOk);

    DosInit(Start.c_str(), Root.c_str());
    EXPECT_EQ(DosOpenHandles(), 0);
    EXPECT_EQ(DosGetVector(0x24), nullptr);
    EXPECT_EQ(DosGetBreakState(), 0);
    EXPECT_EQ(CurrentDir(0), "");
    // This open succeeds only if the fault armed above is gone, and its handle 5 shows that the
    // slot left open has been freed.
    ASSERT_EQ(DosOpen("README", DosReadOnly, &h), DosOk);
    EXPECT_EQ(h, 5);
}

}  // namespace
