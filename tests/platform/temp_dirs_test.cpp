// tests/platform/temp_dirs_test.cpp: a test program's temporary directories
// go however the program ends, and only the process that made them removes
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

extern char** environ;

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void PutFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
}

// A tree with what a plain removal trips over: an unreadable directory, links
// out of it (to be removed, not followed) and, where this process may set the
// flag, an immutable file.
void FillTree(const std::string& dir, const std::string& outside) {
    PutFile(dir + "/a.txt");
    mkdir((dir + "/sub").c_str(), 0755);
    mkdir((dir + "/sub/deeper").c_str(), 0755);
    PutFile(dir + "/sub/deeper/b.txt");
    mkdir((dir + "/locked").c_str(), 0755);
    PutFile(dir + "/locked/c.txt");
    chmod((dir + "/locked").c_str(), 0);
    symlink((outside + "/keep.txt").c_str(), (dir + "/link").c_str());
    symlink(outside.c_str(), (dir + "/dirlink").c_str());
    PutFile(dir + "/frozen.txt");
    int fd = open((dir + "/frozen.txt").c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);  // refused unless privileged: then a plain file
    }
    if (fd >= 0) close(fd);
}

void EndAs(const std::string& how) {
    if (how == "exit") std::exit(3);
    if (how == "abort") std::abort();
    if (how == "SIGTERM") raise(SIGTERM);
    if (how == "SIGINT") raise(SIGINT);
    if (how == "SIGHUP") raise(SIGHUP);
    if (how == "fault") {
        volatile uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    }
}

// The child's side, before main (so in a process with no other thread): with
// PELIX_TEMP_DIRS_END set, this program only makes a directory, writes its
// name to descriptor 3 and ends as the variable says.
[[maybe_unused]] const int ChildSide = [] {
    const char* how = std::getenv("PELIX_TEMP_DIRS_END");
    const char* outside = std::getenv("PELIX_TEMP_DIRS_OUTSIDE");
    if (!how || !outside) return 0;
    std::string dir = HeadlessTempDir("pelix-ends-");
    FillTree(dir, outside);
    ssize_t n = write(3, dir.data(), dir.size());
    close(3);
    if (n == ssize_t(dir.size())) EndAs(how);
    HeadlessRemoveTempDir(dir);
    _exit(98);
}();

struct Ended {
    std::string Dir;  // the directory the child made
    int Status = -1;  // its wait status
};

// This program run anew as the child that ends as how says.
Ended RunChild(const std::string& how, const std::string& outside) {
    Ended e;
    int fds[2];
    if (pipe(fds) != 0) return e;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    if (fds[1] != 3) posix_spawn_file_actions_addclose(&actions, fds[1]);
    // A crash report is no part of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {"PELIX_TEMP_DIRS_END=" + how,
                                    "PELIX_TEMP_DIRS_OUTSIDE=" + outside};
    for (char** v = environ; *v; v++)
        if (std::strncmp(*v, "PELIX_TEMP_DIRS_", 16) != 0) env.push_back(*v);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", none = "--gtest_filter=-*";
    char* argv[] = {self.data(), none.data(), nullptr};
    pid_t pid;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) e.Dir.append(buf, size_t(n));
        waitpid(pid, &e.Status, 0);
    }
    close(fds[0]);
    return e;
}

TEST(TempDirs, GoHoweverTheProgramEnds) {
    const std::string outside = HeadlessTempDir("pelix-outside-");
    std::ofstream(outside + "/keep.txt") << "keep";
    struct EndCase {
        const char* how;
        int signal;  // the signal that ends it; 0: it exits with 3; -1: a crash
    };
    const EndCase cases[] = {
        {"exit", 0},        {"abort", SIGABRT}, {"SIGTERM", SIGTERM},
        {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"fault", -1},
    };
    for (const EndCase& c : cases) {
        Ended e = RunChild(c.how, outside);
        ASSERT_EQ(e.Dir.rfind("/tmp/pelix-ends-", 0), 0u) << c.how << ": " << e.Dir;
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(e.Status) && WEXITSTATUS(e.Status) == 3) << c.how;
        } else if (c.signal > 0) {
            EXPECT_TRUE(WIFSIGNALED(e.Status) && WTERMSIG(e.Status) == c.signal) << c.how;
        } else {
            // SIGSEGV or, in a sanitizer's build, the exit after its report.
            EXPECT_TRUE(WIFSIGNALED(e.Status) ||
                        (WEXITSTATUS(e.Status) != 0 && WEXITSTATUS(e.Status) < 98))
                << c.how;
        }
        EXPECT_FALSE(Exists(e.Dir)) << c.how << ": " << e.Dir << " stays";
        EXPECT_TRUE(Exists(outside + "/keep.txt")) << c.how << ": a link was followed";
    }
    EXPECT_TRUE(HeadlessRemoveTempDir(outside));
    EXPECT_FALSE(Exists(outside));
}

// A forked child that ends, by exit or by a signal, leaves its parent's
// directories alone; the parent removes one when it asks.
TEST(TempDirs, OnlyTheProcessThatMadeThemRemovesThem) {
    const std::string dir = HeadlessTempDir("pelix-parent-");
    std::ofstream(dir + "/mine.txt") << "mine";
    for (int sig : {0, SIGTERM}) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            if (sig) raise(sig);
            std::exit(0);
        }
        int status;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(Exists(dir + "/mine.txt")) << "after a child's " << (sig ? "signal" : "exit");
    }
    EXPECT_TRUE(HeadlessRemoveTempDir(dir));
    EXPECT_FALSE(Exists(dir));
    EXPECT_FALSE(HeadlessRemoveTempDir(dir)) << "a second time";
    EXPECT_FALSE(HeadlessRemoveTempDir("/tmp")) << "one it did not make";
    EXPECT_TRUE(Exists("/tmp"));
}

}  // namespace
