// tools/setup/image_file.cpp: executables in and out.
#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

// data into a new file beside target, then renamed over it: the target is
// either the old file or the whole new one, never a half-written mixture.
bool ReplaceFile(const std::string& target, const Bytes& data, const ImageFile& from,
                 std::string* error) {
    std::string temp = DirOf(target) + "/.pelix-setup-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = Reason("cannot create a temporary file in", DirOf(target));
        return false;
    }
    bool ok = WriteAll(fd, data);
    if (!ok) *error = Reason("cannot write", name.data());
    // Owner first: changing it clears the set-id bits that the mode then restores.
    if (ok && from.Uid >= 0 && fchown(fd, uid_t(from.Uid), gid_t(from.Gid)) != 0) {
        // Only the superuser may give a file away; the file then stays ours.
    }
    if (ok && fchmod(fd, mode_t(from.Mode)) != 0) {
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
    if (ok && rename(name.data(), target.c_str()) != 0) {
        *error = Reason("cannot replace", target);
        ok = false;
    }
    if (!ok) {
        unlink(name.data());
        return false;
    }
    int dir = open(DirOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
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
    int fd = open(resolved, O_RDONLY | O_CLOEXEC);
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

bool WriteImage(const ImageFile& image, const Bytes& data, const std::string& out,
                std::string* written, std::string* backup, std::string* error) {
    backup->clear();
    if (!out.empty()) {
        std::string target = out;
        char resolved[PATH_MAX];
        struct stat st;
        if (lstat(out.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode) ||
                (S_ISLNK(st.st_mode) && stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
                *error = out + " is a directory";
                return false;
            }
            // Replace the file a link points to, not the link.
            if (S_ISLNK(st.st_mode) && realpath(out.c_str(), resolved)) target = resolved;
        }
        *written = target;
        return ReplaceFile(target, data, image, error);
    }
    std::string bak = image.RealPath + ".bak";
    if (!ReplaceFile(bak, image.Data, image, error)) return false;
    *backup = bak;
    *written = image.RealPath;
    return ReplaceFile(image.RealPath, data, image, error);
}

}  // namespace setup
