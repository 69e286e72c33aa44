// platform/standard_input.cpp: the host's standard input behind handle 0.
//
// The descriptor is read with poll first, so that a pipe whose writer is slow
// never blocks the viewer: a read waits at most WaitMs for its first byte and
// returns with nothing when none came, and DosInputStatus says whether more is
// still to come. The descriptor's own flags are left alone (they are shared
// with the process on the other side of a redirection).
#include "platform/standard_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_internal.h"

const char StandardInputName[] = "standard input";

constexpr int WaitMs = 20;

static int ServedFd = -1;   // -1: the reserved name names nothing
static bool Ended = false;  // a read has seen the end of the input
static int OpenCount = 0;

void ServeStandardInput(int fd) {
    ServedFd = fd;
    Ended = false;
}

bool StandardInputServed() {
    return ServedFd >= 0;
}

bool StandardInputIsTerminal() {
    return isatty(0) == 1;
}

bool StandardInputRedirected() {
    struct stat st;
    return fstat(0, &st) == 0 && !isatty(0);
}

bool IsStandardInputName(const char* dosName) {
    return dosName && std::strcmp(dosName, StandardInputName) == 0;
}

bool IsStandardInputHandle(uint16_t handle) {
    return handle == StandardInputHandle && OpenCount > 0;
}

uint8_t StandardInputOpen(uint8_t access, uint16_t* handle) {
    if (ServedFd < 0) return DosFileNotFound;
    if ((access & 0x07) != DosReadOnly) return DosAccessDenied;
    OpenCount++;
    *handle = StandardInputHandle;
    return DosOk;
}

uint8_t StandardInputRead(void* buf, uint16_t count, uint16_t* got) {
    *got = 0;
    if (ServedFd < 0) Ended = true;
    uint16_t done = 0;
    while (done < count && !Ended) {
        pollfd p{ServedFd, POLLIN, 0};
        int r = poll(&p, 1, done > 0 ? 0 : WaitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = read(ServedFd, static_cast<char*>(buf) + done, size_t(count - done));
        if (n > 0) {
            done = uint16_t(done + n);
        } else if (n == 0) {
            Ended = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            // Bytes already read are delivered; the error shows on the next read.
            if (done > 0) break;
            Ended = true;
            return DosCodeOfHostError(errno, DosCall::Read, true);
        }
    }
    *got = done;
    return DosOk;
}

uint8_t StandardInputClose() {
    OpenCount--;
    return DosOk;
}

int StandardInputOpenCount() {
    return OpenCount;
}

void StandardInputReset() {
    ServedFd = -1;
    Ended = false;
    OpenCount = 0;
}

uint8_t DosInputStatus(uint16_t handle, uint8_t* status) {
    // A read from a file or a device that gives nothing has reached its end:
    // only standard input can have more to come.
    *status = 0;
    if (IsStandardInputHandle(handle) && !Ended) *status = 0xFF;
    return DosOk;
}
