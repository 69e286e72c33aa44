// platform/dos_watch.cpp: the file followed, by descriptor and host path; a
// look is one stat of the path (and one fstat of the descriptor when the path
// names another file, one read of the last 64 bytes given when the file was
// written since), so a quiet file costs nothing between the looks.
#include "platform/dos_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos_internal.h"

namespace {

struct {
    int Fd = -1;
    std::string Path;  // the host path the DOS name resolved to
    dev_t Dev = 0;
    ino_t Ino = 0;
    uint64_t Pos = 0;  // bytes of the file given so far (or skipped)
    // The last bytes before Pos as they were given, and the modification
    // time of the last look: a file written anew in place, to at least the
    // same length, shows by its bytes there changing.
    uint8_t Tail[64];
    int TailLen = 0;
    timespec Modified{};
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
    W.Modified = st.st_mtim;
    W.TailLen = 0;
    if (from > 0) {
        size_t want = from < sizeof W.Tail ? size_t(from) : sizeof W.Tail;
        ssize_t n = pread(fd, W.Tail, want, off_t(from - want));
        if (n == ssize_t(want)) W.TailLen = int(n);
    }
    return true;
}

// The bytes given, the last of them kept as the tail.
void KeepTail(const uint8_t* p, size_t n) {
    constexpr size_t cap = sizeof W.Tail;
    if (n >= cap) {
        std::memcpy(W.Tail, p + n - cap, cap);
        W.TailLen = int(cap);
        return;
    }
    size_t keep = size_t(W.TailLen) + n > cap ? cap - n : size_t(W.TailLen);
    std::memmove(W.Tail, W.Tail + (size_t(W.TailLen) - keep), keep);
    std::memcpy(W.Tail + keep, p, n);
    W.TailLen = int(keep + n);
}

// True when the file's bytes just before the position are still the tail.
bool TailHolds() {
    if (W.TailLen == 0) return true;
    uint8_t now[sizeof W.Tail];
    ssize_t n = pread(W.Fd, now, size_t(W.TailLen), off_t(W.Pos - uint64_t(W.TailLen)));
    return n == W.TailLen && std::memcmp(now, W.Tail, size_t(W.TailLen)) == 0;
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
        W.TailLen = 0;
        return DosWatchChange::Shrank;
    }
    // Grown or written since the last look: the bytes already given must
    // still be there (a read of at most 64 bytes; a quiet file costs only
    // the stat).
    const bool written = size > W.Pos || st.st_mtim.tv_sec != W.Modified.tv_sec ||
                         st.st_mtim.tv_nsec != W.Modified.tv_nsec;
    W.Modified = st.st_mtim;
    if (written && !TailHolds()) {
        if (lseek(W.Fd, 0, SEEK_SET) < 0) return DosWatchChange::None;
        W.Pos = 0;
        W.TailLen = 0;
        return DosWatchChange::Rewritten;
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
            KeepTail(static_cast<const uint8_t*>(buf), size_t(n));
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
