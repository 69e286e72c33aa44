// platform/dos.cpp: the machine's DOS state: the drive table with each drive's
// current directory, drive and directory services, the Ctrl-Break state, the
// critical-error vector, the mapping of host errors to DOS codes, and, in the
// tests' builds (PELIX_FAULT_HOOKS), fault injection. Names are resolved in
// dos_names.cpp, files served in dos_files.cpp.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos_internal.h"

DriveRec Drives[DriveLetters];
uint8_t CurrentDrive;

static uint8_t BreakState;
static CritErrorVector CritVector;
static WaitNoticeProc WaitNotice;

constexpr uint8_t DriveC = 2, DriveD = 3;

// Components of a clean absolute host path ("/" has none).
static std::vector<std::string> SplitHostPath(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 1;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        out.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

void DosInit(const char* startDir, const char* rootDir) {
    DosCloseAllHandles();
    DosReplaceReset();
    DosForgetNames();
#ifdef PELIX_FAULT_HOOKS
    DosClearFaults();
#endif
    CritVector = nullptr;
    WaitNotice = nullptr;
    BreakState = 0;
    for (DriveRec& d : Drives) d = DriveRec{false, std::string(), {}};

    std::string root = DosCleanHostPath(rootDir && *rootDir ? rootDir : "/");
    std::string start = DosCleanHostPath(startDir && *startDir ? startDir : ".");
    std::vector<std::string> rootComps = SplitHostPath(root), startComps = SplitHostPath(start);

    DriveRec& c = Drives[DriveC];
    c.Mapped = true;
    c.Root = root == "/" ? std::string() : root;
    bool below = startComps.size() >= rootComps.size() &&
                 std::equal(rootComps.begin(), rootComps.end(), startComps.begin());
    if (below) c.Cur.assign(startComps.begin() + long(rootComps.size()), startComps.end());
    // A current directory DOS cannot express would be handed out cut and then
    // name another directory; C: starts at its root instead. A DOS name has
    // at most 12 characters, so a path of few directories fits without
    // listing each of their parents (/ and /tmp can be large).
    const size_t surelyFits = (MaxDosPath + 1) / 13;
    if (c.Cur.size() > surelyFits && DosDirForm(DriveC, c.Cur).size() > size_t(MaxDosPath))
        c.Cur.clear();

    CurrentDrive = DriveC;
    if (start != root) {
        DriveRec& d = Drives[DriveD];
        d.Mapped = true;
        d.Root = start == "/" ? std::string() : start;
        CurrentDrive = DriveD;
    }
}

uint8_t DosGetDrive() {
    return CurrentDrive;
}

uint8_t DosSelectDrive(uint8_t drive) {
    uint8_t error;
    if (!DosFaultDue(DosCall::SelectDrive, &error) && drive < DriveLetters && Drives[drive].Mapped)
        CurrentDrive = drive;
    return DriveLetters;
}

uint8_t DosGetCurrentDir(uint8_t drive, char out[65]) {
    out[0] = '\0';
    uint8_t d = drive == 0 ? CurrentDrive : uint8_t(drive - 1);
    if (d >= DriveLetters || !Drives[d].Mapped) return DosInvalidDrive;
    std::string form = DosDirForm(d, Drives[d].Cur);
    size_t n = form.size() < size_t(MaxDosPath) ? form.size() : size_t(MaxDosPath);
    std::memcpy(out, form.data(), n);
    out[n] = '\0';
    return DosOk;
}

uint8_t DosChangeDir(const char* path) {
    uint8_t error;
    if (DosFaultDue(DosCall::ChangeDir, &error)) return error;
    ResolvedName r = DosResolveDir(path);
    if (r.Error) return r.Error;
    if (DosDirForm(r.Drive, r.Dir).size() > size_t(MaxDosPath)) return DosPathNotFound;
    Drives[r.Drive].Cur = r.Dir;
    return DosOk;
}

uint8_t DosGetBreakState() {
    return BreakState;
}

void DosSetBreakState(uint8_t on) {
    BreakState = on ? 1 : 0;
}

void DosSetVector(uint8_t number, CritErrorVector handler) {
    if (number == 0x24) CritVector = handler;
}

CritErrorVector DosGetVector(uint8_t number) {
    return number == 0x24 ? CritVector : nullptr;
}

void DosSetWaitNotice(WaitNoticeProc notice) {
    WaitNotice = notice;
}

void DosNoteWait(bool waiting) {
    if (WaitNotice) WaitNotice(waiting);
}

// ---- errors ------------------------------------------------------------------------

uint8_t DosCriticalError(DosCall kind, uint8_t code) {
    // The handler's action is not acted upon: the call fails in every case and
    // the caller learns the rest from what its handler recorded.
    if (CritVector) CritVector(code);
    if (code == 0) return DosAccessDenied;
    if (kind == DosCall::Read) return DosReadFault;
    if (kind == DosCall::Write) return DosWriteFault;
    return DosNotReady;
}

uint8_t DosCodeOfHostError(int err, DosCall kind, bool device) {
    const bool transfer = kind == DosCall::Read || kind == DosCall::Write;
    switch (err) {
        case EROFS:
            return DosCriticalError(kind, 0);
        case ENOMEDIUM:
        case ENXIO:
        case EPIPE:
            return DosCriticalError(kind, 2);
        case EIO:
            if (device) return DosCriticalError(kind, 2);
            if (kind == DosCall::Read) return DosReadFault;
            if (kind == DosCall::Write || kind == DosCall::Close) return DosWriteFault;
            return DosAccessDenied;
        case ENOENT:
            // The entry matched a moment ago, or was to be created in a
            // directory that was there: a missing last part, or a vanished
            // directory for a create.
            return kind == DosCall::Create || kind == DosCall::ChangeDir ? DosPathNotFound
                                                                         : DosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return DosPathNotFound;
        case EMFILE:
        case ENFILE:
            return DosTooManyFiles;
        case EBADF:
            // A handle that is open but not for this direction.
            return transfer ? DosAccessDenied : DosInvalidHandle;
        case EXDEV:
            return DosNotSameDevice;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBUSY:
        case ETXTBSY:
        case EEXIST:
        case ENOTEMPTY:
        case ENOSPC:
        case EDQUOT:
            return DosAccessDenied;
        default:
            if (kind == DosCall::Read) return DosReadFault;
            if (kind == DosCall::Write) return DosWriteFault;
            return DosAccessDenied;
    }
}

// ---- fault injection (test builds only) -------------------------------------------
#ifdef PELIX_FAULT_HOOKS

enum class FaultType : uint8_t { Fail, Critical, Short };
struct FaultRec {
    DosCall Kind;
    int Left;  // calls of Kind still to come before this one is due
    FaultType Type;
    uint8_t Value;  // the error or the critical-error code
    uint16_t Bytes;
};
static std::vector<FaultRec> Faults;

void DosFailNext(DosCall kind, int nth, uint8_t error) {
    if (nth > 0) Faults.push_back(FaultRec{kind, nth, FaultType::Fail, error, 0});
}

void DosCriticalNext(DosCall kind, int nth, uint8_t code) {
    if (nth > 0) Faults.push_back(FaultRec{kind, nth, FaultType::Critical, code, 0});
}

void DosShortWriteNext(int nth, uint16_t bytes) {
    if (nth > 0) Faults.push_back(FaultRec{DosCall::Write, nth, FaultType::Short, 0, bytes});
}

void DosClearFaults() {
    Faults.clear();
}

bool DosFaultDue(DosCall kind, uint8_t* error, int* shortBytes) {
    bool found = false;
    FaultRec due{};
    for (size_t i = 0; i < Faults.size();) {
        FaultRec& f = Faults[i];
        if (f.Kind == kind && --f.Left == 0) {
            // Two faults due on the same call: the one scheduled first acts.
            if (!found) {
                due = f;
                found = true;
            }
            Faults.erase(Faults.begin() + long(i));
        } else {
            i++;
        }
    }
    if (!found) return false;
    switch (due.Type) {
        case FaultType::Fail:
            *error = due.Value;
            return true;
        case FaultType::Critical:
            *error = DosCriticalError(kind, due.Value);
            return true;
        case FaultType::Short:
            if (shortBytes) *shortBytes = due.Bytes;
            return false;
    }
    return false;
}

#endif  // PELIX_FAULT_HOOKS
