// platform/dos_replace.cpp: writes that replace a regular file whole, and the
// backup of a file about to be replaced.
//
// A create of a regular file (existing or new) writes into a temporary file
// made exclusively in the directory of the file finally written; the close
// renames it into place once every byte was written, flushed to the disk and
// closed, so a target is either as it was or complete. Through a symbolic
// link the file it points to is replaced and the link stays. A write that
// failed or was discarded removes its temporary. Devices and FIFOs are not
// replaced: they are opened and written directly.
//
// The temporaries' paths lie in fixed buffers, one per handle slot, so that a
// signal handler can remove them without allocating.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/dos_internal.h"

struct ReplaceRec {
    bool Spoiled;  // a write failed or fell short: the temporary is never put in place
    bool New;      // the final file must not exist yet: the close gives it a name, never replaces
    std::string Final;  // the file the temporary replaces; empty when the slot replaces nothing
};

static ReplaceRec Replaces[DosHandleSlots];
static char TempPaths[DosHandleSlots][PATH_MAX];
static volatile sig_atomic_t TempLive[DosHandleSlots];  // TempPaths[i] names a file of ours
static unsigned TempCounter;

static std::string DirOf(const std::string& path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// The file a write to path ends in: symbolic links followed to the last one's
// target, which need not exist. Empty (errno set) for a loop.
static std::string FinalPath(std::string path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        target[n] = '\0';
        if (target[0] == '/')
            path = target;
        else
            path = DirOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::string();
}

// A fresh name in dir for a temporary, hidden and short.
static std::string TempName(const std::string& dir) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t v =
        uint64_t(ts.tv_nsec) ^ (uint64_t(getpid()) << 20) ^ (uint64_t(++TempCounter) << 40);
    std::string name = dir + "/.pelix-";
    for (int i = 0; i < 8; i++) {
        name += digits[v % 36];
        v = v / 36 + uint64_t(ts.tv_sec) * (i + 1);
    }
    return name + ".tmp";
}

// Create a temporary beside final, exclusively; -1 with errno on failure.
static int CreateTemp(const std::string& final, mode_t mode, std::string& temp) {
    std::string dir = DirOf(final);
    for (int tries = 0; tries < 100; tries++) {
        temp = TempName(dir);
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) return fd;
    }
    return -1;
}

int DosReplaceOpen(int slot, const std::string& path, int flags) {
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    // A create that truncates replaces the file; one that makes a new file
    // (O_EXCL) writes it under a temporary name too, so that an interrupted
    // write leaves no file at all. Only the bare existence test (O_NOFOLLOW,
    // nothing written) creates in place.
    bool creating = (flags & O_CREAT) && !(flags & O_NOFOLLOW);
    bool isNew = (flags & O_EXCL) != 0;
    if ((exists && !S_ISREG(st.st_mode)) || !creating || slot < 0 || slot >= DosHandleSlots)
        return open(path.c_str(), flags, 0644);
    std::string final = FinalPath(path);
    if (final.empty()) return -1;
    std::string temp;
    // A new file gets the normal attributes; a replaced one keeps its owner and
    // mode (the owner as far as the host lets it be given).
    int fd = CreateTemp(final, exists ? 0600 : 0644, temp);
    if (fd < 0) return -1;
    if (temp.size() >= sizeof TempPaths[slot]) {
        close(fd);
        unlink(temp.c_str());
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(TempPaths[slot], temp.c_str(), temp.size() + 1);
    // The path is whole before a handler may use it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TempLive[slot] = 1;
    if (exists) {
        if (fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Kept as this user's: only root may give a file away.
        }
        fchmod(fd, st.st_mode & 07777);
    }
    Replaces[slot] = ReplaceRec{false, isNew, final};
    return fd;
}

void DosReplaceSpoil(int slot) {
    if (slot >= 0 && slot < DosHandleSlots) Replaces[slot].Spoiled = true;
}

int DosReplaceClose(int slot, int fd, bool commit) {
    bool replacing = slot >= 0 && slot < DosHandleSlots && TempLive[slot];
    if (!replacing) {
        if (fd >= 0 && close(fd) != 0 && errno != EINTR) return errno;
        return 0;
    }
    ReplaceRec& r = Replaces[slot];
    commit = commit && !r.Spoiled;
    int err = 0;
    // Flushed before the rename: after a crash the name holds the old file or
    // the whole new one, never a new one that the disk did not get yet. One
    // flush per command that writes a file costs nothing a user would notice.
    if (commit && fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    if (close(fd) != 0 && errno != EINTR && err == 0) err = errno;
    if (commit && err == 0) {
        if (!r.New) {
            if (rename(TempPaths[slot], r.Final.c_str()) != 0) err = errno;
        } else if (link(TempPaths[slot], r.Final.c_str()) != 0) {
            // A second name fails where something took the name meanwhile
            // (EEXIST: nothing is replaced) or where the file system has no
            // hard links, where a rename must do.
            if (errno == EEXIST || rename(TempPaths[slot], r.Final.c_str()) != 0) err = errno;
        }
    }
    // A new file's temporary is a second name of it by now, or gone.
    if (!commit || err != 0 || r.New) unlink(TempPaths[slot]);
    TempLive[slot] = 0;
    r = ReplaceRec{};
    return commit ? err : 0;
}

void DosRemoveTemporaries() {
    for (int i = 0; i < DosHandleSlots; i++) {
        if (TempLive[i]) {
            unlink(TempPaths[i]);
            TempLive[i] = 0;
        }
    }
}

// Copy the regular file from (its stat in st) to a temporary beside to, then
// rename it onto to. 0, or the errno of what failed (the temporary gone).
static int CopyInto(const std::string& from, const struct stat& st, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return errno;
    std::string temp;
    int out = CreateTemp(to, 0600, temp);
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = 0;
    char buf[65536];
    while (err == 0) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        for (ssize_t done = 0; err == 0 && done < n;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w > 0)
                done += w;
            else if (w == 0 || errno != EINTR)
                err = w == 0 ? EIO : errno;
        }
    }
    close(in);
    if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && fsync(out) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp.c_str(), to.c_str()) != 0) err = errno;
    if (err != 0) unlink(temp.c_str());
    return err;
}

// The part of a DOS name after its last backslash or drive colon.
static std::string LastComponent(const char* name) {
    const char* last = name;
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == ':') last = p + 1;
    return last;
}

static bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'a' && x <= 'z') x = (unsigned char)(x - 32);
        if (y >= 'a' && y <= 'z') y = (unsigned char)(y - 32);
        if (x != y) return false;
    }
    return true;
}

uint8_t DosBackup(const char* from, const char* to) {
    uint8_t error;
    if (DosFaultDue(DosCall::Rename, &error)) return error;
    ResolvedName src, dst;
    if (uint8_t e = DosResolveMove(from, to, src, dst)) return e;
    if (dst.Self || dst.Device != DeviceKind::None || dst.Last.empty() || dst.Last == "." ||
        dst.Last == "..")
        return DosAccessDenied;
    // A backup name that is only another file's alias (REPORT~1.BAK for
    // report_very_old.bak) would replace a file that has nothing to do with
    // the one backed up: refused, nothing is touched.
    if (dst.Exists && !SameNameIgnoringCase(LastComponent(to), dst.Last)) return DosAccessDenied;
    std::string a = DosHostPathOfResolved(src), b = DosHostPathOfResolved(dst);
    struct stat st;
    if (stat(a.c_str(), &st) != 0) return DosCodeOfHostError(errno, DosCall::Rename, false);
    if (!S_ISREG(st.st_mode)) return DosAccessDenied;
    // A second name for the file's content, moved onto the backup name: the
    // file itself stays until the write that follows replaces it, and the old
    // backup goes only when the new one takes its name.
    std::string temp;
    int err = 0;
    for (int tries = 0; tries < 100; tries++) {
        temp = TempName(DirOf(b));
        if (linkat(AT_FDCWD, a.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (rename(temp.c_str(), b.c_str()) == 0) return DosOk;
            err = errno;
            unlink(temp.c_str());
            return DosCodeOfHostError(err, DosCall::Rename, false);
        }
        err = errno;
        if (err != EEXIST && err != EINTR) break;
    }
    // A file system without links, or a link's target on another one: a copy.
    err = CopyInto(a, st, b);
    if (err == 0) return DosOk;
    return DosCodeOfHostError(err, DosCall::Rename, false);
}
