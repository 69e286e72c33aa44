// DOS errors: the critical-error record, the status check and its messages,
// the checked transfers and the file tests.
#include <sys/stat.h>

#include "files_fixture.h"

namespace {

// Drives the file routines into failures and checks how each one surfaces: as a status word, as a
// message line and as a true or false result. A failure stays pending until IoStatus or
// ReportIoStatus takes it, so a case that leaves its status untaken would disturb the next one.
// Faults are armed just before the call they are meant for, and a run that shows an error display
// needs an Esc scheduled first.
void OpenMissing() {
    FileRec f;
    AssignName(f, Name("D:\\MISSING.TXT"));
    ResetForReading(f);
}

TEST_F(FilesTest, HandlerIsTheCriticalErrorVectorAndAnswersIgnore) {
    EXPECT_EQ(DosGetVector(0x24), &CritErrorHandler);
    EXPECT_EQ(CritErrorHandler(7), 0);
    EXPECT_TRUE(CritErrorSeen);
    EXPECT_EQ(CritErrorCode, 7);
    // Takes the status so that the record made by the direct handler call above does not stay
    // pending.
    IoStatus();
}

struct StatusCase {
    const char* what;
    int critCode;  // -1: an ordinary failure
    uint8_t high;  // expected high byte
    bool ioFailed;
};

// A critical error is reported by exactly one status check, code 0 included.
TEST_F(FilesTest, StatusCombinesTheRecordAndTheIoResultOnce) {
    // A critical code becomes the high byte of the status: 2 gives 2 and 12 gives 12. Code 0 is
    // expected as 13, because a high byte of 0 already means an ordinary failure.
    const StatusCase cases[] = {
        {"file not found", -1, 0, true},
        {"write-protected disk", 0, 13, true},
        {"drive not ready", 2, 2, true},
        {"general failure", 12, 12, true},
    };
    for (const StatusCase& c : cases) {
        // Armed before the open it has to hit. The case with -1 arms nothing, so the open fails
        // only because the name is missing.
        if (c.critCode >= 0) DosCriticalNext(DosCall::Open, 1, uint8_t(c.critCode));
        OpenMissing();
        uint16_t s = IoStatus();
        EXPECT_EQ(s >> 8, c.high) << c.what;
        EXPECT_EQ((s & 0xFF) != 0, c.ioFailed) << c.what;
        if (c.critCode < 0) {
            EXPECT_EQ(s, DosFileNotFound) << c.what;
        }
        EXPECT_EQ(IoStatus(), 0) << c.what << ": reported twice";
        EXPECT_FALSE(CritErrorSeen) << c.what;
        EXPECT_EQ(CritErrorCode, 0) << c.what;
    }
}

// fail leaves a status behind for ReportIoStatus to take. error is the number of the message
// expected on the screen; for the critical error that is 128, not the injected code 9.
struct ReportCase {
    const char* what;
    std::function<void()> fail;
    int error;  // 0 = success
};

TEST(DosErrors, ReportShowsTheMessageOfTheStatus) {
    const ReportCase cases[] = {
        {"success", [] {}, 0},
        {"file not found", [] { OpenMissing(); }, 2},
        {"too many open files",
         [] {
             DosFailNext(DosCall::Open, 1, 4);
             OpenMissing();
         },
         4},
        {"critical error of any code",
         [] {
             DosCriticalNext(DosCall::Open, 1, 9);
             OpenMissing();
         },
         128},
    };
    for (const ReportCase& c : cases) {
        StartViewer();
        c.fail();
        // Only an error display waits for a key. Without this Esc the run would stop at that wait
        // and not end as Returned.
        if (c.error) EscAtNextWaits();
        bool failed = false;
        EXPECT_EQ(HeadlessRun([&] { failed = ReportIoStatus(); }), HeadlessEnd::Returned) << c.what;
        EXPECT_EQ(failed, c.error != 0) << c.what;
        EXPECT_EQ(CommandFailed, c.error != 0) << c.what;
        if (c.error) {
            EXPECT_EQ(MessageLine(), ErrorLine(c.error)) << c.what;
        }
    }
    // An I/O result without a text still gets a readable display.
    EXPECT_EQ(ErrorLine(4), " Message 4 - Press <Esc> to continue");
}

TEST_F(FilesTest, ShortWriteIsADiskFullAndShortReadIsTheEndOfTheFile) {
    PutFile("data.bin", std::string(10, 'x'));
    FileRec f;
    AssignName(f, Name("D:\\DATA.BIN"));
    ResetForReading(f);
    ASSERT_EQ(IoStatus(), 0);
    uint8_t buf[64];
    uint16_t got = 0;
    // 64 bytes are asked for and the file holds 10, so the result is false although got reports 10
    // bytes delivered.
    EXPECT_FALSE(ReadBlockChecked(f, buf, sizeof buf, got));
    EXPECT_EQ(got, 10);
    Close(f);
    IoStatus();

    AssignName(f, Name("D:\\OUT.BIN"));
    Rewrite(f);
    ASSERT_EQ(IoStatus(), 0);
    DosShortWriteNext(1, 3);
    EscAtNextWaits();
    // Ten bytes is just what the read above delivered; the rest of buf was never set.
    HeadlessRun([&] { WriteBlockChecked(f, buf, 10); });
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(MessageLine(), ErrorLine(240));
    Close(f);
    IoStatus();
    EXPECT_FALSE(HasFile("out.bin"));  // a write that fell short is not put in place
}

struct FileTestCase {
    const char* name;
    bool device, exists;
};

TEST_F(FilesTest, DevicesAreNoFilesAndMissingNamesAreNeither) {
    PutFile("plain.txt", "x");
    // PutFile makes the parent directory, which also provides D:\SUB for the directory case and
    // for SUB\CON.TXT.
    PutFile("sub/keep.txt", "x");
    ASSERT_EQ(mkfifo(HostPath("pipe").c_str(), 0644), 0);
    const FileTestCase cases[] = {
        {"D:\\MISSING.TXT", false, false}, {"D:\\PLAIN.TXT", false, true},
        {"D:\\SUB", false, false},         {"D:\\NUL", true, false},
        {"D:\\PRN", true, false},          {"D:\\SUB\\CON.TXT", true, false},
        {"D:\\PIPE", true, false},         {"D:\\NOSUCH\\NUL", false, false},
    };
    for (const FileTestCase& c : cases) {
        EXPECT_EQ(IsDevice(Name(c.name)), c.device) << c.name;
        EXPECT_EQ(FileExists(Name(c.name)), c.exists) << c.name;
        EXPECT_EQ(IoStatus(), 0) << c.name << ": a status was left behind";
        EXPECT_EQ(FileMode, 2) << c.name;
    }
    // Both tests of an existing file share one open.
    DosFailNext(DosCall::Open, 2, DosTooManyFiles);
    // The fault is due at the second open from here. Had this call opened the file once for each
    // of its tests, it would have met the fault and returned false.
    EXPECT_TRUE(FileExists(Name("D:\\PLAIN.TXT")));
    EXPECT_FALSE(FileExists(Name("D:\\PLAIN.TXT")));  // the second open was still due
    EXPECT_EQ(IoStatus(), 0);
}

}  // namespace
