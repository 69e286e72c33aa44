// tools/setup/image_file.cpp: executables in and out.
#include "image_file.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace setup {

namespace {

// A pelix executable is a few megabytes; anything far larger is not one, and
// reading it whole would only waste memory.
constexpr off_t MaxImageSize = off_t(512) << 20;

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const Bytes& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The temporaries being written, for the clean-up of an ending signal: fixed
// buffers, so that the handler needs no allocation.
constexpr int MaxTemps = 3;
char TempPaths[MaxTemps][PATH_MAX];
volatile sig_atomic_t TempLive[MaxTemps];

void Track(const std::string& path) {
    for (int i = 0; i < MaxTemps; i++)
        if (!TempLive[i] && path.size() < sizeof TempPaths[i]) {
            std::memcpy(TempPaths[i], path.c_str(), path.size() + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            TempLive[i] = 1;
            return;
        }
}

void Untrack(const std::string& path) {
    for (int i = 0; i < MaxTemps; i++)
        if (TempLive[i] && path == TempPaths[i]) TempLive[i] = 0;
}

// A temporary of ours removed, and forgotten.
void Discard(const std::string& path) {
    unlink(path.c_str());
    Untrack(path);
}

// What a file written to a target keeps: the replaced file's mode and owner,
// or for a new file the mode given.
struct Keep {
    unsigned Mode;
    long Uid = -1, Gid = -1;  // -1: a new file, ours
};

// data into a new file beside target, made whole (mode, owner, flushed) but
// not yet in place: *temp names it. False with *error, and nothing left.
bool PrepareFile(const std::string& target, const Bytes& data, const Keep& keep, std::string* temp,
                 std::string* error) {
    std::string pattern = DirOf(target) + "/.pelix-setup-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = Reason("cannot create a temporary file in", DirOf(target));
        return false;
    }
    Track(name.data());
    bool ok = WriteAll(fd, data);
    if (!ok) *error = Reason("cannot write", name.data());
    // Owner first: changing it clears the set-id bits that the mode then restores.
    if (ok && keep.Uid >= 0 && fchown(fd, uid_t(keep.Uid), gid_t(keep.Gid)) != 0 &&
        (uid_t(keep.Uid) != geteuid() || gid_t(keep.Gid) != getegid())) {
        *error = Reason("cannot keep the owner of", target);
        ok = false;
    }
    if (ok && fchmod(fd, mode_t(keep.Mode)) != 0) {
        *error = Reason("cannot set the mode of", name.data());
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        *error = Reason("cannot write", name.data());
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        *error = Reason("cannot write", name.data());
        ok = false;
    }
    if (!ok) {
        Discard(name.data());
        return false;
    }
    *temp = name.data();
    return true;
}

// Put a prepared temporary in place of target. False with *error, and the
// temporary gone.
bool CommitFile(const std::string& temp, const std::string& target, std::string* error) {
    if (rename(temp.c_str(), target.c_str()) != 0) {
        *error = Reason("cannot replace", target);
        Discard(temp);
        return false;
    }
    Untrack(temp);
    int dir = open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// data into a new file beside target, then renamed over it: the target is
// either the old file or the whole new one, never a half-written mixture.
bool ReplaceFile(const std::string& target, const Bytes& data, const Keep& keep,
                 std::string* error) {
    std::string temp;
    return PrepareFile(target, data, keep, &temp, error) && CommitFile(temp, target, error);
}

// The file a write to path replaces (links followed) and what it keeps. False
// with *error for anything but a regular file or a name still free.
bool TargetOf(const std::string& path, unsigned newMode, std::string* target, Keep* keep,
              std::string* error) {
    *target = path;
    *keep = Keep{newMode};
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;  // a new file
    if (S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            *error = Reason("cannot follow the link", path);
            return false;
        }
        *target = resolved;
        if (stat(resolved, &st) != 0) {
            *error = Reason("cannot open", path);
            return false;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        *error = path + " is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path + " is not a regular file (a device, FIFO or socket is never replaced)";
        return false;
    }
    *keep = Keep{unsigned(st.st_mode & 07777), long(st.st_uid), long(st.st_gid)};
    return true;
}

// A file that the host will not let be replaced or renamed over.
bool Unreplaceable(const std::string& path, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;  // the rename will tell
    int flags = 0;
    bool locked =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    close(fd);
    if (locked) *error = path + " is immutable or append-only: it cannot be replaced";
    return locked;
}

template <typename Header, typename Program, typename Section>
bool HeadersWithin(const Bytes& data, std::string* why) {
    if (data.size() < sizeof(Header)) {
        *why = "its ELF header is cut off";
        return false;
    }
    Header h;
    std::memcpy(&h, data.data(), sizeof h);
    const uint64_t size = data.size();
    auto within = [&](uint64_t offset, uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    if (h.e_type != ET_EXEC && h.e_type != ET_DYN) {
        *why = "it is no executable";
        return false;
    }
    if ((h.e_phnum > 0 && h.e_phentsize < sizeof(Program)) ||
        (h.e_shnum > 0 && h.e_shentsize < sizeof(Section)) ||
        !within(h.e_phoff, uint64_t(h.e_phnum) * h.e_phentsize) ||
        !within(h.e_shoff, uint64_t(h.e_shnum) * h.e_shentsize)) {
        *why = "its header tables lie past the end of the file";
        return false;
    }
    for (unsigned i = 0; i < h.e_phnum; i++) {
        Program p;
        std::memcpy(&p, data.data() + h.e_phoff + uint64_t(i) * h.e_phentsize, sizeof p);
        if (!within(p.p_offset, p.p_filesz)) {
            *why = "a segment lies past the end of the file";
            return false;
        }
    }
    for (unsigned i = 0; i < h.e_shnum; i++) {
        Section s;
        std::memcpy(&s, data.data() + h.e_shoff + uint64_t(i) * h.e_shentsize, sizeof s);
        if (s.sh_type != SHT_NOBITS && !within(s.sh_offset, s.sh_size)) {
            *why = "a section lies past the end of the file";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

bool ReadImage(const std::string& path, ImageFile* image, std::string* error) {
    image->Path = path;
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
        *error = Reason("cannot open", path);
        return false;
    }
    image->RealPath = resolved;
    // Non-blocking, so that a FIFO named as the executable cannot hold the
    // open up; it is refused below as no regular file.
    int fd = open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = Reason("cannot open", path);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = Reason("cannot read", path);
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path + " is not a regular file";
        close(fd);
        return false;
    }
    if (st.st_size > MaxImageSize) {
        *error = path + " is far too large to be a pelix executable";
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    image->Mode = unsigned(st.st_mode & 07777);
    image->Uid = long(st.st_uid);
    image->Gid = long(st.st_gid);
    image->Data.assign(size_t(st.st_size), 0);
    size_t done = 0;
    while (done < image->Data.size()) {
        ssize_t n = read(fd, image->Data.data() + done, image->Data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = Reason("cannot read", path);
            close(fd);
            return false;
        }
        if (n == 0) break;  // shrank while read
        done += size_t(n);
    }
    image->Data.resize(done);
    close(fd);
    return true;
}

bool WholeExecutable(const Bytes& data, std::string* why) {
    static const uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
    if (data.size() < EI_NIDENT || std::memcmp(data.data(), magic, sizeof magic) != 0) {
        *why = "it is no ELF executable";
        return false;
    }
    const uint8_t order = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (data[EI_DATA] != order) {
        *why = "it is an executable for another byte order";
        return false;
    }
    if (data[EI_CLASS] == ELFCLASS64)
        return HeadersWithin<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(data, why);
    if (data[EI_CLASS] == ELFCLASS32)
        return HeadersWithin<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(data, why);
    *why = "its ELF class is unknown";
    return false;
}

bool WriteImage(const ImageFile& image, const Bytes& data, const std::string& out,
                std::string* written, std::string* backup, std::string* error) {
    backup->clear();
    std::string target;
    Keep keep;
    if (!TargetOf(out.empty() ? image.RealPath : out, image.Mode, &target, &keep, error))
        return false;
    *written = target;
    if (!out.empty())
        return !Unreplaceable(target, error) && ReplaceFile(target, data, keep, error);

    // The new file and the backup are made whole first; the backup takes its
    // name only when nothing is left that would stop the replace, and the
    // older backup comes back if the replace still fails. The backup name is
    // never followed: a link there is replaced by the backup itself.
    std::string temp;
    if (!PrepareFile(target, data, keep, &temp, error)) return false;
    std::string bak = target + ".bak", bakTemp, older;
    struct stat st;
    bool hadOlder = lstat(bak.c_str(), &st) == 0;
    if (hadOlder && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        *error = bak + " is not a regular file: no backup is written over it";
        Discard(temp);
        return false;
    }
    if (Unreplaceable(target, error) || !PrepareFile(bak, image.Data, keep, &bakTemp, error)) {
        Discard(temp);
        return false;
    }
    if (hadOlder) {
        older = DirOf(bak) + "/.pelix-setup-older";
        for (int tries = 0;; tries++) {
            std::string candidate = older + std::to_string(getpid()) + "-" + std::to_string(tries);
            if (link(bak.c_str(), candidate.c_str()) == 0) {
                older = candidate;
                Track(older);
                break;
            }
            if (errno != EEXIST || tries > 100) {
                older.clear();  // no second name here: the older backup cannot come back
                break;
            }
        }
    }
    if (rename(bakTemp.c_str(), bak.c_str()) != 0) {
        *error = Reason("cannot write the backup", bak);
        Discard(bakTemp);
        Discard(temp);
        if (!older.empty()) Discard(older);
        return false;
    }
    Untrack(bakTemp);
    if (!CommitFile(temp, target, error)) {
        if (!older.empty() && rename(older.c_str(), bak.c_str()) == 0)
            Untrack(older);
        else if (!hadOlder)
            unlink(bak.c_str());
        return false;
    }
    if (!older.empty()) Discard(older);
    *backup = bak;
    return true;
}

void RemoveTemporaries() {
    for (int i = 0; i < MaxTemps; i++)
        if (TempLive[i]) {
            unlink(TempPaths[i]);
            TempLive[i] = 0;
        }
}

}  // namespace setup
