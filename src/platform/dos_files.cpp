// platform/dos_files.cpp: the file services on handles: open, create, read,
// write, close, delete, rename and device information.
//
// Handles are slots of a small table, numbered from 5 as DOS numbers the
// handles after the standard ones. A slot holds a host descriptor for files,
// host character devices and FIFOs; the reserved device names, sockets, block
// devices and terminals are served without one. Every host descriptor other
// than a regular file's is non-blocking; only a write to a FIFO waits, in
// slices, for its reader to take the bytes. A FIFO is written through a
// descriptor for writing only, so that the program is never its own reader
// (what it wrote would be lost unseen at the close, and a reader that has gone
// would never be noticed). Opened for writing, one without a reader is not
// ready; created, it is opened at the first write, which waits for a reader.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/dos_internal.h"
#include "platform/dos_read_ahead.h"
#include "platform/standard_input.h"

enum class HandleKind : uint8_t {
    Free,
    File,        // a regular host file
    HostDevice,  // a host character device
    Fifo,        // a host FIFO: writes wait for its reader
    Nul,         // reads as empty, swallows writes
    Con,         // as Nul; also what a terminal becomes
    NotReady,    // PRN, AUX, COMn, LPTn, sockets, block devices: every transfer is "not ready"
};

struct HandleRec {
    HandleKind Kind;
    int Fd;            // -1 without a host descriptor
    uint8_t Access;    // DosReadOnly, DosWriteOnly or DosReadWrite
    uint8_t Drive;     // for the device information of a file
    std::string Path;  // a FIFO that had no reader yet (Fd -1): where it lies
};

constexpr int FirstHandle = 5;
constexpr int HandleSlots = DosHandleSlots;
static HandleRec Handles[HandleSlots];
constexpr int FifoWaitSliceMs = 50;
constexpr int FifoWriteFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

static bool HostDeviceKind(HandleKind k) {
    return k == HandleKind::HostDevice || k == HandleKind::Fifo;
}

void DosCloseAllHandles() {
    DosReadAheadReset();
    for (int i = 0; i < HandleSlots; i++) {
        if (Handles[i].Kind != HandleKind::Free) DosReplaceClose(i, Handles[i].Fd, false);
        Handles[i] = HandleRec{HandleKind::Free, -1, 0, 0, std::string()};
    }
    StandardInputReset();
}

int DosOpenHandles() {
    int n = 0;
    for (const HandleRec& h : Handles)
        if (h.Kind != HandleKind::Free) n++;
    return n + StandardInputOpenCount();
}

static HandleRec* Lookup(uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + HandleSlots) return nullptr;
    HandleRec* h = &Handles[handle - FirstHandle];
    return h->Kind == HandleKind::Free ? nullptr : h;
}

static int FreeSlot() {
    for (int i = 0; i < HandleSlots; i++)
        if (Handles[i].Kind == HandleKind::Free) return i;
    return -1;
}

static HandleKind KindOfDevice(DeviceKind d) {
    switch (d) {
        case DeviceKind::Nul:
            return HandleKind::Nul;
        case DeviceKind::Con:
            return HandleKind::Con;
        default:
            return HandleKind::NotReady;
    }
}

// A host file that is never opened: a socket cannot be, and a block device
// (a disk) is never written, nor read as a text.
static bool NeverOpened(const struct stat& st) {
    return S_ISSOCK(st.st_mode) || S_ISBLK(st.st_mode);
}

// Open what r names (an existing entry, a device, or a file to create with
// the flags given) into a new handle.
static uint8_t OpenResolved(const ResolvedName& r, int flags, uint8_t access, DosCall kind,
                            uint16_t* handle) {
    int slot = FreeSlot();
    if (slot < 0) return DosTooManyFiles;
    HandleRec rec{HandleKind::File, -1, access, r.Drive, std::string()};
    std::string path = DosHostPathOfResolved(r);
    struct stat st;
    if (r.Device != DeviceKind::None) {
        rec.Kind = KindOfDevice(r.Device);
    } else if (r.Exists && stat(path.c_str(), &st) == 0 && NeverOpened(st)) {
        rec.Kind = HandleKind::NotReady;
    } else if (kind == DosCall::Create && r.Exists && stat(path.c_str(), &st) == 0 &&
               S_ISFIFO(st.st_mode)) {
        rec.Kind = HandleKind::Fifo;
        int fd;
        do {
            fd = open(path.c_str(), FifoWriteFlags);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0)
            rec.Fd = fd;
        else if (errno == ENXIO)
            rec.Path = path;  // no reader yet: the first write waits for one
        else
            return DosCodeOfHostError(errno, kind, true);
    } else {
        int fd;
        do {
            int all = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            fd =
                kind == DosCall::Create ? DosReplaceOpen(slot, path, all) : open(path.c_str(), all);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            int err = errno;
            bool known = stat(path.c_str(), &st) == 0;
            bool device = known && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
            return DosCodeOfHostError(err, kind, device);
        }
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            close(fd);
            return DosAccessDenied;
        }
        if (S_ISREG(st.st_mode)) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            rec.Fd = fd;
        } else if (NeverOpened(st)) {
            close(fd);  // it became one after the test above
            rec.Kind = HandleKind::NotReady;
        } else if (isatty(fd)) {
            // Bytes sent to a terminal would land on the viewer's own
            // screen, escape sequences and all: a terminal is CON.
            close(fd);
            rec.Kind = HandleKind::Con;
        } else {
            rec.Kind = S_ISFIFO(st.st_mode) ? HandleKind::Fifo : HandleKind::HostDevice;
            rec.Fd = fd;
        }
    }
    Handles[slot] = rec;
    *handle = uint16_t(FirstHandle + slot);
    return DosOk;
}

uint8_t DosOpen(const char* name, uint8_t access, uint16_t* handle) {
    uint8_t error;
    if (DosFaultDue(DosCall::Open, &error)) return error;
    if (IsStandardInputName(name)) return StandardInputOpen(access, handle);
    // Bits 4-7 are sharing and inheritance, which a single process ignores.
    access &= 0x07;
    static const int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access > DosReadWrite) return DosInvalidAccess;
    ResolvedName r = DosResolve(name, access == DosReadOnly ? NameUse::Read : NameUse::Write);
    if (r.Error) return r.Error;
    if (r.Self) return DosAccessDenied;
    if (r.Device == DeviceKind::None && !r.Exists) return DosFileNotFound;
    return OpenResolved(r, modes[access], access, DosCall::Open, handle);
}

// A name a file may be created under: one its DOS name will denote.
static bool Creatable(const ResolvedName& r) {
    return DosIsShortName(r.Last);
}

// A symbolic link whose target is not there: writing through it would
// create a file somewhere else, which viewing the name cannot even open.
static bool DanglingLink(const ResolvedName& r) {
    std::string path = DosHostPathOfResolved(r);
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0;
}

// An entry the name denotes is truncated; a new one is created exclusively,
// so that nothing (no file that shortens alike, no dangling link) is
// overwritten or followed. A dangling link the name denotes is refused.
uint8_t DosCreate(const char* name, uint16_t* handle) {
    uint8_t error;
    if (DosFaultDue(DosCall::Create, &error)) return error;
    if (IsStandardInputName(name)) return DosAccessDenied;
    ResolvedName r = DosResolve(name, NameUse::Write);
    if (r.Error) return r.Error;
    if (r.Device != DeviceKind::None)
        return OpenResolved(r, O_RDWR, DosReadWrite, DosCall::Create, handle);
    if (r.Self || (!r.Exists && !Creatable(r)) || (r.Exists && DanglingLink(r)))
        return DosAccessDenied;
    int flags = O_RDWR | O_CREAT | (r.Exists ? O_TRUNC : O_EXCL);
    return OpenResolved(r, flags, DosReadWrite, DosCall::Create, handle);
}

// What the name of a new file resolves to, or the error its create gives:
// there must be nothing under the name (a dangling link included), and the
// file made must be one the name will denote.
static uint8_t ResolveNew(const char* name, ResolvedName& r) {
    if (IsStandardInputName(name)) return DosAccessDenied;
    r = DosResolve(name, NameUse::Write);
    if (r.Error) return r.Error;
    if (r.Self || r.Exists || r.Device != DeviceKind::None || !Creatable(r)) return DosAccessDenied;
    return DosOk;
}

uint8_t DosCreateNew(const char* name, uint16_t* handle) {
    uint8_t error;
    if (DosFaultDue(DosCall::Create, &error)) return error;
    ResolvedName r;
    if (uint8_t e = ResolveNew(name, r)) return e;
    return OpenResolved(r, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, DosReadWrite, DosCall::Create,
                        handle);
}

// The directory must let this process add an entry: the host's own test, with
// the effective ids, as the create would be judged. A read-only file system is
// a write-protected disk, a critical error, as for the create itself.
uint8_t DosCanCreateNew(const char* name) {
    uint8_t error;
    if (DosFaultDue(DosCall::Create, &error)) return error;
    ResolvedName r;
    if (uint8_t e = ResolveNew(name, r)) return e;
    std::string dir = DosHostPath(r.Drive, r.Dir);
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return DosCodeOfHostError(errno, DosCall::Create, false);
    // Something that took the name after the directory was listed.
    struct stat st;
    if (lstat(DosHostPathOfResolved(r).c_str(), &st) == 0) return DosAccessDenied;
    return DosOk;
}

uint8_t DosRead(uint16_t handle, void* buf, uint16_t count, uint16_t* got) {
    uint16_t dummy;
    if (!got) got = &dummy;
    *got = 0;
    uint8_t error;
    if (DosFaultDue(DosCall::Read, &error)) return error;
    if (IsStandardInputHandle(handle)) return StandardInputRead(buf, count, got);
    HandleRec* h = Lookup(handle);
    if (!h) return DosInvalidHandle;
    if (h->Access == DosWriteOnly) return DosAccessDenied;
    if (h->Kind == HandleKind::Nul || h->Kind == HandleKind::Con) return DosOk;
    if (h->Kind == HandleKind::NotReady) return DosCriticalError(DosCall::Read, 2);
    uint16_t done = 0;
    int err = 0;
    if (h->Kind == HandleKind::File && h->Access == DosReadOnly &&
        DosReadAheadRead(handle - FirstHandle, h->Fd, buf, count, &done, &err)) {
        *got = done;
        return err ? DosCodeOfHostError(err, DosCall::Read, false) : uint8_t(DosOk);
    }
    while (done < count) {
        ssize_t n = read(h->Fd, static_cast<char*>(buf) + done, size_t(count - done));
        if (n > 0) {
            done = uint16_t(done + n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // Bytes already read are delivered; the error shows on the next read.
        if (done > 0) break;
        return DosCodeOfHostError(errno, DosCall::Read, HostDeviceKind(h->Kind));
    }
    *got = done;
    return DosOk;
}

// A FIFO's write is waiting: the wait notice is told (once), and the screen
// is shown with it. True when a key typed meanwhile (the abort key, perhaps)
// should be seen first.
static bool FifoWaitGivesWay(bool* told) {
    if (!*told) {
        DosNoteWait(true);
        *told = true;
    }
    return ConsoleKeyPressed();
}

// Open a FIFO that had no reader yet, waiting for one. DosOk with h->Fd set,
// DosOk with h->Fd still -1 when the wait gave way to a key, or the error.
static uint8_t AwaitFifoReader(HandleRec* h) {
    bool told = false;
    for (;;) {
        int fd = open(h->Path.c_str(), FifoWriteFlags);
        if (fd >= 0) {
            h->Fd = fd;
            h->Path.clear();
            if (told) DosNoteWait(false);
            return DosOk;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO) return DosCodeOfHostError(errno, DosCall::Write, true);
        if (FifoWaitGivesWay(&told)) return DosOk;
        poll(nullptr, 0, FifoWaitSliceMs);
    }
}

uint8_t DosWrite(uint16_t handle, const void* buf, uint16_t count, uint16_t* written) {
    uint16_t dummy;
    if (!written) written = &dummy;
    *written = 0;
    uint8_t error;
    int shortBytes = -1;
    if (DosFaultDue(DosCall::Write, &error, &shortBytes)) {
        DosReplaceSpoil(handle - FirstHandle);
        return error;
    }
    if (IsStandardInputHandle(handle)) return DosAccessDenied;
    HandleRec* h = Lookup(handle);
    if (!h) return DosInvalidHandle;
    if (h->Access == DosReadOnly) return DosAccessDenied;
    if (h->Kind == HandleKind::Nul || h->Kind == HandleKind::Con) {
        *written = count;
        return DosOk;
    }
    if (h->Kind == HandleKind::NotReady) return DosCriticalError(DosCall::Write, 2);
    if (h->Kind == HandleKind::Fifo && h->Fd < 0) {
        if (uint8_t e = AwaitFifoReader(h)) return e;
        if (h->Fd < 0) return DosOk;  // nothing written: a key comes first
    }
    uint16_t want = shortBytes >= 0 && shortBytes < count ? uint16_t(shortBytes) : count;

    // A FIFO whose reader has gone would raise SIGPIPE and end the process
    // with the terminal still in raw mode: hold the signal and drop it.
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    const bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;
    sigprocmask(SIG_BLOCK, &pipeSet, &oldMask);
    uint16_t done = 0;
    int err = 0;
    bool told = false;  // the wait notice knows of a wait
    while (done < want) {
        ssize_t n = write(h->Fd, static_cast<const char*>(buf) + done, size_t(want - done));
        if (n > 0) {
            done = uint16_t(done + n);
            if (told) DosNoteWait(false);
            told = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        err = errno;
        // A FIFO whose reader is slow: wait until it takes more, unless a key
        // typed meanwhile (the abort key, perhaps) should be seen first. Only
        // a pipe that stays full for a slice is told of: a reader that keeps
        // taking bytes is no wait to speak of.
        if (h->Kind == HandleKind::Fifo && (err == EAGAIN || err == EWOULDBLOCK)) {
            pollfd p{h->Fd, POLLOUT, 0};
            int ready = poll(&p, 1, FifoWaitSliceMs);
            if (ready > 0 || (ready < 0 && errno == EINTR) ||
                (ready == 0 && !FifoWaitGivesWay(&told))) {
                err = 0;
                continue;
            }
        }
        break;
    }
    if (err == EPIPE && !pipeWasPending) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);

    *written = done;
    if (done < count) DosReplaceSpoil(handle - FirstHandle);
    // A full disk writes short without an error, as DOS does; so does a
    // device that takes no more for now, and a FIFO that gave way to a key.
    if (err == 0 || done > 0 || err == ENOSPC || err == EDQUOT || err == EFBIG || err == EAGAIN ||
        err == EWOULDBLOCK)
        return DosOk;
    return DosCodeOfHostError(err, DosCall::Write, HostDeviceKind(h->Kind));
}

static uint8_t CloseHandle(uint16_t handle, bool commit) {
    uint8_t error;
    bool failed = DosFaultDue(DosCall::Close, &error);
    if (IsStandardInputHandle(handle)) {
        uint8_t result = StandardInputClose();
        return failed ? error : result;
    }
    HandleRec* h = Lookup(handle);
    if (!h) return failed ? error : uint8_t(DosInvalidHandle);
    HandleRec rec = *h;
    *h = HandleRec{HandleKind::Free, -1, 0, 0, std::string()};
    DosReadAheadClose(handle - FirstHandle);
    uint8_t result = DosOk;
    // The descriptor is gone whatever close reports, so it is never retried.
    if (int err = DosReplaceClose(handle - FirstHandle, rec.Fd, commit && !failed))
        result = DosCodeOfHostError(err, DosCall::Close, HostDeviceKind(rec.Kind));
    return failed ? error : result;
}

uint8_t DosClose(uint16_t handle) {
    return CloseHandle(handle, true);
}

uint8_t DosCloseDiscarding(uint16_t handle) {
    return CloseHandle(handle, false);
}

uint8_t DosDelete(const char* name) {
    uint8_t error;
    if (DosFaultDue(DosCall::Delete, &error)) return error;
    if (IsStandardInputName(name)) return DosAccessDenied;
    ResolvedName r = DosResolve(name, NameUse::Write);
    if (r.Error) return r.Error;
    if (r.Self || r.Device != DeviceKind::None) return DosAccessDenied;
    if (!r.Exists) return DosFileNotFound;
    std::string path = DosHostPathOfResolved(r);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DosAccessDenied;
    if (unlink(path.c_str()) != 0) return DosCodeOfHostError(errno, DosCall::Delete, false);
    return DosOk;
}

uint8_t DosResolveMove(const char* from, const char* to, ResolvedName& src, ResolvedName& dst) {
    src = DosResolve(from, NameUse::Write);
    if (src.Error) return src.Error;
    if (src.Self || src.Device != DeviceKind::None) return DosAccessDenied;
    if (!src.Exists) return DosFileNotFound;
    dst = DosResolve(to, NameUse::Write);
    if (dst.Error) return dst.Error;
    if (dst.Drive != src.Drive) return DosNotSameDevice;
    return DosOk;
}

uint8_t DosRename(const char* from, const char* to) {
    uint8_t error;
    if (DosFaultDue(DosCall::Rename, &error)) return error;
    if (IsStandardInputName(from) || IsStandardInputName(to)) return DosAccessDenied;
    ResolvedName src, dst;
    if (uint8_t e = DosResolveMove(from, to, src, dst)) return e;
    // DOS never replaces an existing file by renaming; the host would. A
    // reserved name where no host file bears it may be taken: a rename writes
    // nothing to the device, and the file made is then that name.
    if (dst.Self || dst.Exists || !Creatable(dst)) return DosAccessDenied;
    std::string a = DosHostPathOfResolved(src), b = DosHostPathOfResolved(dst);
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return DosOk;
    // File systems without the no-replace form: the target was free just now.
    if (errno == EINVAL && rename(a.c_str(), b.c_str()) == 0) return DosOk;
    return DosCodeOfHostError(errno, DosCall::Rename, false);
}

bool DosRegularFileBytes(uint16_t handle, uint64_t* bytes) {
    if (IsStandardInputHandle(handle)) return false;
    HandleRec* h = Lookup(handle);
    struct stat st;
    if (!h || h->Kind != HandleKind::File || h->Fd < 0 || fstat(h->Fd, &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *bytes = uint64_t(st.st_size);
    return true;
}

uint8_t DosDeviceInfo(uint16_t handle, uint16_t* info) {
    // Standard input is read as a file: a device would be refused by the viewer.
    if (IsStandardInputHandle(handle)) {
        *info = 0;
        return DosOk;
    }
    HandleRec* h = Lookup(handle);
    if (!h) return DosInvalidHandle;
    switch (h->Kind) {
        case HandleKind::File:
            *info = h->Drive & 0x3F;
            break;
        case HandleKind::Nul:
            *info = 0x84;
            break;
        case HandleKind::Con:
            *info = 0x83;  // standard input and output
            break;
        default:
            *info = 0x80;
            break;
    }
    return DosOk;
}
