// platform/headless/temp_dirs.cpp: the temporary directories of a test
// program, the machine's fresh start directories and those a test asks for.
//
// They go when the program ends, whichever way it ends that the process can
// still act on: exit (and a return from main), a signal whose default is to
// end the program (an assertion's abort and a crash included), or a
// sanitizer's report, which leaves through _exit. Only SIGKILL and a direct
// _exit leave them behind. The removal uses plain system calls on fixed
// buffers and a list whose nodes are never freed, so that a signal handler can
// run it; a child made by fork leaves the directories to its parent.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless.h"

// Present in a program built with a sanitizer, null otherwise.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));
using DeathCallbackSetter = void (*)(void (*callback)(void));

namespace {

struct TempDir {
    char Path[128];
    pid_t Owner;  // the process that made it
    std::atomic<bool> Live{false};
    TempDir* Next = nullptr;
};

std::atomic<TempDir*> TempDirs{nullptr};  // newest first; nodes are reused, never freed
bool Armed;
struct sigaction OldActions[NSIG];

// The signals whose default action ends the program.
constexpr int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGBUS,  SIGFPE,
                                 SIGSEGV, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS};
constexpr int MaxDepth = 32;  // deeper trees than the tests make are left alone

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Opens the directory name in parent for reading, making it readable first if
// it is not (a test may have taken the permissions away).
int OpenDir(int parent, const char* name) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(parent, name, flags);
    if (fd < 0 && errno == EACCES && fchmodat(parent, name, S_IRWXU, 0) == 0)
        fd = openat(parent, name, flags);
    return fd;
}

// Takes the immutable and append-only flags off the entry name in dir (a test
// that sets them may end before it takes them off).
void ClearFlags(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
}

bool RemoveEntry(int dir, const char* name, int depth);

// Removes everything in the open directory dir; false when something stays.
bool Empty(int dir, int depth) {
    // Its entries can go only from a writable directory that is not immutable.
    fchmod(dir, S_IRWXU);
    ClearFlags(dir, ".");
    for (;;) {
        // Entries removed while the directory is read may hide others: read it
        // again until a pass finds nothing, or nothing more can go.
        alignas(8) char buf[1024];
        bool found = false, removed = false;
        long n;
        lseek(dir, 0, SEEK_SET);
        while ((n = syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0) {
            for (long at = 0; at < n;) {
                const dirent64* e = reinterpret_cast<const dirent64*>(buf + at);
                at += e->d_reclen;
                if (IsDotOrDotDot(e->d_name)) continue;
                found = true;
                if (RemoveEntry(dir, e->d_name, depth)) removed = true;
            }
        }
        if (n < 0) return false;
        if (!found) return true;
        if (!removed) return false;
    }
}

bool RemoveEntry(int dir, const char* name, int depth) {
    if (unlinkat(dir, name, 0) == 0 || errno == ENOENT) return true;
    if (errno == EPERM) {
        ClearFlags(dir, name);
        if (unlinkat(dir, name, 0) == 0 || errno == ENOENT) return true;
    }
    if (errno != EISDIR || depth >= MaxDepth) return false;
    int sub = OpenDir(dir, name);
    if (sub < 0) return errno == ENOENT;
    bool emptied = Empty(sub, depth + 1);
    close(sub);
    return emptied && (unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes the tree at path (a link there is removed, never followed).
bool RemoveTree(const char* path) {
    return RemoveEntry(AT_FDCWD, path, 0);
}

void RemoveAll() {
    pid_t self = getpid();
    for (TempDir* t = TempDirs.load(); t; t = t->Next)
        if (t->Owner == self && t->Live.exchange(false)) RemoveTree(t->Path);
}

void OnEndingSignal(int sig, siginfo_t* info, void*) {
    int saved = errno;
    RemoveAll();
    // On to what the signal did before (the default: the program ends). A fault
    // raised by an instruction happens again on return; one sent is sent again.
    sigaction(sig, &OldActions[sig], nullptr);
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info &&
                 info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved;
}

// The removal at every end this process can act on. Signals that something
// else already handles (or ignores) are left to it.
void Arm() {
    if (Armed) return;
    Armed = true;
    std::atexit(RemoveAll);
    for (int sig : EndingSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_sigaction = OnEndingSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO;
        sigaction(sig, &sa, &OldActions[sig]);
    }
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(RemoveAll);
    // g++ links the undefined-behaviour checker as a library of its own, which
    // ends the program through its own copy of the callback.
    if (void* ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
        auto set =
            reinterpret_cast<DeathCallbackSetter>(dlsym(ubsan, "__sanitizer_set_death_callback"));
        if (set) set(RemoveAll);
        dlclose(ubsan);
    }
}

TempDir* FreeNode() {
    for (TempDir* t = TempDirs.load(); t; t = t->Next)
        if (!t->Live.load()) return t;
    TempDir* t = new TempDir;
    t->Next = TempDirs.load();
    while (!TempDirs.compare_exchange_weak(t->Next, t)) {
    }
    return t;
}

}  // namespace

std::string HeadlessTempDir(const std::string& prefix) {
    char templ[sizeof TempDir::Path];
    if (std::snprintf(templ, sizeof templ, "/tmp/%sXXXXXX", prefix.c_str()) >= int(sizeof templ)) {
        std::fprintf(stderr, "headless: the temporary directory prefix %s is too long\n",
                     prefix.c_str());
        std::abort();
    }
    if (!mkdtemp(templ)) {
        std::perror("headless: cannot create a temporary directory");
        std::abort();
    }
    Arm();
    TempDir* t = FreeNode();
    std::memcpy(t->Path, templ, sizeof templ);
    t->Owner = getpid();
    t->Live.store(true);
    return templ;
}

bool HeadlessRemoveTempDir(const std::string& dir) {
    for (TempDir* t = TempDirs.load(); t; t = t->Next) {
        if (t->Live.load() && t->Owner == getpid() && dir == t->Path) {
            bool gone = RemoveTree(t->Path);
            // One that stays is tried again at the end.
            if (gone) t->Live.store(false);
            return gone;
        }
    }
    return false;
}
