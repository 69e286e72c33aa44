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
// A backup asked for is made by the close that puts the new file in place,
// just before it does: the old content takes the backup's name only once the
// new one is complete, and if the file then refuses the new one, the older
// backup comes back (no new one is left). A write that fails or is given up
// never touches the backup. The close's steps on the names run with the
// ending signals held, so a signal finds them all done or none.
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
    std::string Final;   // the file the temporary replaces; empty when the slot replaces nothing
    std::string Backup;  // where Final's old content goes at the close; empty: no backup
};

// A backup asked for and not yet made: From (links followed) gets it under To
// at the close of the create that replaces From next.
struct PendingBackupRec {
    std::string From;  // empty: none pending
    std::string To;
};

static ReplaceRec Replaces[DosHandleSlots];
static PendingBackupRec PendingBackup;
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
    Replaces[slot] = ReplaceRec{false, isNew, final, std::string()};
    // The backup belongs to the create that replaces its file next, and to no later one.
    if (!isNew && !PendingBackup.From.empty() && PendingBackup.From == final)
        Replaces[slot].Backup = PendingBackup.To;
    PendingBackup = PendingBackupRec{};
    return fd;
}

void DosReplaceReset() {
    PendingBackup = PendingBackupRec{};
}

void DosReplaceSpoil(int slot) {
    if (slot >= 0 && slot < DosHandleSlots) Replaces[slot].Spoiled = true;
}

static int PutInPlace(ReplaceRec& r, const char* temp);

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
        // The ending signals wait until the names are as they will stay.
        sigset_t ending, old;
        sigemptyset(&ending);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ})
            sigaddset(&ending, sig);
        sigprocmask(SIG_BLOCK, &ending, &old);
        err = PutInPlace(r, TempPaths[slot]);
        // Whatever happened, the temporary is a second name by now, or gone.
        unlink(TempPaths[slot]);
        TempLive[slot] = 0;
        sigprocmask(SIG_SETMASK, &old, nullptr);
    } else {
        unlink(TempPaths[slot]);
        TempLive[slot] = 0;
    }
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

// Copy the regular file from (its stat in st) to a temporary beside to.
// 0 with its path in temp, or the errno of what failed (the temporary gone).
static int CopyToTemp(const std::string& from, const struct stat& st, const std::string& to,
                      std::string& temp) {
    int in = open(from.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return errno;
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
    if (err != 0) unlink(temp.c_str());
    return err;
}

// A second name for path's file in the directory of beside, in temp; a copy
// where the host gives none (no links there, another file system). 0 or the
// errno of what failed.
static int SecondName(const std::string& path, const std::string& beside, std::string& temp) {
    for (int tries = 0; tries < 100; tries++) {
        temp = TempName(DirOf(beside));
        if (link(path.c_str(), temp.c_str()) == 0) return 0;
        if (errno != EEXIST && errno != EINTR) break;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EPERM;
    return CopyToTemp(path, st, beside, temp);
}

// The new file from temp onto r.Final, after Final's old content took the
// backup's name; if Final refuses it, the older backup is put back (or the
// new one removed when there was none). 0 or the errno of what failed.
static int PutInPlace(ReplaceRec& r, const char* temp) {
    if (r.New) {
        if (link(temp, r.Final.c_str()) == 0) return 0;
        // A second name fails where something took the name meanwhile
        // (EEXIST: nothing is replaced) or where the file system has no
        // hard links, where a rename must do.
        if (errno == EEXIST || rename(temp, r.Final.c_str()) != 0) return errno;
        return 0;
    }
    uint8_t injected;
    if (DosFaultDue(DosCall::Replace, &injected)) return EPERM;
    std::string older, made;
    struct stat st;
    bool hadOlder = !r.Backup.empty() && lstat(r.Backup.c_str(), &st) == 0;
    if (!r.Backup.empty()) {
        // The older backup keeps a second name until the new file is in place.
        if (hadOlder) {
            if (int err = SecondName(r.Backup, r.Backup, older)) return err;
        }
        int err = SecondName(r.Final, r.Backup, made);
        if (err == 0 && rename(made.c_str(), r.Backup.c_str()) != 0) err = errno;
        // Where the backup already was a name of Final, the rename left both.
        if (!made.empty()) unlink(made.c_str());
        if (err != 0) {
            if (!older.empty()) unlink(older.c_str());
            return err;
        }
    }
    if (rename(temp, r.Final.c_str()) != 0) {
        int err = errno;
        if (!older.empty())
            rename(older.c_str(), r.Backup.c_str());
        else if (!r.Backup.empty())
            unlink(r.Backup.c_str());
        return err;
    }
    if (!older.empty()) unlink(older.c_str());
    return 0;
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
    // Made by the close of the write that replaces the file next.
    std::string final = FinalPath(a);
    if (final.empty()) return DosCodeOfHostError(errno, DosCall::Rename, false);
    PendingBackup = PendingBackupRec{final, b};
    return DosOk;
}
