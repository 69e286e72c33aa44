// platform/dos_watch.cpp: the file followed, by descriptor and host path; a
// look is one stat of the path (and one fstat of the descriptor when the path
// names another file), so a quiet file costs nothing between the looks.
#include "platform/dos_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_internal.h"

namespace {

struct {
    int Fd = -1;
    std::string Path;  // the host path the DOS name resolved to
    dev_t Dev = 0;
    ino_t Ino = 0;
    uint64_t Pos = 0;  // bytes of the file given so far (or skipped)
} W;
uint64_t Looks;

// Open path as the file followed, from byte from. False
// when it is no regular file or cannot be opened.
bool OpenAt(const std::string& path, uint64_t from) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // Past the end the position stays: the next look finds the file shrunk.
    if (from == DosWatchFromEnd) from = uint64_t(st.st_size);
    if (lseek(fd, off_t(from), SEEK_SET) < 0) {
        close(fd);
        return false;
    }
    if (W.Fd >= 0) close(W.Fd);
    W.Fd = fd;
    W.Path = path;
    W.Dev = st.st_dev;
    W.Ino = st.st_ino;
    W.Pos = from;
    return true;
}

}  // namespace

uint8_t DosWatchStart(const char* dosName, uint64_t from) {
    DosWatchStop();
    ResolvedName r = DosResolve(dosName, NameUse::Read);
    if (r.Error) return r.Error;
    if (r.Self || r.Device != DeviceKind::None) return DosAccessDenied;
    if (!r.Exists) return DosFileNotFound;
    if (!OpenAt(DosHostPathOfResolved(r), from)) return DosAccessDenied;
    return DosOk;
}

DosWatchChange DosWatchLook() {
    if (W.Fd < 0) return DosWatchChange::None;
    Looks++;
    struct stat st;
    if (stat(W.Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DosWatchChange::None;
    if (st.st_dev != W.Dev || st.st_ino != W.Ino) {
        // The name names another file now: first what the old one still held.
        struct stat old;
        if (fstat(W.Fd, &old) == 0 && uint64_t(old.st_size) > W.Pos) return DosWatchChange::Grew;
        if (!OpenAt(W.Path, 0)) return DosWatchChange::None;
        return DosWatchChange::Replaced;
    }
    uint64_t size = uint64_t(st.st_size);
    if (size < W.Pos) {
        if (lseek(W.Fd, 0, SEEK_SET) < 0) return DosWatchChange::None;
        W.Pos = 0;
        return DosWatchChange::Shrank;
    }
    return size > W.Pos ? DosWatchChange::Grew : DosWatchChange::None;
}

uint8_t DosWatchRead(void* buf, uint16_t count, uint16_t* got) {
    *got = 0;
    if (W.Fd < 0) return DosInvalidHandle;
    for (;;) {
        ssize_t n = read(W.Fd, buf, count);
        if (n >= 0) {
            *got = uint16_t(n);
            W.Pos += uint64_t(n);
            return DosOk;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return DosOk;
        return DosReadFault;
    }
}

void DosWatchStop() {
    if (W.Fd >= 0) close(W.Fd);
    W.Fd = -1;
    W.Path.clear();
    W.Pos = 0;
}

bool DosWatchOn() {
    return W.Fd >= 0;
}

uint64_t DosWatchLooks() {
    return Looks;
}
