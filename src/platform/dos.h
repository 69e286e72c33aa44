// platform/dos.h: the DOS services (interrupt 21h) on the Linux file system.
//
// Drives: C: is the host root (or the root given to DosInit), D: the directory
// the program started in; D: is current at start and C:'s current directory
// starts at the same place. Each drive keeps its own current directory, and
// names are resolved here (the process's own cwd never changes).
//
// Names: every entry of a host directory has exactly one DOS name there: its
// own, upper-cased, when it is an 8.3 name (the first in byte order where
// several upper-case alike), else an alias BASE~N.EXT (the base cut to 6, N the
// first free number, entries taken in byte order). A DOS name denotes at most
// one entry. Reading (opening read-only, and changing directory) also accepts
// a name that denotes nothing when exactly one entry shortens to it; creating,
// truncating, deleting and renaming act only on the entry a name denotes. A
// file created from a DOS name gets the lower-case form of that name.
//
// Devices: NUL, CON, PRN, AUX, COM1-4, LPT1-3 (any extension, in any existing
// directory where no host file has that DOS name) and every host file that is
// not a regular file or a directory. NUL and CON read as empty and swallow
// writes; PRN, AUX, COMn, LPTn, sockets and block devices are never ready.
// Opening never waits (a FIFO opened for writing without a reader is not
// ready). A write to a FIFO created (DosCreate) waits for its reader, until
// one has opened it and while its pipe is full, giving way to a key typed
// meanwhile; it fails as "not ready" once the reader has gone. Every call
// returns 0 or a DOS error code.
#pragma once
#include <cstdint>
#include <string>

// DOS error codes the layer produces.
enum : uint8_t {
    DosOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosTooManyFiles = 4,
    DosAccessDenied = 5,
    DosInvalidHandle = 6,
    DosInvalidAccess = 12,
    DosInvalidDrive = 15,
    DosNotSameDevice = 17,
    DosNotReady = 21,
    DosReadFault = 30,
    DosWriteFault = 29,
};

// Access modes for DosOpen.
enum : uint8_t { DosReadOnly = 0, DosWriteOnly = 1, DosReadWrite = 2 };

// Map the drives: C: = rootDir, D: = startDir (unless startDir is the root).
// Closes every handle and clears faults, vectors and the Ctrl-Break state.
void DosInit(const char* startDir, const char* rootDir = "/");

uint8_t DosOpen(const char* name, uint8_t access, uint16_t* handle);  // 3Dh
uint8_t DosCreate(const char* name, uint16_t* handle);                // 3Ch, truncates
// 5Bh: create a file that is not there yet; DosAccessDenied when anything,
// a dangling link included, already bears the name.
uint8_t DosCreateNew(const char* name, uint16_t* handle);
// Whether DosCreateNew could create name now, without creating it: DosOk, or
// the error the create would give (a name taken or not a file's, a missing
// directory, one this process may not write: DosAccessDenied, or a critical
// error for a read-only file system). Counts as a create for fault injection.
uint8_t DosCanCreateNew(const char* name);
uint8_t DosRead(uint16_t handle, void* buf, uint16_t count, uint16_t* got);             // 3Fh
uint8_t DosWrite(uint16_t handle, const void* buf, uint16_t count, uint16_t* written);  // 40h
uint8_t DosClose(uint16_t handle);                                                      // 3Eh
// A create of a regular file writes a temporary beside it (beside the file a
// link points to), which the close puts in place: the file is replaced only
// by a whole new one. A failed or short write, or a close that fails, leaves
// the old file; so does this close, for a write given up part way.
uint8_t DosCloseDiscarding(uint16_t handle);
// The backup of the regular file `from` (a link in it followed) under `to`
// (in its directory; a link there is replaced, never followed), made by the
// close of the next create that replaces `from`, once the new content is
// complete and just before it takes the name: `to` then becomes a second name
// for the old content (a copy where the host cannot give one), replacing an
// older `to` in one step. A write that fails or is given up, or a close that
// fails, leaves the older `to` as it was and no new one; so does a file that
// refuses its new content at the last step. Any other create drops the
// backup asked for. Errors here: the names, or no regular file to back up.
uint8_t DosBackup(const char* from, const char* to);
// Remove the temporaries of replacing writes still under way (at the program's
// end, and from a signal handler: async-signal-safe).
void DosRemoveTemporaries();
uint8_t DosDelete(const char* name);                     // 41h
uint8_t DosRename(const char* from, const char* to);     // 56h
uint8_t DosDeviceInfo(uint16_t handle, uint16_t* info);  // 4400h: bit 7 set for a device
// Not a DOS service: the size of the regular file open in handle, for the
// caller's own plans (how much to read before the first screen); false for
// standard input, a device, a FIFO or a handle not open.
bool DosRegularFileBytes(uint16_t handle, uint64_t* bytes);
uint8_t DosGetDrive();                  // 19h: 0 = A
uint8_t DosSelectDrive(uint8_t drive);  // 0Eh: 0 = A; returns the number of drive letters (26)
// 47h: drive 0 = current, 1 = A; out gets the path without drive and leading
// backslash ("" at the root), at most 64 characters.
uint8_t DosGetCurrentDir(uint8_t drive, char out[65]);
uint8_t DosChangeDir(const char* path);  // 3Bh
uint8_t DosGetBreakState();              // 33h AL=0
void DosSetBreakState(uint8_t on);       // 33h AL=1
// 4406h, asked after a read gave nothing: *status FFh when more input may still
// come (standard input whose writer goes on), 00h at the end.
uint8_t DosInputStatus(uint16_t handle, uint8_t* status);

// Interrupt vectors: only 24h (critical error) is served. The handler gets the
// critical-error code (low byte of DI: 0 write-protected, 2 drive not ready, ...)
// and returns the action in AL (0 = ignore). Conditions DOS treats as critical
// call it before the failing service returns; whatever the action, the service
// then fails: with DosAccessDenied for code 0, else with DosReadFault (read),
// DosWriteFault (write) or DosNotReady (any other call).
using CritErrorVector = uint8_t (*)(uint8_t code);
void DosSetVector(uint8_t number, CritErrorVector handler);  // 25h
CritErrorVector DosGetVector(uint8_t number);                // 35h

// The wait notice: called with true when a write to a FIFO has waited a
// moment for a reader (none has opened it yet, or its pipe stays full), with
// false when the reader takes bytes again; nil: none. The viewer's way to say
// why nothing happens. DosInit removes it.
using WaitNoticeProc = void (*)(bool waiting);
void DosSetWaitNotice(WaitNoticeProc notice);

// Host paths and DOS names.
// Why a host path has no DOS name.
enum class HostPathProblem : uint8_t {
    None,
    OutsideDrives,  // no drive holds it
    TooLong,        // its DOS form is longer than 64 characters
    NamesAnother,   // not there, and its short form reaches another file
    NoDosName,      // not there, and its name holds a DOS separator
    NoDirectory,    // typed: the directory it would lie in is not there
    NoHome,         // typed: "~" or "~user" names no home directory
};
// The DOS name of a host path (relative to the process's cwd or absolute):
// relative to D:\ when it lies below the start directory, else C:\...; each
// existing component by its DOS name, aliases included, a missing one by its
// short form. "" when there is none, with *problem saying why.
std::string DosNameOfHostPath(const char* hostPath, HostPathProblem* problem = nullptr);
// A host path typed at a prompt as a DOS name, into out (at most 64
// characters, terminated): "~" and "~/..." start at $HOME (the password
// entry's home without it), "~user/..." at that user's home, any other path
// not starting with / at D:'s current directory (C:'s when D: is not mapped).
// The directory it lies in must exist; then it converts as DosNameOfHostPath.
// Returns None, or why it has no DOS name (out is "" then).
HostPathProblem DosNameOfTypedPath(const char* typed, char out[65]);
// What a DOS name names, for the messages of the name prompts: a directory, a
// name inside a directory that is not there (or is no directory), or anything
// else (a file, a name not there yet, a device, a name that fails otherwise).
enum class DosNameKind : uint8_t { Other, Directory, MissingDirectory };
DosNameKind DosKindOfName(const char* dosName);
// The host path a DOS name resolves to: the matching entry, or the one a
// create would make (a device: where it lies as a name). Empty when the name
// does not resolve (invalid drive, missing directory, wildcard). For tests and
// the run time.
std::string DosHostPathOf(const char* dosName);
// The host path of dosName as shown to a user: relative to the start directory
// when it lies below it, else absolute; control characters as '?'. Its last
// room - 1 bytes into out, NUL-terminated; the length, 0 when the name does not
// resolve to an existing entry or is standard input's.
int DosShownPath(const char* dosName, char* out, int room);
// The normalised short form of one name component ("longfilename.text" -> "LONGFILE.TEX").
std::string DosShortName(const std::string& component);

// The kinds of call, as host errors are mapped and faults injected for them.
enum class DosCall : uint8_t {
    Open,
    Create,
    Read,
    Write,
    Close,
    Delete,
    Rename,
    ChangeDir,
    SelectDrive,
    Replace,  // the close's final rename onto an existing file: refused as an immutable file is
};
#ifdef PELIX_FAULT_HOOKS
// Fault injection, only in the builds of the tests, benchmarks and fuzz
// targets (the programs shipped have none, so nothing can make them fail on
// purpose): the nth next call (1 = the very next) of a kind fails with the DOS
// error given, raises a critical error with the code given (the 24h handler
// is called, then the call fails as above), or writes only `bytes` bytes. An
// injected failure does nothing else, except that a failing close still
// releases its handle.
void DosFailNext(DosCall kind, int nth, uint8_t error);
void DosCriticalNext(DosCall kind, int nth, uint8_t code);
void DosShortWriteNext(int nth, uint16_t bytes);
void DosClearFaults();
#endif
int DosOpenHandles();  // handles still open, for leak checks in tests
