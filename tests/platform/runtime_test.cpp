// tests/platform/runtime_test.cpp: integer conversion, the exit chain,
// parameters and block file I/O with the pending I/O result.
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/headless/headless.h"

namespace {

// Checks the runtime layer by calling it directly, with the headless back end standing in for the
// machine and its start directory appearing as drive D. Conversion tests are plain tables, while
// the others work on global state: the exit procedure, the parameters and the pending I/O result.
// Tests that depend on this state call HeadlessReset first. Files are written through the runtime
// and then inspected through host streams, so a test does not rely on the code it checks to
// confirm a result.
struct ValCase {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(ValInteger, ConvertsDecimalAndHexOrRejects) {
    // Decimal and hex have different ranges. Decimal text must fit a magnitude of INT32_MAX, so
    // "-2147483648" is rejected although the type could hold it. Hex takes any 32-bit pattern and
    // the sign negates the result: "$FFFFFFFF" is -1, so "-$FFFFFFFF" is 1. Leading zeros do not
    // count towards the width, and only spaces in front are skipped, not tabs or trailing spaces.
    static const ValCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"   42", true, 42},
        {"+7", true, 7},
        {"-7", true, -7},
        {"  -12", true, -12},
        {"007", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483647", true, -INT32_MAX},
        {"2147483648", false, 0},
        {"-2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"70000", true, 70000},
        {"$10", true, 16},
        {"$ff", true, 255},
        {"$Ff", true, 255},
        {"-$10", true, -16},
        {"$7FFFFFFF", true, INT32_MAX},
        {"$80000000", true, INT32_MIN},
        {"$FFFFFFFF", true, -1},
        {"-$FFFFFFFF", true, 1},
        {"$00000000FF", true, 255},
        {"$100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"-$", false, 0},
        {"5 ", false, 0},
        {"5x", false, 0},
        {"abc", false, 0},
        {"+-5", false, 0},
        {"--5", false, 0},
        {"- 5", false, 0},
        {"$G", false, 0},
        {"1-2", false, 0},
        {"1.5", false, 0},
        {"\t5", false, 0},
    };
    for (const ValCase& c : cases) {
        // A start value that no case expects, so a rejected text passes only if ValInteger itself
        // stores 0.
        int32_t v = 12345;
        bool ok =
            ValInteger(reinterpret_cast<const uint8_t*>(c.text), int(std::strlen(c.text)), &v);
        EXPECT_EQ(ok, c.ok) << "\"" << c.text << "\"";
        EXPECT_EQ(v, c.value) << "\"" << c.text << "\"";
    }
}

TEST(ValInteger, ReadsOnlyTheGivenLength) {
    const uint8_t text[] = {'1', '2', '3', 'x'};
    int32_t v = 0;
    EXPECT_TRUE(ValInteger(text, 3, &v));
    EXPECT_EQ(v, 123);
    EXPECT_FALSE(ValInteger(text, 0, &v));
}

TEST(IntToDecimal, WritesSignAndDigitsOnly) {
    struct Case {
        int64_t v;
        const char* text;
    };
    static const Case cases[] = {{0, "0"},
                                 {7, "7"},
                                 {-7, "-7"},
                                 {1000, "1000"},
                                 {INT32_MAX, "2147483647"},
                                 {INT32_MIN, "-2147483648"},
                                 {4294967296LL, "4294967296"},
                                 {INT64_MAX, "9223372036854775807"},
                                 {INT64_MIN, "-9223372036854775808"}};
    for (const Case& c : cases) {
        // Exactly enough for the longest result: INT64_MIN has a sign and 19 digits, 20 characters
        // in all. That leaves no room for a terminator, so the text is built from the returned
        // length.
        char out[20];
        int n = IntToDecimal(c.v, out);
        EXPECT_EQ(std::string(out, size_t(n)), c.text) << c.v;
    }
}

// ---- the exit chain ---------------------------------------------------------------

std::string Trace;
// What ExitProc held when ExitA or ExitB was installed. Each test must save it before installing,
// because the procedures put it back to let the chain go on.
ExitProcType SavedA, SavedB;

void ExitA() {
    Trace += "A";
    ExitProc = SavedA;
}
void ExitB() {
    Trace += "B";
    ExitProc = SavedB;
}
void ExitForgetful() {
    Trace += "F";
}  // does not put back what it displaced
void ExitInstallsB() {
    Trace += "I";
    // Without this, ExitB could put back a procedure left in SavedB by an earlier test, such as
    // ExitA, and the trace would grow beyond "IB".
    SavedB = nullptr;
    ExitProc = ExitB;
}

class ExitChain : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessReset();
        // Trace is global, so the letters of one test would otherwise run into the next.
        Trace.clear();
    }
};

TEST_F(ExitChain, HaltRunsTheChainLastInstalledFirst) {
    SavedA = ExitProc;
    ExitProc = ExitA;
    // SavedB now holds ExitA. ExitB runs first and puts ExitA back, and ExitA then puts back the
    // initial value, which gives "BA".
    SavedB = ExitProc;
    ExitProc = ExitB;
    EXPECT_EQ(HeadlessRun([] { Halt(3); }), HeadlessEnd::Halted);
    EXPECT_EQ(HeadlessExitCode(), 3);
    EXPECT_EQ(Trace, "BA");
    EXPECT_EQ(ExitProc, nullptr);
}

TEST_F(ExitChain, AProcedureThatDoesNotRestoreEndsTheChain) {
    SavedA = ExitProc;
    ExitProc = ExitA;
    // Replaces ExitA without saving it. ExitForgetful leaves ExitProc as it finds it, and the null
    // expected below shows that the chain clears the variable before each call.
    ExitProc = ExitForgetful;
    EXPECT_EQ(HeadlessRun([] { Halt(0); }), HeadlessEnd::Halted);
    EXPECT_EQ(Trace, "F");
    EXPECT_EQ(ExitProc, nullptr);
}

TEST_F(ExitChain, AProcedureInstalledDuringTheChainRuns) {
    ExitProc = ExitInstallsB;
    EXPECT_EQ(HeadlessRun([] { Halt(0); }), HeadlessEnd::Halted);
    EXPECT_EQ(Trace, "IB");
}

TEST_F(ExitChain, RunErrorReportsAndExitsWithItsCode) {
    SavedA = ExitProc;
    ExitProc = ExitA;
    testing::internal::CaptureStderr();
    HeadlessEnd end = HeadlessRun([] { RunError(204); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end, HeadlessEnd::Halted);
    EXPECT_EQ(HeadlessExitCode(), 204);
    EXPECT_EQ(Trace, "A");
    EXPECT_EQ(err, "Runtime error 204\n");
}

// ---- parameters -------------------------------------------------------------------

TEST(Params, FirstDoubleDashIsDroppedAndNamesAreConverted) {
    HeadlessReset();
    const std::string dir = HeadlessStartDir();
    const std::string a = dir + "/readme.txt", b = dir + "/--";
    // There is no program name in front, so all four entries are arguments. The first "--" goes
    // and the second stays as a parameter, which leaves three. The last one ends in "--" but is a
    // path, so it counts as well.
    const char* argv[] = {a.c_str(), "--", "--", b.c_str()};
    RuntimeSetParams(4, argv);
    ASSERT_EQ(ParamCount(), 3);
    EXPECT_STREQ(ParamStr(1), "D:\\README.TXT");
    EXPECT_STREQ(ParamStr(0), "");
    EXPECT_STREQ(ParamStr(4), "");
    EXPECT_STREQ(ParamStr(-1), "");
    RuntimeReset();
    EXPECT_EQ(ParamCount(), 0);
}

// Each argument names that very file; one that no DOS name can reach is
// refused whole, never cut or taken for another file.
TEST(Params, ArgumentsWithoutADosNameThatReachesThemAreRefused) {
    HeadlessReset();
    const std::string dir = HeadlessStartDir();
    std::ofstream(dir + "/logfile-2024.txt") << "2024";
    std::ofstream(dir + "/logfile-2025.txt") << "2025";
    std::ofstream(dir + "/longfilename.text") << "long";
    std::string deep = dir;
    // Each directory name has nine characters and takes eight in DOS form. With "D:" and seven
    // backslashes that is 2 + 7 * 9 = 65 characters, over the limit of 64 before the file name is
    // added.
    for (int i = 0; i < 7; i++) deep += "/level" + std::to_string(i) + "dir";
    std::filesystem::create_directories(deep);
    std::ofstream(deep + "/file.txt") << "deep";
    struct ParamCase {
        std::string host;
        const char* dos;      // "" = refused
        const char* refusal;  // what the message says
    };
    const ParamCase cases[] = {
        {dir + "/logfile-2025.txt", "D:\\LOGFIL~2.TXT", ""},
        {dir + "/logfile-2099.txt", "D:\\LOGFILE-.TXT", ""},  // names nothing yet
        {dir + "/longfilename.text", "D:\\LONGFI~1.TEX", ""},
        {dir + "/longfilename.texts", "", "would name another one"},
        {deep + "/file.txt", "", "longer than 64 characters"},
        {deep + "/new.txt", "", "longer than 64 characters"},
    };
    for (const ParamCase& c : cases) {
        const char* argv[] = {"--", c.host.c_str()};
        std::string refusal;
        bool ok = RuntimeSetParams(2, argv, &refusal);
        EXPECT_EQ(ok, *c.dos != 0) << c.host;
        if (ok) {
            ASSERT_EQ(ParamCount(), 1) << c.host;
            EXPECT_STREQ(ParamStr(1), c.dos) << c.host;
        } else {
            // A refusal also leaves nothing of the parameters accepted in an earlier round.
            EXPECT_EQ(ParamCount(), 0) << c.host;
            // rfind from position 0 is a prefix test: the message must open with the host path as
            // it was given.
            EXPECT_EQ(refusal.rfind(c.host + ": ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

// ---- block file I/O ---------------------------------------------------------------

class BlockIo : public ::testing::Test {
  protected:
    void SetUp() override { HeadlessReset(); }
    static void Name(FileRec& f, const char* name) {
        Assign(f, reinterpret_cast<const uint8_t*>(name), int(std::strlen(name)));
    }
    // Gives an empty string for a missing file as well as for an empty one; use HostExists to tell
    // them apart.
    static std::string HostFile(const char* leaf) {
        std::ifstream in(HeadlessStartDir() + "/" + leaf, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool HostExists(const char* leaf) {
        return std::ifstream(HeadlessStartDir() + "/" + leaf).good();
    }
};

TEST_F(BlockIo, WritesAndReadsBack) {
    FileRec f;
    Name(f, "OUT.TXT");
    Rewrite(f);
    ASSERT_EQ(IoResult(), 0);
    uint16_t n = 0;
    BlockWrite(f, "hello, world", 12, &n);
    EXPECT_EQ(n, 12);
    Close(f);
    ASSERT_EQ(IoResult(), 0);
    EXPECT_EQ(f.Handle, -1);
    EXPECT_EQ(HostFile("out.txt"), "hello, world");

    FileMode = DosReadOnly;
    Reset(f);
    ASSERT_EQ(IoResult(), 0);
    // Zero-filled, so the 12 bytes read in two parts are followed by a terminator when compared as
    // a string.
    char buf[32] = {};
    BlockRead(f, buf, 5, &n);
    EXPECT_EQ(n, 5);
    BlockRead(f, buf + 5, 30, &n);
    EXPECT_EQ(n, 7);  // short at the end of the file, which is no error
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(std::string(buf), "hello, world");
    Close(f);
    EXPECT_EQ(IoResult(), 0);
    EXPECT_EQ(DosOpenHandles(), 0);
}

TEST_F(BlockIo, APendingResultStopsEveryOperationUntilRead) {
    FileRec f;
    Name(f, "NEW.TXT");
    // A start value other than 0 shows that the failing call sets the count itself.
    uint16_t n = 99;
    BlockRead(f, nullptr, 10, &n);  // not open
    EXPECT_EQ(n, 0);
    Rewrite(f);  // skipped: the result is still pending
    EXPECT_FALSE(HostExists("new.txt"));
    EXPECT_EQ(f.Handle, -1);
    EXPECT_EQ(IoResult(), 103);
    // Reading the result also clears it, which is what lets the next Rewrite run.
    EXPECT_EQ(IoResult(), 0);
    Rewrite(f);
    EXPECT_EQ(IoResult(), 0);
    Close(f);
    EXPECT_TRUE(HostExists("new.txt"));
    // The file is already closed, so this gives 103 like the read from an unopened file.
    Close(f);
    EXPECT_EQ(IoResult(), 103);
}

TEST_F(BlockIo, DosErrorsBecomeTheIoResult) {
    FileRec f;
    Name(f, "MISSING.TXT");
    Reset(f);
    EXPECT_EQ(IoResult(), DosFileNotFound);
    EXPECT_EQ(f.Handle, -1);

    Name(f, "DATA.TXT");
    Rewrite(f);
    ASSERT_EQ(IoResult(), 0);
    uint16_t n = 99;
    DosFailNext(DosCall::Write, 1, DosWriteFault);
    BlockWrite(f, "abc", 3, &n);
    EXPECT_EQ(n, 0);
    // Write and read faults come out as 101 and 100, whereas a missing file keeps its DOS code.
    EXPECT_EQ(IoResult(), 101);
    DosShortWriteNext(1, 2);
    BlockWrite(f, "abc", 3, &n);
    EXPECT_EQ(n, 2);  // a short write is the caller's to notice
    EXPECT_EQ(IoResult(), 0);
    Close(f);
    EXPECT_FALSE(HostExists("data.txt"));  // a failed write is not put in place
    Rewrite(f);
    BlockWrite(f, "abc", 3, &n);
    Close(f);
    Reset(f);
    // Covers the whole run since the last IoResult: an error in any of these calls would stay
    // pending and make the later ones do nothing.
    ASSERT_EQ(IoResult(), 0);
    DosFailNext(DosCall::Read, 1, DosReadFault);
    char buf[4];
    BlockRead(f, buf, 3, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(IoResult(), 100);
    Close(f);
    EXPECT_EQ(IoResult(), 0);
}

TEST_F(BlockIo, AnOverlongNameOpensNothing) {
    std::string longName(100, 'A');
    FileRec f;
    Assign(f, reinterpret_cast<const uint8_t*>(longName.data()), int(longName.size()));
    // The name is emptied, not cut to fit, since a cut name could open some other file.
    EXPECT_STREQ(f.Name, "");
    Rewrite(f);
    EXPECT_NE(IoResult(), 0);
    EXPECT_EQ(f.Handle, -1);
}

}  // namespace

// The processor is asked by hand (the compiler's own check runs at every
// start); both must agree on this machine.
TEST(Runtime, CpuQueryAgreesWithTheCompilersOwn) {
    // CpuHasAvx2 answers for both features: a processor with AVX2 but without BMI must give false.
    EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"));
}
