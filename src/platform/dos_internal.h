// platform/dos_internal.h: what the DOS service files share: the drive table,
// name resolution, the critical-error path and fault injection. Not for the
// viewer.
//
// A drive's current directory is kept as the host names of its components
// below the drive's root, so relative names reach exactly the directory that
// was changed to, even where two host names shorten alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"

constexpr int DriveLetters = 26;
constexpr int MaxDosPath = 64;      // characters of a current directory in DOS form
constexpr int DosHandleSlots = 15;  // DOS's 20 handles per process, less the five standard ones

struct DriveRec {
    bool Mapped;                   // the letter names a drive
    std::string Root;              // host directory of the drive's root, no trailing '/'
    std::vector<std::string> Cur;  // current directory: host names below Root
};

extern DriveRec Drives[DriveLetters];  // 0 = A:
extern uint8_t CurrentDrive;           // 0 = A:

// The reserved names and the device each one stands for.
enum class DeviceKind : uint8_t { None, Nul, Con, NotReady };

// What a DOS name resolved to. With Error 0 the directory part exists; then
// either Self (the name is that directory), Device, or Last: the host entry
// that matched (Exists) or the name a create would give it.
struct ResolvedName {
    uint8_t Error = 0;
    uint8_t Drive = 0;
    std::vector<std::string> Dir;  // host names below the drive's root
    std::string Last;
    bool Exists = false;
    bool Self = false;
    DeviceKind Device = DeviceKind::None;
};

// What a name is resolved for: only reading may take the entry that merely
// shortens to a name that denotes nothing.
enum class NameUse : uint8_t { Write, Read };

// Resolve a DOS file name: each directory component must name a directory
// (3 otherwise, 15 for a bad drive); the last component is then looked up: the
// host entry its DOS name denotes, else a reserved device name, else (for
// reading) the one entry that shortens to it. A wildcard in the last component
// gives Error 2.
ResolvedName DosResolve(const char* name, NameUse use);
// Both names of a rename or a backup, resolved for writing: from must be an
// existing file (not a device), to on the same drive. DosOk, or the DOS error.
uint8_t DosResolveMove(const char* from, const char* to, ResolvedName& src, ResolvedName& dst);
// Resolve a DOS directory name: every component, the last included, must
// match a directory (3 otherwise).
ResolvedName DosResolveDir(const char* name);
// The host path of components below a drive's root.
std::string DosHostPath(uint8_t drive, const std::vector<std::string>& comps);
std::string DosHostPathOfResolved(const ResolvedName& r);
// Forget the DOS names shown so far (DosInit): from now on they are given anew.
void DosForgetNames();
// The DOS form of a directory of a drive, each component by its DOS name
// ("SUB\INNER", "" at the root).
std::string DosDirForm(uint8_t drive, const std::vector<std::string>& comps);
// True when a host name already is an 8.3 name (in any case): it then keeps
// that name, unless an entry before it in byte order upper-cases alike.
bool DosIsShortName(const std::string& host);
// A path made absolute against the host's cwd and cleaned of ".", ".." and
// repeated slashes, textually; "/" for the root.
std::string DosCleanHostPath(const char* path);

// The critical-error path: call the 24h handler with code, and return the
// code the failing call of `kind` gives back.
uint8_t DosCriticalError(DosCall kind, uint8_t code);
// Tell the installed wait notice that a transfer starts (true) or stops
// (false) waiting for the other end of a FIFO.
void DosNoteWait(bool waiting);
// The DOS code for a failed host call of `kind` (err is errno); conditions
// DOS treats as critical go through DosCriticalError. device: the call was on
// a character device, FIFO or socket.
uint8_t DosCodeOfHostError(int err, DosCall kind, bool device);

// Count one call of `kind` against the scheduled faults. True when the call
// must fail: *error holds its result (a critical fault has called the handler
// already). A short write that comes due sets *shortBytes (left alone
// otherwise). Without the hooks no fault is ever due.
#ifdef PELIX_FAULT_HOOKS
bool DosFaultDue(DosCall kind, uint8_t* error, int* shortBytes = nullptr);
#else
inline bool DosFaultDue(DosCall, uint8_t*, int* = nullptr) {
    return false;
}
#endif

// The handle table's start state: every handle closed.
void DosCloseAllHandles();

// Replacing writes (dos_replace.cpp), by handle slot. Open path for a create
// with flags: a regular file or a new name gets the slot's temporary, beside
// the file finally written; anything else is opened directly. The descriptor,
// or -1 with errno.
int DosReplaceOpen(int slot, const std::string& path, int flags);
void DosReplaceSpoil(int slot);  // a write failed or fell short: the close discards
void DosReplaceReset();          // no backup waits for its write
// Close fd; for a replacing slot, put the temporary in place when commit (and
// no write was spoiled), else remove it. 0 or the errno of what failed.
int DosReplaceClose(int slot, int fd, bool commit);
