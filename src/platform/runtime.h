// platform/runtime.h: the language run time: parameters, the exit chain,
// decimal conversion, and block file I/O with an I/O result.
#pragma once
#include <cstdint>
#include <string>

// Keep the command line; each host argument becomes the DOS name of that very
// file (DosNameOfHostPath). "--" is not passed on. Needs DosInit first. False
// when an argument has no DOS name that reaches it (too long for DOS, or a
// missing file whose short form names another one): *refusal then says
// which, and the parameters are empty.
bool RuntimeSetParams(int count, const char* const* hostArgs, std::string* refusal = nullptr);
int ParamCount();
// Switches of the whole run, set by the entry point from the command line
// after RuntimeStart and before the viewer starts; RuntimeReset sets both false.
extern bool OptionDos;        // true: --dos, every file is read as a DOS text (no LF detection)
extern bool OptionCp437;      // true: --cp437, no text is shown as UTF-8
const char* ParamStr(int i);  // 1-based; "" outside 1..ParamCount

// The exit chain: ExitProc is the procedure that runs at the program's end.
// Each procedure that installs itself saves the previous value and puts it back
// when it runs; the chain runs until ExitProc is nil, at every end (Halt, a
// run-time error, a terminating signal), then the console is shut down.
using ExitProcType = void (*)();
extern ExitProcType ExitProc;
[[noreturn]] void Halt(int code);
[[noreturn]] void RunError(int code);  // "Runtime error N", exit chain, exit code N

// Decimal text of v, without leading zeros or blanks, "-" first when negative.
// Returns the length; out needs 20 bytes (12 for a value that fits 32 bits);
// not terminated.
int IntToDecimal(int64_t v, char* out);
// Integer conversion: leading blanks, an optional sign, then decimal digits or
// '$' and hex digits, nothing after. Decimal up to 2147483647, hex up to 8
// digits. Returns false (and *out = 0) when the text is no integer.
bool ValInteger(const uint8_t* s, int len, int32_t* out);

// Block file I/O. Errors do not stop the program: they are kept as the I/O
// result, which IoResult returns and clears. An operation while a result is
// pending does nothing.
struct FileRec {
    int32_t Handle;  // -1 while closed
    char Name[80];   // DOS name, terminated
};
extern uint8_t FileMode;  // access mode used by Reset; 2 at start
void Assign(FileRec& f, const uint8_t* name, int len);
void Reset(FileRec& f);  // open the existing file with FileMode
// Open the existing file with the access mode given (a DosOpen mode); FileMode
// is neither read nor changed.
void ResetWithMode(FileRec& f, uint8_t mode);
void Rewrite(FileRec& f);  // create or truncate
void BlockRead(FileRec& f, void* buf, uint16_t count, uint16_t* got);
void BlockWrite(FileRec& f, const void* buf, uint16_t count, uint16_t* written);
void Close(FileRec& f);
void CloseDiscarding(FileRec& f);  // a file being created is left as it was before
// The backup: the file's present content under newName, an old file of that
// name replaced in one step (DosBackup). The file keeps its name.
void BackupFile(FileRec& f, const uint8_t* newName, int len);
uint16_t IoResult();  // 0, a DOS error code, 100 (read error), 101 (write error), 103 (not open)

// Reset the run time for a fresh start (tests): exit chain empty, I/O result 0,
// FileMode 2, no parameters.
void RuntimeReset();

// The process start, before the viewer's own start-up: the heap arena of the
// default size, the drives (D: = the host's current directory), and the
// parameters from argv[1..] ("--" dropped). Ends the process with a message if
// the arena cannot be reserved.
void RuntimeStart(int argc, char** argv);

// True when the processor has AVX2 and BMI1 and the system keeps the AVX
// registers: asked of the processor at the first call (not at every start:
// in a virtual machine each question costs a trip to the host).
bool CpuHasAvx2();
