// platform/dos_files.cpp: the file services on handles: open, create, read,
// write, close, delete, rename and device information.
//
// Handles are slots of a small table, numbered from 5 as DOS numbers the
// handles after the standard ones. A slot holds a host descriptor for files,
// host character devices and FIFOs; the reserved device names, sockets and
// terminals are served without one. Every host descriptor other than a
// regular file's is non-blocking, so nothing here ever waits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/dos_internal.h"
#include "platform/dos_read_ahead.h"
#include "platform/standard_input.h"

enum class HandleKind : uint8_t {
    Free,
    File,        // a regular host file
    HostDevice,  // a host character device or FIFO
    Nul,         // reads as empty, swallows writes
    Con,         // as Nul; also what a terminal becomes
    NotReady,    // PRN, AUX, COMn, LPTn, sockets: every transfer is "not ready"
};

struct HandleRec {
    HandleKind Kind;
    int Fd;          // -1 without a host descriptor
    uint8_t Access;  // DosReadOnly, DosWriteOnly or DosReadWrite
    uint8_t Drive;   // for the device information of a file
};

constexpr int FirstHandle = 5;
constexpr int HandleSlots = DosHandleSlots;
static HandleRec Handles[HandleSlots];

void DosCloseAllHandles() {
    DosReadAheadReset();
    for (int i = 0; i < HandleSlots; i++) {
        if (Handles[i].Kind != HandleKind::Free) DosReplaceClose(i, Handles[i].Fd, false);
        Handles[i] = HandleRec{HandleKind::Free, -1, 0, 0};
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

// Open what r names (an existing entry, a device, or a file to create with
// the flags given) into a new handle.
static uint8_t OpenResolved(const ResolvedName& r, int flags, uint8_t access, DosCall kind,
                            uint16_t* handle) {
    int slot = FreeSlot();
    if (slot < 0) return DosTooManyFiles;
    HandleRec rec{HandleKind::File, -1, access, r.Drive};
    if (r.Device != DeviceKind::None) {
        rec.Kind = KindOfDevice(r.Device);
    } else {
        std::string path = DosHostPathOfResolved(r);
        int fd;
        do {
            int all = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            fd =
                kind == DosCall::Create ? DosReplaceOpen(slot, path, all) : open(path.c_str(), all);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            int err = errno;
            struct stat st;
            bool known = stat(path.c_str(), &st) == 0;
            // A socket cannot be opened at all, yet it is a device to DOS.
            if (known && S_ISSOCK(st.st_mode)) {
                rec.Kind = HandleKind::NotReady;
            } else {
                bool device = known && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
                return DosCodeOfHostError(err, kind, device);
            }
        } else {
            struct stat st;
            if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
                close(fd);
                return DosAccessDenied;
            }
            if (S_ISREG(st.st_mode)) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                rec.Fd = fd;
            } else if (isatty(fd)) {
                // Bytes sent to a terminal would land on the viewer's own
                // screen, escape sequences and all: a terminal is CON.
                close(fd);
                rec.Kind = HandleKind::Con;
            } else {
                rec.Kind = HandleKind::HostDevice;
                rec.Fd = fd;
            }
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
    ResolvedName r = DosResolve(name);
    if (r.Error) return r.Error;
    if (r.Self) return DosAccessDenied;
    if (r.Device == DeviceKind::None && !r.Exists) return DosFileNotFound;
    return OpenResolved(r, modes[access], access, DosCall::Open, handle);
}

static bool Creatable(const std::string& host) {
    return !host.empty() && host != "." && host != "..";
}

uint8_t DosCreate(const char* name, uint16_t* handle) {
    uint8_t error;
    if (DosFaultDue(DosCall::Create, &error)) return error;
    if (IsStandardInputName(name)) return DosAccessDenied;
    ResolvedName r = DosResolve(name);
    if (r.Error) return r.Error;
    if (r.Self || (r.Device == DeviceKind::None && !Creatable(r.Last))) return DosAccessDenied;
    return OpenResolved(r, O_RDWR | O_CREAT | O_TRUNC, DosReadWrite, DosCall::Create, handle);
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
        return DosCodeOfHostError(errno, DosCall::Read, h->Kind == HandleKind::HostDevice);
    }
    *got = done;
    return DosOk;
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
    while (done < want) {
        ssize_t n = write(h->Fd, static_cast<const char*>(buf) + done, size_t(want - done));
        if (n > 0) {
            done = uint16_t(done + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        err = errno;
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
    // device that takes no more for now.
    if (err == 0 || done > 0 || err == ENOSPC || err == EDQUOT || err == EFBIG || err == EAGAIN ||
        err == EWOULDBLOCK)
        return DosOk;
    return DosCodeOfHostError(err, DosCall::Write, h->Kind == HandleKind::HostDevice);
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
    *h = HandleRec{HandleKind::Free, -1, 0, 0};
    DosReadAheadClose(handle - FirstHandle);
    uint8_t result = DosOk;
    // The descriptor is gone whatever close reports, so it is never retried.
    if (int err = DosReplaceClose(handle - FirstHandle, rec.Fd, commit && !failed))
        result = DosCodeOfHostError(err, DosCall::Close, rec.Kind == HandleKind::HostDevice);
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
    ResolvedName r = DosResolve(name);
    if (r.Error) return r.Error;
    if (r.Self || r.Device != DeviceKind::None) return DosAccessDenied;
    if (!r.Exists) return DosFileNotFound;
    std::string path = DosHostPathOfResolved(r);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DosAccessDenied;
    if (unlink(path.c_str()) != 0) return DosCodeOfHostError(errno, DosCall::Delete, false);
    return DosOk;
}

uint8_t DosRename(const char* from, const char* to) {
    uint8_t error;
    if (DosFaultDue(DosCall::Rename, &error)) return error;
    if (IsStandardInputName(from) || IsStandardInputName(to)) return DosAccessDenied;
    ResolvedName src = DosResolve(from);
    if (src.Error) return src.Error;
    if (src.Self || src.Device != DeviceKind::None) return DosAccessDenied;
    if (!src.Exists) return DosFileNotFound;
    ResolvedName dst = DosResolve(to);
    if (dst.Error) return dst.Error;
    if (dst.Drive != src.Drive) return DosNotSameDevice;
    // DOS never replaces an existing file by renaming; the host would.
    if (dst.Self || dst.Device != DeviceKind::None || dst.Exists || !Creatable(dst.Last))
        return DosAccessDenied;
    std::string a = DosHostPathOfResolved(src), b = DosHostPathOfResolved(dst);
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return DosOk;
    // File systems without the no-replace form: the target was free just now.
    if (errno == EINVAL && rename(a.c_str(), b.c_str()) == 0) return DosOk;
    return DosCodeOfHostError(errno, DosCall::Rename, false);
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
